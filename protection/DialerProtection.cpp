#include "protection/DialerProtection.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "foundation/ProtectedValues.h"
#include "foundation/Settings.h"
#include "foundation/Trace.h"
#include "protection/AutostartPlaces.h"
#include "protection/DialerNumbers.h"

namespace {

constexpr int kHangUpFailedString = 5657;
constexpr const char* kOwnEntry = "Vorlando";
constexpr const char* kRasEntries = "RasEntries";
constexpr const char* kMyAutostart = "MyAutostart";

bool Contains(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

namespace protection {

// The threads of the scans and hang-ups. Results reach the window only
// while the protection object lives.
struct DialerProtection::Jobs {
    struct Job {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::mutex lock;
    std::vector<Job> running;
    std::atomic<bool> alive{true};
    std::atomic<bool> cancel{false};

    void ReapFinished()
    {
        std::lock_guard guard(lock);
        for (auto it = running.begin(); it != running.end();) {
            if (*it->finished) {
                it->thread.join();
                it = running.erase(it);
            } else {
                ++it;
            }
        }
    }
};

std::string FormatHangUpFailed(const std::string& pattern, const std::string& name, const std::string& number)
{
    std::string text = pattern;
    size_t at = 0;
    for (const std::string* value : {&name, &number}) {
        at = text.find("%s", at);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, *value);
        at += value->size();
    }
    return text;
}

DialerProtection::DialerProtection(CSettings& settings, DialerProtectionHost& host)
    : m_settings(settings), m_host(host), m_jobs(std::make_shared<Jobs>())
{
    m_ras.SetHangUpOnDestroy(false);
}

DialerProtection::~DialerProtection()
{
    m_jobs->alive = false;
    m_jobs->cancel = true;
    std::vector<Jobs::Job> running;
    {
        std::lock_guard guard(m_jobs->lock);
        running.swap(m_jobs->running);
    }
    for (Jobs::Job& job : running)
        job.thread.join();
}

template <class Result>
void DialerProtection::RunJob(std::function<Result(const std::atomic<bool>&)> work,
                              std::function<void(Result)> done)
{
    m_jobs->ReapFinished();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Jobs> jobs = m_jobs;
    DialerProtectionHost* host = &m_host;
    std::thread thread([jobs, host, finished, work = std::move(work), done = std::move(done)]() mutable {
        Result result = work(jobs->cancel);
        // A job is busy until the window has its result: one that has only
        // posted it has not warned anybody yet.
        if (jobs->alive) {
            host->PostToWindow([jobs, finished, done = std::move(done), result = std::move(result)]() mutable {
                if (jobs->alive)
                    done(std::move(result));
                *finished = true;
            });
            return;
        }
        *finished = true;
    });
    std::lock_guard guard(m_jobs->lock);
    m_jobs->running.push_back({std::move(thread), finished});
}

bool DialerProtection::IsBusy() const
{
    std::lock_guard guard(m_jobs->lock);
    for (const Jobs::Job& job : m_jobs->running)
        if (!*job.finished)
            return true;
    return false;
}

bool DialerProtection::IsOn(int level) const { return level != 0 && m_settings.GetProviderTyp(); }

OwnEntries DialerProtection::CurrentOwnEntries()
{
    OwnEntries own;
    own.names = {m_settings.GetConfig().GetEntryName(), kOwnEntry};
    const std::string watched = m_host.WatchedEntryName();
    if (!watched.empty())
        own.names.push_back(watched);
    own.numbers = m_host.OwnNumbers();
    own.dialPrefix = m_settings.GetDefaultDialString();
    return own;
}

// Loading and storing --------------------------------------------------------

void DialerProtection::LoadAutostartList()
{
    std::string text;
    if (ReadSignedProtected(m_settings, kMyAutostart, text)) {
        m_knownAutostarts = LoadAutostartEntries(text);
        return;
    }
    m_knownAutostarts = CollectAutostartEntries();
    StoreProtected(m_settings, kMyAutostart, SaveAutostartEntries(m_knownAutostarts));
}

void DialerProtection::LoadRasEntryList()
{
    std::string text;
    if (ReadSignedProtected(m_settings, kRasEntries, text)) {
        m_knownEntries = LoadRasEntries(text);
        return;
    }
    m_knownEntriesPending = true;
    TakePresentRasEntriesAsKnown(true);
}

void DialerProtection::AddKnownEntry(const std::string& name, const std::string& number)
{
    m_knownEntries[name] = number;
    if (!m_knownEntriesPending)
        StoreProtected(m_settings, kRasEntries, SaveRasEntries(m_knownEntries));
}

void DialerProtection::StoreLists()
{
    if (!m_knownEntriesPending)
        StoreProtected(m_settings, kRasEntries, SaveRasEntries(m_knownEntries));
    StoreProtected(m_settings, kMyAutostart, SaveAutostartEntries(m_knownAutostarts));
}

// Rules ------------------------------------------------------------------------

bool DialerProtection::IsAllowedConnection(const std::string& name, const std::string& number)
{
    // An empty number matches nothing: a row without digits must not allow
    // every entry whose number cannot be read.
    const std::string digits = GetDigitsOnly(number);
    if (!digits.empty()) {
        for (const CRasEntrySettings& entry : m_settings.GetValidRasEntries())
            if (entry.GetName() == name && GetDigitsOnly(entry.GetNumber()) == digits)
                return true;
        for (const CRasEntrySettings& entry : m_settings.GetValidRasNumbers())
            if (GetDigitsOnly(entry.GetNumber()) == digits)
                return true;
    }
    if (auto it = std::find(m_allowedOnce.begin(), m_allowedOnce.end(), name); it != m_allowedOnce.end()) {
        m_allowedOnce.erase(it);
        return true;
    }
    return false;
}

void DialerProtection::AllowOnce(const std::string& name) { m_allowedOnce.push_back(name); }

// Connection watch ---------------------------------------------------------------

unsigned DialerProtection::DoConnectionWatch()
{
    const DWORD count = m_ras.EnumConnections() == 0 ? m_ras.GetConnectionCount() : 0;
    if (count == 0 || count == static_cast<DWORD>(-1)) {
        m_seenConnections.clear();
        return IsOn(m_settings.GetConnectionWatch()) ? kFastMs : kSlowMs;
    }
    CheckNewConnections(count);
    return kBusyMs;
}

void DialerProtection::CheckNewConnections(DWORD count)
{
    std::vector<std::string> present;
    for (DWORD index = 0; index < count; ++index) {
        CONNECTION_DATA data{};
        m_ras.GetConnectionData(&data, index);
        if (!data.szEntryName[0])
            continue;
        present.push_back(data.szEntryName);
        if (Contains(m_seenConnections, data.szEntryName))
            continue;
        // The number the line really dialed: a caller may give RAS another
        // one than its entry holds.
        char dialed[RAS_MaxPhoneNumber + 1] = {};
        std::string number;
        if (m_ras.GetConnectionPhoneNumber(data.hRasConn, dialed, sizeof dialed) == 0 && dialed[0])
            number = dialed;
        else
            ReadEntryNumber(m_ras, data.szEntryName, number);
        m_seenConnections.push_back(data.szEntryName);
        CheckConnection(data, number);
    }
    std::erase_if(m_seenConnections, [&present](const std::string& name) { return !Contains(present, name); });
}

void DialerProtection::CheckConnection(const CONNECTION_DATA& data, const std::string& number)
{
    const std::string name = data.szEntryName;
    if (data.hRasConn && data.hRasConn == m_host.OwnConnection())
        return;
    if (CurrentOwnEntries().IsOwn(name, number))
        return;
    const int level = m_settings.GetConnectionWatch();
    if (!IsOn(level)) {
        m_host.ShowBalloonHelp();
        return;
    }
    if (IsAllowedConnection(name, number)) {
        m_host.ShowBalloonHelp();
        return;
    }
    if (level == 1 || level == 2) {
        if (!IsDialerNumber(number, m_settings.GetDialerPreselection()))
            return;
    } else if (level != 3) {
        return;
    }
    TraceMessage("Dialerschutz: Verbindung %s mit %s", name.c_str(), number.c_str());
    if (level == 1) {
        m_host.ShowDialerWarning(kConnectionWarning, name, number, false, data.hRasConn);
        return;
    }
    const HRASCONN handle = data.hRasConn;
    const std::string pattern = m_settings.GetStrings().GetString(kHangUpFailedString);
    HangUpAsync(handle, [this, name, number, handle, pattern](bool hungUp) {
        if (!hungUp)
            m_host.ShowHangUpFailed(FormatHangUpFailed(pattern, name, number));
        m_host.ShowDialerWarning(kConnectionWarning, name, number, hungUp, handle);
    });
}

void DialerProtection::HangUpAsync(HRASCONN handle, std::function<void(bool)> done)
{
    RunJob<bool>(
        [handle](const std::atomic<bool>&) {
            CUT_RAS ras;
            ras.SetHangUpOnDestroy(false);
            return ras.HangUp(handle) == 0;
        },
        std::move(done));
}

// Entry watch ----------------------------------------------------------------------

void DialerProtection::ScanRasEntries(std::function<void(const ScannedEntries&)> done)
{
    const OwnEntries own = CurrentOwnEntries();
    RunJob<ScannedEntries>(
        [own](const std::atomic<bool>& cancel) {
            CUT_RAS ras;
            ras.SetHangUpOnDestroy(false);
            return CollectRasEntries(ras, own, &cancel);
        },
        [done = std::move(done)](ScannedEntries scan) { done(scan); });
}

void DialerProtection::DoRasEntryWatch()
{
    if (!IsOn(m_settings.GetConnectionWatch()) || m_entryScanRunning)
        return;
    m_entryScanRunning = true;
    ScanRasEntries([this](const ScannedEntries& present) {
        m_entryScanRunning = false;
        OnRasEntriesCollected(present);
    });
}

void DialerProtection::OnRasEntriesCollected(const ScannedEntries& present)
{
    // A phone book that could not be listed tells nothing: the known
    // entries stay, or every entry would be new at the next run.
    if (!present.listed)
        return;
    if (m_knownEntriesPending) {
        m_knownEntriesPending = false;
        m_knownEntries = present.entries;
        StoreLists();
        return;
    }
    const int level = m_settings.GetRasEntryWatch();
    int warnings = 0;
    for (const auto& [name, number] : present.entries) {
        const bool unreadable = present.unreadable.count(name) != 0;
        auto known = m_knownEntries.find(name);
        if (!unreadable && known != m_knownEntries.end() && known->second == number)
            continue;
        if (IsAllowedConnection(name, number))
            continue;
        const bool suspicious = unreadable || IsDialerNumber(number, m_settings.GetDialerPreselection());
        if ((level == 1 && suspicious) || level == 2) {
            m_host.ShowDialerWarning(kEntryWarning, name, number, false, 0);
            ++warnings;
        }
    }
    if (warnings == 0) {
        m_knownEntries.clear();
        for (const auto& [name, number] : present.entries)
            if (!present.unreadable.count(name))
                m_knownEntries[name] = number;
    }
}

void DialerProtection::TakePresentRasEntriesAsKnown(bool store)
{
    ScanRasEntries([this, store](const ScannedEntries& present) {
        if (!present.listed)
            return;
        m_knownEntriesPending = false;
        m_knownEntries.clear();
        for (const auto& [name, number] : present.entries)
            if (!present.unreadable.count(name))
                m_knownEntries[name] = number;
        if (store)
            StoreLists();
    });
}

// Autostart watch --------------------------------------------------------------------

void DialerProtection::ScanAutostarts(std::function<void(const std::vector<CAutostartValues>&)> done)
{
    RunJob<std::vector<CAutostartValues>>(
        [](const std::atomic<bool>& cancel) { return CollectAutostartEntries(&cancel); },
                                          [done = std::move(done)](std::vector<CAutostartValues> present) {
                                              done(present);
                                          });
}

void DialerProtection::DoAutostartWatch()
{
    const int level = m_settings.GetAutoStartWatch();
    const bool on = m_settings.GetProviderTyp();
    TraceMessage("DoAutostartWatch AutostartWatch: %d", level);
    TraceMessage("DoAutostartWatch Get0190Warn: %d", on ? 1 : 0);
    if (level == 0 || !on || m_autostartScanRunning)
        return;
    TraceMessage("DoAutostartWatch started");
    m_autostartScanRunning = true;
    ScanAutostarts([this](const std::vector<CAutostartValues>& present) {
        m_autostartScanRunning = false;
        OnAutostartsCollected(present);
    });
}

void DialerProtection::OnAutostartsCollected(const std::vector<CAutostartValues>& present)
{
    const OwnAutostart own = OwnAutostartOf(m_settings);
    std::vector<CAutostartValues> added;
    for (const CAutostartValues& entry : present) {
        // The program's own shortcut is never a stranger's, also when the
        // watch has nothing on its list yet (it was off when the wizard or
        // an earlier version made the shortcut).
        bool known = IsOwnAutostart(entry, own);
        if (!known && !m_knownAutostarts.empty()) {
            known = std::any_of(m_knownAutostarts.begin(), m_knownAutostarts.end(),
                                [&entry](const CAutostartValues& k) { return SameAutostart(k, entry); }) ||
                    IsWhitelistedAutostart(m_settings, entry, own);
        }
        if (!known)
            added.push_back(entry);
    }
    TraceMessage("autostartArrayResult.GetSize() = %d", static_cast<int>(added.size()));
    if (!added.empty())
        m_host.ShowAutostartWarning(added);
    else
        m_knownAutostarts = present;
}

void DialerProtection::TakePresentAutostartsAsKnown()
{
    ScanAutostarts([this](const std::vector<CAutostartValues>& present) { m_knownAutostarts = present; });
}

}  // namespace protection
