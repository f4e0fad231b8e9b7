#include "platform/Timers.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include "platform/Clock.h"
#include "platform/MessageTarget.h"
#include "tests/platform/MessagesTestSupport.h"

using namespace platform;

namespace {

class TimerWindow : public MessageTarget {
public:
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM) override
    {
        if (msg == WM_TIMER)
            ticks.push_back(static_cast<UINT_PTR>(w));
        else
            others.push_back(msg);
        return 0;
    }
    size_t Count(UINT_PTR id) const { return static_cast<size_t>(std::count(ticks.begin(), ticks.end(), id)); }
    std::vector<UINT_PTR> ticks;
    std::vector<UINT> others;
};

class TimersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        msgtest::App();
        // Program time runs a thousand times faster: a minute's timer ticks every 60 ms.
        clock::SetTimeScaleForTest(0.001);
    }
    void TearDown() override { clock::SetTimeScaleForTest(1.0); }
};

TEST_F(TimersTest, WindowTimersFireInsideAModalLoopAndStopWhenKilled)
{
    TimerWindow w;
    ASSERT_EQ(w.SetTimer(20, 60000), 20u);
    ASSERT_EQ(w.SetTimer(22, 1000), 22u);
    QEventLoop modal;
    QTimer::singleShot(400, &modal, &QEventLoop::quit);
    modal.exec();
    EXPECT_GE(w.Count(20), 2u);
    EXPECT_GT(w.Count(22), w.Count(20) * 5);  // the 1 s timer runs far more often
    EXPECT_TRUE(w.KillTimer(22));
    EXPECT_FALSE(w.KillTimer(22));
    size_t before = w.Count(22);
    msgtest::PumpUntil([] { return false; }, 100);
    EXPECT_EQ(w.Count(22), before);
}

TEST_F(TimersTest, SettingAnIdAgainRestartsIt)
{
    TimerWindow w;
    w.SetTimer(5, 30);  // 30 µs real: soon
    w.SetTimer(5, 3600000);  // now an hour: 3.6 s real
    msgtest::PumpUntil([] { return false; }, 150);
    EXPECT_EQ(w.Count(5), 0u);
}

TEST_F(TimersTest, TimersKeepFiringInABlockingCallThatPumps)
{
    TimerWindow w;
    w.SetTimer(24, 50000);
    std::atomic<LRESULT> sent{-1};
    // A dial: blocks the GUI thread, pumps, while another thread reports by sending.
    std::thread reporter([&] { sent = SendMessage(w.GetSafeHwnd(), WM_USER + 20, 0, 0); });
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
        PumpWaitingMessages();
        clock::Sleep(50);
    }
    reporter.join();
    EXPECT_GE(w.Count(24), 3u);
    EXPECT_EQ(sent, 0);
    ASSERT_EQ(w.others.size(), 1u);
    EXPECT_EQ(w.others[0], WM_USER + 20u);
}

// A handler that opens a modal window (a message box, a tip) on the
// window's thread: the loop runs until the other timer has ticked a few
// times, or gives up after a generous real-time bound.
class ModalHandlerWindow : public TimerWindow {
public:
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        TimerWindow::WindowProc(msg, w, l);
        const bool opens = msg == WM_TIMER ? w == modalTimer : msg == WM_USER + 30;
        if (!opens || inModal)
            return 0;
        if (msg == WM_TIMER)
            KillTimer(modalTimer);
        inModal = true;
        QEventLoop modal;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (Count(22) >= ticksAtOpen + 3)
                modal.quit();
        });
        poll.start(5);
        ticksAtOpen = Count(22);
        QTimer::singleShot(5000, &modal, &QEventLoop::quit);
        modal.exec();
        ticksInModal = Count(22) - ticksAtOpen;
        inModal = false;
        return 0;
    }
    UINT_PTR modalTimer = 0;
    bool inModal = false;
    size_t ticksAtOpen = 0;
    size_t ticksInModal = 0;
};

TEST_F(TimersTest, TimersGoOnWhileAHandlerRunsAModalLoop)
{
    enum class Opener { Timer, Posted, Sent };
    for (Opener opener : {Opener::Timer, Opener::Posted, Opener::Sent}) {
        SCOPED_TRACE(static_cast<int>(opener));
        ModalHandlerWindow w;
        // The online display's second, and the handler's own trigger.
        ASSERT_EQ(w.SetTimer(22, 20000), 22u);
        std::thread sender;
        if (opener == Opener::Timer) {
            w.modalTimer = 1;
            w.SetTimer(1, 30000);
        } else if (opener == Opener::Posted) {
            PostMessage(w.GetSafeHwnd(), WM_USER + 30, 0, 0);
        } else {
            sender = std::thread([&] { SendMessage(w.GetSafeHwnd(), WM_USER + 30, 0, 0); });
        }
        ASSERT_TRUE(msgtest::PumpUntil([&] { return w.ticksInModal > 0 || w.others.size() + w.Count(1) > 0; }));
        msgtest::PumpUntil([&] { return !w.inModal; });
        if (sender.joinable())
            sender.join();
        EXPECT_GE(w.ticksInModal, 3u);
    }
}

// One timer's handler keeps the thread busy, so the other one is served late.
class BusyTimerWindow : public TimerWindow {
public:
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_TIMER && w == busyId)
            std::this_thread::sleep_for(busy);
        return TimerWindow::WindowProc(msg, w, l);
    }
    UINT_PTR busyId = 0;
    std::chrono::milliseconds busy{0};
};

TEST_F(TimersTest, LateTicksDoNotPushTheScheduleBack)
{
    // A 100 ms timer (real time) beside one that holds the thread 90 ms of
    // every 130: a schedule taken from each late tick would tick about 23
    // times in three seconds instead of 30.
    BusyTimerWindow w;
    w.busyId = 22;
    w.busy = std::chrono::milliseconds(90);
    ASSERT_EQ(w.SetTimer(23, 100000), 23u);
    ASSERT_EQ(w.SetTimer(22, 130000), 22u);
    msgtest::PumpUntil([] { return false; }, 3000);
    EXPECT_GE(w.Count(23), 27u);
    EXPECT_LE(w.Count(23), 31u);

    // Five periods without pumping: one tick for all of them, not a burst.
    w.KillTimer(22);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const size_t before = w.Count(23);
    msgtest::PumpUntil([] { return false; }, 95);
    EXPECT_GE(w.Count(23) - before, 1u);
    EXPECT_LE(w.Count(23) - before, 2u);
}

std::atomic<int> g_threadTicks{0};
void CountTick(HWND, UINT, UINT_PTR, DWORD) { ++g_threadTicks; }

TEST_F(TimersTest, ThreadTimersNeedNoWindowAndCanBeKilledFromAnyThread)
{
    g_threadTicks = 0;
    UINT_PTR id = SetTimer(HWND{}, 0, 1000, CountTick);
    ASSERT_NE(id, 0u);
    UINT_PTR other = SetTimer(HWND{}, 0, 1000, CountTick);
    EXPECT_NE(other, id);
    KillTimer(HWND{}, other);
    ASSERT_TRUE(msgtest::PumpUntil([] { return g_threadTicks >= 3; }));
    bool killed = false;
    std::thread([&] { killed = KillTimer(HWND{}, id); }).join();
    EXPECT_TRUE(killed);
    int seen = g_threadTicks;
    msgtest::PumpUntil([] { return false; }, 50);
    EXPECT_EQ(g_threadTicks, seen);
}

}  // namespace

namespace {

std::atomic<int> g_jumps{0};
void Jump(HWND, UINT, UINT_PTR, DWORD) { ++g_jumps; }

}  // namespace

// A WM_TIMER that somebody posted carries an address in lParam; only the
// timer table says which procedure a timer has.
TEST_F(TimersTest, APostedTimerMessageNeverCallsItsLParam)
{
    g_jumps = 0;
    g_threadTicks = 0;
    TimerWindow w;
    const auto address = reinterpret_cast<LPARAM>(&Jump);
    ASSERT_TRUE(PostMessage(w.GetSafeHwnd(), WM_TIMER, 7, address));
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_TIMER, 8, address));
    ASSERT_TRUE(msgtest::PumpUntil([&] { return w.Count(7) == 1; }));
    // A real timer with a procedure still runs it, whatever lParam says.
    UINT_PTR id = SetTimer(HWND{}, 0, 1000, CountTick);
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_TIMER, id, address));
    ASSERT_TRUE(msgtest::PumpUntil([] { return g_threadTicks >= 2; }));
    KillTimer(HWND{}, id);
    EXPECT_EQ(g_jumps, 0);
}
