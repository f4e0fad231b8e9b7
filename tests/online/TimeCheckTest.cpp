/*
 * Runs the time check of CTimeServerThread against servers on the loopback interface and watches
 * what it does to the program's clock. Server names from the list are remapped to a chrony
 * process, a scripted peer that can send faulty answers, or a relay that shifts a real server's
 * times. RunCheck starts the thread and pumps messages until StatusWindow has the result; the
 * tests then compare the result code, the clock before and after, the request counts and the cache
 * file. The last two tests check the summer-time rule and the timestamp type alone.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "online/NtpTimestamp.h"
#include "online/TimeServerThread.h"
#include "platform/Clock.h"
#include "platform/MessageTarget.h"
#include "tests/support/ChronyPeer.h"
#include "tests/support/TestRoot.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The main window as the time check sees it: the result and the clock news.
class StatusWindow : public platform::MessageTarget {
public:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override
    {
        if (msg == CTimeServerThread::WM_TIMESERVER_RESULT) {
            // The wait loop in RunCheck ends when this is no longer 0, so it has to be set back to
            // 0 before another check.
            ++results;
            code = static_cast<int>(wParam);
            // The text is copied at once, so the window does not depend on how long the sender
            // keeps the buffer.
            text = reinterpret_cast<const char*>(lParam);
        } else if (msg == platform::WM_TIMECHANGE) {
            ++timeChanges;
        }
        return 1;
    }
    int results = 0;
    int code = 0;
    std::string text;
    int timeChanges = 0;
};

// A datagram socket on a free loopback port, served by a thread of its own
// from Start until the object goes (a derived class calls Stop first).
class LoopbackUdpServer {
public:
    LoopbackUdpServer()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // The port is left at 0, which lets the system choose a free one when binding; getsockname
        // then tells which it was.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    virtual ~LoopbackUdpServer() { ::close(m_fd); }
    int Port() const { return m_port; }

protected:
    // Called at the end of a derived constructor. The new thread runs the derived Serve at once,
    // so the members it uses have to exist by then.
    void Start() { m_thread = std::thread([this] { Serve(); }); }
    // A derived destructor has to call this. Left to the base destructor, the thread could still
    // be in Serve while the derived members are gone, and destroying a joinable std::thread ends
    // the program. Since NextPacket waits at most 20 ms, a Serve loop sees the flag soon.
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    virtual void Serve() = 0;
    // The next datagram within 20 ms: its size, or 0 or less for none.
    ssize_t NextPacket(unsigned char (&packet)[68], sockaddr_in& from, socklen_t& len)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            return 0;
        // recvfrom reads the buffer size from len and writes the address size back, so it has to
        // be set before each call.
        len = sizeof from;
        return ::recvfrom(m_fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &len);
    }

    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};

private:
    std::thread m_thread;
};

// A server that answers every request the way a test asks: a fixed offset
// from the request's transmit time, or one of the faults a real server
// will not produce.
class ScriptedSntpPeer : public LoopbackUdpServer {
public:
    // Offset is the good answer and Silence is none. The others each spoil one point of an
    // otherwise good answer.
    enum class Mode { Offset, WrongOrigin, LeapThree, StratumZero, StratumSixteen, ShortPacket, ClientMode, Silence };

    explicit ScriptedSntpPeer(Mode mode, double offsetSeconds = 0) : m_mode(mode), m_offset(offsetSeconds) { Start(); }
    ~ScriptedSntpPeer() override { Stop(); }
    int Requests() const { return m_requests; }

private:
    void Serve() override
    {
        while (!m_stop) {
            unsigned char in[68];
            sockaddr_in from{};
            socklen_t len = 0;
            // 48 bytes is the length of an NTP header. The test also catches the 0 of a timeout
            // and the -1 of an error, and goes back to look at m_stop.
            if (NextPacket(in, from, len) < 48)
                continue;
            // Counted before the mode is looked at, so requests left unanswered are included.
            ++m_requests;
            if (m_mode == Mode::Silence)
                continue;
            unsigned char out[48]{};
            out[0] = 0x24;  // leap 0, version 4, mode 4
            out[1] = 2;
            // The request's transmit time, at byte 40, goes back as the origin time at byte 24, by
            // which a client knows the answer is for its own request. Receive and transmit time,
            // at 32 and 40, are both set to that time plus the offset, so the client works out the
            // offset less half the round trip.
            const NtpTimestamp origin = NtpTimestamp::Read(in + 40);
            const NtpTimestamp server = origin + m_offset;
            origin.Write(out + 24);
            server.Write(out + 32);
            server.Write(out + 40);
            size_t size = sizeof out;
            switch (m_mode) {
            // One second off, so it no longer matches the time the client sent.
            case Mode::WrongOrigin: (origin + 1.0).Write(out + 24); break;
            // 0xE4 is binary 11 100 100: leap 3, which means an unsynchronised server, with
            // version 4 and mode 4 as before.
            case Mode::LeapThree: out[0] = 0xE4; break;
            case Mode::StratumZero: out[1] = 0; break;
            case Mode::StratumSixteen: out[1] = 16; break;
            // At 40 bytes the transmit time is missing altogether.
            case Mode::ShortPacket: size = 40; break;
            // 0x23 is binary 00 100 011: mode 3, a client's packet instead of a server's.
            case Mode::ClientMode: out[0] = 0x23; break;
            default: break;
            }
            ::sendto(m_fd, out, size, 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    }

    Mode m_mode;
    double m_offset;
    // Atomic because the serving thread counts while the test reads.
    std::atomic<int> m_requests{0};
};

// Stands between the program and a real server whose clock is the machine's:
// the server's receive and transmit times come back shifted by a fixed
// number of seconds, so that chrony can stand for a server at any moment.
class ShiftingSntpRelay : public LoopbackUdpServer {
public:
    ShiftingSntpRelay(int serverPort, double shiftSeconds) : m_shift(shiftSeconds)
    {
        m_server.sin_family = AF_INET;
        m_server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_server.sin_port = htons(static_cast<uint16_t>(serverPort));
        // Comes last, because the thread reads m_server and m_shift.
        Start();
    }
    ~ShiftingSntpRelay() override { Stop(); }

private:
    void Serve() override
    {
        // The latest client is remembered across packets, for the server's answer does not say
        // where it should go. The relay therefore serves one client at a time.
        sockaddr_in client{};
        socklen_t clientLen = 0;
        while (!m_stop) {
            unsigned char packet[68];
            sockaddr_in from{};
            socklen_t len = 0;
            const ssize_t n = NextPacket(packet, from, len);
            if (n < 48)
                continue;
            // One socket faces both sides, and the source port tells them apart: what does not
            // come from the server's port is a request.
            if (from.sin_port != m_server.sin_port) {
                client = from;
                clientLen = len;
                ::sendto(m_fd, packet, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&m_server),
                         sizeof m_server);
                continue;
            }
            // These are the reference, receive and transmit times. The origin time at byte 24 is
            // left alone, because it has to match what the client sent. Moving the reference time
            // along keeps it in step with the other two.
            for (int at : {16, 32, 40})
                (NtpTimestamp::Read(packet + at) + m_shift).Write(packet + at);
            ::sendto(m_fd, packet, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&client), clientLen);
        }
    }

    double m_shift;
    sockaddr_in m_server{};
};

class TimeCheckTest : public testing::Test {
protected:
    void SetUp() override { Fresh(""); }
    // Gives the test a new machine folder, without the server list and cache of an earlier round.
    // Tests that loop pass a different tag each time. The count of results is cleared, but not
    // that of clock changes.
    void Fresh(const std::string& tag)
    {
        window.results = 0;
        root = testsupport::FreshMachine(testing::UnitTest::GetInstance()->current_test_info()->name() + tag);
        programFolder = root / "program";
        dataFolder = root / "data";
        fs::create_directories(programFolder);
        fs::create_directories(dataFolder);
    }
    // The time scale holds for the whole process, so it is put back even when a test gave up
    // early.
    void TearDown() override { platform::clock::SetTimeScaleForTest(1.0); }

    void ServerList(const std::string& text) { testsupport::WriteFile(programFolder / "timeserver.srv", text); }
    fs::path Cache() const { return dataFolder / "timeserver.cfg"; }

    // Runs one check as the dial controller does and waits for its result.
    void RunCheck()
    {
        auto thread = std::make_shared<CTimeServerThread>(window.GetSafeHwnd(), programFolder.string(),
                                                          Cache().string());
        // The thread is created suspended, so its priority is in place before ResumeThread lets it
        // run. A failed assertion here leaves RunCheck, not the test that called it.
        ASSERT_TRUE(thread->CreateThread(true));
        thread->SetThreadPriority(platform::THREAD_PRIORITY_BELOW_NORMAL);
        thread->ResumeThread();
        // Measured on the steady clock, because the check may set the program's clock and some
        // tests change its scale.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (window.results == 0 && std::chrono::steady_clock::now() < deadline) {
            platform::WaitMessage(20);
            platform::PumpWaitingMessages();
        }
        EXPECT_TRUE(thread->Stop(5000));
        // Takes in what was still queued when the thread ended, so that the count of clock changes
        // is complete.
        platform::PumpWaitingMessages();
        // Copied after the thread has stopped, when nothing changes the list any more.
        servers = thread->Servers();
    }

    fs::path root, programFolder, dataFolder;
    StatusWindow window;
    std::vector<CTimeServerThread::TIME_SERVER> servers;
};

TEST_F(TimeCheckTest, ChronyCorrectsAClockRunningAhead)
{
    testsupport::ChronyPeer chrony(root / "ntp");
    ASSERT_TRUE(chrony.Start()) << chrony.LastError();
    chrony.RemapInPlatform("ntp1.example.de");
    // Carriage returns at the line ends have to be accepted as well as plain newlines, which the
    // next test uses.
    ServerList("ntp1.example.de\r\nntp2.example.de\r\n");
    ASSERT_TRUE(platform::clock::SetSystemTime(platform::clock::Now() + 100s));

    RunCheck();

    ASSERT_EQ(window.results, 1);
    EXPECT_EQ(window.code, CTimeServerThread::kSynchronised);
    // The text is the correction and not the error: a clock 100 s ahead gives about -100.
    EXPECT_NEAR(std::stod(window.text), -100.0, 2.0) << window.text;
    EXPECT_LT(std::abs(platform::clock::Offset().count()), 2000);
    EXPECT_EQ(window.timeChanges, 1);
}

TEST_F(TimeCheckTest, ChronyFindsARightClockRight)
{
    testsupport::ChronyPeer chrony(root / "ntp");
    ASSERT_TRUE(chrony.Start()) << chrony.LastError();
    chrony.RemapInPlatform("ntp1.example.de");
    ServerList("ntp1.example.de\nntp2.example.de\n");
    const auto before = platform::clock::Offset();

    RunCheck();

    EXPECT_EQ(window.code, CTimeServerThread::kClockRight);
    EXPECT_EQ(window.text, "0.0");
    // Must be exactly equal: a clock found right is not even set by a fraction.
    EXPECT_EQ(platform::clock::Offset(), before);
    EXPECT_EQ(window.timeChanges, 0);
}

TEST_F(TimeCheckTest, CorrectionNeedsMoreThan45SecondsAndStopsBefore2037)
{
    // 2116972800 is 2037-01-31 00:00 UTC, so this offset makes the server claim a moment in that
    // year. The clock is then left alone and reported as right, however large the difference.
    const double to2037 = 2116972800.0 - static_cast<double>(platform::clock::NowSeconds());
    struct Case {
        double offset;
        int code;
    } cases[] = {{44, CTimeServerThread::kClockRight},
                 {-44, CTimeServerThread::kClockRight},
                 {46, CTimeServerThread::kSynchronised},
                 {-46, CTimeServerThread::kSynchronised},
                 {to2037, CTimeServerThread::kClockRight}};
    int round = 0;
    for (const Case& c : cases) {
        Fresh(std::to_string(++round));
        ScriptedSntpPeer peer(ScriptedSntpPeer::Mode::Offset, c.offset);
        // Both names lead to the same peer, so it does not matter which server is asked first.
        testsupport::AddRemapLine("a.example:123", peer.Port());
        testsupport::AddRemapLine("b.example:123", peer.Port());
        ServerList("a.example\nb.example\n");
        const auto before = platform::clock::Now();

        RunCheck();

        EXPECT_EQ(window.code, c.code) << c.offset;
        // Includes the time the check itself took, hence the tolerance of two seconds.
        const double moved = std::chrono::duration<double>(platform::clock::Now() - before).count();
        if (c.code == CTimeServerThread::kSynchronised) {
            EXPECT_NEAR(std::stod(window.text), c.offset, 1.0);
            EXPECT_NEAR(moved, c.offset, 2.0);
        } else {
            EXPECT_NEAR(moved, 0, 2.0) << c.offset;
        }
        // Undoes the correction, so the next round starts near the real time and to2037 still
        // holds.
        platform::clock::SetSystemTime(platform::clock::Now() - std::chrono::duration_cast<std::chrono::seconds>(
                                                                       std::chrono::duration<double>(moved)));
    }
}

// The drift is what the server's answer says, also when the present time and
// the corrected one lie on either side of a summer-time switch: the German
// local times then differ by an hour more or less than the clocks do.
TEST_F(TimeCheckTest, ADriftAcrossASummerTimeSwitchCountsInSeconds)
{
    const char* zone = std::getenv("TZ");
    // Copied because setenv may invalidate the text getenv returned. Later the old pointer is just
    // tested for null.
    const std::string savedZone = zone ? zone : "";
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    constexpr std::time_t kSummerEnds = 1792890000;    // 2026-10-25 01:00 UTC
    constexpr std::time_t kSummerBegins = 1774746000;  // 2026-03-29 01:00 UTC
    // In the first row the clock shows 02:59:45 summer time and the right time is 02:00:15 winter
    // time. Local times would give -3570 s, far over the 45 s limit, where the clocks differ by 30
    // s. In March 01:59:45 becomes 03:00:15, which would look like 3630 s.
    struct Case {
        const char* name;
        std::time_t present;
        double drift;
        int code;
    } cases[] = {
        {"30 s slow before the end of summer time", kSummerEnds - 15, 30, CTimeServerThread::kClockRight},
        {"30 s fast after the end of summer time", kSummerEnds + 15, -30, CTimeServerThread::kClockRight},
        {"30 s slow before summer time begins", kSummerBegins - 15, 30, CTimeServerThread::kClockRight},
        {"60 s slow before the end of summer time", kSummerEnds - 15, 60, CTimeServerThread::kSynchronised},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh(std::to_string(++round));
        testsupport::ChronyPeer chrony(root / "ntp");
        ASSERT_TRUE(chrony.Start()) << chrony.LastError();
        ASSERT_TRUE(platform::clock::SetSystemTime(platform::clock::WallClock::from_time_t(c.present)));
        // Chrony serves the machine's real time, while the program's clock has been set elsewhere.
        // This difference plus the drift, used as the relay's shift, makes the server appear ahead
        // of the program by exactly the drift.
        const double programAhead =
            std::chrono::duration<double>(platform::clock::Now() - std::chrono::system_clock::now()).count();
        ShiftingSntpRelay relay(chrony.Port(), programAhead + c.drift);
        testsupport::AddRemapLine("ntp1.example.de:123", relay.Port());
        testsupport::AddRemapLine("ntp2.example.de:123", relay.Port());
        ServerList("ntp1.example.de\nntp2.example.de\n");
        const auto before = platform::clock::Now();

        RunCheck();

        ASSERT_EQ(window.results, 1);
        EXPECT_EQ(window.code, c.code) << window.text;
        const double moved = std::chrono::duration<double>(platform::clock::Now() - before).count();
        if (c.code == CTimeServerThread::kSynchronised) {
            EXPECT_NEAR(std::stod(window.text), c.drift, 2.0);
            EXPECT_NEAR(moved, c.drift, 3.0);
            EXPECT_EQ(window.timeChanges, 1);
        } else {
            EXPECT_EQ(window.text, "0.0");
            EXPECT_NEAR(moved, 0, 3.0);
            EXPECT_EQ(window.timeChanges, 0);
        }
        // Fresh does not clear this count, and each round expects its own.
        window.timeChanges = 0;
    }
    if (zone)
        ::setenv("TZ", savedZone.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST_F(TimeCheckTest, BadAnswersAreFailedAttemptsAndTheNextServerIsAsked)
{
    using Mode = ScriptedSntpPeer::Mode;
    for (Mode bad : {Mode::WrongOrigin, Mode::LeapThree, Mode::StratumZero, Mode::StratumSixteen, Mode::ShortPacket,
                     Mode::ClientMode, Mode::Silence}) {
        Fresh(std::to_string(static_cast<int>(bad)));
        // Silence costs four seconds of program time per attempt.
        platform::clock::SetTimeScaleForTest(0.02);
        // The bad peer's time is 100 s off: if its answer were accepted, the clock would be set
        // and the code would be kSynchronised instead of kClockRight.
        ScriptedSntpPeer badPeer(bad, 100);
        ScriptedSntpPeer goodPeer(Mode::Offset, 0);
        testsupport::AddRemapLine("bad.example:123", badPeer.Port());
        testsupport::AddRemapLine("good.example:123", goodPeer.Port());
        ServerList("bad.example\ngood.example\n");

        RunCheck();

        EXPECT_EQ(window.code, CTimeServerThread::kClockRight) << static_cast<int>(bad);
        // One request to each: a bad answer is not asked for again before the next server has its
        // turn.
        EXPECT_EQ(badPeer.Requests(), 1) << static_cast<int>(bad);
        EXPECT_EQ(goodPeer.Requests(), 1) << static_cast<int>(bad);
        platform::clock::SetTimeScaleForTest(1.0);
    }
}

TEST_F(TimeCheckTest, FourFailedAttemptsLeaveTheClockAlone)
{
    // At this scale the four seconds waited for a silent server take 0.08 s of real time, so four
    // attempts need about a third of a second.
    platform::clock::SetTimeScaleForTest(0.02);
    ScriptedSntpPeer silent(ScriptedSntpPeer::Mode::Silence);
    testsupport::AddRemapLine("a.example:123", silent.Port());
    testsupport::AddRemapLine("b.example:123", silent.Port());
    ServerList("a.example\nb.example\n");
    const auto before = platform::clock::Offset();

    RunCheck();

    EXPECT_EQ(window.code, CTimeServerThread::kFailed);
    // There are two names but four attempts, so the list is gone through more than once.
    EXPECT_EQ(silent.Requests(), 4);
    EXPECT_EQ(platform::clock::Offset(), before);
}

TEST_F(TimeCheckTest, NoServerListFailsWithoutTraffic)
{
    // No list was written. The check still has to send its result, or RunCheck would wait out its
    // 60 s.
    RunCheck();
    EXPECT_EQ(window.code, CTimeServerThread::kFailed);
}

TEST_F(TimeCheckTest, AClockThatRefusesToBeSetIsReportedOnce)
{
    ScriptedSntpPeer peer(ScriptedSntpPeer::Mode::Offset, 300);
    testsupport::AddRemapLine("a.example:123", peer.Port());
    testsupport::AddRemapLine("b.example:123", peer.Port());
    ServerList("a.example\nb.example\n");
    // The mere presence of this file makes setting the clock fail.
    testsupport::WriteFile(testsupport::PlatformRoot() / "clock" / "readonly", "");

    RunCheck();

    EXPECT_EQ(window.code, CTimeServerThread::kFailed);
    // The answer itself was good, so failing to set the clock is not a failed attempt and no
    // further server is asked.
    EXPECT_EQ(peer.Requests(), 1);
}

TEST_F(TimeCheckTest, CacheKeepsFailureCountsUntilTheListChanges)
{
    platform::clock::SetTimeScaleForTest(0.02);
    ScriptedSntpPeer silent(ScriptedSntpPeer::Mode::Silence);
    for (const char* host : {"a.example:123", "b.example:123", "c.example:123"})
        testsupport::AddRemapLine(host, silent.Port());
    // Only the third server is ever counted: the first two are preferred.
    ServerList("a.example\nb.example\nc.example\n");

    RunCheck();
    ASSERT_EQ(servers.size(), 3u);
    // Kept apart, because the next RunCheck replaces the list.
    int counted = servers[2].failures;
    EXPECT_EQ(servers[0].failures + servers[1].failures, 0);
    // A header of 16 bytes and a record of 260 for each server, here 796 bytes in all.
    EXPECT_EQ(fs::file_size(Cache()), 16u + 3 * 260u);

    window.results = 0;
    RunCheck();
    EXPECT_GE(servers[2].failures, counted);

    // A damaged count is read as the most there may be.
    {
        std::fstream cache(Cache(), std::ios::in | std::ios::out | std::ios::binary);
        const int32_t damaged = std::numeric_limits<int32_t>::max();
        // A record is 256 bytes of name and 4 of count. Offset 792 is therefore the third server's
        // count, the last four bytes of the file.
        cache.seekp(16 + 2 * 260 + 256);
        cache.write(reinterpret_cast<const char*>(&damaged), sizeof damaged);
    }
    window.results = 0;
    RunCheck();
    // Taken as stored, the damaged count would overflow at the next failure. The limit has to hold
    // after another round of failed attempts too.
    for (const auto& server : servers)
        EXPECT_LE(server.failures, 26) << server.name;

    // A one-name list is never taken from the cache.
    ServerList("single.example\n");
    // Put ten seconds ahead, so the list is plainly newer than the cache written a moment ago,
    // however coarse the file times are.
    fs::last_write_time(programFolder / "timeserver.srv", fs::file_time_type::clock::now() + 10s);
    window.results = 0;
    RunCheck();
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_STREQ(servers[0].name, "single.example");
}

TEST_F(TimeCheckTest, ACacheCutShortIsReadFromTheServerListAgain)
{
    ScriptedSntpPeer peer(ScriptedSntpPeer::Mode::Offset, 0);
    testsupport::AddRemapLine("a.example:123", peer.Port());
    testsupport::AddRemapLine("b.example:123", peer.Port());
    ServerList("a.example\nb.example\n");
    RunCheck();
    ASSERT_EQ(window.code, CTimeServerThread::kClockRight);
    const std::string whole = testsupport::ReadFile(Cache());
    ASSERT_EQ(whole.size(), 16u + 2 * 260u);

    // Cut after the header, and inside the second record; and a record
    // whose name was lost.
    std::string nameless = whole;
    // Clears the name of the second record, bytes 276 to 531, and leaves its count. The size stays
    // right at 536 bytes, so looking at the length alone would not notice it.
    std::fill_n(nameless.begin() + 16 + 260, 256, '\0');
    for (const std::string& damaged : {whole.substr(0, 16), whole.substr(0, 16 + 260 + 100), nameless}) {
        testsupport::WriteFile(Cache(), damaged);
        window.results = 0;
        // The peer counts over the whole test, so each round looks at the increase.
        const int before = peer.Requests();
        RunCheck();
        EXPECT_EQ(window.code, CTimeServerThread::kClockRight) << damaged.size();
        // One more request shows that the damaged cache cost no failed attempt.
        EXPECT_EQ(peer.Requests(), before + 1) << damaged.size();
        ASSERT_EQ(servers.size(), 2u) << damaged.size();
        EXPECT_STREQ(servers[1].name, "b.example");
        EXPECT_EQ(testsupport::ReadFile(Cache()), whole) << "the cache is written whole again";
    }
}

TEST(EuSummerTime, SwitchesAtOneUtcOnTheLastSundays)
{
    // The 00:59 and 01:00 rows pin down the switch itself: the first second of 01:00 UTC already
    // belongs to winter time.
    struct Case {
        const char* when;
        std::time_t utc;
        int localHoursAhead;
    } cases[] = {
        {"2026-03-29 00:30 UTC", 1774744200, 1},
        {"2026-03-29 01:30 UTC", 1774747800, 2},
        {"2026-10-25 00:59 UTC", 1792889940, 2},
        {"2026-10-25 01:00 UTC", 1792890000, 1},
        {"2027-01-15 12:00 UTC", 1800014400, 1},
        {"2027-07-15 12:00 UTC", 1815652800, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTimeServerThread::GermanLocal(c.utc) - c.utc, c.localHoursAhead * 3600) << c.when;
}

TEST(NtpTimestamp, RoundTripsMillisecondsAndSubtracts)
{
    // 123 ms is no whole number of 1/2^32 s units, it comes to about 528280977.4. Cutting off on
    // the way there and back would give 122 ms, so the round trip also checks the rounding.
    const auto t = platform::clock::TimePoint(std::chrono::milliseconds(1766790000123));
    const NtpTimestamp n = NtpTimestamp::FromTimePoint(t);
    // NTP counts seconds from 1900 and Unix time from 1970, and the constant bridges the two. The
    // sum still fits in 32 bits without a sign.
    EXPECT_EQ(n.seconds, 1766790000u + kNtpToUnixSeconds);
    EXPECT_EQ(n.ToTimePoint(), t);
    EXPECT_NEAR((n + 1.5) - n, 1.5, 1e-6);
    unsigned char wire[8];
    n.Write(wire);
    // The most significant byte goes first on the wire, whatever the machine's own byte order.
    EXPECT_EQ(wire[0], static_cast<unsigned char>(n.seconds >> 24));
    EXPECT_EQ(NtpTimestamp::Read(wire), n);
}

}  // namespace
