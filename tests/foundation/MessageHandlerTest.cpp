#include <vector>

#include <gtest/gtest.h>

#include <QWidget>

#include "foundation/VorlandoMessageHandler.h"
#include "platform/MessageBox.h"
#include "tests/support/TestRoot.h"

namespace {

struct SentMessage {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

class MessageHandlerTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::FreshMachine(testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { platform::SetMessageBoxDisplay({}); }

    CVorlandoMessageHandler::DialogSender Recorder(std::intptr_t answer)
    {
        return [this, answer](std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
            m_sent.push_back({message, wParam, lParam});
            return answer;
        };
    }

    std::vector<SentMessage> m_sent;
};

TEST_F(MessageHandlerTest, SendWithoutMainWindowAnswersZeroAndSendsNothing)
{
    CVorlandoMessageHandler handler;
    EXPECT_EQ(handler.SendToDialog(0x4C9, 1, 2), 0);

    handler.SetMainWindow(nullptr, Recorder(42));
    EXPECT_EQ(handler.SendToDialog(0x4C9, 1, 2), 0);
    EXPECT_TRUE(m_sent.empty());
}

TEST_F(MessageHandlerTest, SendReachesMainWindowAndReturnsItsAnswer)
{
    QWidget mainWindow;
    CVorlandoMessageHandler handler;
    handler.SetMainWindow(&mainWindow, Recorder(-7));
    const auto wide = static_cast<std::uintptr_t>(0x8000000000000001ULL);

    EXPECT_EQ(handler.SendToDialog(0x4C9, wide, -3), -7);
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].message, 0x4C9u);
    EXPECT_EQ(m_sent[0].wParam, wide);
    EXPECT_EQ(m_sent[0].lParam, -3);

    handler.SetMainWindow(nullptr, Recorder(1));
    EXPECT_EQ(handler.SendToDialog(0x4C9, 0, 0), 0);
    EXPECT_EQ(m_sent.size(), 1u);
}

TEST_F(MessageHandlerTest, MessageHasProgramTitleAndCombinedStyle)
{
    testsupport::WriteFile(platform::MessageBoxAnswersFile(), "IDNO\n");
    CVorlandoMessageHandler handler;
    handler.SetText("Die Verbindung wurde getrennt.\nNeu wählen?");

    EXPECT_EQ(handler.ShowMessage(platform::MB_YESNO, platform::MB_ICONQUESTION), platform::IDNO);
    auto boxes = platform::ReadMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Vorlando 3.2");
    EXPECT_EQ(boxes[0].text, "Die Verbindung wurde getrennt.\nNeu wählen?");
    EXPECT_EQ(boxes[0].flags, platform::MB_YESNO | platform::MB_ICONQUESTION);

    handler.SetTextById(5104);
    EXPECT_EQ(handler.GetText(), "Vorlando 3.2");
}

TEST_F(MessageHandlerTest, BoxBelongsToMainWindowOrToNobody)
{
    std::vector<void*> owners;
    platform::SetMessageBoxDisplay([&](void* owner, const std::string&, const std::string&, std::uint32_t) {
        owners.push_back(owner);
        return static_cast<int>(platform::IDOK);
    });
    QWidget mainWindow;
    CVorlandoMessageHandler handler;
    handler.SetText("Keine Verbindung");

    EXPECT_EQ(handler.ShowMessage(platform::MB_OK, platform::MB_ICONERROR), platform::IDOK);
    handler.SetMainWindow(&mainWindow, Recorder(0));
    EXPECT_EQ(handler.ShowMessage(platform::MB_OK, platform::MB_ICONERROR), platform::IDOK);

    EXPECT_EQ(owners, (std::vector<void*>{nullptr, &mainWindow}));
}

}  // namespace
