#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "tariff/TarifProtocol.h"
#include "tests/ui/FreeMinutesTestHost.h"
#include "ui/DlgFreiminuten.h"
#include "ui/SpinButtonCtrl.h"

namespace {

using namespace uidialogtest;

constexpr int kMinutes = 1010, kResetDay = 1011, kCalls = 1012, kHours = 1013;
constexpr int kCallsLabel = 1115, kCallsSpin = 1088;

class FreeMinutesDlgTest : public DialogTest {
protected:
    // A record as "free.log" holds it, read back by the controller's log:
    // the archive's last three ints are minutes, reset day and calls.
    void StoreRecord(const std::string& id, int minutes, int resetDay, int calls)
    {
        std::vector<CTarifProtocolMap::Record> records;
        records.emplace_back(id, std::make_unique<CTarifProtocol>());
        std::string bytes = CTarifProtocolMap::Serialize(records);
        for (int i = 0; i < 3; ++i) {
            const uint32_t value = static_cast<uint32_t>(i == 0 ? minutes : i == 1 ? resetDay : calls);
            for (int b = 0; b < 4; ++b)
                bytes[bytes.size() - 12 + 4 * i + b] = static_cast<char>((value >> (8 * b)) & 0xff);
        }
        testsupport::WriteFile(programFolder / CTarifProtocolMap::kFileName, bytes);
        ASSERT_TRUE(controller->modul.GetProtocolMap().Load(&controller->modul));
    }
    std::string LogBytes() const { return testsupport::ReadFile(programFolder / CTarifProtocolMap::kFileName); }

    void Open(CDlgFreiminuten& dlg, const std::string& id)
    {
        dlg.SetActiveProvider(controller.get());
        dlg.SetTarifId(id);
        dlg.show();
    }
};

TEST_F(FreeMinutesDlgTest, ShowsStoredUsageAsHoursAndMinutes)
{
    controller->AddTarif("T1", true, true);
    StoreRecord("T1", 125, 0, 7);
    CDlgFreiminuten dlg;
    Open(dlg, "T1");
    EXPECT_EQ(Text(&dlg, kHours), "2");
    EXPECT_EQ(Text(&dlg, kMinutes), "5");
    EXPECT_EQ(Text(&dlg, kResetDay), "1");  // a stored 0 shows as the 1st
    EXPECT_EQ(Text(&dlg, kCalls), "7");
    EXPECT_TRUE(Visible(&dlg, kCalls));
    EXPECT_TRUE(Visible(&dlg, kCallsLabel));
}

TEST_F(FreeMinutesDlgTest, OkReplacesTheRecordWithHoursTimesSixtyPlusMinutes)
{
    controller->AddTarif("T1", true, true);
    StoreRecord("T1", 10, 3, 1);
    CDlgFreiminuten dlg;
    Open(dlg, "T1");
    Type(&dlg, kHours, "2");
    Type(&dlg, kMinutes, " 30 ");
    Type(&dlg, kResetDay, "15");
    Type(&dlg, kCalls, "4");
    Press(&dlg, platform::IDOK);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    CTarifProtocolMap reread;
    reread.SetSettings(&controller->settings);
    ASSERT_TRUE(reread.Load(nullptr));
    ASSERT_EQ(reread.GetRecords().size(), 1u);
    const CTarifProtocol* record = reread.Lookup("T1");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetMinutes(), 150);
    EXPECT_EQ(record->GetResetDay(), 15);
    EXPECT_EQ(record->GetCalls(), 4);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(FreeMinutesDlgTest, TariffWithoutCallsHidesTheRowAndKeepsTheStoredCalls)
{
    controller->AddTarif("T1", true, false);
    controller->AddTarif("T2", true, false);
    StoreRecord("T1", 0, 1, 4);
    for (const auto& [id, calls] : {std::pair{"T1", 4}, std::pair{"T2", 0}}) {
        CDlgFreiminuten dlg;
        Open(dlg, id);
        for (int controlId : {kCalls, kCallsSpin, kCallsLabel})
            EXPECT_FALSE(Visible(&dlg, controlId)) << id << " " << controlId;
        Press(&dlg, platform::IDOK);
        ASSERT_NE(controller->modul.GetProtocolMap().Lookup(id), nullptr) << id;
        EXPECT_EQ(controller->modul.GetProtocolMap().Lookup(id)->GetCalls(), calls) << id;
    }
}

TEST_F(FreeMinutesDlgTest, RefusesNegativeAndUnreadableValuesAndStaysOpen)
{
    struct Case {
        int field;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {kMinutes, "-1", "Verbrauchte Freiminuten dürfen nicht negativ sein."},
        {kHours, "-2", "Verbrauchte Freistunden dürfen nicht negativ sein."},
        {kCalls, "-3", "Aufgebaute Verbindungen dürfen nicht negativ sein."},
        {kResetDay, "32", "Bitte geben Sie eine ganze Zahl zwischen 1 und 31 ein."},
        {kResetDay, "0", "Bitte geben Sie eine ganze Zahl zwischen 1 und 31 ein."},
        {kMinutes, "12a", "Bitte geben Sie eine ganze Zahl ein."},
        {kCalls, "", "Bitte geben Sie eine ganze Zahl ein."},
    };
    controller->AddTarif("T1", true, true);
    for (const Case& c : cases) {
        std::filesystem::remove(platform::MessageBoxLogFile());
        CDlgFreiminuten dlg;
        Open(dlg, "T1");
        Type(&dlg, c.field, c.text);
        Press(&dlg, platform::IDOK);
        EXPECT_TRUE(dlg.isVisible()) << c.text;
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message}) << c.text;
        EXPECT_EQ(dlg.focusWidget(), Edit(&dlg, c.field)) << c.text;
        EXPECT_EQ(Edit(&dlg, c.field)->selectedText().toStdString(), c.text);
    }
    EXPECT_EQ(controller->modul.GetProtocolMap().Lookup("T1"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(programFolder / CTarifProtocolMap::kFileName));
    const auto boxes = platform::ReadMessageBoxLog();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().caption, "Vorlando 3.2");
    EXPECT_EQ(boxes.back().flags & platform::MB_ICONMASK, platform::MB_ICONEXCLAMATION);
}

TEST_F(FreeMinutesDlgTest, ShowForTarifAnswersOkOrCancelAndCancelKeepsTheLog)
{
    controller->AddTarif("T1", true, true);
    StoreRecord("T1", 42, 5, 2);
    const std::string before = LogBytes();

    CDlgFreiminuten cancelled;
    WhenModal([](QWidget* dlg) {
        Type(dlg, kHours, "9");
        Press(dlg, platform::IDCANCEL);
    });
    EXPECT_EQ(cancelled.ShowForTarif(controller.get(), "T1", "Anbieter"), platform::IDCANCEL);
    EXPECT_EQ(LogBytes(), before);
    EXPECT_EQ(controller->modul.GetProtocolMap().Lookup("T1")->GetMinutes(), 42);

    CDlgFreiminuten confirmed;
    WhenModal([](QWidget* dlg) { Press(dlg, platform::IDOK); });
    EXPECT_EQ(confirmed.ShowForTarif(controller.get(), "T1", "Anbieter"), platform::IDOK);
    EXPECT_EQ(confirmed.GetTarifName(), "Anbieter");
    EXPECT_EQ(controller->modul.GetProtocolMap().Lookup("T1")->GetMinutes(), 42);
    EXPECT_EQ(controller->modul.GetProtocolMap().Lookup("T1")->GetResetDay(), 5);
}

TEST_F(FreeMinutesDlgTest, HelpOpensItsContextOnlyWithADialController)
{
    CDlgFreiminuten without;
    without.show();
    Press(&without, 1000);
    EXPECT_TRUE(platform::ReadShellLaunchLog().empty());

    CDlgFreiminuten dlg;
    Open(dlg, "T1");
    Press(&dlg, 1000);
    EXPECT_EQ(platform::ReadShellLaunchLog(),
              std::vector<std::string>{(programFolder / "VorlandoHilfe" / "3500.html").string()});
}

TEST_F(FreeMinutesDlgTest, SpinButtonsStepTheBuddyWithinTheirRange)
{
    CDlgFreiminuten dlg;
    Open(dlg, "T1");
    auto spin = [&](int controlId) { return static_cast<CSpinButtonCtrl*>(FindControl(&dlg, controlId)); };
    struct Case {
        int spin, edit;
        const char* start;
        int steps;
        const char* end;
    };
    for (const Case& c : {Case{1089, kMinutes, "58", 5, "59"}, Case{1086, kHours, "3", -1, "2"},
                          Case{1087, kResetDay, "1", -1, "1"}, Case{kCallsSpin, kCalls, "x", 1, "1"},
                          Case{1086, kHours, "900", 1, "750"}}) {
        Type(&dlg, c.edit, c.start);
        spin(c.spin)->StepBy(c.steps);
        EXPECT_EQ(Text(&dlg, c.edit), c.end) << c.start;
    }
    EXPECT_EQ(spin(1087)->GetLower(), 1);
    EXPECT_EQ(spin(1087)->GetUpper(), 31);
    EXPECT_EQ(spin(kCallsSpin)->GetUpper(), 999999);
}

TEST_F(FreeMinutesDlgTest, ArrowKeysInAnEditStepItAsItsSpinDoes)
{
    CDlgFreiminuten dlg;
    Open(dlg, "T1");
    auto press = [&](int edit, Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(FindControl(&dlg, edit), &event);
    };
    struct Case {
        int edit;
        const char* start;
        Qt::Key key;
        const char* end;
    };
    for (const Case& c : {Case{kResetDay, "14", Qt::Key_Up, "15"}, Case{kMinutes, "0", Qt::Key_Down, "0"},
                          Case{kHours, "2", Qt::Key_Down, "1"}, Case{kResetDay, "31", Qt::Key_Up, "31"}}) {
        Type(&dlg, c.edit, c.start);
        press(c.edit, c.key);
        EXPECT_EQ(Text(&dlg, c.edit), c.end) << c.edit << " " << c.start;
    }
    // The arrows stand beside their edit, as high as it.
    for (int spinId : {1086, 1087, 1089})
        EXPECT_EQ(FindControl(&dlg, spinId)->height(), FindControl(&dlg, kResetDay)->height()) << spinId;
}

}  // namespace
