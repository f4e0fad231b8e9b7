#include "connection/LineBilling.h"

#include <cmath>

#include "connection/ConnectionReport.h"
#include "tariff/Tarif.h"

namespace {

// The started interval counts whole unless the time online ends this close
// to an interval's end (the seconds come from a date difference).
constexpr double kWholeIntervalTolerance = 0.0001;

}  // namespace

LineBilling::LineBilling(ConnectionReport* report) : m_pReport(report)
{
    ResetLines();
}

LineBilling::~LineBilling() = default;

CTarif* LineBilling::GetTarif() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pTarif;
}

void LineBilling::SetTarif(CTarif* tarif)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pTarif = tarif;
    }
    if (m_pReport && tarif)
        m_pReport->SetTarif(tarif);
}

void LineBilling::SetPrice(double pricePerMinute)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_pricePerMinute = pricePerMinute;
}

double LineBilling::GetPrice() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pricePerMinute;
}

COleDateTime LineBilling::GetStartTime(int line) const
{
    return IsLine(line) ? m_startTimes[line] : COleDateTime();
}

COleDateTime LineBilling::GetEndTime(int line) const
{
    return IsLine(line) ? m_endTimes[line] : COleDateTime();
}

COleDateTime LineBilling::GetBillingStart(int line) const
{
    return IsLine(line) ? m_billingStartTimes[line] : COleDateTime();
}

void LineBilling::SetEndTime(int line, const COleDateTime& time)
{
    if (IsLine(line))
        m_endTimes[line] = time;
}

void LineBilling::SetStartTime(int line, const COleDateTime& time)
{
    if (!IsLine(line))
        return;
    m_startTimes[line] = time;
    if (m_pReport)
        m_pReport->SetStartTime(line, time);
}

void LineBilling::SetAdjustedStartTime(int line, const COleDateTime& time)
{
    if (!IsLine(line))
        return;
    m_startTimes[line] = time;
    if (m_pReport)
        m_pReport->SetAdjustedTime(line, time);
}

void LineBilling::SetBillingStart(int line, const COleDateTime& time)
{
    if (!IsLine(line))
        return;
    m_billingStartTimes[line] = time;
    SetStartTime(line, time);
}

void LineBilling::SetAdjustedBillingStart(int line, const COleDateTime& time)
{
    if (!IsLine(line))
        return;
    m_billingStartTimes[line] = time;
    SetAdjustedStartTime(line, time);
}

COleDateTimeSpan LineBilling::GetOnlineSpan(const COleDateTime& at, int line)
{
    if (!IsLine(line))
        return COleDateTimeSpan();
    COleDateTimeSpan span = at - m_billingStartTimes[line];
    m_secondsRemainder = static_cast<int>(std::llround(span.GetTotalSeconds()) % 60);
    return span;
}

int LineBilling::GetPulseSeconds() const
{
    CTarif* tarif = GetTarif();
    if (!tarif)
        return 60;
    return tarif->GetPulse() > 0 ? tarif->GetPulse() : 1;
}

double LineBilling::AddPulseCost(int line)
{
    if (!IsLine(line))
        return 0;
    if (GetTarif())
        m_lineCosts[line] += GetPulseSeconds() / 60.0 * GetPrice();
    return m_lineCosts[line];
}

double LineBilling::GetCost(int line) const
{
    return IsLine(line) ? m_lineCosts[line] : 0;
}

void LineBilling::SetCost(int line, double cost)
{
    if (IsLine(line))
        m_lineCosts[line] = cost;
}

void LineBilling::RecalculateCost(int line, int secondsOnline)
{
    CTarif* tarif = GetTarif();
    if (secondsOnline < 0 || !IsLine(line) || !tarif)
        return;
    double cost = tarif->GetDialInFee();
    const int pulse = GetPulseSeconds();
    const double interval = pulse / 60.0 * tarif->GetPrice();
    // A free tariff costs the fee alone; the ratio below would be 0/0.
    if (interval > 0) {
        const double online = interval / pulse * secondsOnline;
        const double intervals = online / interval;
        const double whole = std::trunc(intervals);
        if (intervals - whole > kWholeIntervalTolerance)
            cost += interval * (whole + 1);
        else
            cost += online;
    }
    m_lineCosts[line] = cost;
}

int LineBilling::AdjustTimes(int line, const COleDateTime& time)
{
    if (!IsLine(line) || !m_pReport)
        return 0;
    const int answer = m_pReport->AdjustTimes(line, time);
    if (answer == 0)
        return 0;
    if (answer == 2)
        m_endTimes[line] = time + COleDateTimeSpan(0, 0, 0, 5);
    SetAdjustedBillingStart(line, time);
    return 1;
}

void LineBilling::ShiftTimes(int line, const COleDateTimeSpan& span)
{
    if (!IsLine(line))
        return;
    m_billingStartTimes[line] += span;
    m_startTimes[line] += span;
    if (m_pReport)
        m_pReport->TimesChanged(line);
}

void LineBilling::ResetLines()
{
    const COleDateTime now = COleDateTime::GetCurrentTime();
    for (int line = 0; line < kLines; ++line) {
        m_billingStartTimes[line] = now;
        m_endTimes[line] = now;
        m_startTimes[line] = now;
        m_lineCosts[line] = 0;
    }
    m_secondsRemainder = 0;
    m_billCode = 0;
    SetPrice(0);
    m_rateChanged = false;
}
