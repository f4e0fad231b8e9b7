#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/MessageTarget.h"
#include "platform/Messages.h"
#include "rasapi/Machine.h"
#include "tests/brindl/BrindlTestSupport.h"
#include "tests/support/TestRoot.h"

using namespace brindltest;

namespace {

struct Posted {
    UINT msg;
    DWORD word;
    platform::LPARAM value;
};

class PageWindow : public platform::MessageTarget {
public:
    platform::LRESULT WindowProc(UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override
    {
        received.push_back({msg, static_cast<DWORD>(wParam), lParam});
        return 0;
    }
    // Pumps (real time, bounded) until a notice with that state or an error came.
    bool waitForEnd(DWORD state)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            platform::MSG m;
            while (platform::PeekMessage(&m, platform::HWND{}, 0, 0, platform::PM_REMOVE))
                platform::DispatchMessage(&m);
            for (const Posted& p : received) {
                if ((p.word & 0xFFFF) == state || (p.word >> 16) != 0)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::vector<Posted> received;
};

class CheckDial : public BrindlTest {
protected:
    void SetUp() override
    {
        BrindlTest::SetUp();
        ras.SetDialStatusCallback(page.GetSafeHwnd(), 0, 0);
    }
    PageWindow page;
};

}  // namespace

TEST_F(CheckDial, ReportsByTheCheckMessageWithTheUserValue)
{
    addEntry("Prüfung", "0192", "30");
    ASSERT_EQ(ras.RasDialCheck("Prüfung", "0", "nutzer", "geheim", 7), 0);
    ASSERT_TRUE(page.waitForEnd(RASCS_Connected));
    ASSERT_FALSE(page.received.empty());
    for (const Posted& p : page.received) {
        EXPECT_EQ(p.msg, CUT_RAS::mg_nDefaultRasCheckMsg);
        EXPECT_EQ(p.value, 7);
    }
    EXPECT_EQ(page.received.front().word, static_cast<DWORD>(RASCS_OpenPort));
    EXPECT_EQ(page.received.back().word, static_cast<DWORD>(RASCS_Connected));
    EXPECT_EQ(dialedLog(), "Prüfung;00300192;Standardmodem;nutzer\n");
    EXPECT_EQ(ras.HangUp(), 0) << "the caller hangs up";
}

TEST_F(CheckDial, DeviceCheckDialsZeroAndReportsByTheDefaultMessage)
{
    addEntry("Gerät", "0192", "30");
    ASSERT_EQ(ras.RasDeviceCheck(platform::HWND{}, "Gerät"), 0);
    ASSERT_TRUE(page.waitForEnd(RASCS_Connected));
    for (const Posted& p : page.received) {
        EXPECT_EQ(p.msg, CUT_RAS::mg_nDefaultRasMsg);
        EXPECT_EQ(p.value, 0);
    }
    EXPECT_EQ(dialedLog(), "Gerät;0;Standardmodem;\n");
    ras.HangUp();
}

TEST_F(CheckDial, PortOpeningTooLateIsHungUpAsDeviceError)
{
    writeNetwork("[defaults]\nportopen=20000\n");
    addEntry("Prüfung", "0192");
    ASSERT_EQ(ras.RasDialCheck("Prüfung", "", "", "", 1), 0);
    ASSERT_TRUE(page.waitForEnd(0xFFFF));
    const Posted& last = page.received.back();
    EXPECT_EQ(last.word, static_cast<DWORD>(ERROR_FROM_DEVICE) << 16 | RASCS_PortOpened);
    EXPECT_EQ(ras.GetRasConnHandle(), 0u) << "hung up by the notice";
}

TEST_F(CheckDial, DeviceInUseIsAFailureAndUnknownEntryIsHandedBack)
{
    writeDevices("modem;Standardmodem;COM1;refuse\n");
    addEntry("Prüfung", "0192");
    EXPECT_EQ(ras.RasDialCheck("Prüfung", "", "", "", 1), 94) << "633 is not handed back";
    EXPECT_EQ(ras.GetLastRASError(), static_cast<DWORD>(ERROR_PORT_NOT_AVAILABLE));
    EXPECT_EQ(ras.RasDialCheck("Fehlt", "", "", "", 1), 94) << "no number to dial";
    EXPECT_EQ(ras.RasDialCheck("Prüfung", "0190", "", "", 1), 120);
    // A prefix the dial refuses later: not dialable, or longer than a dial string.
    EXPECT_EQ(ras.RasDialCheck("Prüfung", "O", "", "", 1), 120);
    EXPECT_EQ(ras.RasDialCheck("Prüfung", "0W,,,,01033", "", "", 1), 120);
}

// The port time-out hangs the check up on RAS's thread, and a line slow to
// go holds that up (here until the test lets it go on): a dial of another
// object meanwhile is answered at once instead of waiting for it. (Its
// number is refused, so the answer comes right after the dial's start.)
TEST_F(CheckDial, ADialDuringThePortTimeOutsHangUpIsAnsweredAtOnce)
{
    writeNetwork("[defaults]\nportopen=16000\n");
    writeFaults("holdhangup\n");
    addEntry("Prüfung", "0192");
    addEntry("Teuer", "01901234", "", "isdn", "ISDN-Adapter");
    ASSERT_EQ(ras.RasDialCheck("Prüfung", "", "", "", 1), 0);
    // Real time, bounded: only a hang ends it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(rasapi::HeldHangUpFile()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(std::filesystem::exists(rasapi::HeldHangUpFile())) << "the port time-out hung nothing up";

    // A dial that waits for the hang-up waits for good: it runs beside, and
    // the hang-up goes on once it is answered or given up on.
    auto dial = std::async(std::launch::async, [] {
        CUT_RAS second;
        return second.Dial(platform::HWND{}, "Teuer", "", "", "", nullptr, 0);
    });
    EXPECT_EQ(dial.wait_until(until), std::future_status::ready) << "the dial waited for the check's hang-up";
    // The check's end is posted once its hang-up is through.
    platform::MSG m;
    while (platform::PeekMessage(&m, platform::HWND{}, 0, 0, platform::PM_REMOVE))
        platform::DispatchMessage(&m);
    for (const Posted& p : page.received)
        EXPECT_EQ(p.word >> 16, 0u) << "the check ended before its hang-up";
    testsupport::WriteFile(rasapi::ReleaseFile(), "");
    EXPECT_EQ(dial.get(), 120);
    ASSERT_TRUE(page.waitForEnd(0xFFFF));
    EXPECT_EQ(page.received.back().word, static_cast<DWORD>(ERROR_FROM_DEVICE) << 16 | RASCS_PortOpened);
}
