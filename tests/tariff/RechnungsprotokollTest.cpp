/*
 * Checks the cost log from both ends: what AddEintrag writes for a connection, and what GetBetrag
 * sums for a period. Most tests start from an empty folder, bring the log into a known state
 * through AddEintrag, a fixture or StoredRecord, and then look at the raw bytes, the parsed
 * records or the sum. GetBetrag answers in whole cents, or -1 when a complete record cannot be
 * read. Appending also repairs the log, as a cut-off last record is removed before the new one is
 * written.
 */
#include "tariff/Rechnungsprotokoll.h"

#include <clocale>
#include <cstdlib>

#include <spawn.h>
#include <sys/wait.h>

#include "platform/MessageBox.h"
#include "tests/tariff/RechnungTestSupport.h"

extern char** environ;

using namespace rechnungtest;

namespace {

// Minute and second are below ten on purpose of the format: the log writes this moment as
// "3/5/2006 14:7:3", month first and without leading zeros.
const COleDateTime kStart(2006, 3, 5, 14, 7, 3);

COleDateTime After(const COleDateTime& start, int seconds)
{
    // The span takes days, hours, minutes and seconds. Seconds may exceed 59: 125 added to
    // 14:07:03 gives 14:09:08.
    return start + COleDateTimeSpan(0, 0, 0, seconds);
}

// Builds de_DE.UTF-8 into the test's own folder and switches the process to
// it; false when this machine cannot.
bool UseGermanLocale(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    std::string target = (folder / "de_DE.UTF-8").string();
    const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", target.c_str(), nullptr};
    pid_t pid = 0;
    // posix_spawnp looks for localedef on the PATH and returns an error number, not -1, when it
    // cannot start it.
    if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    ::setenv("LOCPATH", folder.c_str(), 1);
    // The exit status of localedef is not consulted; whether the locale can be set decides.
    // LOCPATH has to be in place before this call, because that is where the C library looks for
    // the new locale.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
        return true;
    ::unsetenv("LOCPATH");
    return false;
}

}  // namespace

TEST_F(CostLogTest, ConnectionWithRateChangeGivesTheGoldenRecords)
{
    // The literal is split because a hex escape takes in every hex digit that follows, and the d
    // of "dnetz" is one. The name goes in as UTF-8, with two bytes for the ü, and comes back below
    // as the single byte FC.
    auto tarif = MakeTarif("S\xC3\xBC"
                           "dnetz",
                           "0191011", 60, 9.9f);
    // One connection becomes two records when the price changes, and the end of the first is the
    // start of the second, so no second is lost or billed twice.
    COleDateTime change = After(kStart, 125);
    ASSERT_TRUE(m_log->AddEintrag("id-1", kStart, change, 7, tarif.get(), false, 1.48));
    ASSERT_TRUE(m_log->AddEintrag("id-1", change, After(change, 3600), 7, tarif.get(), true, 0.99));

    EXPECT_EQ(LogBytes(), Fixture("rate-change.log"));
    auto records = ReadRecords(LogBytes());
    ASSERT_EQ(records.size(), 2u);
    // 125 seconds begin three intervals of 60, so three minutes at 1.48 cents make 4.44. The
    // dial-in fee of 9.90 brings that to 14.34 cents, written as 0.143 euro.
    EXPECT_EQ(FormatBillRecord(records[0]),
              "default;3/5/2006 14:7:3;00:02:05;\xAA"
              "7;S\xFC"
              "dnetz;60;1.48;9.90;0.143;;;0191011;");
    // The record after the rate change carries no fee, since the first one already does: 60
    // minutes at 0.99 cents are 59.4 cents, or 0.594 euro.
    EXPECT_EQ(FormatBillRecord(records[1]),
              "default;3/5/2006 14:9:8;01:00:00;\xAA"
              "7;S\xFC"
              "dnetz;60;0.99;0.00;0.594;;;0191011;");
    EXPECT_FALSE(records[0].plain);
}

TEST_F(CostLogTest, UnitsAndCostFollowIntervalPriceAndFee)
{
    // Price and fee are in cents, the price per minute, and the cost is in euro. Started intervals
    // count in full: 125 seconds are 3 units of 60 and cost 4.44 cents, but as 125 units of 1 they
    // cost 125 / 60 * 1.48 = 3.08 cents. With no tariff the interval is 60, while a tariff whose
    // interval is 0 or negative is billed by the second.
    struct Case {
        const char* what;
        int seconds;
        bool withTarif;
        int pulse;
        float fee;
        bool rateChanged;
        double price;
        const char* duration;
        const char* interval;
        const char* priceField;
        const char* feeField;
        const char* cost;
    } cases[] = {
        {"3 units of 60 s", 125, true, 60, 0, false, 1.48, "00:02:05", "60", "1.48", "0.00", "0.044"},
        {"125 units of 1 s", 125, true, 1, 0, false, 1.48, "00:02:05", "1", "1.48", "0.00", "0.031"},
        {"dial-in fee", 10, true, 60, 9.9f, false, 1.0, "00:00:10", "60", "1.00", "9.90", "0.109"},
        {"fee dropped after a rate change", 10, true, 60, 9.9f, true, 1.0, "00:00:10", "60", "1.00", "0.00",
         "0.010"},
        {"26 hours", 26 * 3600, true, 60, 0, false, 1.0, "26:00:00", "60", "1.00", "0.00", "15.600"},
        {"price cut, not rounded", 60, true, 60, 0, false, 1.4999, "00:01:00", "60", "1.49", "0.00", "0.015"},
        {"no tariff", 125, false, 0, 0, false, 1.48, "00:02:05", "60", "1.48", "0.00", "0.044"},
        {"interval 0 counts as 1", 125, true, 0, 0, false, 1.48, "00:02:05", "1", "1.48", "0.00", "0.031"},
        {"negative interval counts as 1", 125, true, -5, 0, false, 1.48, "00:02:05", "1", "1.48", "0.00", "0.031"},
        {"no time, only the fee", 0, true, 60, 5, false, 1.0, "00:00:00", "60", "1.00", "5.00", "0.050"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing first leaves exactly one record per case, which the size check below relies on.
        m_log->Clear();
        auto tarif = MakeTarif("T", "0190", c.pulse, c.fee);
        ASSERT_TRUE(m_log->AddEintrag("id-1", kStart, After(kStart, c.seconds), 0, c.withTarif ? tarif.get() : nullptr,
                                      c.rateChanged, c.price));
        auto records = ReadRecords(LogBytes());
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].start, "3/5/2006 14:7:3");
        // Hours are not folded into days, so 26 hours stay "26:00:00".
        EXPECT_EQ(records[0].duration, c.duration);
        EXPECT_EQ(records[0].interval, c.interval);
        // The price field is cut after two digits, so 1.4999 shows as 1.49 and not 1.50.
        EXPECT_EQ(records[0].price, c.priceField);
        EXPECT_EQ(records[0].fee, c.feeField);
        EXPECT_EQ(records[0].cost, c.cost);
        EXPECT_EQ(records[0].name, c.withTarif ? "T" : "");
    }
}

TEST_F(CostLogTest, DurationAcrossDaylightSavingIsTheRealTime)
{
    // Berlin: 26 March 2006 02:00 became 03:00; 29 October 2006 03:00 became 02:00.
    struct Case {
        // By the clock the first two cases both last two hours. In March one of these hours does
        // not exist, which leaves 1:00; in October one runs twice, which makes 3:00. The third
        // ends at an earlier clock time than it began, so plain subtraction would give minus 40
        // minutes, while 10 minutes to 03:00 and 10 more after the change make 20.
        COleDateTime start, end;
        const char* duration;
    } cases[] = {
        {COleDateTime(2006, 3, 26, 1, 30, 0), COleDateTime(2006, 3, 26, 3, 30, 0), "01:00:00"},
        {COleDateTime(2006, 10, 29, 1, 30, 0), COleDateTime(2006, 10, 29, 3, 30, 0), "03:00:00"},
        // Begun in summer time, ended in the repeated hour in winter time.
        {COleDateTime(2006, 10, 29, 2, 50, 0), COleDateTime(2006, 10, 29, 2, 10, 0), "00:20:00"},
    };
    for (const Case& c : cases) {
        m_log->Clear();
        ASSERT_TRUE(m_log->AddEintrag("id-1", c.start, c.end, 0, nullptr, false, 1.0));
        auto records = ReadRecords(LogBytes());
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].duration, c.duration) << c.start.Format();
    }
}

TEST_F(CostLogTest, HostileTariffTextCannotShiftTheFields)
{
    // ';' and control bytes, and the two bytes that would scramble to ';'
    // and to 0 (U+00AB and the C1 control U+0090).
    auto hostile = MakeTarif("Evil;Tarif\x01\t\xC2\xAB\xC2\x90!", "0190;1\n2", 60, 0);
    // A second, ordinary record follows so that a shift caused by the first would show up in its
    // fields as well.
    ASSERT_TRUE(m_log->AddEintrag("id-1", kStart, After(kStart, 60), 0, hostile.get(), false, 1.0));
    ASSERT_TRUE(m_log->AddEintrag("id-1", kStart, After(kStart, 60), 0, nullptr, false, 2.0));

    std::string stored = LogBytes();
    // A zero byte would end the text early for code that handles a field as a C string.
    EXPECT_EQ(stored.find('\0'), std::string::npos);
    auto records = ReadRecords(stored);
    ASSERT_EQ(records.size(), 2u);
    // Each unwanted character becomes one blank: the semicolon after "Evil", then the four between
    // "Tarif" and the exclamation mark. « and U+0090 are two bytes each in UTF-8 but leave one
    // blank each, so the text is converted before it is blanked.
    EXPECT_EQ(records[0].name, "Evil Tarif    !");
    EXPECT_EQ(records[0].number, "0190 1 2");
    EXPECT_EQ(records[0].cost, "0.010");
    EXPECT_EQ(records[1].cost, "0.020");
    EXPECT_EQ(m_log->GetBetrag(COleDateTime(2006, 3, 5, 0, 0, 0), COleDateTime(2006, 3, 5, 23, 59, 59)), 3);
}

TEST(SanitizeBillText, BlanksEveryByteThatCouldBreakARecord)
{
    // All 256 byte values go through, so the rule is checked for whole bytes and not just for
    // samples. A byte must be harmless twice, as it stands and after scrambling, because a
    // separator may appear in neither form.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    std::string clean = SanitizeBillText(all);
    std::string scrambled = clean;
    ScrambleBillRecord(scrambled);
    for (size_t i = 0; i < clean.size(); ++i) {
        EXPECT_NE(clean[i], ';') << i;
        EXPECT_NE(scrambled[i], ';') << i;
        EXPECT_NE(scrambled[i], '\0') << i;
        EXPECT_FALSE(static_cast<unsigned char>(clean[i]) < 0x20) << i;
    }
    // DescrambleBillField works in place on a C string. The copy below overwrites three characters
    // and leaves the terminator of the array where it is, which only fits because scrambling keeps
    // the length.
    char field[] = "S\xFC"
                   "d";
    std::string stored = field;
    ScrambleBillRecord(stored);
    std::copy(stored.begin(), stored.end(), field);
    DescrambleBillField(field);
    EXPECT_STREQ(field, "S\xFC"
                        "d");
    // Letters above ASCII and the byte 80 pass unchanged, so blanking is limited to bytes that
    // would do damage.
    EXPECT_EQ(SanitizeBillText("S\xFC"
                               "d \x80 5"),
              "S\xFC"
              "d \x80 5");
}

TEST_F(CostLogTest, PlainElevenAndScrambledTwelveFieldRecordsAreSummedTogether)
{
    WriteLog(Fixture("mixed-forms.log"));
    auto records = ReadRecords(LogBytes());
    // The fixture mixes three forms: plain without a bill code, scrambled with one, and scrambled
    // without one. Each record is recognized by itself, so an old log can be continued in the
    // newer form.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(records[0].plain);
    EXPECT_FALSE(records[0].hasBillCode);
    EXPECT_EQ(records[0].name, "Alttarif");
    EXPECT_TRUE(records[1].hasBillCode);
    EXPECT_EQ(records[1].billCode, "0");
    EXPECT_EQ(records[1].name, "S\xFC"
                               "dnetz");
    EXPECT_FALSE(records[2].plain);
    EXPECT_FALSE(records[2].hasBillCode);
    EXPECT_EQ(records[2].number, "0192");

    // 0.100 + 0.044 + 0.020 euro
    EXPECT_EQ(m_log->GetBetrag(COleDateTime(2006, 3, 1, 0, 0, 0), COleDateTime(2006, 3, 31, 0, 0, 0)), 16);
    // Both ends of the period belong to it.
    EXPECT_EQ(m_log->GetBetrag(COleDateTime(2006, 3, 5, 14, 7, 3), COleDateTime(2006, 3, 6, 23, 59, 59)), 6);
    // One second inside at either end leaves both records out, and nothing else lies between them.
    EXPECT_EQ(m_log->GetBetrag(COleDateTime(2006, 3, 5, 14, 7, 4), COleDateTime(2006, 3, 6, 23, 59, 58)), 0);
}

TEST_F(CostLogTest, SumsAreRoundedByTheirThousandths)
{
    // The costs are added first and the sum is then turned into cents by its thousandths: 0.003 +
    // 0.022 is 25 thousandths and gives 3, as a half goes up. Cutting each cost first would turn
    // 0.0125 twice into 24 thousandths, and so into 2 cents instead of 3. A lone 0.004 gives 1
    // rather than 0, although 0.164 elsewhere rounds down to 16.
    struct Case {
        std::vector<std::string> costs;
        double cents;
    } cases[] = {
        {{}, 0},
        {{"0.004"}, 1},
        {{"0.004", "0.004"}, 1},
        {{"0.1234"}, 12},
        {{"0.1235"}, 12},  // the digit behind the thousandths is not looked at
        {{"0.125"}, 13},
        {{"0.003", "0.022"}, 3},
        {{"0.0125", "0.0125"}, 3},  // halves of a thousandth still add up
        {{"1.5", "-0.5"}, 100},
        {{"0.044", "0.031", "0.109"}, 18},
    };
    // Every record gets the same start inside the period, so the cost alone decides the result.
    for (const Case& c : cases) {
        std::string log;
        for (const std::string& cost : c.costs)
            log += StoredRecord("3/5/2006 10:0:0", cost);
        WriteLog(log);
        EXPECT_EQ(m_log->GetBetrag(COleDateTime(2006, 3, 5, 0, 0, 0), COleDateTime(2006, 3, 5, 23, 59, 59)), c.cents)
            << ::testing::PrintToString(c.costs);
    }
}

TEST_F(CostLogTest, EachRecordCountsByItsExactMoment)
{
    // A period from noon to noon: on its first and last day the second
    // decides, the days between count whole; odd but readable starts count
    // as atoi reads them.
    const COleDateTime from(2008, 2, 28, 12, 0, 0), to(2008, 3, 31, 12, 0, 0);
    // The year 2008 has a 29 February, so the period also crosses a leap day. Leading zeros, a
    // leading blank and a plus sign before the year are still read as the same date.
    struct Case {
        const char* start;
        bool counted;
    } cases[] = {
        {"2/28/2008 11:59:59", false}, {"2/28/2008 12:0:0", true},  {"2/29/2008 0:0:0", true},
        {"3/31/2008 12:0:0", true},    {"3/31/2008 12:0:1", false}, {"1/31/2008 23:59:59", false},
        {"4/1/2008 0:0:0", false},     {"03/09/2008 08:05:00", true}, {" 3/9/2008 8:5:0", true},
        {"3/9/+2008 8:5:0", true},     {"3/9/2007 8:5:0", false},
    };
    for (const Case& c : cases) {
        WriteLog(StoredRecord(c.start, "0.500"));
        EXPECT_EQ(m_log->GetBetrag(from, to), c.counted ? 50 : 0) << c.start;
    }
    // Records of one day one after the other: each by its own second.
    WriteLog(StoredRecord("2/28/2008 11:59:59", "0.500") + StoredRecord("2/28/2008 12:0:0", "0.250") +
             StoredRecord("2/28/2008 12:0:0", "0.125", "Tarif", "0190", false) +
             StoredRecord("3/31/2008 12:0:0", "0.010") + StoredRecord("3/31/2008 12:0:1", "0.500"));
    // The records at 12:0:0 on both border days count, 0.250 + 0.125 + 0.010 = 0.385 euro, and the
    // half cent rounds up to 39. The two of 0.500 lie one second outside. Several records share a
    // day here, so a result remembered for the day alone would be wrong.
    EXPECT_EQ(m_log->GetBetrag(from, to), 39);
    // The first and third name days that do not exist, and the second has a year of five digits.
    // Such a start is an error, not merely a record outside the period.
    for (const char* damaged : {"2/29/2007 10:0:0", "3/9/12008 8:5:0", "3/32/2008 8:5:0"}) {
        WriteLog(StoredRecord(damaged, "0.1"));
        EXPECT_EQ(m_log->GetBetrag(from, to), -1) << damaged;
    }
}

TEST_F(CostLogTest, ALongLogSumsAcrossEveryPieceItIsReadIn)
{
    // Half a megabyte: records cross the boundaries of the pieces read.
    std::string log;
    int inside = 0;
    // The shorter name in every seventh record and the missing bill code in every eleventh vary
    // the record length, so the boundaries of the pieces fall at changing places within a record.
    for (int i = 0; log.size() < 512 * 1024; ++i) {
        int day = 1 + i % 28;
        log += StoredRecord("3/" + std::to_string(day) + "/2006 10:0:0", "0.010", i % 7 ? "Tarif" : "T", "0190",
                            i % 11 != 0);
        // Each record costs 0.010 euro, exactly one cent, so the number of records up to 14 March
        // is also the expected sum.
        inside += day <= 14;
    }
    WriteLog(log);
    EXPECT_EQ(m_log->GetBetrag(COleDateTime(2006, 3, 1, 0, 0, 0), COleDateTime(2006, 3, 14, 23, 59, 59)), inside);
}

TEST_F(CostLogTest, ADamagedRecordAnywhereGivesMinusOne)
{
    const COleDateTime from(2006, 3, 1, 0, 0, 0), to(2006, 3, 31, 0, 0, 0);
    const std::string good = StoredRecord("3/5/2006 10:0:0", "0.100");
    // One cost with a comma and three starts that are no date: month 13, 30 February and plain
    // text.
    for (const std::string& bad : {StoredRecord("3/6/2006 10:0:0", "0,100"), StoredRecord("13/6/2006 10:0:0", "0.1"),
                                   StoredRecord("2/30/2006 10:0:0", "0.1"), StoredRecord("garbage", "0.1")}) {
        // Good records on both sides show that neither the sum so far nor a readable end hides the
        // damage.
        WriteLog(good + bad + good);
        EXPECT_EQ(m_log->GetBetrag(from, to), -1);
        // Even when the damaged record lies outside the period.
        EXPECT_EQ(m_log->GetBetrag(COleDateTime(2007, 1, 1, 0, 0, 0), COleDateTime(2007, 2, 1, 0, 0, 0)), -1);
    }
}

TEST_F(CostLogTest, MissingLogSumsToZeroAndIsCreated)
{
    ASSERT_FALSE(std::filesystem::exists(LogFile()));
    EXPECT_EQ(m_log->GetBetrag(COleDateTime(2006, 3, 1, 0, 0, 0), COleDateTime(2006, 3, 31, 0, 0, 0)), 0);
    // The query itself creates the file, so an empty log is there afterwards.
    EXPECT_TRUE(std::filesystem::exists(LogFile()));
    EXPECT_EQ(std::filesystem::file_size(LogFile()), 0u);
}

TEST_F(CostLogTest, CutOffLastRecordIsLeftOutAndTheNextAppendRepairsTheLog)
{
    const COleDateTime from(2006, 3, 1, 0, 0, 0), to(2006, 3, 31, 0, 0, 0);
    const std::string cut = Fixture("cut-off.log");
    WriteLog(cut);
    EXPECT_EQ(ReadRecords(cut).size(), 2u);
    EXPECT_EQ(m_log->GetBetrag(from, to), 14);  // 0.100 + 0.044
    EXPECT_EQ(LogBytes(), cut);                 // reading changes nothing

    // The new record must not be joined to the remains of the old one, or both would be
    // unreadable. The remains are therefore removed first.
    ASSERT_TRUE(m_log->AddEintrag("id-1", kStart, After(kStart, 60), 0, nullptr, false, 1.0));
    std::string repaired = LogBytes();
    auto records = ReadRecords(repaired);
    ASSERT_EQ(records.size(), 3u);
    // Both fixtures begin with the same two records, so the bytes before the new record can be
    // compared with the undamaged log: the repair touched nothing ahead of the cut.
    EXPECT_EQ(repaired.substr(0, records[2].offset), Fixture("mixed-forms.log").substr(0, records[2].offset));
    EXPECT_EQ(records[2].cost, "0.010");
    // The new minute at 1.00 cent adds 0.010 to 0.144, and 15.4 cents give 15.
    EXPECT_EQ(m_log->GetBetrag(from, to), 15);
}

TEST_F(CostLogTest, MisalignedRecordIsKeptAndTheNextRecordStillReads)
{
    // A record with a field too many (from a merge or an edit) between two
    // good ones: the reader runs out of step after it and stops short of the
    // end, but what it stops at is no cut-off record and must not be cut.
    std::string misaligned = StoredRecord("3/2/2006 9:0:0", "0.020", "Mitte");
    // The extra semicolon adds an empty field, so every field after it moves one place and the
    // reader takes the start of the next record for the end of this one.
    misaligned.insert(misaligned.find(';') + 1, ";");
    const std::string log = StoredRecord("3/1/2006 9:0:0", "0.010", "Erster") + misaligned +
                            StoredRecord("3/3/2006 9:0:0", "0.030", "Letzter", "0193101");
    WriteLog(log);
    ASSERT_TRUE(m_log->AddEintrag("id-1", kStart, After(kStart, 60), 0, nullptr, false, 1.0));

    const std::string written = LogBytes();
    // The old bytes must all still be there. Treating every place where reading stops as a cut-off
    // record would delete the good record "Letzter".
    EXPECT_EQ(written.substr(0, log.size()), log);
    const auto records = ReadRecords(written);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().start, "3/5/2006 14:7:3");
    EXPECT_EQ(records.back().cost, "0.010");
    // The new record ends exactly where the file ends, so it was read whole and in step despite
    // what lies before it.
    EXPECT_EQ(records.back().offset + records.back().length, written.size());

    // And a record that is only cut off is still dropped before the next one.
    const std::string good = StoredRecord("3/1/2006 9:0:0", "0.010");
    const std::string cut = StoredRecord("3/2/2006 9:0:0", "0.020");
    // Three lengths of remains: a few bytes, half a record, and all but the last byte. Even a
    // single missing byte makes the record incomplete.
    for (size_t keep : {size_t{3}, cut.size() / 2, cut.size() - 1}) {
        WriteLog(good + cut.substr(0, keep));
        ASSERT_TRUE(m_log->AddEintrag("id-1", kStart, After(kStart, 60), 0, nullptr, false, 1.0));
        const auto repaired = ReadRecords(LogBytes());
        ASSERT_EQ(repaired.size(), 2u) << keep;
        EXPECT_EQ(repaired[1].start, "3/5/2006 14:7:3") << keep;
        EXPECT_EQ(LogBytes().substr(0, good.size()), good);
    }
}

TEST_F(CostLogTest, InvalidStartWritesNoRecord)
{
    // Without two valid moments no duration can be worked out, so an invalid end is refused just
    // as an invalid start is.
    COleDateTime invalid;
    invalid.SetStatus(COleDateTime::invalid);
    EXPECT_FALSE(m_log->AddEintrag("id-1", invalid, kStart, 0, nullptr, false, 1.0));
    EXPECT_FALSE(m_log->AddEintrag("id-1", kStart, invalid, 0, nullptr, false, 1.0));
    EXPECT_TRUE(LogBytes().empty());
}

TEST_F(CostLogTest, RefusedAppendTellsTheUser)
{
    // The folder does not exist, so the log cannot be opened for writing. AddEintrag does not
    // create the folder; it returns false and shows one message box.
    CRechnungsprotokoll gone(m_data / "gone");
    EXPECT_FALSE(gone.AddEintrag("id-1", kStart, After(kStart, 60), 0, nullptr, false, 1.0));
    EXPECT_FALSE(std::filesystem::exists(m_data / "gone"));
    auto boxes = platform::ReadMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Das Rechnungsprotokoll kann nicht geschrieben werden.Überprüfen\r\nSie Bitte Ihre Nutzerrechte auf das "
              "Vorlando Programmverzeichnis.");
    EXPECT_EQ(boxes[0].caption, "Vorlando 3.2");
    // The mask compares the icon and the modality and ignores all other flag bits.
    EXPECT_EQ(boxes[0].flags & (platform::MB_ICONMASK | platform::MB_SYSTEMMODAL),
              platform::MB_ICONINFORMATION | platform::MB_SYSTEMMODAL);
}

TEST_F(CostLogTest, ClearAndEnsureExists)
{
    // The calls go through the base class, which works on whatever path SetPath gave it.
    CProtokoll& base = *m_log;
    base.SetPath(LogFile().string());
    char first = 0;
    // Read reports false both for a missing file and, further down, for an empty one.
    EXPECT_FALSE(base.Read(&first));
    EXPECT_TRUE(base.EnsureExists());
    EXPECT_FALSE(base.Read(&first));  // empty
    EXPECT_TRUE(base.Append("ab"));
    // On an existing file EnsureExists must leave the content alone; the 'a' read next would be
    // gone if it truncated.
    EXPECT_TRUE(base.EnsureExists());
    EXPECT_TRUE(base.Read(&first));
    EXPECT_EQ(first, 'a');
    EXPECT_TRUE(base.Clear());
    EXPECT_TRUE(LogBytes().empty());
}

TEST_F(CostLogTest, GermanProcessLocaleChangesNoNumber)
{
    if (!UseGermanLocale(m_root / "locale"))
        GTEST_SKIP() << "no German locale can be built here";
    // German number formatting uses a decimal comma, and "1,48" in the log would be unreadable to
    // GetBetrag. Writing and summing therefore both run under this locale.
    auto tarif = MakeTarif("T", "0190", 60, 9.9f);
    bool written = m_log->AddEintrag("id-1", kStart, After(kStart, 125), 0, tarif.get(), false, 1.48);
    double cents = m_log->GetBetrag(COleDateTime(2006, 3, 5, 0, 0, 0), COleDateTime(2006, 3, 5, 23, 59, 59));
    // The locale and LOCPATH belong to the whole process. They are put back before the first
    // ASSERT, which would leave the test on failure and pass the German locale on to the tests
    // that follow.
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");

    ASSERT_TRUE(written);
    auto records = ReadRecords(LogBytes());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].price, "1.48");
    EXPECT_EQ(records[0].fee, "9.90");
    EXPECT_EQ(records[0].cost, "0.143");
    EXPECT_EQ(cents, 14);
}
