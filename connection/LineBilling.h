#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/OleDateTime.h"
#include "tariff/Rechnungsprotokoll.h"
#include "tariff/TarifHost.h"

class CTarif;
class ConnectionReport;

// A moment of a line: the local time that the log and the screen show, and
// the program's monotonic count taken with it. The local time alone cannot
// tell the two 02:30 of the night summer time ends, and a change of the
// clock moves it; the count moves with neither, so every duration, pulse
// and billed second comes from the counts. A local time moved on by a span
// follows the zone: across a change of summer time the wall clock moves by
// the span and the hour the change took or gave.
struct LineMoment {
    COleDateTime local;
    int64_t tick = 0;  // platform::clock::MonotonicMs

    static LineMoment Now();
    // The moment of a local time, taken from now by the clock as it reads
    // now (for starts that callers give as a local time only).
    static LineMoment AtLocal(const COleDateTime& local);
    // The moment ms before now, its local time read from the clock then
    // (across a change of summer time the wall clock's difference is not ms).
    static LineMoment Ago(int64_t ms);
    // This moment moved by ms of the count; the local time follows.
    LineMoment Plus(int64_t ms) const;
    // The same moment as a clock set on by `seconds` reads it (the time
    // check's correction): the count stays.
    LineMoment OnClockSetBy(double seconds) const;
    // The seconds from one local time to another, both read near now (the
    // clock's ticks before and after a change of the clock).
    static double SecondsBetween(const COleDateTime& from, const COleDateTime& to);
};

// What the cost display and the cost log keep per ISDN line of the live
// connection: start, end and billing-start times, the accumulated cost, the
// price per minute billed now and the tariff itself. The live connection
// adds it to the dialing class; it needs nothing of the dialing itself.
//
// Lines are 0 and 1. Every accessor answers a neutral value (a null date,
// 0) for any other index, and every setter ignores it.
class LineBilling : public TarifConnection {
public:
    static constexpr int kLines = 2;

    // The report may be null; it is told the tariff and the times.
    explicit LineBilling(ConnectionReport* report);
    ~LineBilling() override;
    LineBilling(const LineBilling&) = delete;
    LineBilling& operator=(const LineBilling&) = delete;

    CTarif* GetTarif() const override;
    // Tells the report a tariff that is not null.
    void SetTarif(CTarif* tarif) override;
    double GetRunningPrice() const override { return GetPrice(); }

    // Cents per minute; other threads read it while the line is up.
    void SetPrice(double pricePerMinute);
    double GetPrice() const;

    void SetRateChanged(bool changed) { m_rateChanged = changed; }
    bool IsRateChanged() const { return m_rateChanged; }
    int GetBillCode() const { return m_billCode; }

    COleDateTime GetStartTime(int line) const;
    COleDateTime GetEndTime(int line) const;
    // The same with their counts (a null moment for an unknown line).
    LineMoment GetStart(int line) const;
    LineMoment GetEnd(int line) const;
    LineMoment GetBillingStartMoment(int line) const;
    void SetEndTime(int line, const COleDateTime& time);
    void SetEnd(int line, const LineMoment& end);
    // Reported as the line's start.
    void SetStartTime(int line, const COleDateTime& time);
    // Reported as a corrected start.
    void SetAdjustedStartTime(int line, const COleDateTime& time);
    void SetStart(int line, const LineMoment& start);
    // The start of the running time; the shown start follows it.
    void SetBillingStart(int line, const COleDateTime& time);
    void SetBillingStart(int line, const LineMoment& start);
    void SetAdjustedBillingStart(int line, const COleDateTime& time);
    void SetAdjustedBillingStart(int line, const LineMoment& start);
    COleDateTime GetBillingStart(int line) const;

    // From the line's billing start to `at`; empty for an unknown line.
    COleDateTimeSpan GetOnlineSpan(const COleDateTime& at, int line);
    COleDateTimeSpan GetOnlineSpan(const LineMoment& at, int line);
    int GetSecondsRemainder() const { return m_secondsRemainder; }

    // The billing interval of the tariff in seconds; an interval of 0 or
    // less from a damaged tariff file counts as 1 second, as everywhere in
    // the tariff engine, so nothing divides by it or runs a timer without
    // a period. 60 without a tariff.
    int GetPulseSeconds() const;

    // The billing interval of the running rate segment: the tariff's when
    // the segment began (0 until a connect sets it: the tariff's now).
    int GetSegmentPulse() const;
    void SetSegmentPulse(int seconds) { m_segmentPulse = seconds; }

    // Adds one billing interval at the running price and returns the
    // line's new cost; nothing without a tariff.
    double AddPulseCost(int line);
    // Bills what the record of the running segment would bill if the line
    // ended at `at` and is not billed yet (the first interval the moment
    // the segment begins), so the cost shown is the cost logged, and a late
    // or early pulse never loses or adds an interval. Their number.
    int BillDueIntervals(int line, const LineMoment& at);
    // Whether the last interval billed on the line still runs at `at`.
    bool PaidIntervalRuns(int line, const LineMoment& at) const;
    // Ends the running segment of the line for a new rate at `at`: when the
    // interval running now is not paid yet, the segment ends where it
    // began (the intervals before it are billed at the old rate) and the new
    // rate pays it; otherwise the segment ends at `at`. The end.
    LineMoment CloseSegment(int line, const LineMoment& at);
    // The next segment of the line begins at `at`, nothing of it billed.
    void StartSegment(int line, const LineMoment& at);
    // Intervals of the running segment billed so far on the line.
    int64_t GetSegmentUnits(int line) const { return IsLine(line) ? m_segmentUnits[line] : 0; }
    // Puts back a line's billing as a dialer that died left it: its segment
    // from `start`, its running time from `billingStart`, cost and units.
    void RestoreLine(int line, const LineMoment& start, const LineMoment& billingStart, double cost, int64_t units);
    // What the record of the line's segment from its start to its end bills.
    CRechnungsprotokoll::BilledLine GetBilledLine(int line) const;
    double GetCost(int line) const;
    void SetCost(int line, double cost);
    // The line's cost after `secondsOnline`: the dial-in fee and every
    // started billing interval at the tariff's price.
    void RecalculateCost(int line, int secondsOnline);

    // Lets the report correct its times of the line to `time`: 0 when it
    // changed nothing, else 1 after moving the line's start there.
    int AdjustTimes(int line, const COleDateTime& time);
    // The same for a moment whose local time and count are known, so that
    // a change of summer time between it and now does not move it.
    int AdjustTimes(int line, const LineMoment& at);
    // Moves the line's times by a clock jump.
    void ShiftTimes(int line, const COleDateTimeSpan& span);

    // Both lines start and end now at no cost; price, bill code and the
    // rate change are cleared.
    void ResetLines();

    const std::string& GetDialedNumber() const { return m_dialedNumber; }
    void SetDialedNumber(const std::string& number) { m_dialedNumber = number; }

private:
    static bool IsLine(int line) { return line >= 0 && line < kLines; }

    std::array<COleDateTime, kLines> m_startTimes{};
    bool m_rateChanged = false;
    double m_pricePerMinute = 0;
    int m_secondsRemainder = 0;
    CTarif* m_pTarif = nullptr;
    std::array<double, kLines> m_lineCosts{};
    std::array<COleDateTime, kLines> m_endTimes{};
    std::array<COleDateTime, kLines> m_billingStartTimes{};
    std::string m_dialedNumber;
    ConnectionReport* m_pReport = nullptr;
    int m_billCode = 0;
    // The counts beside the three times of each line.
    std::array<int64_t, kLines> m_startTicks{};
    std::array<int64_t, kLines> m_endTicks{};
    std::array<int64_t, kLines> m_billingStartTicks{};
    // Intervals of the running segment billed so far, per line.
    std::array<int64_t, kLines> m_segmentUnits{};
    int m_segmentPulse = 0;
    // Guards the price and the tariff pointer, which the tariff engine and
    // the report read from their threads.
    mutable std::mutex m_lock;
};
