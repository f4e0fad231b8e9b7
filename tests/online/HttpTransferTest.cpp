/*
 * Drives CTarifUpdate::DownloadFile against local web servers and checks its result, the file it
 * leaves and the progress it reports. A download ends in one of three ways: true, false for a line
 * that is down or a local file that cannot be written, or an exception for a fault of the
 * transfer. Download turns the exception into its code, so a test can tell false from a fault.
 * Well-behaved replies come mostly from the fixture's nginx peer, broken or odd ones from a
 * scripted peer.
 */
#include "online/HttpTransfer.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "online/TarifUpdate.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/support/ScriptedHttpPeer.h"

namespace fs = std::filesystem;
using onlinetest::OnlineMachineTest;
using onlinetest::RecordingBar;
using testsupport::ScriptedHttpPeer;

namespace {

// The pattern repeats only after 251 bytes, because 251 is prime and no divisor of 31. A lost or
// doubled block of 100 bytes therefore shifts the rest and shows in a comparison.
std::string Body(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(i * 31 % 251);
    return s;
}

// A body without a length, as one chunk.
std::string Chunked(const std::string& body)
{
    // A 64-bit size has at most 16 hex digits, so it fits with its terminator; 250 gives "fa".
    char size[24];
    std::snprintf(size, sizeof size, "%zx", body.size());
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + std::string(size) +
           "\r\n" + body + "\r\n0\r\n\r\n";
}

class DownloadFileTest : public OnlineMachineTest {
protected:
    void SetUp() override
    {
        OnlineMachineTest::SetUp();
        target = m_root / "download.sic";
    }
    // The transfer error code, or 0 when DownloadFile returned.
    int Download(const std::string& url, bool* result = nullptr, RecordingBar* bar = nullptr, int start = 0)
    {
        CTarifUpdate transfer(host.get());
        try {
            bool ok = transfer.DownloadFile(url, target.string(), start, bar);
            // Set only when DownloadFile returns; after an exception the caller's value stays as
            // it was.
            if (result)
                *result = ok;
            return 0;
        } catch (const CHttpTransferException& e) {
            return e.GetError();
        }
    }

    fs::path target;
};

TEST_F(DownloadFileTest, BodyArrivesWholeAndTheBarRunsToTheEnd)
{
    const std::string body = Body(5000);
    Serve("tarif.dat", body);
    // substr(5) cuts off "https", so the second round asks for the same URL with its scheme in
    // capitals.
    for (const std::string& url : {peer->Url("/tarif.dat"), "HTTPS" + peer->Url("/tarif.dat").substr(5)}) {
        RecordingBar bar;
        bool ok = false;
        ASSERT_EQ(Download(url, &ok, &bar, 40), 0) << url;
        EXPECT_TRUE(ok);
        EXPECT_TRUE(testsupport::ReadFile(target) == body) << "the body arrives unchanged";
        ASSERT_EQ(bar.ranges, (std::vector<std::pair<int, int>>{{0, 100}}));
        // 5000 bytes in reads of at most 100 make at least 50 steps. The assert also keeps front()
        // and back() off an empty list.
        ASSERT_GE(bar.positions.size(), 50u) << "reads of at most 100 bytes";
        // Starting at 40, the body fills the remaining 60: the first 100 bytes add 6000 / 5000,
        // cut to 1, which gives 41.
        EXPECT_EQ(bar.positions.front(), 40 + 60 * 100 / 5000);
        EXPECT_EQ(bar.positions.back(), 100);
        EXPECT_TRUE(std::is_sorted(bar.positions.begin(), bar.positions.end()));
    }
    EXPECT_NE(peer->AccessLog().find("Vorlando Download"), std::string::npos) << "the agent is sent";
}

TEST_F(DownloadFileTest, NothingIsSentWhileTheLineIsDown)
{
    ScriptedHttpPeer scripted;
    scripted.SetReply(ScriptedHttpPeer::Response(200, "data"));
    // {0} is down at the first query. {1, 0} is up once and down from then on, so a download that
    // asked only once would connect.
    for (const std::vector<int>& line : {std::vector<int>{0}, std::vector<int>{1, 0}}) {
        host->lineStates = line;
        bool ok = true;
        EXPECT_EQ(Download(scripted.Url("/x"), &ok), 0);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(fs::exists(target));
    }
    EXPECT_EQ(scripted.Connections(), 0);
}

TEST_F(DownloadFileTest, ServerFaultsAreTransferErrors)
{
    struct Case {
        const char* what;
        std::string reply;
        bool holdOpen;
        bool localFile;  // what is left of it
    };
    // A length that is too large is refused from the header, before a local file exists. The
    // chunked body names no total, so its excess shows only while it arrives, and a file of at
    // most kMaxFileBytes stays behind.
    const Case cases[] = {
        {"404 with an error page", ScriptedHttpPeer::Response(404, "<html>Not Found</html>"), false, false},
        {"500", ScriptedHttpPeer::Response(500, "oops"), false, false},
        {"body cut before its length",
         "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" + Body(450), false, true},
        {"stalled in the body", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + Body(300), true, true},
        {"stalled before the headers", "", true, false},
        {"named length beyond any file",
         "HTTP/1.1 200 OK\r\nContent-Length: 20000000000\r\n\r\n" + Body(300), true, false},
        {"endless body", Chunked(Body(CHttpTransfer::kMaxFileBytes + 100)), false, true},
    };
    for (const Case& c : cases) {
        ScriptedHttpPeer scripted;
        scripted.SetReply(c.reply, c.holdOpen);
        // The 10 s pause in a tenth of a second, counted only from the
        // moment the reply is out: until then the clock runs real, so a
        // slow machine cannot time the request out before it.
        platform::clock::SetTimeScaleForTest(1.0);
        scripted.OnReplySent([] { platform::clock::SetTimeScaleForTest(0.01); });
        // A partial file left by the case before would falsify the check for this one.
        fs::remove(target);
        EXPECT_EQ(Download(scripted.Url("/tarif.dat")), 1) << c.what;
        EXPECT_EQ(fs::exists(target), c.localFile) << c.what;
        if (c.localFile) {
            EXPECT_LE(fs::file_size(target), CHttpTransfer::kMaxFileBytes) << c.what;
        }
    }
}

TEST_F(DownloadFileTest, BodyWithoutLengthDownloadsInFullOnTheFallbackBar)
{
    ScriptedHttpPeer scripted;
    std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    const std::string body = Body(250);
    chunked += "fa\r\n" + body + "\r\n0\r\n\r\n";
    scripted.SetReply(chunked);
    RecordingBar bar;
    bool ok = false;
    ASSERT_EQ(Download(scripted.Url("/x"), &ok, &bar), 0);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(testsupport::ReadFile(target) == body);
    // 250 * 100 / 1000 is 25, and the bar is not moved to 100 at the end.
    EXPECT_EQ(bar.positions.back(), 25) << "250 of an assumed 1000 bytes";
}

TEST_F(DownloadFileTest, RedirectToPlainHttpIsRefused)
{
    // The peer itself redirects to its plain port under a remapped name.
    peer->Stop();
    // The location has to be configured before Start, and the fixture's peer is already running,
    // so a new one takes its place.
    peer = std::make_unique<testsupport::NginxPeer>(m_root / "web2");
    peer->AddServerConfig("    location = /old { return 302 http://plain.example:8080/tarif.dat; }");
    ASSERT_TRUE(peer->Start()) << peer->LastError();
    // Without this the handshake could fail first, and the error would say nothing about the
    // redirect.
    peer->TrustCaInPlatform();
    peer->RemapInPlatform("plain.example", 8080, false);
    // The redirect's goal exists, so following it would succeed and leave a file.
    Serve("tarif.dat", "plain");
    EXPECT_EQ(Download(peer->Url("/old")), 1);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(peer->AccessLog().find("GET /tarif.dat"), std::string::npos);
}

TEST_F(DownloadFileTest, UnwritableLocalFileIsFalse)
{
    Serve("tarif.dat", "data");
    // Nothing creates this folder, so opening the local file fails although the server has the
    // data.
    target = m_root / "no-such-folder" / "tarif.sic";
    bool ok = true;
    EXPECT_EQ(Download(peer->Url("/tarif.dat"), &ok), 0);
    EXPECT_FALSE(ok);
}

}  // namespace
