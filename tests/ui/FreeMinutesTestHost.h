/*
 * Gives dialog tests a fake controller, a fixture that prepares a fresh machine for each test, and
 * helpers that reach a dialog's controls by numeric id. DialogTest::SetUp creates the program
 * folder and pins the clock before it builds the FakeDialController, whose settings and assignment
 * store then work on that same folder. A test adds tariffs, hands the controller to a dialog,
 * drives it with Type and Press, and reads back fields or the message box log. Answer must be
 * called before the step that opens a box, and WhenModal before the step that opens a nested modal
 * dialog.
 */
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include "foundation/gui/ControlId.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "tariff/MemoryTarifSettings.h"
#include "tariff/Tarif.h"
#include "tariff/TarifHost.h"
#include "tariff/TarifModul.h"
#include "tariff/Zuordnung.h"
#include "tests/support/TestRoot.h"
#include "tests/tariff/TariffTestSupport.h"
#include "ui/ProviderDialogHost.h"

namespace uidialogtest {

// The dial controller as the login and free-minute dialogs see it, with a
// tariff module of its own over the test machine's program folder.
class FakeDialController : public ProviderDialogHost, public TarifHost {
public:
    explicit FakeDialController(const std::filesystem::path& programFolder)
    {
        // Program and data folder are one directory here, so tests find and place all these files
        // under programFolder.
        settings.SetProgramFolder(programFolder);
        settings.SetDataFolder(programFolder);
        modul.Attach(this);
        assignments.SetFolder(programFolder);
        assignments.SetTarifModul(&modul);
    }

    // The module's tariff list owns the new tariff; the returned pointer is good only while that
    // entry lives. The id is both the list key and part of the name: "T1" becomes "Anbieter T1".
    CTarif* AddTarif(const std::string& id, bool hasFreeMinutes, bool countsCalls)
    {
        auto tarif = std::make_unique<CTarif>();
        tarif->SetId(id);
        tarif->SetName("Anbieter " + id);
        tarif->SetHasFreeMinutes(hasFreeMinutes);
        tarif->SetCountsCalls(countsCalls);
        // Taken before the move below, which leaves tarif empty.
        CTarif* added = tarif.get();
        modul.GetTarifList().SetTarif(id, std::move(tarif));
        return added;
    }

    // ProviderDialogHost
    CTarifModul* GetTarifModul() override { return &modul; }
    CTarif* GetCurrentTarif() override { return currentTarif; }
    bool DeleteProviderEntry(CTarif* tarif) override
    {
        // Only records the request. The tariff stays in the module's list, so tests can still
        // compare the pointer afterwards.
        deleted.push_back(tarif);
        return true;
    }
    std::string GetProgramFolder() override { return settings.GetProgramFolder().string(); }

    // TarifHost, and the store for both
    TarifSettings& GetSettings() override { return settings; }
    CZuordnung* GetZuordnung() override { return &assignments; }
    TarifConnection* GetConnection() override { return nullptr; }
    void OnCurrentTarifPriceRose(double, double, const std::string&) override {}

    // Members are destroyed in reverse order, so assignments goes before the modul whose address
    // it was given.
    MemoryTarifSettings settings;
    CTarifModul modul;
    CZuordnung assignments;
    CTarif* currentTarif = nullptr;
    std::vector<CTarif*> deleted;
};

// Each test on a machine of its own: program folder, pinned clock, message
// boxes and help launches recorded.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = testsupport::FreshMachine(::testing::UnitTest::GetInstance()->current_test_info()->name());
        programFolder = root / "program";
        std::filesystem::create_directories(programFolder);
        platform::SetProgramFolder(programFolder);
        testsupport::WriteFile(platform::ShellLaunchLogFile(), "");
        // "Today" is 9 December 2026, which is why dialogs without a stored day are expected to
        // show "09.12.2026".
        tarifftest::PinLocal(2026, 12, 9, 14, 30, 0);
        controller = std::make_unique<FakeDialController>(programFolder);
    }
    void TearDown() override { platform::clock::Unpin(); }

    // One answer per line, used in turn: "NO\nYES\n" declines the first question and accepts the
    // second.
    static void Answer(const std::string& answers) { testsupport::WriteFile(platform::MessageBoxAnswersFile(), answers); }
    static std::vector<std::string> BoxTexts()
    {
        std::vector<std::string> texts;
        for (const auto& box : platform::ReadMessageBoxLog())
            texts.push_back(box.text);
        return texts;
    }

    std::filesystem::path root;
    std::filesystem::path programFolder;
    std::unique_ptr<FakeDialController> controller;
};

// Null when the id does not name a line edit. Text and Type dereference the result, so they need
// an id that does.
inline QLineEdit* Edit(QWidget* dialog, int controlId)
{
    return qobject_cast<QLineEdit*>(FindControl(dialog, controlId));
}
inline std::string Text(QWidget* dialog, int controlId) { return Edit(dialog, controlId)->text().toStdString(); }
inline void Type(QWidget* dialog, int controlId, const std::string& text)
{
    Edit(dialog, controlId)->setText(QString::fromStdString(text));
}
inline void Press(QWidget* dialog, int controlId) { qobject_cast<QAbstractButton*>(FindControl(dialog, controlId))->click(); }
// Visibility is taken relative to the dialog, so a control that was not hidden counts as visible
// even before the dialog itself is shown.
inline bool Visible(QWidget* dialog, int controlId) { return FindControl(dialog, controlId)->isVisibleTo(dialog); }
inline bool Enabled(QWidget* dialog, int controlId) { return FindControl(dialog, controlId)->isEnabled(); }

// Runs act on the next modal window that the event loop shows; act closes it.
inline void WhenModal(std::function<void(QWidget*)> act)
{
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // Stopped before act runs, because act may process events itself and a further tick would
        // call it a second time.
        poll->stop();
        // Deferred deletion, since the running lambda and its copy of act belong to this timer's
        // connection.
        poll->deleteLater();
        act(modal);
    });
    poll->start();
}

}  // namespace uidialogtest
