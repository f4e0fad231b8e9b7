/*
 * Drives the tariff module through a fake host: which tariff is cheapest at a given minute, when
 * the next price change is due, how free minutes are counted, and what reloads do to a live
 * connection. The usual path is to write tarif.dat, call Init, move the pinned clock and
 * recalculate, then read back the ranking, the free-minute log, the host's recorded callbacks or
 * the message box log. Init and the reloads create the tariff records, so pointers have to be
 * looked up after them. The provider constants are priced so that the winner's id tells which rule
 * applied.
 */
#include "tariff/TarifModul.h"

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "foundation/KelpoStrings.h"
#include "tests/tariff/TarifModulSupport.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tarifftest;

namespace {

// 2.0 by day and 1.0 from hour 18 through hour 23, both ends included: at 17:59 the hour is 17 and
// Flat's 1.5 wins, at 23:59 the evening price still holds.
const std::string kEvening = Provider("id-abend", "Abend", "2.0",
                                      "<rule><in-range var=\"stunde.tag\" wert=\"18-23\"/>"
                                      "<set art=\"preis\" wert=\"1.0\"/></rule>");
const std::string kFlat = Provider("id-flat", "Flat", "1.5");
const std::string kHoliday = Provider("id-fest", "Fest", "3.0",
                                      "<rule><eq var=\"feiertag\" wert=\"J\"/><set art=\"preis\" wert=\"0.9\"/></rule>");
// The "freiminuten" element makes this the provider whose online time is counted; the others have
// none.
const std::string kFree = Provider("id-frei", "Frei", "1.0", "<freiminuten>J</freiminuten>");

class TarifModulTest : public TariffMachineTest {
protected:
    void SetUp() override
    {
        TariffMachineTest::SetUp();
        WriteHolidays("20261210");
    }
    // Recalculates at the pinned time without a current tariff and returns the id at the head of
    // the ranking, or an empty string for an empty list.
    std::string Cheapest()
    {
        int flags = 0;
        const CTarifListSorted& sorted = modul.Recalculate(flags, nullptr);
        return sorted.GetCount() ? sorted.GetAt(0)->GetId() : "";
    }
    // The id must already have a record: Lookup gives null for an unknown one. Tests therefore
    // call SetAndSave with an empty record first.
    int FreeMinutes(const char* id) { return modul.GetProtocolMap().Lookup(id)->GetMinutes(); }
    // One recalculation with the given tariff as the current one. The ranking is dropped; what
    // counts here is its effect on the free-minute clock.
    void Tick(CTarif* current)
    {
        int flags = 0;
        modul.Recalculate(flags, current);
    }
    // Call it after Init, since FindTarif searches the loaded list. The connection gets a plain
    // pointer and owns nothing.
    void Connect(const char* id)
    {
        host->connected = true;
        host->connection.SetTarif(modul.FindTarif(id));
    }

    CTarifModul modul;
};

// Used to nest elements to a chosen depth; zero times gives an empty string.
std::string Repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

}  // namespace

// The list is loaded once and only the clock moves, so each flip comes from evaluating the rules
// again. On the 9th the prices at 17:59 are 2.0, 1.5 and 3.0, and a minute later Abend drops to
// 1.0. The 13th is not in the holiday file, yet the holiday price applies because it is a Sunday.
TEST_F(TarifModulTest, RankingFlipsAtTheMinuteTheRulesSay)
{
    WriteTariffFile(kEvening + kFlat + kHoliday);
    modul.Init(host.get());
    struct Case {
        int day, hour, minute;
        const char* cheapest;
    } cases[] = {
        {9, 17, 59, "id-flat"},   // Wednesday
        {9, 18, 0, "id-abend"},
        {9, 23, 59, "id-abend"},
        {10, 12, 0, "id-fest"},   // a listed holiday
        {11, 12, 0, "id-flat"},
        {13, 12, 0, "id-fest"},   // Sunday
        {13, 18, 0, "id-fest"},
    };
    for (const auto& c : cases) {
        PinLocal(2026, 12, c.day, c.hour, c.minute);
        EXPECT_EQ(Cheapest(), c.cheapest) << c.day << " " << c.hour << ":" << c.minute;
    }
    // Readable files must load without a message to the user.
    EXPECT_TRUE(BoxTexts().empty());
}

// While no line is up a price can only change where a condition on the
// hour or minute of the day turns, or at midnight; summer time's skipped
// hour counts as a turn, since "stunde.tag 2" never comes that night.
TEST_F(TarifModulTest, TheNextRuleChangeIsWhereAConditionOfTheListTurns)
{
    // Minute 1230 of the day is 20 * 60 + 30, so this rule turns at 20:30, between two full hours.
    const std::string lateMinute = Provider("id-spaet", "Spaet", "1.8",
                                            "<rule><ge var=\"minute.tag\" wert=\"1230\"/>"
                                            "<set art=\"preis\" wert=\"1.1\"/></rule>");
    // A condition on a single hour turns twice, at 02:00 when it starts to hold and at 03:00 when
    // it stops.
    const std::string night = Provider("id-nacht", "Nacht", "1.8",
                                       "<rule><eq var=\"stunde.tag\" wert=\"2\"/><set art=\"preis\" wert=\"0.5\"/></rule>");
    WriteTariffFile(kEvening + kFlat + kHoliday + lateMinute + night);
    modul.Init(host.get());
    struct Case {
        // The flag tells summer time (1) from winter time (0), with -1 where the date leaves no
        // doubt. On 25 October 02:30 comes twice: from the summer pass the next turn is 02:00 of
        // the winter pass, half an hour later.
        int month, day, hour, minute, second, isDst;
        int nextDay, nextHour, nextMinute, nextIsDst;
    } cases[] = {
        {12, 9, 17, 59, 59, -1, 9, 18, 0, -1},   // the evening price
        {12, 9, 18, 0, 0, -1, 9, 20, 30, -1},    // just after it: the minute rule next
        {12, 9, 20, 29, 30, -1, 9, 20, 30, -1},
        {12, 9, 20, 30, 0, -1, 10, 0, 0, -1},    // then midnight (the holiday, the evening's end)
        {12, 10, 0, 0, 0, -1, 10, 2, 0, -1},
        {12, 10, 2, 0, 0, -1, 10, 3, 0, -1},     // the hour's end
        {3, 29, 1, 30, 0, 0, 29, 3, 0, 1},       // 02:00 never comes: 03:00 summer time
        {10, 25, 2, 30, 0, 1, 25, 2, 0, 0},      // the hour that repeats: 02:00 again, winter time
    };
    for (const auto& c : cases) {
        const std::time_t now = LocalSeconds(2026, c.month, c.day, c.hour, c.minute, c.second, c.isDst);
        const std::time_t next = LocalSeconds(2026, c.month, c.nextDay, c.nextHour, c.nextMinute, 0, c.nextIsDst);
        EXPECT_EQ(modul.NextRuleChange(now), next) << c.month << "/" << c.day << " " << c.hour << ":" << c.minute;
    }
}

// The time since a tariff was registered counts in minutes: its conditions
// turn at the registration's time of day, seconds and all, not at midnight.
TEST_F(TarifModulTest, ATimeSinceRegistrationTurnsAtItsOwnMinute)
{
    // Cheaper for the first 90 minutes. Registered at 00:00, the tariff has 89 full minutes at
    // 01:29:59 and still wins; at 01:30:00 it has 90 and Flat takes over.
    const std::string fresh = Provider("id-neu", "Neu", "1.8",
                                       "<rule><lt var=\"anmeldungsdauer\" wert=\"90\"/>"
                                       "<set art=\"preis\" wert=\"0.5\"/></rule>");
    // Whole minutes are compared, so "more than 60" first holds at 61. Registered at 10:15:30,
    // that is 11:16:30 and not 11:15:31.
    const std::string loyal = Provider("id-treu", "Treu", "1.8",
                                       "<rule><gt var=\"anmeldungsdauer\" wert=\"60\"/>"
                                       "<set art=\"preis\" wert=\"0.5\"/></rule>");
    WriteTariffFile(kFlat + fresh);
    modul.Init(host.get());
    // The registration date is set on the loaded record, so this has to follow Init. The reload
    // further down brings new records, and the date is set again there.
    modul.FindTarif("id-neu")->SetRegistrationDate(COleDateTime(2026, 12, 9, 0, 0, 0));
    EXPECT_EQ(modul.NextRuleChange(LocalSeconds(2026, 12, 9, 0, 10, 0, -1)), LocalSeconds(2026, 12, 9, 1, 30, 0, -1));
    PinLocal(2026, 12, 9, 1, 29, 59);
    EXPECT_EQ(Cheapest(), "id-neu");
    PinLocal(2026, 12, 9, 1, 30, 0);
    EXPECT_EQ(Cheapest(), "id-flat");

    WriteTariffFile(kFlat + loyal);
    modul.ReloadAndRecalculate();
    modul.FindTarif("id-treu")->SetRegistrationDate(COleDateTime(2026, 12, 9, 10, 15, 30));
    // Past 61 minutes at 11:16:30: the minute after it is the first to see it.
    const std::time_t next = modul.NextRuleChange(LocalSeconds(2026, 12, 9, 11, 16, 20, -1));
    EXPECT_EQ(next, LocalSeconds(2026, 12, 9, 11, 17, 0, -1));
    PinLocal(2026, 12, 9, 11, 16, 20);
    EXPECT_EQ(Cheapest(), "id-flat");
    PinLocal(2026, 12, 9, 11, 17, 0);
    EXPECT_EQ(Cheapest(), "id-treu");
}

// With no holiday file and a tariff file cut to 40 bytes, Init still has to leave a usable list:
// one built-in provider that can be found, ranked and listed like a loaded one.
TEST_F(TarifModulTest, UnreadableFilesGiveTheFallbackTariffAndTheirMessages)
{
    fs::remove(host->ProgramFolder() / "Feiertags.dat");
    testsupport::WriteFile(host->ProgramFolder() / "tarif.dat", ScrambledTariffFile(kFlat).substr(0, 40));
    modul.Init(host.get());
    KelpoStrings strings;
    // The order of the messages is part of the check. In later tests, where only the tariff list
    // falls back, 5118 appears alone.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{strings.GetString(5117), strings.GetString(5118)}));
    EXPECT_EQ(platform::ReadMessageBoxLog().back().caption, strings.GetString(138));

    ASSERT_EQ(modul.GetTarifList().GetTarifs().size(), 1u);
    CTarif* fallback = modul.FindTarif("id-10034");
    ASSERT_NE(fallback, nullptr);
    // The suffix matters: 1.48 has no exact binary form, so the float and the double literal
    // differ and an exact comparison would fail.
    EXPECT_EQ(fallback->GetPrice(), 1.48f);
    EXPECT_EQ(fallback->GetPhoneNumber(), "2429597");
    // The two escaped bytes are a UTF-8 umlaut, and the blank at the end is compared as well.
    EXPECT_EQ(fallback->GetInfo(), "Dies ist ein Default-Anbieter, Verbindungspreise ohne Gew\xC3\xA4hr! ");
    EXPECT_EQ(Cheapest(), "id-10034");
    EXPECT_EQ(Ids(modul.GetListByName()), (std::vector<std::string>{"id-10034"}));
    // A list that was read stores its date in this setting; the fallback leaves it empty.
    EXPECT_EQ(host->settings.GetCurrentTarif(), "");
}

// The two folders hold different providers, so the ids show which file was read. Only id-abend
// appears: the file in the data folder replaces the other one and is not merged with it.
TEST_F(TarifModulTest, TheDataFolderFileComesFirst)
{
    WriteTariffFile(kFlat);
    WriteTariffFile(kEvening, host->DataFolder());
    modul.Init(host.get());
    EXPECT_EQ(Ids(modul.GetListByName()), (std::vector<std::string>{"id-abend"}));
    EXPECT_EQ(host->settings.GetCurrentTarif(), "2026-12-01");
}

TEST_F(TarifModulTest, FreeMinuteClockCountsConnectedMinutes)
{
    WriteTariffFile(kFree + kFlat);
    modul.Init(host.get());
    // Gives the provider an empty record, which FreeMinutes needs before the first minute is
    // counted.
    modul.GetProtocolMap().SetAndSave("id-frei", CTarifProtocol());
    CTarif* frei = modul.FindTarif("id-frei");

    modul.BeginConnection(frei);
    // Single seconds have to add up across recalculations: 59 of them give 0 minutes and the next
    // one makes the first full minute. A count that dropped the rest at each tick would stay at 0.
    for (int i = 0; i < 59; ++i) {
        platform::clock::Advance(1s);
        Tick(frei);
    }
    EXPECT_EQ(FreeMinutes("id-frei"), 0);
    platform::clock::Advance(1s);
    Tick(frei);
    EXPECT_EQ(FreeMinutes("id-frei"), 1);
    // A long pause of the recalculations was time online all the same.
    platform::clock::Advance(15min);
    Tick(frei);
    EXPECT_EQ(FreeMinutes("id-frei"), 16);
    // The clock set on or back is no time online at all.
    platform::clock::SetSystemTime(platform::clock::Now() + 300s);
    Tick(frei);
    platform::clock::SetSystemTime(platform::clock::Now() - 2h);
    Tick(frei);
    EXPECT_EQ(FreeMinutes("id-frei"), 16);
    Tick(modul.FindTarif("id-flat"));  // no free minutes there
    EXPECT_EQ(FreeMinutes("id-frei"), 16);

    // No part of a minute is left over at this point, so there is nothing to round up and the
    // total stays at 16. Ticks after the end must not count either, although the same tariff is
    // passed in.
    modul.EndConnection(frei);
    EXPECT_EQ(FreeMinutes("id-frei"), 16);
    platform::clock::Advance(5min);
    Tick(frei);
    EXPECT_EQ(FreeMinutes("id-frei"), 16);

    // A second map read from disk shows that the minutes were saved and not just kept in memory.
    CTarifProtocolMap reread;
    reread.SetSettings(&host->settings);
    reread.Load(nullptr);
    EXPECT_EQ(reread.Lookup("id-frei")->GetMinutes(), 16);
}

TEST_F(TarifModulTest, EndConnectionRoundsTheLastMinuteUp)
{
    WriteTariffFile(kFree + kFlat);
    modul.Init(host.get());
    CTarif* frei = modul.FindTarif("id-frei");
    // The end of a connection charges a started minute in full: 61 seconds give 2, 59 give 1. No
    // time, or a clock that went back, gives 0 and not a negative count.
    struct Case {
        int seconds;
        int minutes;
    } cases[] = {{61, 2}, {60, 1}, {59, 1}, {0, 0}, {-30, 0}};
    for (const auto& c : cases) {
        // A fresh record sets the minutes back to 0, so the rounds do not add up.
        modul.GetProtocolMap().SetAndSave("id-frei", CTarifProtocol());
        modul.BeginConnection(frei);
        platform::clock::Advance(std::chrono::seconds(c.seconds));  // negative: the clock set back
        modul.EndConnection(frei);
        EXPECT_EQ(FreeMinutes("id-frei"), c.minutes) << c.seconds;
    }

    modul.GetProtocolMap().SetAndSave("id-frei", CTarifProtocol());
    modul.BeginConnection(frei);
    // Calls are counted apart from minutes: the call below stays at 1 although the connection adds
    // no minute.
    modul.CountCall(frei);
    platform::clock::Advance(90s);
    modul.EndConnection(modul.FindTarif("id-flat"));  // another tariff: nothing
    EXPECT_EQ(FreeMinutes("id-frei"), 0);
    // The connection is over all the same (a reload had moved it to a
    // tariff without free minutes): the time after it is no time online.
    platform::clock::Advance(10min);
    Tick(frei);
    EXPECT_EQ(FreeMinutes("id-frei"), 0);
    EXPECT_EQ(modul.GetProtocolMap().Lookup("id-frei")->GetCalls(), 1);
    // Deleted first, so that its return can only come from the CountCall that follows.
    fs::remove(host->ProgramFolder() / "free.log");
    modul.CountCall(modul.FindTarif("id-flat"));  // saves all the same
    EXPECT_TRUE(fs::exists(host->ProgramFolder() / "free.log"));
}

// A reload builds new records, so the connection has to be moved to the new one with the same id
// before the old one goes away. The price check then compares the running price with the new one:
// 1.5 to 1.7 is a rise and is reported, 1.7 to 1.2 is not.
TEST_F(TarifModulTest, ReloadWhileConnectedHandsTheConnectionAFreshTariff)
{
    WriteTariffFile(kFlat + kEvening);
    modul.Init(host.get());
    Connect("id-flat");
    host->connection.SetRunningPrice(1.5);
    // Kept for comparing addresses only; after the reload it must not be dereferenced.
    CTarif* before = host->connection.GetTarif();
    EXPECT_EQ(Cheapest(), "id-flat");

    WriteTariffFile(Provider("id-flat", "Flat", "1.7") + kEvening);
    // Init may already have reported a replaced list, so the test checks the increase and not the
    // total.
    int replacedBefore = host->replaced;
    EXPECT_TRUE(modul.ReloadAndCheckPrice());
    CTarif* after = host->connection.GetTarif();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after, modul.FindTarif("id-flat"));
    EXPECT_NE(after, before);
    EXPECT_EQ(after->GetName(), "Flat");  // a freed record would trip the sanitizer here
    EXPECT_EQ(host->replaced, replacedBefore + 1);
    ASSERT_EQ(host->rises.size(), 1u);
    EXPECT_EQ(host->rises[0].oldPrice, 1.5);
    EXPECT_EQ(host->rises[0].id, "id-flat");

    WriteTariffFile(Provider("id-flat", "Flat", "1.2") + kEvening);
    // The fake does not follow the tariff's price by itself, so the test sets the price the line
    // is now running at.
    host->connection.SetRunningPrice(1.7);
    EXPECT_TRUE(modul.ReloadAndCheckPrice());
    EXPECT_EQ(host->rises.size(), 1u);  // cheaper now
    // Sorted by name: Abend comes before Flat although the file lists Flat first.
    EXPECT_EQ(Ids(modul.GetListByName()), (std::vector<std::string>{"id-abend", "id-flat"}));
}

// The new file is readable but lacks the connected provider. The call returns false and the whole
// list becomes the fallback, without id-abend, and the connection gets the fallback record so that
// it does not keep a freed one.
TEST_F(TarifModulTest, ReloadWithoutTheConnectedProviderFallsBack)
{
    WriteTariffFile(kFlat + kEvening);
    modul.Init(host.get());
    Connect("id-flat");
    WriteTariffFile(kEvening);
    EXPECT_FALSE(modul.ReloadAndCheckPrice());
    EXPECT_EQ(Ids(modul.GetListByName()), (std::vector<std::string>{"id-10034"}));
    ASSERT_NE(host->connection.GetTarif(), nullptr);
    EXPECT_EQ(host->connection.GetTarif()->GetId(), "id-10034");
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{KelpoStrings().GetString(5118)}));

    // Without a connection the call returns false and leaves the list alone: the fallback stays,
    // although tarif.dat holds a readable provider.
    host->connected = false;
    EXPECT_FALSE(modul.ReloadAndCheckPrice());  // nothing to keep: nothing changes
    EXPECT_NE(modul.FindTarif("id-10034"), nullptr);
}

// The full reload returns true even when it ends in the fallback, unlike ReloadAndCheckPrice,
// which returns false there. In every case the connection must end up on a record of the current
// list.
TEST_F(TarifModulTest, FullReloadMovesTheConnectionToTheNewRecords)
{
    WriteTariffFile(kFlat + kEvening);
    modul.Init(host.get());
    Connect("id-flat");
    EXPECT_TRUE(modul.ReloadAndRecalculate());
    EXPECT_EQ(host->connection.GetTarif(), modul.FindTarif("id-flat"));
    EXPECT_EQ(host->connection.GetTarif()->GetPrice(), 1.5f);

    WriteTariffFile(kEvening);
    EXPECT_TRUE(modul.ReloadAndRecalculate());
    ASSERT_NE(host->connection.GetTarif(), nullptr);
    EXPECT_EQ(host->connection.GetTarif()->GetId(), "id-10034");
    EXPECT_EQ(Cheapest(), "id-10034");

    fs::remove(host->ProgramFolder() / "tarif.dat");
    EXPECT_TRUE(modul.ReloadAndRecalculate());
    EXPECT_EQ(host->connection.GetTarif(), modul.FindTarif("id-10034"));
    // Two reloads ended in the fallback, one lacking the connected provider and one lacking the
    // file, and together they leave a single message.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{KelpoStrings().GetString(5118)}));
}

// The result is 0 for a usable file, 1 for a readable file that lacks the connected provider and 2
// for one that cannot be read. Without a connection no provider is required, so the same bytes
// that gave 1 give 0.
TEST_F(TarifModulTest, ValidationOfADownloadedFile)
{
    WriteTariffFile(kFlat);
    modul.Init(host.get());
    fs::path download = root / "tarif.sic";
    std::string notXml = ScrambledTariffFile(kFlat);
    // The closing tag's line has 17 characters, so ten fewer leave the document without a complete
    // end.
    notXml = notXml.substr(0, notXml.size() - 10);
    struct Case {
        const char* what;
        bool connected;
        // Empty bytes stand for no file at all; the loop then writes none. The last case holds the
        // connected provider too, so its result comes from the 100 nested elements and not from a
        // missing id.
        std::string bytes;
        int result;
    } cases[] = {
        {"has the connected provider", true, ScrambledTariffFile(kEvening + kFlat), 0},
        {"lacks it", true, ScrambledTariffFile(kEvening), 1},
        {"not connected", false, ScrambledTariffFile(kEvening), 0},
        {"cut off", true, notXml, 2},
        {"missing", true, "", 2},
        {"well-formed but unreadable", true,
         ScrambledTariffFile(kFlat + Provider("id-deep", "Deep", "1.0", "<rule>" + Repeated("<and>", 100) +
                                                                            Repeated("</and>", 100) + "</rule>")),
         2},
    };
    for (const auto& c : cases) {
        host->connected = c.connected;
        host->connection.SetTarif(modul.FindTarif("id-flat"));
        // Removes the previous round's file, or the "missing" case would validate that one.
        fs::remove(download);
        if (!c.bytes.empty())
            testsupport::WriteFile(download, c.bytes);
        EXPECT_EQ(modul.ValidateTariffFile(download), c.result) << c.what;
    }
    // Validating must leave the loaded list as it was, whatever the file held.
    EXPECT_EQ(Ids(modul.GetListByName()), (std::vector<std::string>{"id-flat"}));
}
