// A dialer killed while connected (a real second process, kill -9), and the
// next start, which settles what it left: it takes over the line that is
// still up, or writes the record of the line that went down meanwhile.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QProcess>

#include "connection/ActiveProvider.h"
#include "connection/ConnectionCheckpoint.h"
#include "foundation/Settings.h"
#include "online/Report.h"
#include "tariff/Rechnungseintrag.h"
#include "tests/support/Programs.h"
#include "tests/ui/Vorlando2xDlgTestSupport.h"

namespace {

using mainwndtest::PumpUntil;
using mainwndtest::RecordingDlg;

// Answers in the sample network.
constexpr const char* kTarifId = "id-20003";

class CrashedDialer : public mainwndtest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The first dialer, dialing on its own, would otherwise hang up and
        // dial the cheaper provider before it is killed.
        RunOnAWednesdayMorning();
    }

    std::filesystem::path checkpointFile() const { return dataFolder / ConnectionCheckpoint::kFileName; }

    // A first dialer dials on its own at start, bills for a while, and is
    // killed; the checkpoint it left.
    ConnectionCheckpoint connectAndKill()
    {
        {
            CSettings settings;
            settings.SetAutomatic("2");
            settings.SetDefaultConnection(kTarifId);
        }
        mainwndtest::Program first(programFolder, {"-m"});
        // Two pulses after the first at least (a minute is 1.2 s here).
        std::optional<ConnectionCheckpoint> checkpoint;
        EXPECT_TRUE(PumpUntil([&] {
            checkpoint = ConnectionCheckpoint::Load(checkpointFile());
            return checkpoint && checkpoint->at.tick - checkpoint->lines[0].start.tick >= 125000;
        }, 30000));
        first.Process().kill();
        first.Process().waitForFinished();
        {
            CSettings settings;
            settings.SetAutomatic("0");
        }
        checkpoint = ConnectionCheckpoint::Load(checkpointFile());
        return checkpoint.value_or(ConnectionCheckpoint{});
    }

    int connections()
    {
        CUT_RAS ras;
        ras.InitRAS();
        return ras.EnumConnections() == 0 ? static_cast<int>(ras.GetConnectionCount()) : -1;
    }

    std::vector<BillRecord> records()
    {
        std::vector<BillRecord> found;
        const std::string log = testsupport::ReadFile(dataFolder / "rechnung.log");
        BillLogReader reader(log);
        BillRecord record;
        while (reader.Next(record))
            found.push_back(record);
        return found;
    }

    static bool IsEnabled(CVorlando2xDlg& window, int id) { return window.Control(id)->isEnabled(); }
};

TEST_F(CrashedDialer, NextStartTakesOverTheLineStillUpAndBillsItWhole)
{
    const ConnectionCheckpoint left = connectAndKill();
    ASSERT_TRUE(left.lines[0].up);
    EXPECT_EQ(left.tarifId, kTarifId);
    // The line outlived its dialer and nothing was billed yet.
    ASSERT_EQ(connections(), 1);
    EXPECT_TRUE(records().empty());

    RecordingDlg window;
    Initialise(window);
    CActiveProvider& provider = *window.GetActiveProvider();
    ASSERT_EQ(provider.GetConnectionState(-1), 1);
    EXPECT_TRUE(window.OwnsConnectedMutex());
    EXPECT_TRUE(IsEnabled(window, CVorlando2xDlg::IDC_HANGUP));
    EXPECT_FALSE(IsEnabled(window, CVorlando2xDlg::IDC_CONNECT));
    EXPECT_TRUE(window.Control(1128)->isVisibleTo(&window));
    EXPECT_FALSE(window.Control(CVorlando2xDlg::IDC_PROVIDERTEST)->isVisibleTo(&window));
    // Billed on from the dialer's start, not from this one's.
    CActiveConnection& connection = provider.GetActiveConnection();
    EXPECT_EQ(connection.GetStart(0).tick, left.lines[0].start.tick);
    EXPECT_GE(connection.GetCost(0), left.lines[0].cost);
    ASSERT_TRUE(PumpUntil([&] { return window.ControlText(1128) >= "00:02:10"; }));

    auto* hangUp = qobject_cast<QAbstractButton*>(window.Control(CVorlando2xDlg::IDC_HANGUP));
    ASSERT_NE(hangUp, nullptr);
    hangUp->click();
    EXPECT_EQ(connections(), 0);
    const std::vector<BillRecord> logged = records();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].start, FormatBillStart(left.lines[0].start.local));
    EXPECT_GE(logged[0].duration, "00:02:10");
    EXPECT_FALSE(std::filesystem::exists(checkpointFile()));
}

// The X server ends under a connected dialer (a session that ends without
// a word to its programs): the window system ends the process from inside
// its loop, and the line must not outlive it unbilled, nor its report be
// lost.
TEST_F(CrashedDialer, TheDisplayGoingAwayHangsUpAndBillsTheLine)
{
    QProcess display;
    display.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    if (!display.waitForStarted())
        GTEST_SKIP() << "no Xvfb on this machine";
    std::string number;
    ASSERT_TRUE(PumpUntil([&] {
        number += display.readAllStandardOutput().toStdString();
        return number.find('\n') != std::string::npos;
    }, 30000));
    number.erase(number.find('\n'));
    {
        CSettings settings;
        settings.SetAutomatic("2");
        settings.SetDefaultConnection(kTarifId);
    }
    mainwndtest::Program dialer(programFolder, {"-m"}, "vorlando",
                                {QString::fromStdString("DISPLAY=:" + number), "QT_QPA_PLATFORM=xcb"});
    ASSERT_TRUE(PumpUntil([&] {
        const auto checkpoint = ConnectionCheckpoint::Load(checkpointFile());
        return checkpoint && checkpoint->lines[0].up;
    }, 30000));
    ASSERT_EQ(connections(), 1);
    display.kill();
    display.waitForFinished();
    ASSERT_TRUE(dialer.WaitForEnd(30000));
    const std::string errors = dialer.Process().readAllStandardError().toStdString();
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    EXPECT_EQ(dialer.Process().exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_EQ(connections(), 0);
    EXPECT_EQ(records().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(checkpointFile()));
    // Its end report was not sent: the line waits for the next connect.
    CSettings settings;
    ASSERT_TRUE(settings.ReadUserString(CReport::PendingValueName(0)));
    EXPECT_TRUE(CReport::IsStoredEndLine(settings.GetLastValue())) << settings.GetLastValue();
}

TEST_F(CrashedDialer, NextStartBillsALineThatWentDownToTheLastCheckpoint)
{
    const ConnectionCheckpoint left = connectAndKill();
    ASSERT_TRUE(left.lines[0].up);
    ASSERT_EQ(testsupport::RunProgram({"rasphone", "drop", left.entryName}).exitCode, 0);
    ASSERT_EQ(connections(), 0);

    {
        RecordingDlg window;
        Initialise(window);
        EXPECT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 0);
        EXPECT_TRUE(IsEnabled(window, CVorlando2xDlg::IDC_CONNECT));
    }
    const std::vector<BillRecord> logged = records();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].start, FormatBillStart(left.lines[0].start.local));
    const int64_t seconds = (left.at.tick - left.lines[0].start.tick + 500) / 1000;
    char duration[16];
    std::snprintf(duration, sizeof duration, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    EXPECT_EQ(logged[0].duration, duration);
    EXPECT_FALSE(std::filesystem::exists(checkpointFile()));

    // Settled once: the next start finds nothing left to bill.
    RecordingDlg again;
    Initialise(again);
    EXPECT_EQ(records().size(), 1u);
}

}  // namespace
