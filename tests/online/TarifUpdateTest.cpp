/*
 * Checks CTarifUpdate, which decides whether a tariff check is due, compares the server's date
 * with that of the file in use, and downloads and installs tarif.dat. Its parts meet in the host:
 * the settings hold the dates and the address, the tariff engine shows which file is loaded, and
 * the fake dialog stands in for the download window. A good download passes through three steps,
 * fetch, replace and reload, and the tests break the chain at different points to see what is left
 * behind.
 */
#include "online/TarifUpdate.h"

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "tariff/TarifFileAgeCheck.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/tariff/TariffTestSupport.h"

namespace fs = std::filesystem;
using onlinetest::OnlineMachineTest;
using onlinetest::TariffFileOfSize;
using tarifftest::Provider;

namespace {

class TarifUpdateTest : public OnlineMachineTest {
protected:
    // The base class has to be set up first, because the next line already uses its host and peer.
    void SetUp() override
    {
        OnlineMachineTest::SetUp();
        host->settings.SetUrlTarifeUpdate(peer->Url("/tarife/tarif.dat"));
    }
    // The ids tell the two files apart: FindTarif on id-old or id-new shows which one the engine
    // has loaded.
    std::string OldFile() const { return TariffFileOfSize(Provider("id-old", "Alt", "1,5"), 0); }
    std::string NewFile(size_t size) const { return TariffFileOfSize(Provider("id-new", "Neu", "0,9"), size); }
};

TEST_F(TarifUpdateTest, CheckIsDueOnTheFirstCallOfADay)
{
    tarifftest::PinLocal(2026, 12, 9, 8, 0, 0);
    CTarifUpdate update(host.get());
    struct Case {
        const char* stored;
        bool due;
    };
    // Blanks around today's date are ignored, but a short form such as "9.12.26" is not taken for
    // a date of today and makes the check due.
    for (const Case& c : {Case{"09.12.2026", false}, Case{" 09.12.2026 ", false}, Case{"08.12.2026", true},
                          Case{"", true}, Case{"9.12.26", true}, Case{"01.01.2020", true}}) {
        host->settings.SetCheckTarif(c.stored);
        EXPECT_EQ(update.IsCheckDue(), c.due) << c.stored;
        // IsCheckDue stores today's date whatever it answers: the row with blanks is not due and
        // yet comes back trimmed. A second call on the same day therefore gives false.
        EXPECT_EQ(host->settings.GetCheckTarif(), "09.12.2026") << c.stored;
    }
}

TEST_F(TarifUpdateTest, NewTariffIsTheServerDateAgainstTheFileInUse)
{
    CTarifUpdate update(host.get());
    struct Case {
        const char* server;
        const char* current;
        bool available;
    };
    // When in doubt the answer is that a new file is available, as with an empty or short server
    // date. Otherwise the 19 characters of a full date and time are compared as text, so " und
    // mehr" behind the server's date makes no difference, while "A8" against "a8" does.
    const Case cases[] = {
        {"", "2026-12-01 08:15:00", true},                      // no message file yet
        {"123456789", "123456789", true},                       // too short to be a date
        {"2026-12-01 08:15:00", "2026-12-01 08:15:00", false},
        {"2026-12-01 08:15:00 und mehr", "2026-12-01 08:15:00", false},
        {"2026-12-01 08:15:00", "2026-11-01 08:15:00", true},
        {"2026-12-01 A8:15:00", "2026-12-01 a8:15:00", true},   // case counts
        {"2026-12-01 08:15:00", "2026-12-01", true},            // not a full stored date
    };
    for (const Case& c : cases) {
        host->settings.SetTarifDate(c.server);
        host->settings.SetCurrentTarif(c.current);
        EXPECT_EQ(update.IsNewTarifAvailable(), c.available) << c.server << " / " << c.current;
    }
}

TEST_F(TarifUpdateTest, DownloadInstallsOnlyAGoodFile)
{
    // The three outcomes are kept apart because they can differ: a file may be installed without
    // the engine loading it.
    struct Case {
        const char* what;
        std::optional<std::string> served;
        bool connectedToOld;  // the running connection bills "id-old"
        std::vector<int> line;
        bool result;
        bool replaced;  // tarif.dat holds the served file
        bool reloaded;  // the engine knows "id-new"
    };
    // At 40000 bytes this is well over the size floor, so it can be refused only for its content.
    const std::string garbage(40000, 'g');
    // The floor itself is too small: 30000 bytes are refused, 30001 pass. In the row without the
    // connected provider, the new file lacks id-old, which the running connection still bills. The
    // file is replaced, but the engine keeps its old data and the call returns false.
    const Case cases[] = {
        {"valid", NewFile(40000), false, {1}, true, true, true},
        {"valid, one byte over the floor", NewFile(30001), false, {1}, true, true, true},
        {"exactly the floor", NewFile(30000), false, {1}, false, false, false},
        {"unreadable", garbage, false, {1}, false, false, false},
        {"without the connected provider", NewFile(40000), true, {1}, false, true, false},
        {"missing on the server", std::nullopt, false, {1}, false, false, false},
        {"line down", NewFile(40000), false, {0}, false, false, false},
        {"line lost during the download", NewFile(40000), false, {1, 1, 0}, false, false, false},
    };
    for (const Case& c : cases) {
        // An earlier round may have installed the new file, so the old one is put back before the
        // engine starts and reads it.
        testsupport::WriteFile(DataFile("tarif.dat"), OldFile());
        fs::remove(peer->Www() / "tarife" / "tarif.dat");
        if (c.served)
            Serve("tarife/tarif.dat", *c.served);
        host->StartTariffEngine();
        // FindTarif needs the engine of this round, so this has to come after StartTariffEngine.
        host->tarifHost.connection.SetTarif(c.connectedToOld ? host->modul->FindTarif("id-old") : nullptr);
        host->lineStates = c.line;
        // Declared before update, whose callback refers to it, so that it is destroyed after it.
        std::vector<std::string> reports;
        CTarifUpdate update(host.get());
        update.SetProgressCallback(
            [&reports](int code, intptr_t user, const std::string& text) {
                EXPECT_EQ(code, 0);
                EXPECT_EQ(user, 77);
                reports.push_back(text);
            },
            77);

        EXPECT_EQ(update.DownloadTarif(nullptr, "", 0), c.result) << c.what;
        const std::string inUse = testsupport::ReadFile(DataFile("tarif.dat"));
        // Together with the next check this allows just two states, the whole served file or the
        // whole old one, and rules out a half-written mixture. For a missing file the empty string
        // stands in, which the old file does not equal.
        EXPECT_EQ(inUse == c.served.value_or(""), c.replaced) << c.what;
        EXPECT_EQ(inUse == OldFile(), !c.replaced) << c.what;
        EXPECT_EQ(host->modul->FindTarif("id-new") != nullptr, c.reloaded) << c.what;
        ASSERT_FALSE(reports.empty()) << c.what;
        EXPECT_EQ(reports[0], "Einen Moment bitte, die aktuellsten Tarife werden für Sie kostenlos geladen.");
        // The first report comes before the line is looked at, so even the line-down case has one.
        // The second follows a reload.
        EXPECT_EQ(reports.size(), c.reloaded ? 2u : 1u) << c.what;
        // The connection may hold a pointer got from this round's engine, so it is cleared before
        // the next round starts the engine again.
        host->tarifHost.connection.SetTarif(nullptr);
    }
    const auto requests = Requested("/tarife/tarif.dat");
    // Eight cases give seven requests: the missing file and the line lost half way count too.
    EXPECT_EQ(requests.size(), std::size(cases) - 1) << "the line-down case sends nothing";
    EXPECT_NE(requests.at(0).find("/?partnerid=4711&"), std::string::npos) << requests.at(0);
    // The install date was empty in these calls, and without one the request is not signed.
    EXPECT_EQ(requests.at(0).find("hash="), std::string::npos);
}

// A machine that never got a message file knows no tariff server: the
// download fetches the file that names it first.
TEST_F(TarifUpdateTest, WithoutATariffAddressTheMessageFileNamesIt)
{
    // Takes back the address given in SetUp, so the one in the message file is the sole source.
    host->settings.SetUrlTarifeUpdate("");
    Serve("msg/msg-3.2.xml", onlinetest::Scrambled("<vorlando><url typ=\"tarif\">" + peer->Url("/neu/tarif.dat") +
                                                   "</url></vorlando>"));
    Serve("neu/tarif.dat", NewFile(40000));
    host->StartTariffEngine();
    EXPECT_TRUE(CTarifUpdate(host.get()).DownloadTarif(nullptr, "", 0));
    EXPECT_NE(host->modul->FindTarif("id-new"), nullptr);
    EXPECT_EQ(Requested("/neu/tarif.dat").size(), 1u);
}

TEST_F(TarifUpdateTest, InstallDateSignsTheRequest)
{
    Serve("tarife/tarif.dat", NewFile(40000));
    host->StartTariffEngine();
    EXPECT_TRUE(CTarifUpdate(host.get()).DownloadTarif(nullptr, "01.12.2026", 0));
    const auto requests = Requested("/tarife/tarif.dat");
    ASSERT_EQ(requests.size(), 1u);
    // The dots of the date go out as %2E, the hexadecimal code of a full stop. The other items are
    // looked for by name alone.
    for (const char* item : {"installdate=01%2E12%2E2026", "downloaddate=", "timestamp=", "hash="})
        EXPECT_NE(requests[0].find(item), std::string::npos) << item << " in " << requests[0];
}

TEST_F(TarifUpdateTest, FailedInstallKeepsTheFileInUseAndReloadsNothing)
{
    Serve("tarife/tarif.dat", NewFile(40000));
    // A tariff file that cannot be replaced by a rename.
    fs::create_directories(DataFile("tarif.dat") / "busy");
    host->StartTariffEngine();
    // Read after the engine has started, so a count made by the start itself does not matter.
    const int replacedBefore = host->tarifHost.replaced;
    EXPECT_FALSE(CTarifUpdate(host.get()).DownloadTarif(nullptr, "", 0));
    EXPECT_TRUE(fs::is_directory(DataFile("tarif.dat") / "busy"));
    EXPECT_EQ(host->tarifHost.replaced, replacedBefore);
    EXPECT_EQ(host->modul->FindTarif("id-new"), nullptr);
    EXPECT_TRUE(fs::exists(DataFile("tarif.sic"))) << "the download waits for the next attempt";
}

// A machine whose clock was set forward (or runs fast, as in a long soak):
// the file just loaded is new on that clock, and ages with it. Else every
// connect would warn of stale tariffs and offer the update again.
TEST_F(TarifUpdateTest, TariffFileJustLoadedIsNewOnTheMachinesClock)
{
    using namespace std::chrono;
    Serve("tarife/tarif.dat", NewFile(40000));
    host->StartTariffEngine();
    // Without the program's clock as the measure, a file loaded now would look 78 days old, far
    // over the limit of 14.
    ASSERT_TRUE(platform::clock::SetSystemTime(platform::clock::WallClock::now() + days(78)));
    const fs::path data = DataFile("tarif.dat").parent_path();
    EXPECT_FALSE(CTarifFileAgeCheck(14, data).IsFresh()) << "none loaded yet on this clock";

    ASSERT_TRUE(CTarifUpdate(host.get()).DownloadTarif(nullptr, "", 0));
    EXPECT_TRUE(CTarifFileAgeCheck(14, data).IsFresh());
    // One minute short of 14 days is still fresh; the two minutes added next bring the age to 14
    // days and one minute, just past the limit.
    platform::clock::Advance(days(14) - minutes(1));
    EXPECT_TRUE(CTarifFileAgeCheck(14, data).IsFresh());
    platform::clock::Advance(minutes(2));
    EXPECT_FALSE(CTarifFileAgeCheck(14, data).IsFresh());

    // The clock's offset is kept in a file and in memory, so both are set back for the tests that
    // follow.
    testsupport::WriteFile(testsupport::PlatformRoot() / "clock/offset", "0\n");
    platform::clock::RereadOffsetForTest();
}

TEST_F(TarifUpdateTest, DialogResultDecidesWhatTheCheckReports)
{
    host->settings.SetTarifDate("2026-12-01 08:15:00");
    struct Case {
        int dialogResult;
        bool installed;
        int thrown;  // transfer error code, 0 for none
    };
    // A result of 1 means installed. From 101 to 110 the dialog carries a transfer error as 100
    // plus the code, so 110 is thrown as error 10. The neighbours 99 and 111 lie outside that
    // range and count as not installed, without an exception.
    for (const Case& c : {Case{1, true, 0}, Case{2, false, 0}, Case{0, false, 0}, Case{101, false, 1},
                          Case{110, false, 10}, Case{111, false, 0}, Case{99, false, 0}}) {
        // Set back in each round, since an install stores the server's date and the next check
        // would then open no dialog.
        host->settings.SetCurrentTarif("2026-11-01 08:15:00");
        int dialogs = 0;
        host->dialog = [&](CTarifUpdate&) {
            ++dialogs;
            return c.dialogResult;
        };
        CTarifUpdate update(host.get());
        int thrown = 0;
        bool installed = false;
        try {
            // If this throws, installed keeps its false, so the checks below hold for both ways
            // out.
            installed = update.CheckAndDownload(nullptr);
        } catch (const CHttpTransferException& e) {
            thrown = e.GetError();
        }
        EXPECT_EQ(dialogs, 1) << c.dialogResult;
        EXPECT_EQ(installed, c.installed) << c.dialogResult;
        EXPECT_EQ(thrown, c.thrown) << c.dialogResult;
        EXPECT_EQ(host->settings.GetCurrentTarif(), c.installed ? "2026-12-01 08:15:00" : "2026-11-01 08:15:00");
    }
    // The file in use already has the server's date: no window at all.
    host->settings.SetCurrentTarif("2026-12-01 08:15:00");
    host->dialog = [](CTarifUpdate&) -> int {
        ADD_FAILURE() << "no download expected";
        return 1;
    };
    EXPECT_FALSE(CTarifUpdate(host.get()).CheckAndDownload(nullptr));
}

}  // namespace
