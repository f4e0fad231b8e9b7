/*
 * Drives the banner download thread against a scripted peer on loopback and checks the folders,
 * the results given to the owner and what the peer saw. A test queues a job in Owner, StartJob
 * takes it, ReceiveTick moves it on, and its end is reported back as a result. Apart from one test
 * that starts the real thread, these ticks are called from the test itself, so no receive interval
 * has to pass. RunJob carries a job to its end, while StartStalledJob leaves one open for the
 * tests of abort, silence and pacing.
 */
#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/Md5.h"
#include "online/BannerDownloadThread.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/Text.h"
#include "tests/online/ZipTestSupport.h"
#include "tests/support/ScriptedHttpPeer.h"
#include "tests/support/TestRoot.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The fixture's target folder, preinitactual_0, continues the first of these two paths.
constexpr const char* kGuardActual = "/Vorlando/Banner/preinitactual";
constexpr const char* kGuardDefault = "/Vorlando/Banner/preinitdefault";

// The main window's side, as the thread sees it.
class Owner : public BannerJobOwner {
public:
    // With an empty queue the caller's job is left untouched and false says there is nothing to
    // do.
    bool TakeNextDownloadJob(CDownloadParams& job) override
    {
        std::lock_guard lock(m_lock);
        if (queue.empty())
            return false;
        job = queue.front();
        queue.pop_front();
        return true;
    }
    // Keeps a copy; the job itself is freed on return. A null job is passed over.
    void AddReturnedJob(std::unique_ptr<CDownloadParams> job) override
    {
        std::lock_guard lock(m_lock);
        if (job)
            returned.push_back(*job);
    }
    void GetPppAddresses(std::vector<std::string>& addresses) override
    {
        std::lock_guard lock(m_lock);
        addresses = ppp;
    }
    void OnBannerJobResult(platform::WPARAM result) override
    {
        std::lock_guard lock(m_lock);
        results.push_back(result);
    }
    // Returns a copy, so a test can compare it without holding the lock.
    std::vector<platform::WPARAM> Results()
    {
        std::lock_guard lock(m_lock);
        return results;
    }
    void Queue(const CDownloadParams& job)
    {
        std::lock_guard lock(m_lock);
        queue.push_back(job);
    }

    // Open to the tests without the lock. They touch these fields directly only where no real
    // thread is running; the test that starts one goes through Queue.
    std::deque<CDownloadParams> queue;
    std::vector<CDownloadParams> returned;
    std::vector<platform::WPARAM> results;
    std::vector<std::string> ppp;

private:
    // Taken by every method above, since with a started thread the calls come from there while the
    // test queues or reads.
    std::mutex m_lock;
};

// Lower-case hex, the same form as the sum written out by hand in the tests.
std::string FileMd5(const fs::path& file)
{
    return platform::AsciiLower(Md5UpperHex(testsupport::ReadFile(file)));
}

class BannerDownloadTest : public testing::Test {
protected:
    void SetUp() override
    {
        root = testsupport::FreshMachine(testing::UnitTest::GetInstance()->current_test_info()->name());
        download = root / "Vorlando" / "Banner" / "download";
        target = root / "Vorlando" / "Banner" / "preinitactual_0";
        fs::create_directories(download);
        fs::create_directories(target);
        // The sets' fixed port 80 reaches the scripted peer.
        testsupport::WriteFile(platform::PlatformRoot() / "net" / "remap",
                               "banner.example:80 127.0.0.1:" + std::to_string(peer.Port()) + "\n");
        thread = std::make_shared<CBannerDownloadThread>(&owner, kGuardActual, kGuardDefault);
    }

    // The defaults describe a set not yet installed: it has a stamp, and the stored stamp is
    // empty. Equal stamps that are not empty would end the job as skipped.
    CDownloadParams Job(const std::string& url, const std::string& hash, const std::string& stamp = "2026-12-01",
                        const std::string& storedStamp = "")
    {
        CDownloadParams job;
        job.SetDownloadFolder(download.string());
        job.SetTargetFolder(target.string());
        job.SetUrl(url);
        job.SetHash(hash);
        job.SetStamp(stamp);
        job.SetStoredStamp(storedStamp);
        job.SetValueName("PreinitActual_0");
        // These two are the intervals the pacing test expects later; the starting one of 50 ms is
        // not set here.
        job.SetSlowInterval(200);
        job.SetFastInterval(100);
        return job;
    }

    // The job tick, then receive ticks until the job has ended.
    void RunJob(const CDownloadParams& job)
    {
        owner.Queue(job);
        thread->StartJob();
        // Measured on the real steady clock, not the platform clock, which a test may move by
        // hand.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!thread->IsIdle() && std::chrono::steady_clock::now() < deadline) {
            thread->ReceiveTick();
            std::this_thread::sleep_for(1ms);
        }
        // Leaves only this helper when it fails; the calling test still goes on to its own checks.
        ASSERT_TRUE(thread->IsIdle());
    }

    // A job that stays on the line: the peer sends a little and then nothing.
    void StartStalledJob()
    {
        // Four bytes, the start of a zip entry, then silence with the connection open, so the job
        // can't end by the end of the body.
        peer.SetReply("PK\x03\x04", /*holdOpen=*/true);
        owner.Queue(Job("http://banner.example/sets/set.zip", std::string(32, '0')));
        thread->StartJob();
        ASSERT_FALSE(thread->IsIdle());
    }

    fs::path root, download, target;
    testsupport::ScriptedHttpPeer peer;
    Owner owner;
    // Declared after owner and peer and therefore released before them; the thread holds a pointer
    // to owner.
    std::shared_ptr<CBannerDownloadThread> thread;
};

TEST_F(BannerDownloadTest, ArchiveWithTheRightSumIsInstalledAndAWrongOneIsNot)
{
    const fs::path made = root / "made.zip";
    ziptest::MakeZip(made, {{"banner.html", "<html>Neu</html>"}, {"img/logo.gif", "GIF89a"}});
    const std::string zip = testsupport::ReadFile(made);
    // Set once and served to both jobs below, so only the expected sum differs between them.
    peer.SetReply(zip);

    // A well-formed sum that belongs to another archive.
    RunJob(Job("http://banner.example/sets/set1.zip", "0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(owner.Results(), std::vector<platform::WPARAM>{CBannerDownloadThread::kSetFailed});
    // The wrong archive stays for a look; nothing was unpacked.
    EXPECT_EQ(testsupport::ReadFile(download / "set1.zip"), zip);
    EXPECT_FALSE(fs::exists(target / "banner.html"));

    // A leftover of the set in use. Its absence later shows that the new set replaces the folder's
    // content and is not merged into it.
    testsupport::WriteFile(target / "old.html", "alt");
    RunJob(Job("http://banner.example/sets/set1.zip", FileMd5(made)));
    // Results pile up over both jobs, so index 1 is the second one.
    ASSERT_EQ(owner.Results().size(), 2u);
    EXPECT_EQ(owner.Results()[1], CBannerDownloadThread::kSetInstalled);
    EXPECT_EQ(testsupport::ReadFile(target / "banner.html"), "<html>Neu</html>");
    EXPECT_EQ(testsupport::ReadFile(target / "img" / "logo.gif"), "GIF89a");
    EXPECT_FALSE(fs::exists(target / "old.html"));
    EXPECT_FALSE(fs::exists(download / "set1.zip"));
    // The job comes back to the owner after failure as well as after success.
    ASSERT_EQ(owner.returned.size(), 2u);
    EXPECT_EQ(owner.returned[1].GetStamp(), "2026-12-01");
    EXPECT_EQ(owner.returned[1].GetValueName(), "PreinitActual_0");

    // The bare request of the old protocol: the server answers with the body alone.
    ASSERT_EQ(peer.Requests().size(), 2u);
    EXPECT_EQ(peer.Requests()[1], "GET /sets/set1.zip");
}

TEST_F(BannerDownloadTest, CutBodyFailsItsSumAndIsNotInstalled)
{
    const fs::path made = root / "made.zip";
    ziptest::MakeZip(made, {{"banner.html", std::string(4000, 'x')}});
    const std::string zip = testsupport::ReadFile(made);
    // The reply has no header that could give a length, so half an archive looks like a complete
    // body; only the sum of the whole file shows the cut.
    peer.SetReply(zip.substr(0, zip.size() / 2));
    RunJob(Job("http://banner.example/sets/set.zip", FileMd5(made)));
    EXPECT_EQ(owner.Results(), std::vector<platform::WPARAM>{CBannerDownloadThread::kSetFailed});
    EXPECT_FALSE(fs::exists(target / "banner.html"));
}

// A body beyond the limit ends the job as failed: what came is removed, the
// set in use stays. Exactly the limit is still taken.
TEST_F(BannerDownloadTest, BodyBeyondTheLimitFailsAndLeavesTheSetInUse)
{
    const fs::path made = root / "made.zip";
    ziptest::MakeZip(made, {{"banner.html", std::string(2000, 'x')}});
    const std::string zip = testsupport::ReadFile(made);
    testsupport::WriteFile(target / "banner.html", "alt");
    struct Case {
        uint64_t limit;
        platform::WPARAM result;
    };
    // The failing case has to come first: it expects "alt" to be still there, and the second case
    // overwrites it. One byte below the archive's size fails, the exact size is installed.
    for (const Case c : {Case{zip.size() - 1, CBannerDownloadThread::kSetFailed},
                         Case{zip.size(), CBannerDownloadThread::kSetInstalled}}) {
        SCOPED_TRACE(c.limit);
        owner.results.clear();
        // The limit is fixed in the constructor, so each case needs a thread of its own.
        thread = std::make_shared<CBannerDownloadThread>(&owner, kGuardActual, kGuardDefault, c.limit);
        // Held open, as an endless body would be.
        peer.SetReply(zip, /*holdOpen=*/c.result == CBannerDownloadThread::kSetFailed);
        RunJob(Job("http://banner.example/sets/set.zip", FileMd5(made)));
        EXPECT_EQ(owner.Results(), std::vector<platform::WPARAM>{c.result});
        // Gone in both cases, but for different reasons: discarded after the failure, used up
        // after the installation.
        EXPECT_FALSE(fs::exists(download / "set.zip"));
        EXPECT_EQ(testsupport::ReadFile(target / "banner.html"),
                  c.result == CBannerDownloadThread::kSetFailed ? "alt" : std::string(2000, 'x'));
    }
}

TEST_F(BannerDownloadTest, InstalledStampSkipsWithoutTrafficButAnEmptyOneNeverCounts)
{
    // Stamp and stored stamp agree, so the job ends before a connection is made.
    RunJob(Job("http://banner.example/sets/set.zip", "", "2026-12-01", "2026-12-01"));
    EXPECT_EQ(owner.Results(), std::vector<platform::WPARAM>{CBannerDownloadThread::kSetSkipped});
    EXPECT_EQ(peer.Connections(), 0);

    peer.SetReply("not a zip");
    // Two empty stamps are equal too, yet they must not pass for an installed set. The connection
    // is the proof; how the job ends doesn't matter here.
    RunJob(Job("http://banner.example/sets/set.zip", "", "", ""));
    EXPECT_EQ(peer.Connections(), 1);
}

// Anything but a plain "http://" address naming one file fails before a
// byte goes out, and leaves the download folder as it was.
TEST_F(BannerDownloadTest, UrlsThatNameNoSingleFileFail)
{
    testsupport::WriteFile(download / "keep.txt", "bleibt");
    // In order: another scheme, the scheme in capitals, no path, no name after the last slash, a
    // name of two dots, backslashes in the name, a blank and line breaks that would run on into
    // the request, and no host.
    for (const std::string url : {
             "https://banner.example/sets/set.zip",
             "HTTP://banner.example/sets/set.zip",
             "http://banner.example",
             "http://banner.example/sets/",
             "http://banner.example/sets/..",
             "http://banner.example/sets/..\\..\\x.zip",
             "http://banner.example/sets/set.zip HTTP/1.1\r\nHost: other",
             "http:///set.zip",
         }) {
        SCOPED_TRACE(url);
        owner.results.clear();
        RunJob(Job(url, ""));
        EXPECT_EQ(owner.Results(), std::vector<platform::WPARAM>{CBannerDownloadThread::kSetFailed});
    }
    // The peer is never reset in the loop, so this covers all the addresses together.
    EXPECT_EQ(peer.Connections(), 0);
    EXPECT_EQ(testsupport::ReadFile(download / "keep.txt"), "bleibt");
    // Counts the entries: keep.txt alone, with no empty file left by a refused address.
    EXPECT_EQ(std::distance(fs::directory_iterator(download), fs::directory_iterator()), 1);

    std::string host, path, file;
    // The counterpart that is accepted: the path keeps its leading slash and the file name, and
    // the file is what follows the last slash.
    ASSERT_TRUE(BannerDownloadSocket::ParseUrl("http://10.1.2.3/a/b/set.zip", host, path, file));
    EXPECT_EQ(host, "10.1.2.3");
    EXPECT_EQ(path, "/a/b/set.zip");
    EXPECT_EQ(file, "set.zip");
}

TEST_F(BannerDownloadTest, StalledServerEndsByAbortOrBySilence)
{
    StartStalledJob();
    // The number of ticks alone must not end a job; no platform time is moved on here.
    for (int i = 0; i < 20; ++i)
        thread->ReceiveTick();
    EXPECT_FALSE(thread->IsIdle());
    thread->Abort();
    // The end is looked for after one more tick, and the other tests that abort a job give it that
    // tick as well.
    thread->ReceiveTick();
    EXPECT_TRUE(thread->IsIdle());
    EXPECT_EQ(owner.Results(), std::vector<platform::WPARAM>{CBannerDownloadThread::kSetFailed});
    EXPECT_FALSE(fs::exists(download / "set.zip"));

    // The same thread object takes a second job, so the earlier abort must not carry over to it.
    StartStalledJob();
    // The silence is counted from the last bytes: take the peer's first
    // bytes before the clock moves on, or a late arrival would be news.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::error_code ec;
    while (fs::file_size(download / "set.zip", ec) < 4 && std::chrono::steady_clock::now() < deadline) {
        thread->ReceiveTick();
        std::this_thread::sleep_for(5ms);
    }
    // Exactly the four bytes the stalled peer sends.
    ASSERT_EQ(fs::file_size(download / "set.zip", ec), 4u);
    EXPECT_FALSE(thread->IsIdle());
    // Moves the platform clock one second past the limit instead of waiting for it; the next tick
    // has to notice.
    platform::clock::Advance(std::chrono::milliseconds(BannerDownloadSocket::kStallTimeoutMs + 1000));
    thread->ReceiveTick();
    EXPECT_TRUE(thread->IsIdle());
    ASSERT_EQ(owner.Results().size(), 2u);
    EXPECT_EQ(owner.Results()[1], CBannerDownloadThread::kSetFailed);
}

TEST_F(BannerDownloadTest, RunningThreadClosesAgainstAStalledServer)
{
    platform::clock::SetTimeScaleForTest(0.05);
    peer.SetReply("PK\x03\x04", /*holdOpen=*/true);
    owner.Queue(Job("http://banner.example/sets/set.zip", std::string(32, '0')));
    // Created suspended, so the priority is set before the thread runs; ResumeThread lets it go
    // and find the job queued above.
    ASSERT_TRUE(thread->CreateThread(true));
    thread->SetThreadPriority(platform::THREAD_PRIORITY_LOWEST);
    thread->ResumeThread();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Waits for the connection, so that the close meets a job under way and not an idle thread.
    while (peer.Connections() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(peer.Connections(), 1);
    // Gives the thread a moment to get from connecting to receiving.
    std::this_thread::sleep_for(50ms);
    platform::clock::SetTimeScaleForTest(1.0);
    thread->RequestClose();
    // WAIT_OBJECT_0 means the thread has really ended within ten seconds, though the peer still
    // holds the line open.
    EXPECT_EQ(thread->Wait(10000), platform::WAIT_OBJECT_0);
}

// With the defaults a job starts at 50 ms; the user's traffic slows it to
// 200 ms, a quiet line speeds it up to 100 ms, never back to 50.
TEST_F(BannerDownloadTest, TrafficSlowsTheDownloadAndQuietSpeedsItUp)
{
    owner.ppp = {"10.1.2.3"};
    StartStalledJob();
    EXPECT_EQ(thread->GetReceiveInterval(), 50);
    std::vector<int> seen;
    // Notes an interval only when it differs from the last one noted, so seen holds the changes
    // and not one entry per sample.
    const auto feed = [&](int samples, uint64_t out, uint64_t in) {
        for (int i = 0; i < samples; ++i) {
            thread->AdaptToTraffic(out, in);
            if (seen.empty() || seen.back() != thread->GetReceiveInterval())
                seen.push_back(thread->GetReceiveInterval());
        }
    };
    feed(4, 0, 5000);  // busy, but nobody else to talk to: nothing changes yet
    EXPECT_EQ(thread->GetReceiveInterval(), 50);
    // The fifth busy sample in a row brings the change to 200 ms.
    feed(1, 0, 5000);
    // Small amounts still count as quiet: three such samples bring 100 ms.
    feed(3, 10, 10);
    // Outgoing traffic alone is enough to count as busy.
    feed(5, 800, 0);
    feed(3, 0, 0);
    // 50 at the start, 200 after five busy samples, 100 after three quiet ones, then the same two
    // steps once more.
    EXPECT_EQ(seen, (std::vector<int>{50, 200, 100, 200, 100}));
    thread->Abort();
    thread->ReceiveTick();
}

// Real TCP connections on loopback: 127.0.0.1 stands for the dial-up
// address, 127.1.2.3 and 127.2.3.4 for two peers the user talks to.
TEST_F(BannerDownloadTest, TwoBusySamplesWithTwoPeersSlowDownAtOnce)
{
    // Opens a listener on the address and connects to it, and returns both descriptors. The caller
    // closes them only after the samples, since the connections must exist while the traffic is
    // judged.
    const auto listenOn = [](const char* address) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0, so bind picks a free one.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &a.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 4);
        // Reads back the port that was picked; connect below needs it.
        socklen_t length = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
        int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(client, reinterpret_cast<sockaddr*>(&local), sizeof local);
        // Succeeds without an accept, because the listener's backlog completes the connection.
        EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return std::vector<int>{fd, client};
    };
    std::vector<int> fds = listenOn("127.1.2.3");
    for (int fd : listenOn("127.2.3.4"))
        fds.push_back(fd);
    owner.ppp = {"127.0.0.1"};
    StartStalledJob();
    thread->AdaptToTraffic(0, 5000);
    EXPECT_EQ(thread->GetReceiveInterval(), 50);
    // The second busy sample is enough here; with no other peers the test above needs five.
    thread->AdaptToTraffic(0, 5000);
    EXPECT_EQ(thread->GetReceiveInterval(), 200);
    thread->Abort();
    thread->ReceiveTick();
    for (int fd : fds)
        ::close(fd);
}

// A close that arrives while the archive is unpacked stops the unpacking;
// the set counts as failed and is fetched again another time.
TEST_F(BannerDownloadTest, CloseDuringUnpackingFailsTheJob)
{
    class ClosingDuringUnpack : public CBannerDownloadThread {
    public:
        using CBannerDownloadThread::CBannerDownloadThread;
        // The first question is answered no, every later one yes, so the close seems to arrive in
        // the middle of the job. RunJob ticks on the test's own thread, so a plain counter will
        // do.
        bool IsClosing() const override { return ++m_asked > 1; }

    private:
        mutable int m_asked = 0;
    };
    thread = std::make_shared<ClosingDuringUnpack>(&owner, kGuardActual, kGuardDefault);
    const fs::path made = root / "made.zip";
    // banner.html comes last, behind a large first entry, so it is missing if the unpacking stops
    // on the way.
    ziptest::MakeZip(made, {{"a.html", std::string(200000, 'a')}, {"b.html", "b"}, {"banner.html", "c"}});
    peer.SetReply(testsupport::ReadFile(made));
    // The sum is right, so the failure can't come from the check of the archive.
    RunJob(Job("http://banner.example/sets/set.zip", FileMd5(made)));
    EXPECT_EQ(owner.Results(), std::vector<platform::WPARAM>{CBannerDownloadThread::kSetFailed});
    EXPECT_FALSE(fs::exists(target / "banner.html"));
    // Unlike an archive with the wrong sum, which stays in the folder, this one is removed.
    EXPECT_FALSE(fs::exists(download / "set.zip"));
}

}  // namespace
