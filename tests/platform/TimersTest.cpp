#include "platform/Timers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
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

// The tests step the program clock: a timer is due when the clock has been
// moved over its period, so what they count does not depend on how fast the
// machine runs them. Periods are long enough that real time adds nothing.
class TimersTest : public ::testing::Test {
protected:
    void SetUp() override { msgtest::App(); }
};

using std::chrono::seconds;

// Runs the Qt loop of this thread until the ticks of the step have come,
// then steps the clock on: timers must come through the loop the handler
// runs, not through a pump of our own.
class ClockStepper {
public:
    ClockStepper(int steps, seconds step, std::function<bool(int)> stepDone)
        : m_steps(steps), m_step(step), m_stepDone(std::move(stepDone))
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (m_done < m_steps && m_stepDone(m_done + 1)) {
                if (++m_done < m_steps)
                    clock::Advance(m_step);
            }
        });
    }
    void Start()
    {
        clock::Advance(m_step);
        m_poll.start(1);
    }
    bool Finished() const { return m_done == m_steps; }

private:
    int m_steps;
    seconds m_step;
    std::function<bool(int)> m_stepDone;
    int m_done = 0;
    QTimer m_poll;
};

TEST_F(TimersTest, WindowTimersFireInsideAModalLoopAndStopWhenKilled)
{
    TimerWindow w;
    ASSERT_EQ(w.SetTimer(20, 60000), 20u);
    ASSERT_EQ(w.SetTimer(22, 1000), 22u);
    // Two minutes in one-second steps, inside a modal loop.
    QEventLoop modal;
    ClockStepper stepper(120, seconds(1), [&](int step) {
        return w.Count(22) == static_cast<size_t>(step) && w.Count(20) == static_cast<size_t>(step / 60);
    });
    QTimer::singleShot(0, [&] { stepper.Start(); });
    QTimer quit;
    QObject::connect(&quit, &QTimer::timeout, [&] {
        if (stepper.Finished())
            modal.quit();
    });
    quit.start(1);
    QTimer::singleShot(10000, &modal, &QEventLoop::quit);  // a bound, should the ticks not come
    modal.exec();
    EXPECT_TRUE(stepper.Finished());
    EXPECT_EQ(w.Count(20), 2u);
    EXPECT_EQ(w.Count(22), 120u);

    EXPECT_TRUE(w.KillTimer(22));
    EXPECT_FALSE(w.KillTimer(22));
    clock::Advance(seconds(60));
    PumpWaitingMessages();
    EXPECT_EQ(w.Count(22), 120u);
    EXPECT_EQ(w.Count(20), 3u);
}

TEST_F(TimersTest, SettingAnIdAgainRestartsIt)
{
    TimerWindow w;
    w.SetTimer(5, 30);
    w.SetTimer(5, 3600000);  // now an hour
    clock::Advance(seconds(3599));
    PumpWaitingMessages();
    EXPECT_EQ(w.Count(5), 0u);
    clock::Advance(seconds(1));
    PumpWaitingMessages();
    EXPECT_EQ(w.Count(5), 1u);
}

TEST_F(TimersTest, TimersKeepFiringInABlockingCallThatPumps)
{
    TimerWindow w;
    w.SetTimer(24, 50000);
    std::atomic<LRESULT> sent{-1};
    // A dial: blocks the GUI thread, pumps, while another thread reports by sending.
    std::thread reporter([&] { sent = SendMessage(w.GetSafeHwnd(), WM_USER + 20, 0, 0); });
    for (int step = 0; step < 6; ++step) {
        PumpWaitingMessages();
        clock::Advance(seconds(25));
    }
    PumpWaitingMessages();
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         sent == -1 && std::chrono::steady_clock::now() < until;)
        PumpWaitingMessages();
    reporter.join();
    EXPECT_EQ(w.Count(24), 3u);
    EXPECT_EQ(sent, 0);
    ASSERT_EQ(w.others.size(), 1u);
    EXPECT_EQ(w.others[0], WM_USER + 20u);
}

// A handler that opens a modal window (a message box, a tip) on the
// window's thread: the clock goes on a step at a time while it is open,
// until the other timer has ticked three times, or the loop gives up after
// a generous real-time bound.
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
        ticksAtOpen = Count(22);
        QEventLoop modal;
        ClockStepper stepper(3, seconds(20), [&](int step) { return Count(22) >= ticksAtOpen + step; });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (stepper.Finished())
                modal.quit();
        });
        poll.start(1);
        stepper.Start();
        QTimer::singleShot(10000, &modal, &QEventLoop::quit);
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
            clock::Advance(seconds(30));
        } else if (opener == Opener::Posted) {
            PostMessage(w.GetSafeHwnd(), WM_USER + 30, 0, 0);
        } else {
            sender = std::thread([&] { SendMessage(w.GetSafeHwnd(), WM_USER + 30, 0, 0); });
        }
        ASSERT_TRUE(msgtest::PumpUntil([&] { return w.ticksInModal > 0 || w.others.size() + w.Count(1) > 0; }));
        msgtest::PumpUntil([&] { return !w.inModal; });
        if (sender.joinable())
            sender.join();
        EXPECT_EQ(w.ticksInModal, 3u);
    }
}

// One timer's handler keeps the thread busy, so the other one is served
// late: the busy handler's time passes on the clock while it runs.
class BusyTimerWindow : public TimerWindow {
public:
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_TIMER && w == busyId)
            clock::Advance(busy);
        return TimerWindow::WindowProc(msg, w, l);
    }
    UINT_PTR busyId = 0;
    seconds busy{0};
};

TEST_F(TimersTest, LateTicksDoNotPushTheScheduleBack)
{
    // A 100 s timer beside one that holds the thread 90 s of every 130: a
    // schedule taken from each late tick would tick about 23 times in 3000 s
    // instead of 30 (29 when the busy handler holds the last one over the end).
    BusyTimerWindow w;
    w.busyId = 22;
    w.busy = seconds(90);
    ASSERT_EQ(w.SetTimer(23, 100000), 23u);
    ASSERT_EQ(w.SetTimer(22, 130000), 22u);
    const uint64_t start = clock::TickCount64();
    while (clock::TickCount64() - start < 3000 * 1000) {
        clock::Advance(seconds(10));
        PumpWaitingMessages();
    }
    EXPECT_GE(w.Count(23), 29u);
    EXPECT_LE(w.Count(23), 30u);

    // Five periods without pumping: one tick for all of them, not a burst,
    // and the next one a period on.
    w.KillTimer(22);
    PumpWaitingMessages();
    const size_t before = w.Count(23);
    clock::Advance(seconds(500));
    PumpWaitingMessages();
    EXPECT_EQ(w.Count(23) - before, 1u);
    clock::Advance(seconds(100));
    PumpWaitingMessages();
    EXPECT_EQ(w.Count(23) - before, 2u);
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
    for (int step = 0; step < 3; ++step) {
        clock::Advance(seconds(1));
        PumpWaitingMessages();
    }
    EXPECT_EQ(g_threadTicks, 3);
    bool killed = false;
    std::thread([&] { killed = KillTimer(HWND{}, id); }).join();
    EXPECT_TRUE(killed);
    clock::Advance(seconds(5));
    PumpWaitingMessages();
    EXPECT_EQ(g_threadTicks, 3);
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
    clock::Advance(std::chrono::seconds(1));
    PumpWaitingMessages();
    EXPECT_EQ(g_threadTicks, 2);
    KillTimer(HWND{}, id);
    EXPECT_EQ(g_jumps, 0);
}
