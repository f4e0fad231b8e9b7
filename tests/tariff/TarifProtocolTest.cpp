/*
 * Tests the log of used free minutes, from single records through the archive on disk to the
 * roll-over of its periods. Records live in the module's protocol map, keyed by provider id, and
 * are mirrored in the tariffs of the list. The fixture installs a list of one tariff, stores a
 * record for it and calls RollFreeMinutePeriods with a chosen time, which has to bring record,
 * tariff and file into step. The file tests work on bytes, because a log must survive reading and
 * writing unchanged and a damaged one must be kept.
 */
#include "tariff/TarifProtocol.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "tariff/TarifModul.h"
#include "tests/tariff/TarifModulSupport.h"

namespace fs = std::filesystem;
using namespace tarifftest;

namespace {

// Returns the raw bytes; FIXTURES_DIR is a macro that has to be defined by the build.
std::string Fixture(const std::string& name)
{
    return testsupport::ReadFile(fs::path(FIXTURES_DIR) / "tariff2" / name);
}

// Without a time it gives midnight, which is how the period ends in these tests are written.
COleDateTime At(int y, int m, int d, int h = 0, int mi = 0)
{
    return COleDateTime(y, m, d, h, mi, 0);
}

class FreeLogTest : public TariffMachineTest {
protected:
    fs::path LogFile() const { return host->ProgramFolder() / "free.log"; }

    // A module whose list holds one tariff with the given free-minute period.
    CTarif* AttachTariff(const std::string& id, int periodKind)
    {
        // No test here writes a tariff file; the list is filled by hand after the module has its
        // host.
        modul.Attach(host.get());
        auto tarif = std::make_unique<CTarif>();
        tarif->SetId(id);
        tarif->SetPeriodKind(periodKind);
        tarif->SetHasFreeMinutes(true);
        // Taken before ownership moves into the list. The pointer is good until the list is
        // replaced, which the next AttachTariff does.
        CTarif* raw = tarif.get();
        TarifCollection tarifs;
        tarifs.push_back(std::move(tarif));
        modul.GetTarifList().SetTarifs(std::move(tarifs));
        return raw;
    }
    // The default minutes and calls are not zero, so a reset to 0 can be told from a record left
    // alone.
    CTarifProtocol Record(const COleDateTime& end, int resetDay = 1, int minutes = 40, int calls = 4)
    {
        CTarifProtocol r;
        r.SetPeriodEnd(end);
        r.SetResetDay(resetDay);
        r.SetMinutes(minutes);
        r.SetCalls(calls);
        return r;
    }

    CTarifModul modul;
};

}  // namespace

// The reset day is held within 1 to 31, while minutes and calls have a floor of 0 and no cap at
// 31: 40 gives day 31 but count 40, and -3 gives day 1 and count 0.
TEST(TarifProtocol, SettersKeepTheirRanges)
{
    CTarifProtocol r;
    struct Case {
        int in, resetDay, count;
    } cases[] = {{0, 1, 0}, {-3, 1, 0}, {1, 1, 1}, {31, 31, 31}, {40, 31, 40}};
    for (const auto& c : cases) {
        r.SetResetDay(c.in);
        r.SetMinutes(c.in);
        r.SetCalls(c.in);
        EXPECT_EQ(r.GetResetDay(), c.resetDay) << c.in;
        EXPECT_EQ(r.GetMinutes(), c.count) << c.in;
        EXPECT_EQ(r.GetCalls(), c.count) << c.in;
    }
}

// Parse keeps the records in file order, and the last check demands the same bytes back. Hence an
// unset date, an invalid date and the non-ASCII id all have to come through without being tidied
// up.
TEST(TarifProtocolMap, HandMadeArchiveReadsAndWritesBackIdentically)
{
    std::string bytes = Fixture("free.log");
    std::vector<CTarifProtocolMap::Record> records;
    std::string error;
    ASSERT_TRUE(CTarifProtocolMap::Parse(bytes, records, error)) << error;
    ASSERT_EQ(records.size(), 3u);

    EXPECT_EQ(records[0].first, "id-10034");
    EXPECT_EQ(records[0].second->GetPeriodEnd(), At(2026, 3, 15));
    EXPECT_EQ(records[0].second->GetMinutes(), 120);
    EXPECT_EQ(records[0].second->GetResetDay(), 15);
    EXPECT_EQ(records[0].second->GetCalls(), 3);
    EXPECT_EQ(records[1].first, "id-2000");
    // A date value of zero means that no period end has been set yet, which is not the same as the
    // invalid date in the third record.
    EXPECT_EQ(records[1].second->GetPeriodEnd().m_dt, 0.0);
    EXPECT_EQ(records[2].first, "id-m\xC3\xBCn");  // Windows-1252 on disk, UTF-8 inside
    EXPECT_EQ(records[2].second->GetPeriodEnd().GetStatus(), COleDateTime::invalid);

    EXPECT_EQ(CTarifProtocolMap::Serialize(records), bytes);
}

TEST_F(FreeLogTest, LoadAndSaveKeepTheFileAsItWas)
{
    testsupport::WriteFile(LogFile(), Fixture("free.log"));
    CTarifProtocolMap log;
    log.SetSettings(&host->settings);
    ASSERT_TRUE(log.Load(nullptr));
    // With the file gone, what is compared below can only come from the save.
    fs::remove(LogFile());
    // Stores the record's own value again, which causes a save without changing anything.
    log.SetAndSave("id-2000", *log.Lookup("id-2000"));
    EXPECT_EQ(testsupport::ReadFile(LogFile()), Fixture("free.log"));

    CTarifProtocol added;
    added.SetMinutes(5);
    log.SetAndSave("id-new", added);
    CTarifProtocolMap again;
    again.SetSettings(&host->settings);
    ASSERT_TRUE(again.Load(nullptr));
    ASSERT_EQ(again.GetRecords().size(), 4u);
    // A new id goes to the end, so the existing records keep their places in the file.
    EXPECT_EQ(again.GetRecords().back().first, "id-new");
    EXPECT_EQ(again.Lookup("id-new")->GetMinutes(), 5);
}

// A missing and an empty file both make Load return false, but with no error text. That sets them
// apart from a damaged file, and the empty file also stays where it is.
TEST_F(FreeLogTest, MissingOrEmptyFileGivesAnEmptyLog)
{
    CTarifProtocolMap log;
    log.SetSettings(&host->settings);
    EXPECT_FALSE(log.Load(nullptr));
    testsupport::WriteFile(LogFile(), "");
    EXPECT_FALSE(log.Load(nullptr));
    EXPECT_TRUE(log.GetRecords().empty());
    EXPECT_TRUE(log.GetError().empty());
    EXPECT_TRUE(fs::exists(LogFile()));
}

TEST_F(FreeLogTest, DamagedFileIsMovedAsideNotOverwritten)
{
    std::string good = Fixture("free.log");
    std::string wrongClass = good;
    // Both names have 14 letters, so every other byte keeps its place and the class name is the
    // sole difference.
    wrongClass.replace(wrongClass.find("CTarifProtocol"), 14, "CTarifPrutocol");
    std::string wrongSchema = good;
    wrongSchema[13] = 2;
    struct Case {
        const char* what;
        // The last case appends the file again without its first two bytes, so data follows after
        // the counted records. It must be refused as a whole, not read up to the count.
        std::string bytes;
    } cases[] = {
        {"cut off", good.substr(0, good.size() - 3)},
        {"another class", wrongClass},
        {"another schema", wrongSchema},
        {"more records than counted", good + good.substr(2)},
    };
    for (const auto& c : cases) {
        testsupport::WriteFile(LogFile(), c.bytes);
        // Clears the previous round's copy, so the comparison below is about this round's bytes.
        fs::remove(host->ProgramFolder() / "free.log.bad");
        CTarifProtocolMap log;
        log.SetSettings(&host->settings);
        EXPECT_FALSE(log.Load(nullptr)) << c.what;
        // Nothing is kept from a damaged file, not even records that stood before the damage.
        EXPECT_TRUE(log.GetRecords().empty()) << c.what;
        EXPECT_FALSE(log.GetError().empty()) << c.what;
        EXPECT_FALSE(fs::exists(LogFile())) << c.what;
        EXPECT_EQ(testsupport::ReadFile(host->ProgramFolder() / "free.log.bad"), c.bytes) << c.what;

        // Saving starts a new log next to the set-aside copy, and the copy must stay as it was,
        // since it is what remains of the user's old data.
        log.SetAndSave("id-1", CTarifProtocol());
        EXPECT_TRUE(fs::exists(LogFile())) << c.what;
        EXPECT_EQ(testsupport::ReadFile(host->ProgramFolder() / "free.log.bad"), c.bytes) << c.what;
    }
}

TEST_F(FreeLogTest, ExportAndImportMergeIntoTheLiveLog)
{
    AttachTariff("id-1", 0);
    CTarifProtocolMap& live = modul.GetProtocolMap();
    live.SetAndSave("id-1", Record(At(2026, 12, 15), 15, 10, 1));
    fs::path folder = root / "export";
    fs::create_directories(folder);
    ASSERT_TRUE(modul.ExportFreeLog(folder));
    EXPECT_EQ(testsupport::ReadFile(folder / "free.log"), testsupport::ReadFile(LogFile()));

    std::vector<CTarifProtocolMap::Record> exported;
    // One id the live log already has, with other numbers, and one that is new to it, so the
    // import shows both replacing and adding.
    exported.emplace_back("id-1", std::make_unique<CTarifProtocol>(Record(At(2026, 12, 15), 15, 99, 9)));
    exported.emplace_back("id-2", std::make_unique<CTarifProtocol>(Record(At(2026, 12, 20), 20, 3, 3)));
    testsupport::WriteFile(folder / "free.log", CTarifProtocolMap::Serialize(exported));

    // A live log that cannot be written takes nothing of the import, now
    // or at a later save.
    const std::string before = testsupport::ReadFile(LogFile());
    fs::remove(LogFile());
    // A folder with something in it now has the log's name, so no file can be written or moved
    // there and the save has to fail.
    fs::create_directories(LogFile() / "in-the-way");
    // The failed import has to be undone in memory too. Otherwise the imported records would reach
    // the disk with the next save, which the Save below checks by comparing bytes.
    EXPECT_EQ(modul.ImportFreeLog(folder), CTarifModul::FreeLogImport::NotSaved);
    EXPECT_EQ(*live.Lookup("id-1"), Record(At(2026, 12, 15), 15, 10, 1));
    EXPECT_EQ(live.Lookup("id-2"), nullptr);
    fs::remove_all(LogFile());
    ASSERT_TRUE(live.Save());
    EXPECT_EQ(testsupport::ReadFile(LogFile()), before);

    // The imported record replaces the live one: id-1 ends at 99 minutes and not at 10 + 99, and
    // the log has two records, not three.
    ASSERT_EQ(modul.ImportFreeLog(folder), CTarifModul::FreeLogImport::Done);
    EXPECT_EQ(*live.Lookup("id-1"), Record(At(2026, 12, 15), 15, 99, 9));
    EXPECT_EQ(*live.Lookup("id-2"), Record(At(2026, 12, 20), 20, 3, 3));
    CTarifProtocolMap reread;
    reread.SetSettings(&host->settings);
    reread.Load(nullptr);
    EXPECT_EQ(reread.GetRecords().size(), 2u);

    EXPECT_EQ(modul.ImportFreeLog(root / "nowhere"), CTarifModul::FreeLogImport::Unreadable);
    // Export does not create the folder; it reports failure when the target is not there.
    EXPECT_FALSE(modul.ExportFreeLog(root / "nowhere"));
    testsupport::WriteFile(folder / "free.log", "broken");
    EXPECT_EQ(modul.ImportFreeLog(folder), CTarifModul::FreeLogImport::Unreadable);
    EXPECT_EQ(testsupport::ReadFile(folder / "free.log"), "broken");  // not the live log: left where it is
}

TEST_F(FreeLogTest, RemoveEntryClearsTheTariffsPeriod)
{
    CTarif* tarif = AttachTariff("id-1", 1);
    modul.GetProtocolMap().SetAndSave("id-1", Record(At(2026, 12, 15), 15));
    // The end on the 15th is still ahead on the 9th, so nothing is reset; the call is needed to
    // copy the record's 40 minutes into the tariff.
    modul.GetTarifList().RollFreeMinutePeriods(At(2026, 12, 9, 12));
    tarif->SetRegistrationDate(At(2026, 1, 1));
    EXPECT_EQ(tarif->GetOnlineMinutes(), 40);

    // Removing the record must clear the tariff as well, or its old minutes would go on counting.
    // The fields return to their defaults, which for the reset day is 1 and not 0.
    EXPECT_TRUE(modul.GetProtocolMap().RemoveEntry("id-1"));
    EXPECT_EQ(tarif->GetOnlineMinutes(), 0);
    EXPECT_EQ(tarif->GetCalls(), 0);
    EXPECT_EQ(tarif->GetResetDay(), 1);
    EXPECT_EQ(tarif->GetPeriodEnd().m_dt, 0.0);
    EXPECT_EQ(tarif->GetRegistrationDate().m_dt, 0.0);
    // The entry is gone, so a second removal reports false, as does an empty id.
    EXPECT_FALSE(modul.GetProtocolMap().RemoveEntry("id-1"));
    EXPECT_FALSE(modul.GetProtocolMap().RemoveEntry(""));
}

// The end is the first moment of the new period, so a time equal to it already resets. Periods
// missed in between are skipped in one call: a weekly end of 16 November seen on 9 December moves
// to Monday the 14th, not to 23 November.
TEST_F(FreeLogTest, PeriodsRollOverAtTheirEnds)
{
    COleDateTime unset;
    struct Case {
        const char* what;
        // As the case names show, 1 is a monthly, 2 a weekly and 3 a daily period, and 0 is none,
        // where even a past end is left alone.
        int kind;
        COleDateTime end;
        // Used by monthly periods and clipped to the month's length: 31 gives 30 April, and on
        // that day the next end is 31 May again. The stored day stays 31, so a short month does
        // not shift later ones.
        int resetDay;
        COleDateTime now;
        COleDateTime newEnd;
        // False where no end was set before: the first end is filled in, but minutes already
        // counted are kept.
        bool reset;
    } cases[] = {
        {"month, first seen before the reset day", 1, unset, 15, At(2026, 3, 10, 9), At(2026, 3, 15), false},
        {"month, first seen on the reset day", 1, unset, 15, At(2026, 3, 15, 9), At(2026, 4, 15), false},
        {"month, day 31 in April", 1, unset, 31, At(2026, 4, 5, 9), At(2026, 4, 30), false},
        {"month, day 31 on the clipped day", 1, unset, 31, At(2026, 4, 30, 9), At(2026, 5, 31), false},
        {"month, day 31 in a leap February", 1, unset, 31, At(2008, 2, 5, 9), At(2008, 2, 29), false},
        {"month, day 31 in February", 1, unset, 31, At(2007, 2, 5, 9), At(2007, 2, 28), false},
        {"month, end passed", 1, At(2026, 3, 15), 15, At(2026, 3, 16, 9), At(2026, 4, 15), true},
        {"month, end passed long ago", 1, At(2026, 3, 15), 15, At(2026, 5, 10, 9), At(2026, 5, 15), true},
        {"month, end passed in December", 1, At(2026, 12, 15), 15, At(2026, 12, 20, 9), At(2027, 1, 15), true},
        {"month, end ahead", 1, At(2026, 4, 15), 15, At(2026, 3, 20, 9), At(2026, 4, 15), false},
        {"month, end reached this second", 1, At(2027, 1, 1), 1, At(2027, 1, 1), At(2027, 2, 1), true},
        {"week, end reached this second", 2, At(2026, 12, 14), 1, At(2026, 12, 14), At(2026, 12, 21), true},
        {"day, end reached this second", 3, At(2026, 12, 10), 1, At(2026, 12, 10), At(2026, 12, 11), true},
        {"week, first seen on a Wednesday", 2, unset, 1, At(2026, 12, 9, 9), At(2026, 12, 14), false},
        {"week, first seen on a Monday", 2, unset, 1, At(2026, 12, 14, 0, 30), At(2026, 12, 21), false},
        {"week, first seen on a Sunday", 2, unset, 1, At(2026, 12, 13, 23), At(2026, 12, 14), false},
        {"week, end just passed", 2, At(2026, 12, 14), 1, At(2026, 12, 14, 8), At(2026, 12, 21), true},
        {"week, end passed by three weeks", 2, At(2026, 11, 16), 1, At(2026, 12, 9, 9), At(2026, 12, 14), true},
        {"week, end passed exactly a week ago", 2, At(2026, 12, 7), 1, At(2026, 12, 14), At(2026, 12, 21), true},
        {"day, first seen", 3, unset, 1, At(2026, 12, 9, 9), At(2026, 12, 10), false},
        {"day, end passed days ago", 3, At(2026, 12, 2), 1, At(2026, 12, 9, 9), At(2026, 12, 10), true},
        {"no period", 0, At(2026, 1, 1), 1, At(2026, 12, 9, 9), At(2026, 1, 1), false},
    };
    for (const auto& c : cases) {
        // Replaces the previous round's tariff, and the next line overwrites its record, so one id
        // serves all cases.
        CTarif* tarif = AttachTariff("id-1", c.kind);
        modul.GetProtocolMap().SetAndSave("id-1", Record(c.end, c.resetDay));
        modul.GetTarifList().RollFreeMinutePeriods(c.now);
        const CTarifProtocol& r = *modul.GetProtocolMap().Lookup("id-1");
        EXPECT_EQ(r.GetPeriodEnd(), c.newEnd) << c.what << ": " << r.GetPeriodEnd().Format();
        EXPECT_EQ(r.GetMinutes(), c.reset ? 0 : 40) << c.what;
        EXPECT_EQ(r.GetCalls(), c.reset ? 0 : 4) << c.what;
        // The tariff must show the same numbers as the record after the roll, whether or not a
        // reset took place.
        EXPECT_EQ(tarif->GetPeriodEnd(), r.GetPeriodEnd()) << c.what;
        EXPECT_EQ(tarif->GetOnlineMinutes(), r.GetMinutes()) << c.what;
        EXPECT_EQ(tarif->GetCalls(), r.GetCalls()) << c.what;
        EXPECT_EQ(tarif->GetResetDay(), c.resetDay) << c.what;
    }
}

// After three missed weeks the first call resets the record and must set the end to 14 December at
// once. If it moved on by a single week, the end would still be past a minute later, and the
// second call would wipe the 25 minutes used since.
TEST_F(FreeLogTest, WeeklyCatchUpCountsOnlyOnceInTheNewWeek)
{
    AttachTariff("id-1", 2);
    modul.GetProtocolMap().SetAndSave("id-1", Record(At(2026, 11, 16), 1));
    modul.GetTarifList().RollFreeMinutePeriods(At(2026, 12, 9, 9));
    modul.GetProtocolMap().Lookup("id-1")->SetMinutes(25);
    modul.GetTarifList().RollFreeMinutePeriods(At(2026, 12, 9, 9, 1));
    EXPECT_EQ(modul.GetProtocolMap().Lookup("id-1")->GetMinutes(), 25);
}

// The list has no tariff for id-gone, so its period kind is not known: the record keeps its past
// end and its 40 minutes, and it must not be dropped when the log is saved.
TEST_F(FreeLogTest, RecordsOfUnknownProvidersStayAndAreWrittenBack)
{
    AttachTariff("id-1", 3);
    modul.GetProtocolMap().SetAndSave("id-gone", Record(At(2026, 1, 1), 7));
    modul.GetProtocolMap().SetAndSave("id-1", Record(COleDateTime()));
    // The rolled period has to be saved by this call itself: no save follows, and the map read
    // from disk below already shows the new end on 10 December.
    modul.GetTarifList().RollFreeMinutePeriods(At(2026, 12, 9, 9));

    CTarifProtocolMap reread;
    reread.SetSettings(&host->settings);
    ASSERT_TRUE(reread.Load(nullptr));
    EXPECT_EQ(*reread.Lookup("id-gone"), Record(At(2026, 1, 1), 7));
    EXPECT_EQ(reread.Lookup("id-1")->GetPeriodEnd(), At(2026, 12, 10));
}
