/*
 * Keeps the times, the billed intervals and the cost of each line. A moment is held as a local
 * time and a tick: billing measures by ticks, which a change of the clock leaves alone, and the
 * local time goes to the report and the records. Cost and interval count grow together as the
 * pulses bill. At a change of rate CloseSegment must run while the old price and pulse are still
 * set, and StartSegment then begins at the moment it returned. The mutex covers the tariff pointer
 * and the price, not the lines' arrays.
 */
#include "connection/LineBilling.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "connection/ConnectionReport.h"
#include "platform/Clock.h"
#include "tariff/Tarif.h"

namespace {

// The started interval counts whole unless the time online ends this close
// to an interval's end (the seconds come from a date difference).
constexpr double kWholeIntervalTolerance = 0.0001;

constexpr int64_t kMsPerSecond = 1000;
constexpr double kMsPerDay = 86400.0 * 1000.0;

constexpr double kSecondsPerDay = 86400.0;

// Where the count puts a moment on the clock as it reads now.
double MomentOfTick(int64_t tick)
{
    // The age of the tick is taken off the present moment: with the count at 90000, tick 85000
    // lies 5 s back.
    return platform::clock::NowMoment() - static_cast<double>(platform::clock::MonotonicMs() - tick) / kMsPerSecond;
}

}  // namespace

LineMoment LineMoment::Now()
{
    LineMoment now;
    now.tick = platform::clock::MonotonicMs();
    now.local = COleDateTime::GetCurrentTime();
    return now;
}

LineMoment LineMoment::AtLocal(const COleDateTime& local)
{
    LineMoment now = Now();
    // An invalid time has no place on the count, so the present moment stands in for it.
    if (local.GetStatus() != COleDateTime::valid)
        return now;
    const double nowMoment = platform::clock::NowMoment();
    LineMoment at;
    at.local = local;
    // The distance between the two local times is carried over to the count: a time 90 s before
    // now gets the present tick less 90000.
    at.tick = now.tick + std::llround((platform::clock::MomentOfLocal(local, nowMoment) -
                                       platform::clock::MomentOfLocal(now.local, nowMoment)) *
                                      kMsPerSecond);
    return at;
}

LineMoment LineMoment::Ago(int64_t ms)
{
    LineMoment at;
    at.tick = platform::clock::MonotonicMs() - ms;
    // The local time moves by whole seconds, the tick by the exact span: for 1500 ms they go back
    // 1 s and 1500 ms.
    at.local = COleDateTime(static_cast<std::time_t>(platform::clock::NowSeconds() - ms / kMsPerSecond));
    return at;
}

LineMoment LineMoment::Plus(int64_t ms) const
{
    LineMoment at;
    at.tick = tick + ms;
    at.local = platform::clock::LocalAfter(local, platform::clock::MomentOfLocal(local, MomentOfTick(tick)),
                                           static_cast<double>(ms) / kMsPerSecond);
    return at;
}

double LineMoment::SecondsBetween(const COleDateTime& from, const COleDateTime& to)
{
    const double now = platform::clock::NowMoment();
    return platform::clock::MomentOfLocal(to, now) - platform::clock::MomentOfLocal(from, now);
}

LineMoment LineMoment::OnClockSetBy(double seconds) const
{
    // The local time was read before the clock was set.
    LineMoment at = *this;
    // MomentOfTick already reads the clock as newly set, so taking the seconds off gives the
    // moment on the old clock, by which the local time was read. The tick stays as it is.
    at.local = platform::clock::LocalAfter(local, platform::clock::MomentOfLocal(local, MomentOfTick(tick) - seconds),
                                           seconds);
    return at;
}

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
    // Called after the lock is released: a report that asks for the tariff in return would
    // otherwise block on the same mutex. A null tariff is stored but not passed on.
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

LineMoment LineBilling::GetStart(int line) const
{
    return IsLine(line) ? LineMoment{m_startTimes[line], m_startTicks[line]} : LineMoment{};
}

LineMoment LineBilling::GetEnd(int line) const
{
    return IsLine(line) ? LineMoment{m_endTimes[line], m_endTicks[line]} : LineMoment{};
}

LineMoment LineBilling::GetBillingStartMoment(int line) const
{
    return IsLine(line) ? LineMoment{m_billingStartTimes[line], m_billingStartTicks[line]} : LineMoment{};
}

void LineBilling::SetEndTime(int line, const COleDateTime& time)
{
    SetEnd(line, LineMoment::AtLocal(time));
}

void LineBilling::SetEnd(int line, const LineMoment& end)
{
    if (!IsLine(line))
        return;
    m_endTimes[line] = end.local;
    m_endTicks[line] = end.tick;
}

void LineBilling::SetStartTime(int line, const COleDateTime& time)
{
    SetStart(line, LineMoment::AtLocal(time));
}

void LineBilling::SetStart(int line, const LineMoment& start)
{
    if (!IsLine(line))
        return;
    m_startTimes[line] = start.local;
    m_startTicks[line] = start.tick;
    if (m_pReport)
        m_pReport->SetStartTime(line, start.local);
}

void LineBilling::SetAdjustedStartTime(int line, const COleDateTime& time)
{
    if (!IsLine(line))
        return;
    m_startTimes[line] = time;
    // AtLocal lends only its tick here. An invalid time is thus stored as given, with the tick of
    // the present moment.
    m_startTicks[line] = LineMoment::AtLocal(time).tick;
    if (m_pReport)
        m_pReport->SetAdjustedTime(line, time);
}

void LineBilling::SetBillingStart(int line, const COleDateTime& time)
{
    SetBillingStart(line, LineMoment::AtLocal(time));
}

void LineBilling::SetBillingStart(int line, const LineMoment& start)
{
    if (!IsLine(line))
        return;
    m_billingStartTimes[line] = start.local;
    m_billingStartTicks[line] = start.tick;
    // The connection and its first segment begin together; SetStart also tells the report, which
    // therefore hears of it once.
    SetStart(line, start);
}

void LineBilling::SetAdjustedBillingStart(int line, const COleDateTime& time)
{
    SetAdjustedBillingStart(line, LineMoment::AtLocal(time));
}

void LineBilling::SetAdjustedBillingStart(int line, const LineMoment& start)
{
    if (!IsLine(line))
        return;
    // Written directly and not through SetStart, so that the report learns of a correction and not
    // of a line coming up.
    m_billingStartTimes[line] = m_startTimes[line] = start.local;
    m_billingStartTicks[line] = m_startTicks[line] = start.tick;
    if (m_pReport)
        m_pReport->SetAdjustedTime(line, start.local);
}

COleDateTimeSpan LineBilling::GetOnlineSpan(const COleDateTime& at, int line)
{
    return GetOnlineSpan(LineMoment::AtLocal(at), line);
}

COleDateTimeSpan LineBilling::GetOnlineSpan(const LineMoment& at, int line)
{
    if (!IsLine(line))
        return COleDateTimeSpan();
    // Whole seconds, as the wall clock would have shown them.
    const int64_t seconds = (at.tick - m_billingStartTicks[line]) / kMsPerSecond;
    // The seconds beyond the last full minute: 125900 ms make 125 s and leave 5. The field is
    // shared by the lines and holds the result of the latest call.
    m_secondsRemainder = static_cast<int>(seconds % 60);
    return COleDateTimeSpan(static_cast<double>(seconds) / 86400.0);
}

int LineBilling::GetPulseSeconds() const
{
    CTarif* tarif = GetTarif();
    if (!tarif)
        return 60;
    // At least 1, because callers divide by the pulse.
    return tarif->GetPulse() > 0 ? tarif->GetPulse() : 1;
}

int LineBilling::GetSegmentPulse() const
{
    // A pulse fixed for the segment goes before the tariff's; 0, as ResetLines leaves it, means
    // none is fixed.
    return m_segmentPulse > 0 ? m_segmentPulse : GetPulseSeconds();
}

double LineBilling::AddPulseCost(int line)
{
    if (!IsLine(line))
        return 0;
    if (GetTarif()) {
        // The price is per minute: a pulse of 30 s at 1.2 adds 0.6. The count must rise with the
        // cost, or BillDueIntervals would bill this interval again.
        m_lineCosts[line] += GetSegmentPulse() / 60.0 * GetPrice();
        ++m_segmentUnits[line];
    }
    return m_lineCosts[line];
}

int LineBilling::BillDueIntervals(int line, const LineMoment& at)
{
    if (!IsLine(line) || !GetTarif())
        return 0;
    // What the record of the segment would bill if the line ended now (its
    // seconds rounded by half a second, every started interval whole), and
    // the first interval the moment the segment begins.
    const int64_t pulse = GetSegmentPulse();
    const int64_t seconds = (std::max<int64_t>(at.tick - m_startTicks[line], 0) + kMsPerSecond / 2) / kMsPerSecond;
    // Rounds up to started intervals. With a pulse of 60, 60400 ms round to 60 s and one interval
    // is due; 60500 ms round to 61 s and two are.
    const int64_t due = std::max<int64_t>((seconds + pulse - 1) / pulse, 1);
    const int64_t missing = due - m_segmentUnits[line];
    // Nothing is ever taken back, and a second call for the same moment bills nothing more.
    if (missing <= 0)
        return 0;
    m_lineCosts[line] += static_cast<double>(missing) * (GetSegmentPulse() / 60.0 * GetPrice());
    m_segmentUnits[line] = due;
    return static_cast<int>(missing);
}

bool LineBilling::PaidIntervalRuns(int line, const LineMoment& at) const
{
    if (!IsLine(line))
        return false;
    // Counts completed intervals, without the half second of BillDueIntervals. With a pulse of 60
    // and one interval billed, the answer is true at 59 s and false at 60 s.
    const int64_t begun = std::max<int64_t>(at.tick - m_startTicks[line], 0) / (GetSegmentPulse() * kMsPerSecond);
    return m_segmentUnits[line] > begun;
}

LineMoment LineBilling::CloseSegment(int line, const LineMoment& at)
{
    if (!IsLine(line))
        return at;
    const int64_t pulseMs = GetSegmentPulse() * kMsPerSecond;
    const int64_t begun = std::max<int64_t>(at.tick - m_startTicks[line], 0) / pulseMs;
    // While a paid interval still runs, or without a tariff, the cost stays untouched and the
    // caller gets its own moment back.
    if (!GetTarif() || m_segmentUnits[line] > begun)
        return at;
    // Intervals that began before the pulse noticed the new rate (a held or
    // late pulse) still belong to the old one.
    if (begun > m_segmentUnits[line]) {
        m_lineCosts[line] += static_cast<double>(begun - m_segmentUnits[line]) * (GetSegmentPulse() / 60.0 * GetPrice());
        m_segmentUnits[line] = begun;
    }
    // Goes back to the last interval boundary, where the new rate takes over. With a pulse of 60
    // s, one interval billed and 130 s gone, two intervals have passed: the second is billed at
    // the old price and the result lies 10 s before the given moment, at 120 s.
    return at.Plus(m_startTicks[line] + begun * pulseMs - at.tick);
}

void LineBilling::StartSegment(int line, const LineMoment& at)
{
    if (!IsLine(line))
        return;
    SetStart(line, at);
    // Only the segment's count starts over; the cost and the billing start belong to the whole
    // connection and run on.
    m_segmentUnits[line] = 0;
}

void LineBilling::RestoreLine(int line, const LineMoment& start, const LineMoment& billingStart, double cost,
                              int64_t units)
{
    if (!IsLine(line))
        return;
    // Set directly, since SetBillingStart would report a start that SetStart replaces at once. The
    // ticks are taken over unchanged, so they must come from the same count as MonotonicMs. Cost
    // and units go in together, so that the next BillDueIntervals adds only what has come due
    // since.
    m_billingStartTimes[line] = billingStart.local;
    m_billingStartTicks[line] = billingStart.tick;
    SetStart(line, start);
    m_lineCosts[line] = cost;
    m_segmentUnits[line] = units;
}

// Describes the running segment up to the end time, which must have been set before. A span of
// 59500 ms counts as 60 s, and an end before the start as 0.
CRechnungsprotokoll::BilledLine LineBilling::GetBilledLine(int line) const
{
    CRechnungsprotokoll::BilledLine billed;
    if (!IsLine(line))
        return billed;
    billed.start = m_startTimes[line];
    // Rounded by half a second, as the log's durations always were.
    billed.seconds = std::max<int64_t>((m_endTicks[line] - m_startTicks[line] + kMsPerSecond / 2) / kMsPerSecond, 0);
    billed.pulse = GetSegmentPulse();
    billed.pricePerMinute = GetPrice();
    return billed;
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

// Replaces the line's cost by one worked out afresh from the tariff: its fee, its own price and
// its pulse, not the price from SetPrice or a segment's pulse. Negative seconds leave everything
// as it was.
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
        // With a pulse of 60, a price of 3 and a fee of 5, 90 s are 1.5 intervals: two are charged
        // and the cost is 11. At 120 s the ratio is 2 with nothing left over, which gives 11 as
        // well; 0 s cost the fee alone.
        if (intervals - whole > kWholeIntervalTolerance) {
            cost += interval * (whole + 1);
            m_segmentUnits[line] = static_cast<int64_t>(whole) + 1;
        } else {
            cost += online;
            m_segmentUnits[line] = static_cast<int64_t>(whole);
        }
    }
    m_lineCosts[line] = cost;
}

int LineBilling::AdjustTimes(int line, const COleDateTime& time)
{
    return AdjustTimes(line, LineMoment::AtLocal(time));
}

int LineBilling::AdjustTimes(int line, const LineMoment& at)
{
    // The report decides whether the times change, so without one nothing is touched.
    if (!IsLine(line) || !m_pReport)
        return 0;
    const int answer = m_pReport->AdjustTimes(line, at.local);
    if (answer == 0)
        return 0;
    // Puts the end 5 s after the corrected start. Ago wants an age, so the target tick is
    // subtracted from the present count; the age is negative if the target is still ahead.
    if (answer == 2)
        SetEnd(line, LineMoment::Ago(platform::clock::MonotonicMs() - (at.tick + 5 * kMsPerSecond)));
    SetAdjustedBillingStart(line, at);
    return 1;
}

void LineBilling::ShiftTimes(int line, const COleDateTimeSpan& span)
{
    // Only the local times: the clock was changed, the time online was not.
    if (!IsLine(line))
        return;
    // The span converts to days: half a day gives 43200 s.
    const double seconds = static_cast<double>(span) * kSecondsPerDay;
    // Only the local half of the result is kept. The ticks stay, so the time online and the
    // intervals due do not jump with the clock.
    m_billingStartTimes[line] = LineMoment{m_billingStartTimes[line], m_billingStartTicks[line]}.OnClockSetBy(seconds).local;
    m_startTimes[line] = LineMoment{m_startTimes[line], m_startTicks[line]}.OnClockSetBy(seconds).local;
    if (m_pReport) {
        m_pReport->TimesChanged(line);
        m_pReport->TimesShifted(line, span);
    }
}

void LineBilling::ResetLines()
{
    // Read once for all lines, so that start and end coincide and the time between them is zero.
    // The tariff and the report stay set.
    const LineMoment now = LineMoment::Now();
    for (int line = 0; line < kLines; ++line) {
        m_billingStartTimes[line] = m_endTimes[line] = m_startTimes[line] = now.local;
        m_billingStartTicks[line] = m_endTicks[line] = m_startTicks[line] = now.tick;
        m_lineCosts[line] = 0;
        m_segmentUnits[line] = 0;
    }
    m_segmentPulse = 0;
    m_secondsRemainder = 0;
    m_billCode = 0;
    // Takes m_lock itself, so ResetLines must not be called with the lock held.
    SetPrice(0);
    m_rateChanged = false;
}
