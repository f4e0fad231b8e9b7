#include "connection/ReportLink.h"

#include "connection/ActiveProvider.h"
#include "online/Report.h"

void CReportLink::SetActiveProvider(CActiveProvider* provider)
{
    m_report.SetActiveProvider(provider ? &provider->GetOnlineHost() : nullptr);
}

void CReportLink::SetTarif(CTarif* tarif) { m_report.SetTarif(tarif); }
void CReportLink::SetStartTime(int line, const COleDateTime& time) { m_report.SetStartTime(line, time); }
void CReportLink::SetAdjustedTime(int line, const COleDateTime& time) { m_report.AdjustStartTime(line, time); }
// The shift itself arrives with TimesShifted.
void CReportLink::TimesChanged(int /*line*/) {}
void CReportLink::TimesShifted(int line, const COleDateTimeSpan& span) { m_report.AdjustTimeChanged(line, span); }
int CReportLink::AdjustTimes(int line, const COleDateTime& time) { return m_report.AdjustTimes(line, time); }
void CReportLink::SetEndTime(int line, const COleDateTime& time) { m_report.SetEndTime(line, time); }
void CReportLink::SendConnectionData(int line, bool connected) { m_report.SendConnectionData(line, connected ? 1 : 0); }
void CReportLink::ResetLine(int line) { m_report.ResetLine(line); }
void CReportLink::Reset() { m_report.Reset(); }
bool CReportLink::EndReportUnderWay(int line) { return m_report.EndReportUnderWay(line); }
void CReportLink::AddRate() { m_report.AddRate(); }
void CReportLink::UpdateFirstRate() { m_report.UpdateFirstRate(); }
void CReportLink::SetNtpSync(int value) { m_report.SetNtpSync(value); }
void CReportLink::RecalculateLine(int line) { m_report.RecalculateLine(line); }
void CReportLink::ReportDataConnectionEnd(int line) { m_report.ReportDataConnectionEnd(line, std::string()); }
void CReportLink::ReportDataConnectionStart(int line) { m_report.ReportDataConnectionStart(line); }
