#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brindl/UT_RAS.h"
#include "protection/DialerProtectionHost.h"
#include "protection/ProtectionTexts.h"
#include "protection/RasEntryScan.h"

class CSettings;

namespace protection {

// The three watches of the dialer protection and the lists the main window
// keeps for them. The window calls in from its timers; what the watches
// find goes out through the host.
//
// The window's thread never waits for the phone book, the autostart places
// or a hang-up: those run on threads of their own with dialing objects of
// their own, and their results come back through PostToWindow. A watch
// whose previous scan is still running skips its turn.
class DialerProtection {
public:
    static constexpr int kConnectionWarning = 0;
    static constexpr int kEntryWarning = 1;
    // Periods of the connection watch.
    static constexpr unsigned kFastMs = 100;
    static constexpr unsigned kBusyMs = 500;
    static constexpr unsigned kSlowMs = 5000;

    DialerProtection(CSettings& settings, DialerProtectionHost& host);
    // Stops the running scans, waits for them and for a running hang-up;
    // their results are dropped.
    ~DialerProtection();
    DialerProtection(const DialerProtection&) = delete;
    DialerProtection& operator=(const DialerProtection&) = delete;

    // "MyAutostart" becomes the known autostart entries; when it cannot be
    // read, the present ones are collected and stored.
    void LoadAutostartList();
    // "RasEntries" becomes the known entries; when it cannot be read, the
    // present ones become known (and are stored) when their scan returns,
    // and the entry watch warns about nothing until then.
    void LoadRasEntryList();
    void StoreLists();

    // The connection watch; the period to arm its timer with again.
    unsigned DoConnectionWatch();
    void DoRasEntryWatch();
    void DoAutostartWatch();

    bool IsAllowedConnection(const std::string& name, const std::string& number);
    void AllowOnce(const std::string& name);

    // For the warnings: the present entries become the known ones (and are
    // stored at once), the present autostart entries likewise.
    void TakePresentRasEntriesAsKnown(bool store);
    void TakePresentAutostartsAsKnown();
    // Hangs the line up by its handle; done(hung up) on the window's thread.
    void HangUpAsync(HRASCONN handle, std::function<void(bool)> done);

    const KnownEntries& GetKnownEntries() const { return m_knownEntries; }
    // An entry the user made or changed in the program's own dialogs: known
    // from now on, and stored at once.
    void AddKnownEntry(const std::string& name, const std::string& number);
    std::vector<CAutostartValues>& GetKnownAutostarts() { return m_knownAutostarts; }
    const std::vector<std::string>& GetAllowedOnce() const { return m_allowedOnce; }
    const std::vector<std::string>& GetSeenConnections() const { return m_seenConnections; }
    // Scans or hang-ups still running.
    bool IsBusy() const;
    OwnEntries CurrentOwnEntries();

private:
    struct Jobs;
    // work runs on a thread of its own and should end early once its
    // argument turns true (the window is going).
    template <class Result>
    void RunJob(std::function<Result(const std::atomic<bool>&)> work, std::function<void(Result)> done);
    bool IsOn(int level) const;
    void CheckNewConnections(DWORD count);
    void CheckConnection(const CONNECTION_DATA& data, const std::string& number);
    void OnRasEntriesCollected(const ScannedEntries& present);
    void OnAutostartsCollected(const std::vector<CAutostartValues>& present);
    void ScanRasEntries(std::function<void(const ScannedEntries&)> done);
    void ScanAutostarts(std::function<void(const std::vector<CAutostartValues>&)> done);

    CSettings& m_settings;
    DialerProtectionHost& m_host;
    CUT_RAS m_ras;
    KnownEntries m_knownEntries;
    bool m_knownEntriesPending = false;
    std::vector<CAutostartValues> m_knownAutostarts;
    std::vector<std::string> m_allowedOnce;
    std::vector<std::string> m_seenConnections;
    bool m_entryScanRunning = false;
    bool m_autostartScanRunning = false;
    std::shared_ptr<Jobs> m_jobs;
};

// The text of box 5657 with name and number in place of its two "%s".
std::string FormatHangUpFailed(const std::string& pattern, const std::string& name, const std::string& number);

}  // namespace protection
