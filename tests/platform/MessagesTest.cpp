#include "platform/Messages.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "platform/LastError.h"
#include "platform/MessageTarget.h"
#include "tests/platform/MessagesTestSupport.h"

using namespace platform;

namespace {

struct Received {
    UINT msg;
    WPARAM w;
    LPARAM l;
    std::thread::id thread;
    std::string text;
};

class Recorder : public MessageTarget {
public:
    explicit Recorder(Kind kind = Kind::Child) : MessageTarget(kind) {}
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        Received r{msg, w, l, std::this_thread::get_id(), {}};
        if (msg == WM_USER + 50)
            r.text = reinterpret_cast<const char*>(l);
        if (onMessage)
            onMessage(r);
        got.push_back(r);
        return static_cast<LRESULT>(w + 1000);
    }
    std::vector<Received> got;
    std::function<void(const Received&)> onMessage;
};

class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override { msgtest::App(); }
};

TEST_F(MessagesTest, PostedMessagesArriveInOrderOnTheOwnerThread)
{
    Recorder target;
    std::thread poster([h = target.GetSafeHwnd()] {
        PostMessage(h, WM_USER + 6, 8, 15);
        PostMessage(h, WM_USER + 7, 0x00020001, -1);
    });
    poster.join();
    ASSERT_TRUE(msgtest::PumpUntil([&] { return target.got.size() == 2; }));
    EXPECT_EQ(target.got[0].msg, WM_USER + 6u);
    EXPECT_EQ(target.got[0].w, 8u);
    EXPECT_EQ(target.got[0].l, 15);
    EXPECT_EQ(target.got[0].thread, std::this_thread::get_id());
    EXPECT_EQ(LOWORD(target.got[1].w), 1);
    EXPECT_EQ(HIWORD(target.got[1].w), 2);
    EXPECT_EQ(target.got[1].l, -1);
}

TEST_F(MessagesTest, MessagesToADestroyedTargetAreDropped)
{
    auto target = std::make_unique<Recorder>();
    HWND h = target->GetSafeHwnd();
    bool handledLate = false;
    target->onMessage = [&](const Received&) { handledLate = true; };
    ASSERT_TRUE(PostMessage(h, WM_USER, 1, 2));
    target.reset();  // a message is still queued for it
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, WM_USER, 3, 4));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
    EXPECT_FALSE(SetTimer(h, 1, 10));
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, HWND{}, 0, 0, PM_REMOVE));
    EXPECT_FALSE(handledLate);
}

TEST_F(MessagesTest, HeldMessagesWaitOutQtsEventLoopAndComeAfterInOrder)
{
    Recorder target;
    {
        HeldMessages held;
        PostMessage(target.GetSafeHwnd(), WM_USER + 8, 1, 0);
        PostMessage(target.GetSafeHwnd(), WM_USER + 9, 2, 0);
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(target.got.empty());
    }
    ASSERT_TRUE(msgtest::PumpUntil([&] { return target.got.size() == 2; }));
    EXPECT_EQ(target.got[0].msg, WM_USER + 8u);
    EXPECT_EQ(target.got[1].msg, WM_USER + 9u);
}

TEST_F(MessagesTest, SendOnTheOwnerThreadCallsAtOnce)
{
    Recorder target;
    EXPECT_EQ(SendMessage(target.GetSafeHwnd(), WM_USER + 1, 5, 0), 1005);
    ASSERT_EQ(target.got.size(), 1u);
}

TEST_F(MessagesTest, SendFromAnotherThreadIsServedInsideAModalLoop)
{
    Recorder target;
    std::atomic<LRESULT> result{0};
    std::thread::id handledOn;
    target.onMessage = [&](const Received& r) { handledOn = r.thread; };
    // The owner sits in a nested loop (as in a modal dialog) when the send comes.
    QEventLoop modal;
    std::thread sender([&] {
        result = SendMessage(target.GetSafeHwnd(), WM_USER + 2, 7, 0);
        QMetaObject::invokeMethod(&modal, "quit", Qt::QueuedConnection);
    });
    QTimer::singleShot(5000, &modal, &QEventLoop::quit);
    modal.exec();
    sender.join();
    EXPECT_EQ(result, 1007);
    EXPECT_EQ(handledOn, std::this_thread::get_id());
}

TEST_F(MessagesTest, SendTimeoutWithdrawsAMessageTheOwnerNeverTook)
{
    Recorder target;
    LRESULT r = -1;
    bool ok = true;
    std::thread sender([&] { ok = SendMessageTimeout(target.GetSafeHwnd(), WM_USER + 3, 0, 0, SMTO_NORMAL, 50, &r); });
    sender.join();  // the owner does not pump meanwhile
    EXPECT_FALSE(ok);
    EXPECT_EQ(r, 0);
    msgtest::PumpUntil([] { return false; }, 50);
    EXPECT_TRUE(target.got.empty());
}

TEST_F(MessagesTest, ThreadsSendingToEachOtherDoNotDeadlock)
{
    Recorder mine;
    std::atomic<HWND> theirs{HWND{}};
    std::atomic<bool> stop{false};
    std::atomic<LRESULT> answer{0};
    std::thread other([&] {
        Recorder target;
        target.onMessage = [&](const Received&) {
            // While we handle the main thread's send, we send back to it.
            answer = SendMessage(mine.GetSafeHwnd(), WM_USER + 5, 2, 0);
        };
        theirs = target.GetSafeHwnd();
        while (!stop)
            PumpWaitingMessages();
    });
    while (!theirs)
        std::this_thread::yield();
    EXPECT_EQ(SendMessage(theirs, WM_USER + 4, 1, 0), 1001);
    EXPECT_EQ(answer, 1002);
    stop = true;
    other.join();
}

TEST_F(MessagesTest, PostedCopyOutlivesTheSendersText)
{
    Recorder target;
    std::thread sender([h = target.GetSafeHwnd()] {
        std::string text = "3600";
        PostMessageCopy(h, WM_USER + 50, 1038, text);
        text.assign("overwritten");
    });
    sender.join();
    ASSERT_TRUE(msgtest::PumpUntil([&] { return !target.got.empty(); }));
    EXPECT_EQ(target.got[0].text, "3600");
    EXPECT_EQ(target.got[0].w, 1038u);
}

TEST_F(MessagesTest, PeekWithoutRemoveLeavesQuitAndCloseQueued)
{
    Recorder target;
    PostMessage(target.GetSafeHwnd(), WM_CLOSE, 0, 0);
    PostQuitMessage(3);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, HWND{}, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_CLOSE);
    ASSERT_TRUE(PeekMessage(&msg, HWND{}, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
    // A pump stops at WM_QUIT and leaves it for the loop above it.
    EXPECT_FALSE(PumpWaitingMessages());
    ASSERT_EQ(target.got.size(), 1u);
    EXPECT_EQ(target.got[0].msg, WM_CLOSE);
    ASSERT_TRUE(PeekMessage(&msg, HWND{}, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessage(&msg, HWND{}, 0, 0, PM_REMOVE));
}

TEST_F(MessagesTest, RegisteredNumbersAreTheSameInEveryProcess)
{
    UINT ras = RegisterWindowMessage("Brindl_DefaultRasMsg");
    UINT check = RegisterWindowMessage("Brindl_DefaultRasCheckMsg");
    EXPECT_GE(ras, kFirstRegisteredMessage);
    EXPECT_LE(ras, kLastRegisteredMessage);
    EXPECT_NE(ras, check);
    EXPECT_EQ(RegisterWindowMessage("brindl_defaultrasmsg"), ras);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);

    std::string cmd = std::string(TEST_BIN_DIR) + "/msg_post --register Brindl_DefaultRasMsg";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    unsigned other = 0;
    ASSERT_EQ(std::fscanf(p, "%u", &other), 1);
    ::pclose(p);
    EXPECT_EQ(other, ras);
}

}  // namespace
