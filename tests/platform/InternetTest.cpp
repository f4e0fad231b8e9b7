#include "platform/Internet.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "tests/support/NginxPeer.h"
#include "tests/support/ScriptedHttpPeer.h"
#include "tests/support/TestRoot.h"

namespace {

using testsupport::ScriptedHttpPeer;

struct Fetched {
    bool opened = false;
    int status = 0;
    int64_t length = -1;
    std::string body;
    bool complete = false;  // the reads ended with 0, not -1
    std::string error;
};

// How far a fetch in another thread has come.
struct FetchProgress {
    std::atomic<bool> opened{false};
    std::atomic<size_t> bytes{0};
};

Fetched Fetch(const std::string& url, platform::InternetOptions options = {}, size_t chunk = 100,
              FetchProgress* progress = nullptr)
{
    Fetched f;
    platform::InternetFile file;
    f.opened = file.Open(url, options);
    f.error = file.Error();
    if (!f.opened)
        return f;
    if (progress)
        progress->opened = true;
    f.status = file.Status();
    f.length = file.Length();
    std::string buffer(chunk, '\0');
    for (;;) {
        int64_t n = file.Read(buffer.data(), buffer.size());
        if (n == 0) {
            f.complete = true;
            break;
        }
        if (n < 0) {
            f.error = file.Error();
            break;
        }
        f.body.append(buffer.data(), static_cast<size_t>(n));
        if (progress)
            progress->bytes = f.body.size();
    }
    return f;
}

std::string Pattern(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

class InternetAgainstNginx : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = testsupport::FreshMachine(::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_peer = std::make_unique<testsupport::NginxPeer>(m_root / "nginx", std::vector<std::string>{"tarif.example"});
        m_peer->AddServerConfig("    location = /moved { return 302 /file.bin; }");
    }
    bool StartPeer()
    {
        if (!m_peer->Start()) {
            ADD_FAILURE() << m_peer->LastError();
            return false;
        }
        return true;
    }

    std::filesystem::path m_root;
    std::unique_ptr<testsupport::NginxPeer> m_peer;
};

TEST_F(InternetAgainstNginx, HttpsBodyArrivesWholeInSmallReadsWithItsLength)
{
    ASSERT_TRUE(StartPeer());
    const std::string body = Pattern(70000);
    testsupport::WriteFile(m_peer->Www() / "file.bin", body);
    m_peer->TrustCaInPlatform();

    for (const std::string& url : {m_peer->Url("/file.bin"), "HTTPS" + m_peer->Url("/file.bin").substr(5)}) {
        Fetched f = Fetch(url);
        ASSERT_TRUE(f.opened) << url << ": " << f.error;
        EXPECT_EQ(f.status, 200);
        EXPECT_EQ(f.length, 70000);
        EXPECT_TRUE(f.complete) << f.error;
        EXPECT_EQ(f.body, body);
    }
    // A relative redirect on the same server is followed.
    Fetched moved = Fetch(m_peer->Url("/moved"));
    EXPECT_EQ(moved.status, 200);
    EXPECT_EQ(moved.body, body);
    EXPECT_NE(m_peer->AccessLog().find("GET /file.bin"), std::string::npos);
}

// Another test's server that took the peer's port between its look for a
// free one and nginx's bind accepts in nginx's place while nginx still tries
// to bind: the peer is not taken for started until it answers as itself.
TEST_F(InternetAgainstNginx, APortAnotherServerTookIsNotTakenForThePeers)
{
    testsupport::OtherServer other;
    const int taken = other.Port();
    ASSERT_NE(taken, 0);

    m_peer->TryPortsFirst(taken, 0);
    ASSERT_TRUE(StartPeer());
    EXPECT_NE(m_peer->Port(), taken);
    testsupport::WriteFile(m_peer->Www() / "file.bin", "x");
    m_peer->TrustCaInPlatform();
    EXPECT_EQ(Fetch(m_peer->Url("/file.bin")).body, "x");
}

TEST_F(InternetAgainstNginx, MissingFileIsAnOpenWithItsStatusAndErrorPage)
{
    ASSERT_TRUE(StartPeer());
    m_peer->TrustCaInPlatform();
    Fetched f = Fetch(m_peer->Url("/nothing.xml"));
    ASSERT_TRUE(f.opened) << f.error;
    EXPECT_EQ(f.status, 404);
    EXPECT_TRUE(f.complete);
    EXPECT_NE(f.body.find("404"), std::string::npos);
}

TEST_F(InternetAgainstNginx, CertificateAndHostAreChecked)
{
    ASSERT_TRUE(StartPeer());
    testsupport::WriteFile(m_peer->Www() / "file.bin", "x");

    // Without the test CA the server is a stranger.
    Fetched untrusted = Fetch(m_peer->Url("/file.bin"));
    EXPECT_FALSE(untrusted.opened);
    EXPECT_FALSE(untrusted.error.empty());

    // With it, a name the certificate does not hold still fails; one it holds
    // reaches the peer through the remap table.
    m_peer->TrustCaInPlatform();
    m_peer->RemapInPlatform("tarif.example", 443);
    m_peer->RemapInPlatform("other.example", 443);
    EXPECT_EQ(Fetch("https://tarif.example/file.bin").body, "x");
    Fetched wrongName = Fetch("https://other.example/file.bin");
    EXPECT_FALSE(wrongName.opened);
}

TEST_F(InternetAgainstNginx, RedirectFromHttpsToHttpIsRefused)
{
    m_peer = std::make_unique<testsupport::NginxPeer>(m_root / "nginx");
    // The plain port is only known after the start, so the peer redirects to
    // itself by the remap table's name.
    m_peer->AddServerConfig("    location = /downgrade { return 302 http://plain.example:8080/file.bin; }");
    ASSERT_TRUE(StartPeer());
    testsupport::WriteFile(m_peer->Www() / "file.bin", "secret");
    m_peer->TrustCaInPlatform();
    m_peer->RemapInPlatform("plain.example", 8080, false);
    ASSERT_EQ(Fetch("http://plain.example:8080/file.bin").body, "secret");

    Fetched f = Fetch(m_peer->Url("/downgrade"));
    EXPECT_FALSE(f.opened);
    EXPECT_NE(f.error.find("insecure"), std::string::npos) << f.error;
    const std::string log = m_peer->AccessLog();
    EXPECT_EQ(log.find("GET /file.bin"), log.rfind("GET /file.bin")) << "only the direct plain fetch reached the file";
}

class InternetFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::FreshMachine(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // Ten seconds of program time pass in a tenth of a real one, but only
    // from the moment the peer's reply is out: a loaded machine must not
    // time out the connect or the request before the stall.
    void StallsAreShort(ScriptedHttpPeer& peer)
    {
        platform::clock::SetTimeScaleForTest(1.0);
        peer.OnReplySent([] { platform::clock::SetTimeScaleForTest(0.01); });
    }
    void TearDown() override
    {
        platform::clock::SetTimeScaleForTest(1.0);
        // The next test of this process may go online again.
        platform::ResumeTransfersForTest();
    }

    platform::InternetOptions TenSeconds() const
    {
        platform::InternetOptions o;
        o.agent = "Vorlando Download";
        o.connectTimeoutMs = o.sendTimeoutMs = o.receiveTimeoutMs = 10000;
        return o;
    }

    ScriptedHttpPeer m_peer;
};

// The caller's cancel may serve a window's events, a question among them
// that waits for the user: that time is the program's, not the server's, and
// a server that answered meanwhile has not been idle.
TEST_F(InternetFaults, TimeSpentInTheCancelIsNoInactivity)
{
    m_peer.SetReply(ScriptedHttpPeer::Response(200, "ok"));
    platform::InternetOptions options = TenSeconds();
    int asked = 0;
    options.cancelled = [&asked] {
        if (++asked % 3 == 1)
            platform::clock::Advance(std::chrono::seconds(15));
        return false;
    };
    Fetched f = Fetch(m_peer.Url("/x"), options);
    EXPECT_TRUE(f.opened) << f.error;
    EXPECT_EQ(f.body, "ok");
    EXPECT_TRUE(f.complete) << f.error;
    EXPECT_GE(asked, 2);
}

TEST_F(InternetFaults, BodyCutBeforeItsLengthFailsTheRead)
{
    m_peer.SetReply("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" + Pattern(400));
    Fetched f = Fetch(m_peer.Url("/tarif.dat"), TenSeconds());
    ASSERT_TRUE(f.opened) << f.error;
    EXPECT_EQ(f.length, 1000);
    EXPECT_FALSE(f.complete);
    EXPECT_EQ(f.body, Pattern(400));
    EXPECT_FALSE(f.error.empty());
    EXPECT_NE(m_peer.Requests().at(0).find("User-Agent: Vorlando Download"), std::string::npos);
}

TEST_F(InternetFaults, ChunkedBodyWithoutLengthArrivesWhole)
{
    m_peer.SetReply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                    "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
    Fetched f = Fetch(m_peer.Url("/x"), TenSeconds(), 3);
    ASSERT_TRUE(f.opened) << f.error;
    EXPECT_EQ(f.length, -1);
    EXPECT_TRUE(f.complete) << f.error;
    EXPECT_EQ(f.body, "hello world");
}

TEST_F(InternetFaults, StalledServerTimesOutWhereverItStops)
{
    struct Case {
        const char* name;
        std::string reply;
        bool opens;
        std::string trickle = "";
    };
    const Case cases[] = {
        {"before the headers", "", false},
        {"inside the body", "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n" + Pattern(100), true},
        // Never silent, but the headers never end: only their whole counts.
        {"headers trickling", "HTTP/1.1 200 OK\r\n", false, "X-Slow: 1\r\n"},
        // A byte now and then keeps no time-out from running out, yet the
        // body would take hours.
        {"body trickling", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", true, "x"},
    };
    for (const Case& c : cases) {
        m_peer.SetReply(c.reply, /*holdOpen=*/true);
        m_peer.SetTrickle(c.trickle, 5);
        StallsAreShort(m_peer);
        Fetched f = Fetch(m_peer.Url("/slow"), TenSeconds());
        EXPECT_EQ(f.opened, c.opens) << c.name;
        EXPECT_FALSE(f.complete) << c.name;
        EXPECT_NE(f.error.find("timed out"), std::string::npos) << c.name << ": " << f.error;
    }
}

TEST_F(InternetFaults, CancelEndsAWaitingTransfer)
{
    m_peer.SetReply("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n", /*holdOpen=*/true);
    platform::InternetOptions o = TenSeconds();
    int polls = 0;
    o.cancelled = [&polls] { return ++polls > 3; };
    Fetched f = Fetch(m_peer.Url("/slow"), o);
    EXPECT_FALSE(f.complete);
    EXPECT_NE(f.error.find("cancelled"), std::string::npos) << f.error;
}

// The end of the program ends every transfer that waits, whatever it waits
// for: a server silent after its headers, one that trickles (never silent
// long enough to time out), a connectivity check whose TLS handshake gets
// no answer. What is begun afterwards fails at once.
TEST_F(InternetFaults, EndingTheTransfersEndsEveryWaitNowAndLater)
{
    platform::InternetOptions hour = TenSeconds();
    hour.connectTimeoutMs = hour.sendTimeoutMs = hour.receiveTimeoutMs = 3600000;
    m_peer.SetReply("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n", /*holdOpen=*/true);
    ScriptedHttpPeer trickling;
    trickling.SetReply("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", /*holdOpen=*/true);
    trickling.SetTrickle("x", 20);
    ScriptedHttpPeer silentTls;
    silentTls.SetReply("", /*holdOpen=*/true);

    Fetched stalled, trickled;
    FetchProgress stalledSoFar, trickledSoFar;
    std::string checkError;
    bool checked = true;
    std::thread first([&] { stalled = Fetch(m_peer.Url("/tarif.dat"), hour, 100, &stalledSoFar); });
    std::thread second([&] { trickled = Fetch(trickling.Url("/tarif.dat"), hour, 1, &trickledSoFar); });
    std::thread third([&] {
        checked = platform::InternetCanConnect("https://127.0.0.1:" + std::to_string(silentTls.Port()) + "/", 3600000,
                                               &checkError);
    });
    // The first two are under way (opened, some of the trickle read), the
    // check is at its handshake.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((!stalledSoFar.opened || trickledSoFar.bytes == 0 || silentTls.Connections() == 0) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(platform::TransfersEnded());
    platform::EndTransfers();
    first.join();
    second.join();
    third.join();

    EXPECT_TRUE(stalled.opened);
    EXPECT_NE(stalled.error.find("cancelled"), std::string::npos) << stalled.error;
    EXPECT_TRUE(trickled.opened);
    EXPECT_FALSE(trickled.body.empty());
    EXPECT_FALSE(trickled.complete);
    EXPECT_NE(trickled.error.find("cancelled"), std::string::npos) << trickled.error;
    EXPECT_FALSE(checked);
    EXPECT_NE(checkError.find("cancelled"), std::string::npos) << checkError;

    m_peer.SetReply(ScriptedHttpPeer::Response(200, "ok"));
    Fetched later = Fetch(m_peer.Url("/x"), hour);
    EXPECT_FALSE(later.opened);
    EXPECT_NE(later.error.find("cancelled"), std::string::npos) << later.error;
    EXPECT_TRUE(platform::TransfersEnded());
}

TEST_F(InternetFaults, SecureFlagAndSchemesAreEnforced)
{
    m_peer.SetReply(ScriptedHttpPeer::Response(200, "ok"));
    platform::InternetOptions secure = TenSeconds();
    secure.secure = true;
    EXPECT_FALSE(Fetch(m_peer.Url("/x"), secure).opened);
    EXPECT_FALSE(Fetch("ftp://127.0.0.1:" + std::to_string(m_peer.Port()) + "/x", TenSeconds()).opened);
    EXPECT_FALSE(Fetch("file:///etc/passwd", TenSeconds()).opened);
    EXPECT_EQ(m_peer.Connections(), 0);
    EXPECT_EQ(Fetch(m_peer.Url("/x"), TenSeconds()).body, "ok");
    EXPECT_TRUE(platform::IsHttpsUrl("HTTPS://a"));
    EXPECT_FALSE(platform::IsHttpsUrl("http://a"));
}

TEST_F(InternetFaults, RedirectToAnotherSchemeIsRefused)
{
    m_peer.SetReply(ScriptedHttpPeer::Response(302, "", "Location: file:///etc/passwd\r\n"));
    Fetched f = Fetch(m_peer.Url("/x"), TenSeconds());
    EXPECT_FALSE(f.opened);
}

TEST_F(InternetFaults, ConnectTestReachesOnlyALiveListener)
{
    EXPECT_TRUE(platform::InternetCanConnect(m_peer.Url("/"), 10000));
    const int port = m_peer.Port();
    m_peer.Stop();
    std::string error;
    EXPECT_FALSE(platform::InternetCanConnect("http://127.0.0.1:" + std::to_string(port) + "/", 10000, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
