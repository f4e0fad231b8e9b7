// The updater's windows as a user meets them: what the offer says, which
// components the expert list checks, and the resident "Beenden" closing a
// window that is open at that moment.
#include <csignal>
#include <functional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QPushButton>
#include <QTreeWidget>

#include "platform/MessageBox.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "tests/updater/UpdaterTestSupport.h"
#include "updater/LangStrings.h"
#include "updater/QorUpdApp.h"
#include "updater/RegCheck.h"
#include "updater/UpdaterLog.h"
#include "updater/WorkerMessages.h"
#include "updater/views/ErrorReport.h"
#include "updater/views/QorExpertDlg.h"
#include "updater/views/QorUpdDialog.h"
#include "updater/views/QtUpdaterViews.h"

namespace fs = std::filesystem;

namespace {

class UpdaterViews : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!qApp) {
            static int argc = 1;
            static char name[] = "updater_tests";
            static char* argv[] = {name, nullptr};
            // Never destroyed: the input devices Qt makes for the clicks
            // below must not outlive the application at exit.
            static auto* app = new QApplication(argc, argv);
            (void)app;
        }
    }
    void SetUp() override
    {
        folder = testsupport::TestRoot() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        updatertest::MakeProgramFolder(folder, updatertest::kConfig);
        app = std::make_unique<CQorUpdApp>(std::vector<std::string>{"kelpoupd"});
    }

    // Runs the window's modal loop; `look` runs once it is up and closes it.
    template <typename View>
    static void WhileOpen(View& view, const std::function<void()>& look)
    {
        QTimer::singleShot(0, [&] {
            look();
            view.reject();
        });
        view.DoModal();
    }

    void LoadFeed(const std::string& msg)
    {
        const fs::path feed = folder / "kelpover.xml";
        testsupport::WriteFile(feed, "<?xml version=\"1.0\"?><kelpover version=\"9.9\">" + msg + "</kelpover>");
        ASSERT_TRUE(app->ReadVersionFile(feed));
    }

    static CUpdateFile Component(const std::string& name, int32_t size)
    {
        CUpdateFile file;
        file.SetName(name);
        file.SetFileSize(size);
        file.SetRemoteVersion("2.0");
        file.SetLocalVersion("1.0", 0);
        return file;
    }

    fs::path folder;
    std::unique_ptr<CQorUpdApp> app;
};

TEST_F(UpdaterViews, OfferNamesTheDownloadSizeOrTheCleanUp)
{
    const int language = app->GetLanguage();
    struct Case {
        std::vector<int32_t> sizes;
        std::string status;
    } cases[] = {
        {{1024, 2047}, LoadLangString(1001, language) + " 2 kB"},
        {{0, 0}, LoadLangString(1023, language)},
    };
    for (const Case& c : cases) {
        std::vector<CUpdateFile> updates;
        for (int32_t size : c.sizes)
            updates.push_back(Component("libx.so", size));
        CQorUpdDialog view(*app, false);
        view.SetUpdateList(&updates);
        view.SetCatalogue(&updates);
        std::string status;
        WhileOpen(view, [&] { status = view.StatusText(); });
        EXPECT_EQ(status, c.status);
    }
}

// The programs the updater starts again at its end open their windows in
// front of it a moment later; its outcome must not go behind them.
TEST_F(UpdaterViews, TheOutcomeStaysAboveTheProgramsItStartsAgain)
{
    const fs::path program = folder / "dialer";
    testsupport::WriteFile(program, "#!/bin/sh\nexit 0\n");
    fs::permissions(program, fs::perms::owner_all);
    struct Case {
        int result;
        bool run, closedForIt;
        bool above;
    } cases[] = {
        {1, true, false, true},   // a module to run after the installation
        {0, true, true, true},    // the dialer closed for a failed one
        {0, true, false, false},  // a failed one starts only what it closed
        {1, false, false, false}, // nothing started
    };
    for (const Case& c : cases) {
        std::vector<CUpdateFile> catalogue{Component("dialer", 1024)};
        catalogue[0].SetPath(folder.string());
        catalogue[0].SetRun(c.run);
        catalogue[0].SetRunCond(c.closedForIt);
        CQorUpdDialog view(*app, false);
        view.SetUpdateList(&catalogue);
        view.SetCatalogue(&catalogue);
        bool above = false;
        std::string text;
        WhileOpen(view, [&] {
            view.WindowProc(UWM_ENDOFTHREAD, c.result, 0);
            above = view.KeptAbove();
            text = view.MainText();
        });
        EXPECT_EQ(above, c.above) << c.result << " " << c.run << " " << c.closedForIt;
        EXPECT_EQ(text, LoadLangString(c.result == 1 ? 1008 : 1009, app->GetLanguage()));
    }
}

TEST_F(UpdaterViews, InstallationNoticeFollowsItsIdAndKind)
{
    const std::string hkcu = app->GetConfig().GetRegHKCU() + "\\KelpoUpd";
    struct Case {
        const char* msg;
        uint32_t stored;
        bool link, text;
        std::string shown;
    } cases[] = {
        {"<msg id=\"0\" type=\"link\"><url lang=\"en\">https://n.test/a</url><url lang=\"de\">https://n.test/a</url>"
         "</msg>",
         9, true, false, LoadLangString(1026, app->GetLanguage())},
        {"<msg id=\"5\" type=\"link\"><url lang=\"en\" label=\"L\">https://n.test/b</url>"
         "<url lang=\"de\" label=\"L\">https://n.test/b</url></msg>",
         5, false, false, ""},
        {"<msg id=\"6\" type=\"link\"><url lang=\"en\" label=\"erste\\nzweite\">n.test/c</url>"
         "<url lang=\"de\" label=\"erste\\nzweite\">n.test/c</url></msg>",
         5, false, true, "erste\nzweite"},
        // Only a web page becomes a link for the browser.
        {"<msg id=\"0\" type=\"link\"><url lang=\"en\">file:///etc/passwd</url><url lang=\"de\">file:///etc/passwd</url>"
         "</msg>",
         0, false, false, ""},
        // A scheme in capitals is the same web page, labelled or not.
        {"<msg id=\"0\" type=\"link\"><url lang=\"en\">HTTPS://n.test/d</url><url lang=\"de\">HTTPS://n.test/d</url>"
         "</msg>",
         0, true, false, LoadLangString(1026, app->GetLanguage())},
        {"<msg id=\"0\" type=\"link\"><url lang=\"en\" label=\"Neu\">Http://n.test/e</url>"
         "<url lang=\"de\" label=\"Neu\">Http://n.test/e</url></msg>",
         0, true, false, "Neu"},
        // A later feed without a notice shows none, whatever came before.
        {"", 0, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        LoadFeed(c.msg);
        ASSERT_TRUE(CReg::WriteUserDword(hkcu, "HintNrLink", c.stored));
        std::vector<CUpdateFile> updates{Component("libx.so", 4096)};
        CQorUpdDialog view(*app, false);
        view.SetUpdateList(&updates);
        view.SetCatalogue(&updates);
        bool link = false, text = false;
        std::string shown;
        WhileOpen(view, [&] {
            link = view.HintLinkVisible();
            text = view.HintTextVisible();
            shown = link || text ? view.HintText() : "";
        });
        EXPECT_EQ(link, c.link);
        EXPECT_EQ(text, c.text);
        // A link shows its text inside its anchor.
        EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
    }
}

TEST_F(UpdaterViews, ExpertListChecksWhatTheComparisonWouldInstall)
{
    std::vector<CUpdateFile> catalogue{Component("vorlando", 1023), Component("libbrindl.so", 1024),
                                       Component("kelpoupd", 5000), Component("libold.so", 100)};
    catalogue[0].SetRun(true);
    catalogue[1].SetRunCond(true);
    // Only updated where it is installed, and it is not.
    catalogue[2].SetExist(true);
    catalogue[2].SetLocalVersion("", 0);
    // Nothing newer on the server.
    catalogue[3].SetRemoteVersion("1.0");
    CQorExpertDlg view(*app);
    view.SetCatalogue(&catalogue);
    std::vector<bool> checked;
    std::vector<std::string> start;
    std::string size, afterUncheck;
    WhileOpen(view, [&] {
        QTreeWidget* list = view.List();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            checked.push_back(list->topLevelItem(i)->checkState(0) == Qt::Checked);
            start.push_back(list->topLevelItem(i)->text(3).toStdString());
        }
        size = view.SizeText();
        list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        afterUncheck = view.SizeText();
    });
    EXPECT_EQ(checked, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(start, (std::vector<std::string>{"run", "cond", "", ""}));
    EXPECT_EQ(size, "1 kB");  // 2047 bytes
    EXPECT_EQ(afterUncheck, "0 kB");
}

// "Kill EXE" ends the process a row shows: the program of a program's row,
// and for a library's row the process that has that library loaded (the
// dialing library's row carries the dialer). A row whose process no longer
// uses its file ends nothing.
TEST_F(UpdaterViews, KillEndsTheProcessOfTheSelectedRow)
{
    struct Case {
        std::string name;
        std::string folder;
        bool ends;
    } cases[] = {
        {"msg_window", TEST_BIN_DIR, true},
        {"libplatform.so", PROGRAM_DIR, true},
        {"libunused.so", folder.string(), false},
    };
    testsupport::WriteFile(folder / "libunused.so", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path log = folder / (c.name + ".log");
        platform::HANDLE peer =
            platform::StartProcess({std::string(TEST_BIN_DIR) + "/msg_window", "Peer", log.string()});
        ASSERT_NE(peer, nullptr);
        for (int i = 0; i < 1000 && testsupport::ReadFile(log).find("ready") == std::string::npos; ++i)
            QTest::qWait(10);
        std::vector<CUpdateFile> catalogue{Component(c.name, 1024)};
        catalogue[0].SetPath(c.folder);
        catalogue[0].SetPid(platform::GetProcessId(peer));
        CQorExpertDlg view(*app);
        view.SetCatalogue(&catalogue);
        view.FillList();
        view.List()->setCurrentItem(view.List()->topLevelItem(0));
        view.OnKill();
        const bool ended = platform::WaitForSingleObject(peer, c.ends ? 10000 : 300) == platform::WAIT_OBJECT_0;
        EXPECT_EQ(ended, c.ends);
        if (!ended) {
            ::kill(static_cast<pid_t>(platform::GetProcessId(peer)), SIGKILL);
            platform::WaitForSingleObject(peer, 10000);
        }
        platform::CloseHandle(peer);
    }
}

// The resident updater's tray icon is a window of its own: while an offer,
// the expert list or an installation started from that list is open, a
// click on it must still arrive, or "Beenden" cannot be chosen.
class ClickTarget : public QWidget {
public:
    ClickTarget() { setGeometry(0, 0, 24, 24); }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST_F(UpdaterViews, TheTrayStaysUsableWhileAViewIsOpen)
{
    ClickTarget tray;
    tray.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tray));
    auto clickTray = [&] {
        const int before = tray.presses;
        QTest::mouseClick(tray.windowHandle(), Qt::RightButton, {}, QPoint(12, 12));
        return tray.presses > before;
    };

    std::vector<CUpdateFile> updates{Component("libx.so", 1024)};
    CQorUpdDialog offer(*app, false);
    offer.SetUpdateList(&updates);
    offer.SetCatalogue(&updates);
    bool duringOffer = false;
    WhileOpen(offer, [&] { duringOffer = clickTray(); });
    EXPECT_TRUE(duringOffer);

    CQorExpertDlg expert(*app);
    expert.SetCatalogue(&updates);
    bool duringList = false;
    WhileOpen(expert, [&] { duringList = clickTray(); });
    EXPECT_TRUE(duringList);
}

// The resident dialog's "Beenden" cancels the view that runs at that moment:
// the expert list too, not only the standard view.
TEST_F(UpdaterViews, ResidentQuitClosesAnOpenExpertList)
{
    std::vector<CUpdateFile> catalogue{Component("vorlando", 1024)};
    CQtUpdaterViews views;
    bool closedByQuit = false;
    QTimer quit;
    quit.setSingleShot(true);
    QObject::connect(&quit, &QTimer::timeout, [&] {
        app->CloseActiveView();
        closedByQuit = true;
    });
    quit.start(0);
    // A list that ignored the request would stay open until this.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
                dialog->reject();
        }
        closedByQuit = false;
    });
    guard.start(10000);
    views.RunExpertView(*app, catalogue);
    EXPECT_TRUE(closedByQuit);
}

// "Save..." of the report: a name typed without an extension becomes a
// ".txt" file, also in a folder whose name has a dot; a file that cannot be
// written is told, not left looking saved.
TEST_F(UpdaterViews, ReportSavesUnderTheNameTypedWithItsTextExtension)
{
    const fs::path documents = folder / "my.documents";
    fs::create_directories(documents);
    LogLine(LOG_INFO, "a line of the run");
    struct Case {
        fs::path typed;
        fs::path saved;  // empty: nothing can be written there
    } cases[] = {
        {documents / "run report", documents / "run report.txt"},
        {"/proc/run report", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        fs::remove(platform::MessageBoxLogFile());
        CErrorReport report(nullptr, UpdaterLog::Instance().Lines());
        bool answered = false;
        QTimer box;
        QObject::connect(&box, &QTimer::timeout, [&] {
            auto* save = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!save)
                return;
            box.stop();
            save->selectFile(QString::fromStdString(c.typed.string()));
            static_cast<QDialog*>(save)->accept();  // as the Save button does
            answered = true;
        });
        box.start(10);
        // The click returns once the file box has closed.
        QTimer::singleShot(0, [&] {
            report.findChild<QPushButton*>("509")->click();
            report.reject();
        });
        report.exec();
        ASSERT_TRUE(answered);
        const std::string boxes =
            fs::exists(platform::MessageBoxLogFile()) ? testsupport::ReadFile(platform::MessageBoxLogFile()) : "";
        if (c.saved.empty()) {
            EXPECT_NE(boxes.find("could not be saved"), std::string::npos) << boxes;
        } else {
            EXPECT_NE(testsupport::ReadFile(c.saved).find("a line of the run"), std::string::npos);
            EXPECT_FALSE(fs::exists(c.typed));
            EXPECT_EQ(boxes, "");
        }
    }
}

}  // namespace
