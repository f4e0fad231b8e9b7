#include <cstdint>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "online/IpHelper.h"
#include "online/TrafficThread.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "tests/support/TestRoot.h"

namespace {

using namespace std::chrono_literals;

struct Samples : TrafficSink {
    void OnTrafficSample(uint32_t ifIndex, uint64_t out, uint64_t in) override
    {
        seen.push_back({ifIndex, out, in});
    }
    struct Sample {
        uint32_t ifIndex;
        uint64_t out, in;
    };
    std::vector<Sample> seen;
};

class TrafficTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::FreshMachine(testing::UnitTest::GetInstance()->current_test_info()->name());
        platform::clock::Pin(platform::clock::Now());
    }
    void TearDown() override { platform::clock::Unpin(); }

    void Connection(uint32_t index, const std::string& address, int64_t secondsUp, uint64_t rx, uint64_t tx)
    {
        testsupport::WriteFile(platform::PlatformRoot() / "net" / "ppp",
                               std::to_string(index) + " ppp0 " + address + " " +
                                   std::to_string(platform::clock::NowSeconds() - secondsUp) + " " +
                                   std::to_string(rx) + " " + std::to_string(tx) + "\n");
    }
};

TEST_F(TrafficTest, CounterWrapsOnce)
{
    EXPECT_EQ(CTrafficThread::CounterDelta(4294967000u, 200), 496u);
    EXPECT_EQ(CTrafficThread::CounterDelta(100, 350), 250u);
}

TEST_F(TrafficTest, SamplesFollowTheDialUpConnection)
{
    Connection(41, "10.1.2.3", 0, 4000, 1000);
    Samples sink;
    CTrafficThread thread(&sink, 41, 41);
    thread.Sample();
    platform::clock::Advance(1s);
    thread.Sample();
    ASSERT_EQ(sink.seen.size(), 2u);
    EXPECT_EQ(sink.seen[0].in + sink.seen[0].out, 0u);
    EXPECT_EQ(sink.seen[1].in, 4000u);
    EXPECT_EQ(sink.seen[1].out, 1000u);

    // Another interface active: no samples, and a fresh baseline after.
    thread.SetActiveInterface(7);
    platform::clock::Advance(1s);
    thread.Sample();
    EXPECT_EQ(sink.seen.size(), 2u);
    thread.SetActiveInterface(41);
    platform::clock::Advance(1s);
    thread.Sample();
    ASSERT_EQ(sink.seen.size(), 3u);
    EXPECT_EQ(sink.seen[2].in, 0u);
}

TEST_F(TrafficTest, ThirtyTwoBitCountersWrapBetweenSamples)
{
    // One gigabyte a second: the 32-bit counter wraps between seconds 4 and 5.
    Connection(41, "10.1.2.3", 4, 1000000000, 0);
    Samples sink;
    CTrafficThread thread(&sink, 41, 41);
    thread.Sample();
    platform::clock::Advance(1s);
    thread.Sample();
    ASSERT_EQ(sink.seen.size(), 2u);
    EXPECT_EQ(sink.seen[1].in, 1000000000u);
}

// The adapter file is the machine's and may be damaged: a start time it
// cannot mean counts no traffic rather than an overflow.
TEST_F(TrafficTest, StartTimesTheAdapterFileCannotMeanCountNothing)
{
    const int64_t now = platform::clock::NowSeconds();
    for (const int64_t since : {INT64_MIN + 1, int64_t{-5}, int64_t{0}, now + 3600, INT64_MAX}) {
        SCOPED_TRACE(since);
        testsupport::WriteFile(platform::PlatformRoot() / "net" / "ppp",
                               "41 ppp0 10.1.2.3 " + std::to_string(since) + " 4000 1000\n");
        CIpHelper::InterfaceRow row;
        row.index = 41;
        ASSERT_EQ(CIpHelper().GetInterfaceEntry(row), 0u);
        EXPECT_EQ(row.inOctets, 0u);
        EXPECT_EQ(row.outOctets, 0u);
    }
}

TEST_F(TrafficTest, ThreadSamplesOnItsTimerAndStops)
{
    platform::clock::Unpin();
    platform::clock::SetTimeScaleForTest(0.01);
    Connection(41, "10.1.2.3", 0, 4000, 1000);
    struct Counting : TrafficSink {
        void OnTrafficSample(uint32_t, uint64_t, uint64_t) override { ++count; }
        std::atomic<int> count{0};
    } sink;
    auto thread = std::make_shared<CTrafficThread>(&sink, 41, 41);
    ASSERT_TRUE(thread->CreateThread(true));
    thread->ResumeThread();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (sink.count < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_GE(sink.count, 3);
    EXPECT_TRUE(thread->Stop(10000));
    platform::clock::SetTimeScaleForTest(1.0);
}

TEST_F(TrafficTest, PppAdaptersAndTheMissingLibrary)
{
    Connection(41, "10.1.2.3", 0, 1, 1);
    CIpHelper helper;
    ASSERT_TRUE(helper.IsAvailable());
    std::vector<uint32_t> addresses;
    EXPECT_EQ(helper.GetPPPIPAddressArray(addresses), 0u);
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(CIpHelper::DottedAddress(addresses[0]), "10.1.2.3");
    uint32_t best = 0;
    EXPECT_EQ(helper.GetBestInterface(0x01020304, best), 0u);
    EXPECT_EQ(best, 41u);

    testsupport::WriteFile(platform::PlatformRoot() / "net" / "no-iphlpapi", "");
    CIpHelper missing;
    EXPECT_FALSE(missing.IsAvailable());
    EXPECT_EQ(missing.GetPPPIPAddressArray(addresses), 50u);
    EXPECT_EQ(missing.GetBestInterface(0x01020304, best), 122u);
    EXPECT_EQ(missing.GetTcpPeerCount({}), -1);
    CIpHelper::InterfaceRow row;
    row.index = 41;
    EXPECT_EQ(missing.GetInterfaceEntry(row), 122u);
}

// Real TCP connections on loopback: 127.9.0.1 stands for the PPP address,
// 127.1.2.3 for a peer outside the provider's network, 127.9.0.2 for one
// of the provider's own servers. The count reads the machine's whole TCP
// table: a PPP address no other test uses keeps their connections out
// (the banner tests talk to their peers from 127.0.0.1).
TEST_F(TrafficTest, PeersCountOnceAndTheProvidersOwnNetworkNotAtAll)
{
    const auto listen = [](const char* address) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &a.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 8);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        return std::make_pair(fd, a);
    };
    const auto connectTo = [](sockaddr_in a) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.9.0.1", &local.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return fd;
    };
    auto outside = listen("127.1.2.3");
    auto own = listen("127.9.0.2");
    std::vector<int> fds = {connectTo(outside.second), connectTo(outside.second), connectTo(own.second)};

    CIpHelper helper;
    in_addr ppp{};
    ::inet_pton(AF_INET, "127.9.0.1", &ppp);
    EXPECT_EQ(helper.GetTcpPeerCount({ppp.s_addr}), 1);

    for (int fd : fds)
        ::close(fd);
    ::close(outside.first);
    ::close(own.first);
}

}  // namespace
