#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "online/IpHelper.h"
#include "platform/OleDateTime.h"

class CSettings;
class CTarif;
class OnlineHost;

// The usage report: one signed line when a line comes up and one when it
// ends, sent to the reporting URL of the message file while the line is up.
// An end line that cannot go out is kept in the registry ("Reporting",
// "Reporting_%d") until a later connect delivers it; it is deleted only once
// the server has taken it. Older end lines that a newer one replaced there
// before a server took them wait, one a line of text, in "ReportingEarlier"
// ("ReportingEarlier_%d") for a later send the server takes. The end line of a hang-up goes out on a thread of
// its own, begun while the line is up: the hang-up waits for it only briefly,
// and a connect while it is still on its way leaves it to that thread. The
// report also keeps, per line, the times and costs of the connection's price
// segments.
//
// Lines are composed in UTF-8 and go on the wire as Windows-1252 bytes, which
// is what the hash is taken over.
class CReport {
public:
    static constexpr int kLines = 2;
    static constexpr const char* kBaseMarker = "<|;-)|>";

    // settings is borrowed and outlives the report.
    explicit CReport(CSettings* settings);
    // Waits for the end reports still under way (each bounded by its time-outs).
    ~CReport();
    CReport(const CReport&) = delete;
    CReport& operator=(const CReport&) = delete;

    // The line's state comes from here (the dial controller).
    void SetActiveProvider(OnlineHost* provider);
    void SetTarif(CTarif* tarif);
    void Reset();
    void ResetLine(int line);
    void AddRate();
    void UpdateFirstRate();
    void SetNtpSync(int value);

    void SetStartTime(int line, const COleDateTime& time);
    void AdjustStartTime(int line, const COleDateTime& time);
    void SetEndTime(int line, const COleDateTime& time);
    int AdjustTimes(int line, const COleDateTime& time);
    void AdjustTimeChanged(int line, const COleDateTimeSpan& span);
    void RecalculateLine(int line);
    double GetIntervalCost(int rate, int64_t seconds);

    // Both throw CHttpTransferException (1) when the server could not be
    // reached or refused the line.
    void ReportDataConnectionStart(int line);
    void ReportDataConnectionEnd(int line, const std::string& endLine);
    // connectionState 1: the line is up and the end line goes out in the
    // background; in any case it is kept until the server has taken it.
    void SendConnectionData(int line, int connectionState);
    // The end line that the line's last SendConnectionData began to send is
    // still on its way.
    bool EndReportUnderWay(int line);
    // The end reports under way have been taken or have failed.
    void WaitForSends();

    // The composed lines, with the marker where the base line goes.
    std::string ComposeStartLine(int line);
    std::string ComposeEndLine(int line);
    // nullopt when the dial-up address cannot be asked for.
    std::optional<std::string> BaseLine();
    static std::string PendingValueName(int line);
    // Where the line's older unsent end lines are kept across runs.
    static std::string EarlierValueName(int line);
    // Whether a kept value has the form of an end line this program composes.
    static bool IsStoredEndLine(std::string_view text);

    // Per-line data, for the cost display and tests.
    const std::vector<int64_t>& Durations(int line) const { return m_lines[Index(line)].durations; }
    const std::vector<double>& Costs(int line) const { return m_lines[Index(line)].costs; }
    const std::vector<COleDateTime>& Starts(int line) const { return m_lines[Index(line)].starts; }
    const std::vector<COleDateTime>& Ends(int line) const { return m_lines[Index(line)].ends; }

private:
    struct Line {
        std::vector<COleDateTime> starts, ends;
        // The moments the local times stand for (seconds since 1970, on the
        // clock as it reads now): what durations are taken from.
        std::vector<double> startMoments, endMoments;
        std::vector<std::string> startTexts, endTexts;
        std::vector<int64_t> durations;
        std::vector<double> costs;
    };
    enum class Sent { Taken, LineDown, Failed };

    static size_t Index(int line) { return line == 1 ? 1 : 0; }
    static bool IsLine(int line) { return line == 0 || line == 1; }
    static std::string TimeText(const COleDateTime& t);
    std::string CommonItems(int line, bool endLine);
    bool InsertBaseLine(std::string& line);
    std::optional<uint32_t> DialUpAddress();
    // The URL that carries the signed text; empty without a reporting URL.
    std::string SignedUrl(int line, const std::string& text, const char* label);
    void ReportData(int line, const std::string& text, const char* label, bool pendingEndLine);
    Sent SendURL(const std::string& url);
    // One request, without a look at the line: true when the server took
    // it; opened says whether it answered at all.
    static bool Deliver(const std::string& url, bool& opened);
    struct Outcome {
        std::atomic<bool> done{false};
        std::atomic<bool> taken{false};
    };
    // An end line of the line that no server had taken when a newer one
    // replaced it in the registry: it goes out after a newer one.
    struct Earlier {
        std::string stored, url;
        // Its own send, where there was one (it may have ended already).
        std::shared_ptr<const Outcome> send;
    };
    // The line's older end lines as kept in the registry, written whenever
    // the list changes (under m_pendingLock); none of them left deletes the
    // value.
    static void KeepEarlier(const std::string& key, const std::string& name, const std::list<Earlier>& earlier);
    // Takes up what an earlier run of the program left of the line's older
    // end lines, once, before the line's first end line of this run.
    void TakeUpEarlier(int line);
    // stored: the pending value as written, which the send deletes once
    // taken unless a newer end line has replaced it meanwhile.
    void SendInBackground(int line, const std::string& url, const std::string& stored);
    bool AnySendUnderWay(int line);
    // Joins the sends that have ended.
    void ReapSends();
    double SegmentCost(int rate, int64_t seconds);

    std::recursive_mutex m_lock;
    CSettings* m_pSettings;
    OnlineHost* m_pProvider = nullptr;
    CIpHelper m_ipHelper;
    CTarif* m_pTarif = nullptr;
    std::string m_tarifId;
    int m_ntpSync = 0;
    std::vector<double> m_prices, m_dialInFees;
    std::vector<uint16_t> m_pulses;
    std::array<Line, kLines> m_lines;
    struct Send {
        int line = 0;
        uint64_t number = 0;
        std::string stored;  // the end line as kept in the registry
        std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
        std::thread thread;
    };
    // The end reports on their way (UI thread only).
    std::list<Send> m_sends;
    uint64_t m_sendsBegun = 0;
    // Per line, the number of the send its last SendConnectionData began; 0
    // for none.
    std::array<uint64_t, kLines> m_lastSend{};
    // A pending value is written and a send's check and delete of it are
    // made under this lock, so a send never deletes a newer end line.
    std::mutex m_pendingLock;
    // Per line, under m_pendingLock, oldest first: the end lines that newer
    // ones replaced in the registry before a server took them. The next send
    // of the line that a server takes delivers them (their URLs are made
    // when a send begins); each is taken out of the list by the one send
    // that delivers it, so none goes out twice.
    std::array<std::list<Earlier>, kLines> m_earlier;
    // Per line (UI thread): whether the registry's older end lines were
    // taken up. Only then does this report keep them, so a second start
    // that only hands its command over leaves them to the first.
    std::array<bool, kLines> m_earlierTakenUp{};
};
