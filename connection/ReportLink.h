#pragma once

#include "connection/ConnectionReport.h"

class CReport;

// The usage report as the live connection and the dial controller talk to
// it. The main window owns both the report and this link.
class CReportLink : public ConnectionReport {
public:
    explicit CReportLink(CReport& report) : m_report(report) {}

    void SetActiveProvider(CActiveProvider* provider) override;
    void SetTarif(CTarif* tarif) override;
    void SetStartTime(int line, const COleDateTime& time) override;
    void SetAdjustedTime(int line, const COleDateTime& time) override;
    void TimesChanged(int line) override;
    void TimesShifted(int line, const COleDateTimeSpan& span) override;
    int AdjustTimes(int line, const COleDateTime& time) override;
    void SetEndTime(int line, const COleDateTime& time) override;
    void SendConnectionData(int line, bool connected) override;
    void ResetLine(int line) override;
    void Reset() override;
    bool EndReportUnderWay(int line) override;
    void AddRate() override;
    void UpdateFirstRate() override;
    void SetNtpSync(int value) override;
    void RecalculateLine(int line) override;
    void ReportDataConnectionEnd(int line) override;
    void ReportDataConnectionStart(int line) override;

private:
    CReport& m_report;
};
