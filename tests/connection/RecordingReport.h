#pragma once

#include <functional>
#include <string>
#include <vector>

#include "connection/ConnectionReport.h"

// Stands in for the usage report, which comes later: records what it is told.
class RecordingReport : public ConnectionReport {
public:
    void SetActiveProvider(CActiveProvider* provider) override { this->provider = provider; }
    void SetTarif(CTarif* tarif) override { this->tarif = tarif; }
    void SetStartTime(int line, const COleDateTime&) override { Note("start", line); }
    void SetAdjustedTime(int line, const COleDateTime&) override { Note("adjusted", line); }
    void TimesChanged(int line) override { Note("changed", line); }
    int AdjustTimes(int line, const COleDateTime&) override
    {
        Note("adjust", line);
        return adjustAnswer;
    }
    void SetEndTime(int line, const COleDateTime&) override { Note("end", line); }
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
    std::vector<std::string> events;
    std::function<bool(int)> underWay;
};
