#pragma once

#include <functional>
#include <string>
#include <vector>

#include "connection/ConnectionReport.h"

// Stands in for the usage report, which comes later: records what it is told.
// With `times` set, the line's times and rates also go to that report (a
// real one), which then gives the answer of AdjustTimes; nothing is sent.
class RecordingReport : public ConnectionReport {
public:
    void SetActiveProvider(CActiveProvider* provider) override { this->provider = provider; }
    void SetTarif(CTarif* tarif) override
    {
        this->tarif = tarif;
        if (times)
            times->SetTarif(tarif);
    }
    void SetStartTime(int line, const COleDateTime& time) override
    {
        Note("start", line);
        if (times)
            times->SetStartTime(line, time);
    }
    void SetAdjustedTime(int line, const COleDateTime& time) override
    {
        Note("adjusted", line);
        if (times)
            times->SetAdjustedTime(line, time);
    }
    void TimesChanged(int line) override { Note("changed", line); }
    void TimesShifted(int line, const COleDateTimeSpan& span) override
    {
        if (times)
            times->TimesShifted(line, span);
    }
    int AdjustTimes(int line, const COleDateTime& time) override
    {
        Note("adjust", line);
        return times ? times->AdjustTimes(line, time) : adjustAnswer;
    }
    void SetEndTime(int line, const COleDateTime& time) override
    {
        Note("end", line);
        if (times)
            times->SetEndTime(line, time);
    }
    void AddRate() override
    {
        if (times)
            times->AddRate();
    }
    void UpdateFirstRate() override
    {
        if (times)
            times->UpdateFirstRate();
    }
    void RecalculateLine(int line) override
    {
        if (times)
            times->RecalculateLine(line);
    }
    void SendConnectionData(int line, bool connected) override { Note(connected ? "data-up" : "data-down", line); }
    void ResetLine(int line) override { Note("resetline", line); }
    void Reset() override { events.push_back("reset"); }
    // Asked while the hang-up waits for the end report: what the program
    // does meanwhile runs here.
    bool EndReportUnderWay(int line) override { return underWay && underWay(line); }

    void Note(const char* what, int line) { events.push_back(std::string(what) + ":" + std::to_string(line)); }

    CActiveProvider* provider = nullptr;
    CTarif* tarif = nullptr;
    int adjustAnswer = 0;
    ConnectionReport* times = nullptr;
    std::vector<std::string> events;
    std::function<bool(int)> underWay;
};
