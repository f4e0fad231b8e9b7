/*
 * Builds Qt message boxes from Windows flags and checks their buttons, icon, modality and layout,
 * then the ways a box is shown: from a worker thread, and without a real screen. Widgets need a
 * QApplication, so the tests that create boxes in this process call Application() first. The test
 * over several screen widths starts a separate program for each width, because Qt reads its
 * platform setting when the application object is created.
 */
#include "platform/gui/MessageBoxDialog.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include "platform/MessageBox.h"
#include "tests/support/Programs.h"
#include "tests/support/TestRoot.h"

using namespace platform;

namespace {

// Qt allows one application object per process, so an existing one is reused. The new one is never
// deleted and serves all later tests.
QApplication* Application()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return app;
    // Qt keeps references to argc and argv for the life of the application, so they must not be
    // locals that end with this call.
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv);
    return app;
}

std::vector<std::string> ButtonTexts(QMessageBox* box)
{
    std::vector<std::string> texts;
    for (QAbstractButton* b : box->buttons())
        texts.push_back(b->text().toStdString());
    return texts;
}

}  // namespace

// The default button is the first unless a flag picks another: MB_DEFBUTTON3 with Yes, No and
// Cancel selects "Abbrechen".
TEST(MessageBoxDialog, FlagsGiveTheButtonsIconAndModalityOfWindows)
{
    Application();
    struct Case {
        uint32_t flags;
        std::vector<std::string> buttons;
        std::string defaultButton;
        QMessageBox::Icon icon;
    } cases[] = {
        {MB_OK, {"OK"}, "OK", QMessageBox::NoIcon},
        {MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2, {"OK", "Abbrechen"}, "Abbrechen", QMessageBox::Warning},
        {MB_YESNO | MB_ICONQUESTION, {"&Ja", "&Nein"}, "&Ja", QMessageBox::Question},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {"&Ja", "&Nein", "Abbrechen"}, "Abbrechen", QMessageBox::NoIcon},
        {MB_RETRYCANCEL | MB_ICONERROR, {"&Wiederholen", "Abbrechen"}, "&Wiederholen", QMessageBox::Critical},
        {MB_ABORTRETRYIGNORE | MB_ICONINFORMATION, {"&Abbrechen", "&Wiederholen", "&Ignorieren"}, "&Abbrechen",
         QMessageBox::Information},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMessageBox> box(BuildMessageBoxDialog(nullptr, "Text <b>roh</b>", "Titel", c.flags));
        std::vector<std::string> texts = ButtonTexts(box.get());
        // Both lists are sorted so that the order in which Qt returns the buttons does not matter;
        // only the set of labels is compared.
        std::sort(texts.begin(), texts.end());
        std::vector<std::string> expected = c.buttons;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(texts, expected) << std::hex << c.flags;
        ASSERT_TRUE(box->defaultButton());
        EXPECT_EQ(box->defaultButton()->text().toStdString(), c.defaultButton);
        EXPECT_EQ(box->icon(), c.icon);
        // Plain text keeps the "<b>" in the sample visible as typed instead of turning it into
        // bold type.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->windowTitle().toStdString(), "Titel");
    }

    // With an owner the box blocks only that window. MB_SYSTEMMODAL widens this to the whole
    // application and keeps the box on top.
    QWidget owner;
    std::unique_ptr<QMessageBox> owned(BuildMessageBoxDialog(&owner, "t", "c", MB_OK));
    EXPECT_EQ(owned->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(owned->windowFlags() & Qt::WindowStaysOnTopHint);
    std::unique_ptr<QMessageBox> system(BuildMessageBoxDialog(&owner, "t", "c", MB_OK | MB_SYSTEMMODAL));
    EXPECT_EQ(system->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(system->windowFlags() & Qt::WindowStaysOnTopHint);
    // The boxes must go before the owner: a Qt parent deletes its children, and a unique_ptr left
    // holding one would delete it again.
    system.reset();
    owned.reset();
}

// A worker's box is shown on the UI thread and the worker waits for the click.
TEST(MessageBoxDialog, BoxFromAWorkerThreadRunsOnTheUiThread)
{
    QApplication* app = Application();
    QThread* boxThread = nullptr;
    // The timer stands in for the user. It fires on the UI thread while the box is open and
    // returns without effect until a modal box appears.
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        boxThread = box->thread();
        for (QAbstractButton* b : box->buttons()) {
            // The button is found by the Windows result stored on it, so the test does not depend
            // on the label.
            if (b->property("answer").toInt() == IDNO)
                b->click();
        }
    });
    clicker.start(10);

    int answer = 0;
    QEventLoop loop;
    std::thread worker([&] {
        answer = ShowMessageBoxDialog(nullptr, "Verbindung trennen?", "Xaldo Vorlando", MB_YESNO | MB_ICONQUESTION);
        // Queued, so that the quit runs in the loop's own thread, after the answer has been
        // stored.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);  // a hang fails instead of blocking the run
    loop.exec();
    // Joining before the loop has run would deadlock: the worker waits for a box that only this
    // thread can show.
    worker.join();
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(boxThread, app->thread());
}

TEST(MessageBoxDialog, OffscreenPlatformFallsBackToStandardError)
{
    testsupport::FreshMachine("msgbox-gui");
    Application();
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    InstallGuiMessageBoxes();
    testing::internal::CaptureStderr();
    // Nobody can click here, so the call returns the default button's answer. For Yes and No with
    // MB_DEFBUTTON2 that is IDNO.
    EXPECT_EQ(MessageBox(nullptr, "Kein Bildschirm", "Titel", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Titel: Kein Bildschirm"), std::string::npos);
    // Takes the installed display out again, so that it does not stay in place for later tests in
    // this process.
    SetMessageBoxDisplay(nullptr);
    auto log = ReadMessageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].source, "default");
}

// A text with its own line breaks keeps them: each line fits the box and is
// not wrapped again, as long as it fits three fifths of the screen.
TEST(MessageBoxDialog, LinesOfTheTextAreNotWrappedAgain)
{
    Application();
    // A line wider than half the screen, where Qt would wrap it.
    const int available = QGuiApplication::primaryScreen()->availableGeometry().width();
    // This box only lends its label's font, so that the line can be measured before the real box
    // is built. Qt itself gives the text label of a QMessageBox this object name.
    std::unique_ptr<QMessageBox> sample(BuildMessageBoxDialog(nullptr, "x", "T", MB_OK));
    const QFontMetrics probe(sample->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->font());
    std::string line = "die soeben aufgebaute Verbindung";
    // The line ends just past half the screen, and must stay below the three fifths where wrapping
    // is allowed. On a screen 800 wide it reaches at least 410, with the limit at 480.
    while (probe.horizontalAdvance(QString::fromStdString(line)) < available / 2 + 10)
        line += " so";
    std::unique_ptr<QMessageBox> box(BuildMessageBoxDialog(nullptr, "Hinweis\n\n" + line + "\nEnde", "T", MB_OK));
    box->show();
    // The label has its final size only after the pending layout events are handled.
    QApplication::processEvents();
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    const QFontMetrics metrics(label->font());
    // Four lines of text, none of them split.
    EXPECT_LE(label->height(), 5 * metrics.lineSpacing()) << label->width() << " x " << label->height();
    // A label at least as wide as the measured line has room for it on one row.
    EXPECT_GE(label->width(), metrics.horizontalAdvance(QString::fromStdString(line)));
    box->hide();
}

// A line too long for the box on the user's screen is wrapped inside it,
// never cut off at its edge, whatever the width of the screen.
TEST(MessageBoxDialog, ALineTooLongForTheBoxIsWrappedInsideIt)
{
    const std::filesystem::path root = testsupport::FreshMachine("msgbox-wide");
    const std::string text =
        "Ihre Vorlando-Tarifdaten wurden seit mehr als 14 Tagen nicht aktualisiert.\n\n"
        "Häufigste Ursache ist eine Firewall, die Vorlando den Zugang zum Internet verwehrt. Bitte prüfen Sie die "
        "Einstellungen Ihrer Firewall und geben Sie Vorlando dort vollständig frei, damit es wieder geht.\n\nEnde";
    // Copied into a string, because setenv may invalidate the pointer that getenv returned.
    const std::string platformBefore = std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    for (const int width : {800, 1280, 1366, 1920}) {
        SCOPED_TRACE(width);
        const std::filesystem::path config = root / ("screen-" + std::to_string(width) + ".json");
        // Describes one offscreen screen of the given width at 96 dpi and scale 1, so box and text
        // are measured in plain pixels.
        testsupport::WriteFile(config, "{\"screens\":[{\"name\":\"s\",\"x\":0,\"y\":0,\"width\":" + std::to_string(width) +
                                           ",\"height\":900,\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}");
        ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
        // A program of its own, since the application object in this process can no longer change
        // its screen.
        const testsupport::ProgramRun run = testsupport::RunProgram({std::string(TEST_BIN_DIR) + "/msgbox_layout", text});
        ::setenv("QT_QPA_PLATFORM", platformBefore.c_str(), 1);
        // Checked only after the environment is set back, because a failed ASSERT leaves the test
        // at once.
        ASSERT_EQ(run.exitCode, 0);
        int boxWidth = 0, textRight = 0, lines = 0;
        // The program prints the box width, the right edge of the text and the number of lines, in
        // that order.
        ASSERT_EQ(std::sscanf(run.output.c_str(), "%d %d %d", &boxWidth, &textRight, &lines), 3) << run.output;
        EXPECT_LE(boxWidth, width);
        EXPECT_LT(textRight, boxWidth) << run.output;
        // Five lines of its own; the long one takes two at least.
        EXPECT_GE(lines, 6) << run.output;
    }
}
