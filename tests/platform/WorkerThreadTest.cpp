#include "platform/WorkerThread.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/MessageTarget.h"
#include "platform/Timers.h"
#include "tests/platform/MessagesTestSupport.h"

using namespace platform;

namespace {

// A worker with a thread timer, as the traffic and banner threads have.
class TickingWorker : public WorkerThread {
public:
    std::atomic<bool> initialised{false};
    std::atomic<int> ticks{0};
    std::atomic<int> userMessages{0};
    std::atomic<bool>* destroyed = nullptr;
    std::thread::id destroyedOn;
    ~TickingWorker() override
    {
        if (destroyed)
            *destroyed = true;
    }

protected:
    bool InitInstance() override
    {
        initialised = true;
        m_timer = SetTimer(HWND{}, 0, 1000);
        return m_timer != 0;
    }
    void OnThreadMessage(const MSG& msg) override
    {
        if (msg.message == WM_TIMER && msg.wParam == m_timer)
            ++ticks;
        if (msg.message == WM_USER + 1)
            userMessages += static_cast<int>(msg.wParam);
        WorkerThread::OnThreadMessage(msg);
    }
    int ExitInstance(int code) override
    {
        KillTimer(HWND{}, m_timer);
        return code + 7;
    }

private:
    UINT_PTR m_timer = 0;
};

// Busy in a blocking call: the close message waits behind it.
class StuckWorker : public WorkerThread {
public:
    std::atomic<bool> release{false};
    std::atomic<bool>* destroyed = nullptr;
    ~StuckWorker() override { *destroyed = true; }

protected:
    bool InitInstance() override
    {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return true;
    }
};

class Reporter : public WorkerThread {
public:
    HWND view{};
    std::atomic<LRESULT> sendResult{-1};

protected:
    bool InitInstance() override
    {
        std::string text = "-17";
        // As the time check does: sends its result with a text on its stack...
        sendResult = SendMessage(view, WM_USER + 12, 1038, reinterpret_cast<LPARAM>(text.c_str()));
        // ...and the form that cannot hang: a posted copy.
        PostMessageCopy(view, WM_USER + 12, 1040, text);
        return false;  // done
    }
};

class View : public MessageTarget {
public:
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_USER + 12)
            texts.push_back(std::to_string(w) + ":" + reinterpret_cast<const char*>(l));
        return 1;
    }
    std::vector<std::string> texts;
};

class WorkerThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        msgtest::App();
        clock::SetTimeScaleForTest(0.001);
    }
    void TearDown() override { clock::SetTimeScaleForTest(1.0); }
};

TEST_F(WorkerThreadTest, RunsOnlyWhenResumedAndEndsOnItsCloseMessage)
{
    std::atomic<bool> destroyed{false};
    auto worker = std::make_shared<TickingWorker>();
    worker->destroyed = &destroyed;
    ASSERT_TRUE(worker->CreateThread(true));
    worker->SetThreadPriority(THREAD_PRIORITY_BELOW_NORMAL);
    ASSERT_TRUE(worker->PostThreadMessage(WM_USER + 1, 5));  // kept until it runs
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(worker->initialised);
    worker->ResumeThread();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (worker->ticks < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(worker->ticks, 3);
    EXPECT_EQ(worker->userMessages, 5);

    // The traffic thread's bound, 10,000 ms, in real time: a wait that ends
    // early needs no faster clock, and a loaded machine must not fail it.
    clock::SetTimeScaleForTest(1.0);
    EXPECT_TRUE(worker->Stop(10000));
    EXPECT_EQ(WaitForSingleObject(worker->ThreadHandle(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(worker->ExitCode(), 7);
    EXPECT_FALSE(worker->PostThreadMessage(WM_USER + 1, 1));
    worker.reset();
    EXPECT_TRUE(destroyed);
}

TEST_F(WorkerThreadTest, AThreadThatDoesNotStopInTimeIsLeftToFinish)
{
    std::atomic<bool> destroyed{false};
    auto worker = std::make_shared<StuckWorker>();
    worker->destroyed = &destroyed;
    ASSERT_TRUE(worker->CreateThread(false));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(worker->Stop(5000));  // 5 ms real
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

    // The owner lets go as it would after a forced termination; the thread
    // still runs and its object must stay.
    std::weak_ptr<StuckWorker> watch = worker;
    StuckWorker* raw = worker.get();
    worker.reset();
    EXPECT_FALSE(destroyed);
    raw->release = true;  // alive: the thread holds it
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!destroyed && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(destroyed);  // freed by its own thread once the close message ended it
    EXPECT_TRUE(watch.expired());
}

TEST_F(WorkerThreadTest, ASendToTheViewWhileItWaitsForTheWorkerDoesNotDeadlock)
{
    clock::SetTimeScaleForTest(1.0);
    View view;
    auto worker = std::make_shared<Reporter>();
    worker->view = view.GetSafeHwnd();
    ASSERT_TRUE(worker->CreateThread(false));
    // The view waits for the worker without pumping its messages.
    EXPECT_EQ(worker->Wait(5000), WAIT_OBJECT_0);
    EXPECT_EQ(worker->sendResult, 1);
    ASSERT_TRUE(msgtest::PumpUntil([&] { return view.texts.size() == 2; }));
    EXPECT_EQ(view.texts[0], "1038:-17");
    EXPECT_EQ(view.texts[1], "1040:-17");
}

TEST_F(WorkerThreadTest, AnObjectNotHeldBySharedPointerIsRefused)
{
    TickingWorker onStack;
    EXPECT_FALSE(onStack.CreateThread(false));
}

}  // namespace
