#include "ui/DlgDownload.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QTimer>

#include "foundation/gui/ControlId.h"
#include "online/TarifUpdate.h"
#include "platform/MessageBox.h"
#include "platform/Clock.h"
#include "platform/Internet.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/support/ScriptedHttpPeer.h"

namespace fs = std::filesystem;
using onlinetest::TariffFileOfSize;
using tarifftest::Provider;

namespace {

class DlgDownloadTest : public onlinetest::OnlineMachineTest {
protected:
    void SetUp() override
    {
        OnlineMachineTest::SetUp();
        host->settings.SetUrlTarifeUpdate(peer->Url("/tarife/tarif.dat"));
        testsupport::WriteFile(platform::MessageBoxAnswersFile(), "OK\nOK\nOK\n");
    }

    // The dialog's start second passes at once: the test ticks its timer
    // itself instead of speeding up the clock, which would shorten the
    // transfer's timeouts to what a loaded machine may not meet.
    static int DoModalStartingAtOnce(CDlgDownload& dialog)
    {
        QTimer::singleShot(0, &dialog,
                           [&dialog] { dialog.WindowProc(platform::WM_TIMER, CDlgDownload::kStartTimer, 0); });
        return dialog.DoModal();
    }

    struct Run {
        int result = 0;
        std::string title;
        int barValue = -1;
        std::vector<platform::LoggedMessageBox> boxes;
    };
    Run RunDialog(bool testMode, const std::string& connectedId)
    {
        host->StartTariffEngine();
        host->tarifHost.connection.SetTarif(host->modul->FindTarif(connectedId));
        CTarifUpdate update(host.get());
        CDlgDownload dialog(nullptr);
        dialog.SetTarifUpdate(&update);
        dialog.m_testMode = testMode ? 1 : 0;
        Run run;
        run.result = DoModalStartingAtOnce(dialog);
        run.title = dialog.windowTitle().toStdString();
        run.barValue = static_cast<QProgressBar*>(FindControl(&dialog, CDlgDownload::kProgress))->value();
        run.boxes = platform::ReadMessageBoxLog();
        m_success = dialog.GetSuccess();
        m_size = dialog.GetFileSize();
        return run;
    }
    std::string OldFile() const { return TariffFileOfSize(Provider("id-old", "Alt", "1,5"), 0); }
    std::string NewFile(size_t size) const { return TariffFileOfSize(Provider("id-new", "Neu", "0,9"), size); }

    bool m_success = false;
    uint64_t m_size = 0;
};

TEST_F(DlgDownloadTest, NewTariffFileIsInstalledAndLoaded)
{
    testsupport::WriteFile(DataFile("tarif.dat"), OldFile());
    // The connection's provider is in the new file too, so it stays billed.
    const std::string served = TariffFileOfSize(Provider("id-old", "Alt", "1,5") + Provider("id-new", "Neu", "0,9"), 40000);
    Serve("tarife/tarif.dat", served);
    const Run run = RunDialog(false, "id-old");
    EXPECT_EQ(run.result, platform::IDOK);
    EXPECT_EQ(run.title, "Vorlando Download");
    EXPECT_EQ(run.barValue, 100);
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_TRUE(testsupport::ReadFile(DataFile("tarif.dat")) == served);
    EXPECT_NE(host->modul->FindTarif("id-new"), nullptr);
    EXPECT_EQ(host->tarifHost.connection.GetTarif(), host->modul->FindTarif("id-old"));
    host->tarifHost.connection.SetTarif(nullptr);
    EXPECT_TRUE(m_success);
    EXPECT_EQ(m_size, 40000u);
    EXPECT_NE(Requested("/tarife/tarif.dat").at(0).find("/?partnerid=4711&"), std::string::npos);
}

TEST_F(DlgDownloadTest, EveryOutcomeGetsItsResultAndMessage)
{
    struct Case {
        const char* what;
        std::optional<std::string> served;
        bool connectedToOld;
        bool lineUp;
        bool testMode;
        bool freshTariffFile;
        int result;
        std::vector<std::string> captions;
        bool replaced;
    };
    const Case cases[] = {
        {"exactly the size floor", NewFile(30000), false, true, false, true, 2, {"Fehler!"}, false},
        {"unreadable", std::string(40000, 'x'), false, true, false, true, 2, {"Fehler"}, false},
        {"unreadable in test mode", std::string(40000, 'x'), false, true, true, true, 2, {}, false},
        {"without the connected provider", NewFile(40000), true, true, false, true, 1, {"Hinweis"}, true},
        {"without the connected provider in test mode", NewFile(40000), true, true, true, true, 1, {}, true},
        {"missing on the server, tariffs stale", std::nullopt, false, true, false, false, 101, {"Warnung"}, false},
        {"missing on the server, tariffs fresh", std::nullopt, false, true, false, true, 101, {}, false},
        {"missing on the server in test mode, tariffs fresh", std::nullopt, false, true, true, true, 101, {"Fehler!"},
         false},
        {"missing on the server in test mode, tariffs stale", std::nullopt, false, true, true, false, 101, {"Warnung"},
         false},
        {"line down", NewFile(40000), false, false, false, true, 2, {"Fehler!"}, false},
    };
    for (const Case& c : cases) {
        fs::remove(platform::MessageBoxLogFile());
        testsupport::WriteFile(platform::MessageBoxAnswersFile(), "OK\nOK\nOK\n");
        fs::remove(peer->Www() / "tarife" / "tarif.dat");
        if (c.served)
            Serve("tarife/tarif.dat", *c.served);
        fs::remove(DataFile("tarif.dat"));
        if (c.freshTariffFile)
            testsupport::WriteFile(DataFile("tarif.dat"), OldFile());
        else
            testsupport::WriteFile(m_program / "tarif.dat", OldFile());
        host->lineStates = {c.lineUp ? 1 : 0};
        host->StartTariffEngine();
        host->tarifHost.connection.SetTarif(c.connectedToOld ? host->modul->FindTarif("id-old") : nullptr);

        CTarifUpdate update(host.get());
        CDlgDownload dialog(nullptr);
        dialog.SetTarifUpdate(&update);
        dialog.m_testMode = c.testMode ? 1 : 0;
        EXPECT_EQ(DoModalStartingAtOnce(dialog), c.result) << c.what;
        std::vector<std::string> captions;
        for (const auto& box : platform::ReadMessageBoxLog())
            captions.push_back(box.caption);
        EXPECT_EQ(captions, c.captions) << c.what;
        EXPECT_EQ(c.served && testsupport::ReadFile(DataFile("tarif.dat")) == *c.served, c.replaced) << c.what;
        if (c.testMode) {
            EXPECT_EQ(dialog.windowTitle().toStdString(), "Test der Übertragungsgeschwindigkeit") << c.what;
        }
        host->tarifHost.connection.SetTarif(nullptr);
    }
}

// The tariff file across a slow line, and from a server that only trickles
// it: nginx in front of a peer that sends the body in pieces, the program's
// clock moved on with each piece. The slow line brings the file; the
// trickle is left within about half a minute, and the file in use stays.
TEST_F(DlgDownloadTest, ATricklingServerIsLeftSoonAndASlowLineIsNot)
{
    // The line's pace. Each piece waits until the reader, waiting for more,
    // has had all sent so far; the reader's own thread then moves the clock
    // on by the piece's time. A reader that falls behind thus never sees
    // pieces as one burst, and the move never falls into a time the
    // transfer counts as its own (while the window serves its events).
    struct Line {
        std::mutex lock;
        std::condition_variable moved;
        int run = 0;  // the dialog under way; 0 while none runs
        size_t sent = 0;
        size_t movedFor = 0;
        int msPerChunk = 0;
    } line;
    testsupport::ScriptedHttpPeer behind;
    testsupport::NginxPeer front(m_root / "front");
    front.AddServerConfig("    location /tarife/ { proxy_pass http://127.0.0.1:" + std::to_string(behind.Port())
                          + "; proxy_buffering off; }");
    ASSERT_TRUE(front.Start()) << front.LastError();
    front.TrustCaInPlatform();
    host->settings.SetUrlTarifeUpdate(front.Url("/tarife/tarif.dat"));
    const std::string served = TariffFileOfSize(Provider("id-old", "Alt", "1,5") + Provider("id-new", "Neu", "0,9"), 40000);
    behind.SetReply(testsupport::ScriptedHttpPeer::Response(200, served));
    platform::SetWaitingForServerForTest([&line](int64_t had) {
        std::lock_guard guard(line.lock);
        if (line.run != 0 && line.sent > line.movedFor && static_cast<uint64_t>(had) >= line.sent) {
            platform::clock::Advance(std::chrono::milliseconds(line.msPerChunk));
            line.movedFor = line.sent;
            line.moved.notify_all();
        }
    });

    struct Case {
        const char* what;
        size_t chunkBytes;
        int msPerChunk;  // program time
        int result;
        uint64_t atMostMs;  // well before the whole file would have come
    };
    const Case cases[] = {
        // A poor modem line: a fifth of what a 56k one carries.
        {"a line of 1 KB/s", 1000, 1000, platform::IDOK, UINT64_MAX},
        // Never a pause long enough for the time-out, yet the file would
        // take more than two minutes.
        {"a server at 300 bytes/s", 600, 2000, 101, 90000},
        {"a byte every three seconds", 1, 3000, 101, 60000},
    };
    int run = 0;
    for (const Case& c : cases) {
        testsupport::WriteFile(DataFile("tarif.dat"), OldFile());
        {
            std::lock_guard guard(line.lock);
            line.sent = line.movedFor = 0;
            line.msPerChunk = c.msPerChunk;
        }
        // The rest of an earlier reply, after its window went, waits for
        // nobody.
        behind.SetPace(c.chunkBytes, 0, [&line, mine = ++run](size_t sent) {
            std::unique_lock guard(line.lock);
            if (line.run != mine)
                return;
            line.sent = sent;
            line.moved.wait(guard, [&] { return line.run != mine || line.movedFor >= sent; });
        });
        const uint64_t start = platform::clock::TickCount64();
        {
            std::lock_guard guard(line.lock);
            line.run = run;
        }
        const Run outcome = RunDialog(false, "id-old");
        {
            std::lock_guard guard(line.lock);
            line.run = 0;
            line.moved.notify_all();
        }
        EXPECT_EQ(outcome.result, c.result) << c.what;
        EXPECT_LE(platform::clock::TickCount64() - start, c.atMostMs) << c.what;
        EXPECT_TRUE(outcome.boxes.empty()) << c.what;
        const std::string inUse = testsupport::ReadFile(DataFile("tarif.dat"));
        EXPECT_TRUE(inUse == (c.result == platform::IDOK ? served : OldFile())) << c.what;
        host->tarifHost.connection.SetTarif(nullptr);
    }
    platform::SetWaitingForServerForTest({});
}

}  // namespace
