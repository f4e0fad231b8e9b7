#pragma once

#include <array>
#include <mutex>
#include <string>

#include "platform/OleDateTime.h"
#include "tariff/TarifHost.h"

class CTarif;
class ConnectionReport;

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
    void SetEndTime(int line, const COleDateTime& time);
    // Reported as the line's start.
    void SetStartTime(int line, const COleDateTime& time);
    // Reported as a corrected start.
    void SetAdjustedStartTime(int line, const COleDateTime& time);
    // The start of the running time; the shown start follows it.
    void SetBillingStart(int line, const COleDateTime& time);
    void SetAdjustedBillingStart(int line, const COleDateTime& time);
    COleDateTime GetBillingStart(int line) const;

    // From the line's billing start to `at`; empty for an unknown line.
    COleDateTimeSpan GetOnlineSpan(const COleDateTime& at, int line);
    int GetSecondsRemainder() const { return m_secondsRemainder; }

    // The billing interval of the tariff in seconds; an interval of 0 or
    // less from a damaged tariff file counts as 1 second, as everywhere in
    // the tariff engine, so nothing divides by it or runs a timer without
    // a period. 60 without a tariff.
    int GetPulseSeconds() const;

    // Adds one billing interval at the running price and returns the
    // line's new cost; nothing without a tariff.
    double AddPulseCost(int line);
    double GetCost(int line) const;
    void SetCost(int line, double cost);
    // The line's cost after `secondsOnline`: the dial-in fee and every
    // started billing interval at the tariff's price.
    void RecalculateCost(int line, int secondsOnline);

    // Lets the report correct its times of the line to `time`: 0 when it
    // changed nothing, else 1 after moving the line's start there.
    int AdjustTimes(int line, const COleDateTime& time);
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
    // Guards the price and the tariff pointer, which the tariff engine and
    // the report read from their threads.
    mutable std::mutex m_lock;
};
