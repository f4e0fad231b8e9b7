#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "tests/brindl/BrindlTestSupport.h"

using namespace brindltest;

class HangUp : public BrindlTest {};

TEST_F(HangUp, WithoutConnectionAnswers95AtOnce)
{
    ASSERT_EQ(ras.InitRAS(), 0);
    // Every pause of the hang-up shows as program time, and only as that.
    platform::clock::Pin(platform::clock::Now());
    platform::clock::SetSleepAdvancesForTest(true);
    const int64_t start = platform::clock::MonotonicMs();
    EXPECT_EQ(ras.HangUp(), 95);
    EXPECT_EQ(platform::clock::MonotonicMs() - start, 0);
    platform::clock::SetSleepAdvancesForTest(false);
    platform::clock::Unpin();
    EXPECT_EQ(ras.GetRasConnHandle(), 0u);
}

TEST_F(HangUp, AForeignConnectionIsFoundAndHungUp)
{
    addEntry("Fremd", "0192");
    int exitCode = -1;
    const std::string output = runTool({"rasphone", "dial", "Fremd"}, &exitCode);
    ASSERT_EQ(exitCode, 0) << output;

    ASSERT_EQ(ras.EnumConnections(), 0);
    ASSERT_EQ(ras.GetConnectionCount(), 1u);
    CONNECTION_DATA data{};
    ras.GetConnectionData(&data, 0);
    EXPECT_STREQ(data.szEntryName, "Fremd");
    ASSERT_NE(data.hRasConn, 0u);
    EXPECT_EQ(ras.IsConnected(data.hRasConn), 1);

    ras.SetRasConn(data.hRasConn);
    const uint64_t start = platform::clock::TickCount64();
    EXPECT_EQ(ras.HangUp(), 0);
    // A real line gets its pauses before and after the drop.
    EXPECT_GE(platform::clock::TickCount64() - start, 1000u);
    EXPECT_EQ(ras.GetRasConnHandle(), 0u);
    ASSERT_EQ(ras.EnumConnections(), 0);
    EXPECT_EQ(ras.GetConnectionCount(), 0u);
}

TEST_F(HangUp, ALineThatStaysUpIsNoSuccess)
{
    addEntry("Fremd", "0192");
    int exitCode = -1;
    runTool({"rasphone", "dial", "Fremd"}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    ASSERT_EQ(ras.EnumConnections(), 0);
    CONNECTION_DATA data{};
    ras.GetConnectionData(&data, 0);
    ASSERT_NE(data.hRasConn, 0u);

    writeFaults("wontdrop\n");
    ras.SetRasConn(data.hRasConn);
    EXPECT_EQ(ras.HangUp(), static_cast<int>(ERROR_REQUEST_TIMEOUT));
    EXPECT_EQ(ras.GetRasConnHandle(), data.hRasConn) << "the handle is kept for another try";
    writeFaults("");
    EXPECT_EQ(ras.HangUp(), 0);
    EXPECT_EQ(ras.GetRasConnHandle(), 0u);
}

TEST_F(HangUp, AFailingHangUpReturnsTheRasError)
{
    ASSERT_EQ(ras.InitRAS(), 0);
    writeFaults("managerdown\n");
    ras.SetRasConn(HRASCONN{12345});
    EXPECT_EQ(ras.HangUp(), static_cast<int>(ERROR_RASMAN_CANNOT_INITIALIZE));
    EXPECT_EQ(ras.GetRasConnHandle(), 12345u);
    writeFaults("");
    EXPECT_EQ(ras.HangUp(), 0) << "a handle the manager does not know is gone";
    EXPECT_EQ(ras.GetRasConnHandle(), 0u);
}
