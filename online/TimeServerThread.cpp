/*
 * Runs one time check as a small state machine on its own thread. Run empties the message queue
 * and then calls Poll, which starts the first attempt once and afterwards waits in short slices
 * for the answer. Each attempt finishes in OnAttemptEnd, which either connects to another server
 * or saves the cache, posts the single result and drops the client. A null m_client means there is
 * nothing to poll; the thread then idles until it is told to close.
 */
#include "online/TimeServerThread.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "foundation/StructuredException.h"
#include "foundation/Trace.h"
#include "platform/Clock.h"

namespace {

// Each poll waits up to 100 ms in ReceiveResponse, so an attempt gives up after about four
// seconds.
constexpr int kPollsPerAttempt = 40;
constexpr int kMaxAttempts = 4;
constexpr int kMaxFailures = 25;
constexpr double kAllowedDrift = 45.0;
// 2037-02-01 00:00 as local seconds: the clock is never set beyond it.
constexpr std::time_t kLatestLocal = 2116972800;

// Seconds since 1970 of a UTC date, without the process's zone.
std::time_t UtcSeconds(int year, int month, int day, int hour)
{
    // days from civil (Howard Hinnant)
    year -= month <= 2;
    // The year now runs from March to February, which puts the leap day at its end, and an era is
    // a block of 400 years with 146097 days. For 1970-01-01 the year becomes 1969, era 4, yoe 369,
    // doy 306 and doe 135080; 584388 + 135080 - 719468 gives day 0.
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yoe = year - era * 400;
    // Counts the days before the month with March as month 0: March gives 0, April 31, May 61.
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = int64_t(era) * 146097 + doe - 719468;
    return static_cast<std::time_t>(days * 86400 + hour * 3600);
}

// The last Sunday of a month with 31 days, 01:00 UTC.
std::time_t LastSundayOneUtc(int year, int month)
{
    const std::time_t last = UtcSeconds(year, month, 31, 1);
    const int64_t days = (last - 3600) / 86400;
    // Adding 11 instead of 4 keeps the sum positive for days before 1970, where the remainder can
    // be -6. 31 March 2024 is day 19813: remainder 3, plus 11 is 14, so 0, a Sunday, and nothing
    // is subtracted.
    const int weekday = static_cast<int>(((days % 7) + 11) % 7);  // 0 = Sunday; 1970-01-01 was a Thursday
    return last - weekday * 86400;
}

// The UTC year is enough for the summer-time rule, because both switches lie months away from New
// Year.
int YearOf(std::time_t utc)
{
    std::tm tm{};
    ::gmtime_r(&utc, &tm);
    return tm.tm_year + 1900;
}

// A file that cannot be examined gives 0. The value serves as the stamp that ties the cache to its
// server list.
std::time_t FileTime(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mtime;
}

}  // namespace

// The client made here has no socket. It exists so that the first Poll gets past its null test and
// reaches Start; SelectAndConnect replaces it.
CTimeServerThread::CTimeServerThread(platform::HWND statusWindow, const std::string& programFolder,
                                     const std::string& cfgFile)
    : m_statusWindow(statusWindow), m_programFolder(programFolder), m_cfgFile(cfgFile),
      m_client(std::make_shared<CSntpClient>())
{
    TraceMessage("timeserverCfgFile");
    TraceMessage("m_timeserverCfgFile = %s", m_cfgFile.c_str());
}

CTimeServerThread::~CTimeServerThread() = default;

bool CTimeServerThread::IsEuSummerTime(std::time_t utc)
{
    const int year = YearOf(utc);
    return utc >= LastSundayOneUtc(year, 3) && utc < LastSundayOneUtc(year, 10);
}

// On 31 March 2024, 00:59:59 UTC gives 01:59:59 and one second later 01:00:00 UTC gives 03:00:00,
// so the hour between is skipped as on a German clock.
std::time_t CTimeServerThread::GermanLocal(std::time_t utc)
{
    return utc + 3600 + (IsEuSummerTime(utc) ? 3600 : 0);
}

std::string CTimeServerThread::ServerFile() const
{
    return (std::filesystem::path(m_programFolder) / "timeserver.srv").string();
}

int CTimeServerThread::Run()
{
    while (!m_stop) {
        platform::MSG msg;
        // The queue is emptied before every poll, so a close request waits for one poll at most,
        // not for the whole attempt.
        while (!m_stop && platform::PeekMessage(&msg, platform::HWND{}, 0, 0, platform::PM_REMOVE)) {
            if (msg.message == platform::WM_QUIT) {
                m_stop = true;
                break;
            }
            if (!PreTranslateMessage(msg))
                OnThreadMessage(msg);
        }
        if (m_stop)
            break;
        const bool ok = GuardedOperation("TimeServerThread", false, [this] {
            Poll();
            return true;
        });
        // The lambda itself only returns true, so false means the guard stepped in. The waiting
        // window still gets a result, unless one was already sent.
        if (!ok) {
            m_stop = true;
            SendResult(kFailed, 0);
        }
        platform::clock::Sleep(1);
    }
    return 0;
}

// Takes only a WM_CLOSE posted to the thread itself, without a window. The check then ends without
// posting a result.
bool CTimeServerThread::PreTranslateMessage(platform::MSG& msg)
{
    if (msg.message != platform::WM_CLOSE || msg.hwnd)
        return false;
    m_stop = true;
    m_client.reset();
    platform::PostQuitMessage(0);
    return true;
}

void CTimeServerThread::Poll()
{
    if (!m_client)
        return;
    // m_started limits this to one start.
    if (!m_client->HasSocket() && !m_started) {
        m_started = true;
        Start();
        return;
    }
    CSntpClient::NtpServerResponse response;
    std::string error;
    switch (m_client->ReceiveResponse(response, error)) {
    case CSntpClient::Answer::None:
        if (++m_polls >= kPollsPerAttempt) {
            TraceMessage("Failed: NTP receive: Timeout übeschritten");
            // The client is released before OnAttemptEnd, because that call may already have
            // connected a new one for the next server; a reset afterwards would destroy it.
            m_client.reset();
            OnAttemptEnd(Outcome::Failed);
        }
        return;
    case CSntpClient::Answer::Failed:
        TraceMessage("Failed: NTP receive: %s", error.c_str());
        m_client.reset();
        OnAttemptEnd(Outcome::Failed);
        return;
    case CSntpClient::Answer::Received:
        TraceMessage("Success: NTP receive");
        OnAnswer(response);
        return;
    }
}

void CTimeServerThread::Start()
{
    m_attempts = 0;
    // No server was asked, so the failure goes out directly, without the retries and the cache
    // write of OnAttemptEnd.
    if (!LoadServers() || m_servers.empty()) {
        m_client.reset();
        SendResult(kFailed, 0);
        return;
    }
    SelectAndConnect();
}

// The cache holds a 16-byte header (8 bytes stamp, 4 bytes count, the rest zero) followed by
// records of 260 bytes. It is used only while the server list still exists and has the same
// modification time. Otherwise the list is read afresh and all failure counts start again at zero.
bool CTimeServerThread::LoadServers()
{
    m_servers.clear();
    const std::string srv = ServerFile();
    std::error_code ec;
    if (std::filesystem::exists(m_cfgFile, ec)) {
        if (!std::filesystem::exists(srv, ec))
            return false;
        std::ifstream in(m_cfgFile, std::ios::binary);
        unsigned char header[16]{};
        if (in.read(reinterpret_cast<char*>(header), sizeof header)) {
            int64_t stamp = 0;
            int32_t count = 0;
            std::memcpy(&stamp, header, 8);
            std::memcpy(&count, header + 8, 4);
            // Equality is required, so a list replaced by an older file also invalidates the
            // cache. A cache of a single server is not used; the list is read instead.
            if (stamp == static_cast<int64_t>(FileTime(srv)) && count > 1) {
                TIME_SERVER record;
                bool nameless = false;
                while (in.read(reinterpret_cast<char*>(&record), sizeof record)) {
                    // A name read from the file may lack its terminator, and it is later used as a
                    // C string.
                    record.name[sizeof record.name - 1] = '\0';
                    nameless = nameless || record.name[0] == '\0';
                    // A damaged cache must not count past the limit (or overflow).
                    record.failures = std::clamp(record.failures, 0, kMaxFailures);
                    m_servers.push_back(record);
                }
                // The cache is always written with as many records as its
                // header names: fewer, or one without a name, is a damaged
                // file, which would otherwise stand until the server list
                // itself changes.
                if (!nameless && m_servers.size() >= static_cast<size_t>(count))
                    return true;
                TraceMessage("timeserver.cfg beschädigt, die Liste wird neu gelesen");
                // ReadServerFile only appends, so the records read so far must go first.
                m_servers.clear();
            }
        }
    }
    if (!ReadServerFile())
        return false;
    WriteCache();
    return true;
}

bool CTimeServerThread::ReadServerFile()
{
    std::ifstream in(ServerFile(), std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        // The name ends at the first space or line end: "a.example note" gives "a.example", and a
        // line that begins with a space is skipped as empty.
        const size_t end = line.find_first_of("\r\n ");
        std::string name = line.substr(0, end);
        if (name.empty())
            continue;
        // The record holds 255 characters; a longer name is no host we could reach.
        if (name.size() > 255)
            continue;
        TIME_SERVER record;
        // No terminator is copied. The record starts zeroed, so a name of up to 255 characters
        // still ends in a zero byte.
        std::memcpy(record.name, name.data(), name.size());
        m_servers.push_back(record);
    }
    return true;
}

bool CTimeServerThread::WriteCache() const
{
    // The cache is written beside the old one and renamed over it, so a failed write leaves the
    // old file in place. The inner block closes the stream before the rename.
    const std::string tmp = m_cfgFile + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        unsigned char header[16]{};
        // The stamp is the time of the server list, not of the cache, which is what LoadServers
        // compares.
        const int64_t stamp = FileTime(ServerFile());
        const int32_t count = static_cast<int32_t>(m_servers.size());
        std::memcpy(header, &stamp, 8);
        std::memcpy(header + 8, &count, 4);
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        for (const TIME_SERVER& record : m_servers)
            out.write(reinterpret_cast<const char*>(&record), sizeof record);
        if (!out)
            return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, m_cfgFile, ec);
    return !ec;
}

// Attempts 0 and 1 take the first two servers, later ones a random entry, which may be one of
// those two again. The list must not be empty; Start checks that, and OnAttemptEnd never removes
// the first two. A failure here calls OnAttemptEnd, which calls back into this method; the attempt
// limit bounds that nesting.
void CTimeServerThread::SelectAndConnect()
{
    m_random.seed(static_cast<unsigned>(platform::clock::NowSeconds()));
    const int n = static_cast<int>(m_servers.size());
    int index = m_attempts;
    if (m_attempts >= 2) {
        // The index formula was written for a generator of 0..32767.
        const int r = std::uniform_int_distribution<int>(0, 32767)(m_random);
        index = r * n / 32767;
    }
    // With 10 servers r = 16384 gives 5, but r = 32767 gives 10, one past the end. The limit also
    // sends the second attempt to entry 0 when there is only one server.
    if (index > n - 1)
        index = n - 1;
    m_current = index;
    // Points into m_servers, from which OnAttemptEnd may erase entries, so it must not be used
    // after that call.
    const char* name = m_servers[static_cast<size_t>(index)].name;
    TraceMessage("Connect to the SNTP server %s Entry = %d\n", name, index);
    m_polls = 0;

    m_client = std::make_shared<CSntpClient>();
    std::string error;
    if (!m_client->CreateSocket(error)) {
        TraceMessage("Failed to create client socket, %s\n", error.c_str());
        m_client.reset();
        OnAttemptEnd(Outcome::Failed);
        return;
    }
    TraceMessage("Success create client socket");
    if (!m_client->Connect(name, kPort, error)) {
        TraceMessage("Could not connect to the SNTP server %s on port %d, %s\n", name, kPort, error.c_str());
        m_client.reset();
        OnAttemptEnd(Outcome::Failed);
        return;
    }
    TraceMessage("Success connect to the SNTP server %s on port %d", name, kPort);
    if (!m_client->SendRequest(error)) {
        TraceMessage("Failed: SendNtp: %s", error.c_str());
        m_client.reset();
        OnAttemptEnd(Outcome::Failed);
        return;
    }
    TraceMessage("Success: SendNtp");
}

// The offset is the number of seconds to add to our clock. Up to and including 45 seconds either
// way the clock stays as it is: an offset of 30 ends as Right, one of 3600 sets the clock.
void CTimeServerThread::OnAnswer(const CSntpClient::NtpServerResponse& response)
{
    using namespace std::chrono;
    const double theta = response.m_LocalClockOffset;
    const auto arrived = platform::clock::Now();
    const auto corrected = arrived + duration_cast<platform::clock::WallClock::duration>(duration<double>(theta));
    const std::time_t correctedSeconds = platform::clock::WallClock::to_time_t(corrected);
    const std::time_t wantedLocal = GermanLocal(correctedSeconds);

    // The drift is the difference of the two moments. Their German local
    // times would say the same but for a summer-time switch between them,
    // which adds or takes an hour; the host's zone plays no part either.
    if (std::fabs(static_cast<double>(correctedSeconds - platform::clock::NowSeconds())) <= kAllowedDrift) {
        OnAttemptEnd(Outcome::Right);
        return;
    }
    // A corrected time before 1970 or from the upper limit on is not applied. The attempt ends as
    // Right, so no other server is asked.
    if (static_cast<double>(platform::clock::NowSeconds()) + theta <= 0 || wantedLocal >= kLatestLocal) {
        OnAttemptEnd(Outcome::Right);
        return;
    }
    m_offset = theta;
    if (!platform::clock::SetSystemTime(corrected)) {
        TraceMessage("Failed in call to set the system time\n");
        TraceMessage("Failed to set the local time\n");
        // NotSet reports a failure but starts no new attempt: the server did answer, and another
        // one would not help to set the clock.
        OnAttemptEnd(Outcome::NotSet);
        return;
    }
    TraceMessage("time was successfully synchronised\n");
    int rounds = 0;
    // Waits until the clock reads near the wanted time, for at most 100 rounds.
    while (std::llabs(static_cast<long long>(platform::clock::NowSeconds() - correctedSeconds)) > 45 &&
           rounds < 100) {
        platform::clock::Sleep(10);
        ++rounds;
    }
    if (rounds == 100) {
        // The remaining difference is computed afresh from the moment of arrival, since time has
        // passed while waiting, and the clock is set once more.
        const double d = static_cast<double>(platform::clock::WallClock::to_time_t(arrived)) + theta -
                         static_cast<double>(platform::clock::NowSeconds());
        platform::clock::SetSystemTime(platform::clock::Now() +
                                       duration_cast<platform::clock::WallClock::duration>(duration<double>(d)));
    }
    // Our windows learn of the new time as they would from the system.
    platform::PostMessage(m_statusWindow, platform::WM_TIMECHANGE, 0, 0);
    OnAttemptEnd(Outcome::Set);
}

void CTimeServerThread::OnAttemptEnd(Outcome outcome)
{
    if (outcome == Outcome::Failed) {
        ++m_attempts;
        if (m_attempts < kMaxAttempts) {
            // The first two servers are never charged or removed, which keeps their preference and
            // leaves at least two entries after a removal. Elsewhere a count of 25 becomes 26 and
            // removes the entry; as LoadServers caps counts at 25, a loaded server always gets one
            // more try.
            if (m_current > 1 && m_current < static_cast<int>(m_servers.size())) {
                if (++m_servers[static_cast<size_t>(m_current)].failures > kMaxFailures)
                    m_servers.erase(m_servers.begin() + m_current);
            }
            SelectAndConnect();
            return;
        }
    } else if (m_current < static_cast<int>(m_servers.size())) {
        // Any answer clears the count, even if the clock could not be set.
        m_servers[static_cast<size_t>(m_current)].failures = 0;
    }
    // Saves changed counts and removals for the next run; retries return above without writing.
    WriteCache();
    switch (outcome) {
    case Outcome::Set:
        SendResult(kSynchronised, m_offset);
        break;
    case Outcome::Right:
        SendResult(kClockRight, 0);
        break;
    default:
        SendResult(kFailed, 0);
        break;
    }
    m_client.reset();
}

// Only the first call posts. The text carries the offset only for kSynchronised, for example
// "3600.5000" for 3600.5; the other codes send "0.0".
void CTimeServerThread::SendResult(int code, double offset)
{
    if (m_resultSent)
        return;
    m_resultSent = true;
    std::string text = "0.0";
    if (code == kSynchronised) {
        // "%.4f" without the process locale's decimal comma.
        char digits[64];
        const auto end = std::to_chars(digits, digits + sizeof digits, offset, std::chars_format::fixed, 4);
        text.assign(digits, end.ptr);
    }
    platform::PostMessageCopy(m_statusWindow, WM_TIMESERVER_RESULT, static_cast<platform::WPARAM>(code), text);
}
