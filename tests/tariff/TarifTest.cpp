/*
 * Checks the tariff record and the umlaut folding on values set by hand, without a tariff file.
 * Cases stand in tables whose rows are run one after another, and a failed check prints its row's
 * text. The validity test sets the program clock for every row and has to release it at the end;
 * the other tests set no clock.
 */
#include "tariff/Tarif.h"

#include <gtest/gtest.h>

#include "tests/tariff/TariffTestSupport.h"

TEST(FoldUtf8Umlauts, FoldsTheSevenUmlautsAndDropsOtherC3Pairs)
{
    // A \x escape takes in every hex digit after it, so the text behind one has to go on with some
    // other character, as "n" or "!" does here. The lone C3 at the end of a string has no second
    // byte and is dropped.
    struct Case {
        std::string in, windows1252, utf8;
    } cases[] = {
        {"M\xC3\xBCn", "M\xFCn", "M\xC3\xBCn"},
        {"\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F\xC3\xA4\xC3\xB6\xC3\xBC", "\xC4\xD6\xDC\xDF\xE4\xF6\xFC",
         "\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F\xC3\xA4\xC3\xB6\xC3\xBC"},
        {"caf\xC3\xA9!", "caf!", "caf!"},  // é is not one of them
        {"end\xC3", "end", "end"},
        {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},  // other sequences stay
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // Both functions change the string in place, so each gets its own copy.
        std::string a = c.in, b = c.in;
        FoldUtf8Umlauts(a);
        FoldUtf8UmlautsKeepUtf8(b);
        EXPECT_EQ(a, c.windows1252) << c.in;
        EXPECT_EQ(b, c.utf8) << c.in;
    }
}

TEST(Tarif, SettersFoldAndInfoCollectsLines)
{
    CTarif t;
    t.SetName("Caf\xC3\xA9 M\xC3\xBCller");
    t.SetPhoneNumber("019\xC3\xA9");
    t.AppendInfo("erste Zeile");
    t.AppendInfo("zweite \xC3\xA9Zeile");
    EXPECT_EQ(t.GetName(), "Caf M\xC3\xBCller");
    EXPECT_EQ(t.GetPhoneNumber(), "019\xC3\xA9");
    EXPECT_EQ(t.GetInfo(), "erste Zeile\nzweite Zeile");
    // What a new tariff holds before any setter has touched it; a registration date of zero stands
    // for none.
    EXPECT_EQ(t.GetPulse(), 1);
    EXPECT_EQ(t.GetResetDay(), 1);
    EXPECT_TRUE(t.IsActive());
    EXPECT_EQ(t.GetRegistrationDate(), COleDateTime(0.0));
}

namespace {

// The defaults make two filled tariffs tie, so a table row names only what it changes.
struct RankFields {
    float price = 1.5f;
    double periodEnd = 0;
    bool periodEndInvalid = false;
    float dialInFee = 0;
    int pulse = 60;
    float basicFee = 0;
    bool registered = false;
    bool registrationRequired = false;
    std::string name = "abc";
};

void Fill(CTarif& t, const RankFields& f)
{
    t.SetPrice(f.price);
    COleDateTime end(f.periodEnd);
    // The mark has to be on the date before the tariff is given it.
    if (f.periodEndInvalid)
        end.SetStatus(COleDateTime::invalid);
    t.SetPeriodEnd(end);
    t.SetDialInFee(f.dialInFee);
    t.SetPulse(f.pulse);
    t.SetBasicFee(f.basicFee);
    t.SetRegistered(f.registered);
    t.SetRegistrationRequired(f.registrationRequired);
    t.SetName(f.name);
}

}  // namespace

// Apart from the tie and "price beats everything", the two sides of a row differ in one field.
// Compare has to return exactly -1, 0 or 1, not just the right sign.
TEST(Tarif, CompareRanksByEachFieldInTurn)
{
    struct Case {
        const char* what;
        RankFields a, b;
        int expected;
    };
    RankFields base;
    auto with = [&](auto change) {
        RankFields f = base;
        change(f);
        return f;
    };
    // With an invalid period end the result is 1 whichever side it is on, so swapping the two
    // tariffs does not turn the sign round. Names go by byte value: "a" is 0x61 and "A" 0x41,
    // which puts "abc" after "Abc".
    Case cases[] = {
        {"tie", base, base, 0},
        {"cheaper first", with([](auto& f) { f.price = 1.4f; }), base, -1},
        {"dearer after", with([](auto& f) { f.price = 1.6f; }), base, 1},
        {"price beats everything", with([](auto& f) { f.price = 1.4f; f.dialInFee = 9; f.name = "zzz"; }), base, -1},
        {"no period end before a set one", base, with([](auto& f) { f.periodEnd = 39000; }), -1},
        {"later period end after", with([](auto& f) { f.periodEnd = 39001; }), with([](auto& f) { f.periodEnd = 39000; }), 1},
        {"invalid period end after", with([](auto& f) { f.periodEndInvalid = true; }), base, 1},
        {"valid before invalid still after", base, with([](auto& f) { f.periodEndInvalid = true; }), 1},
        {"lower dial-in fee first", base, with([](auto& f) { f.dialInFee = 4.9f; }), -1},
        {"shorter pulse first", with([](auto& f) { f.pulse = 10; }), base, -1},
        {"lower basic fee first", base, with([](auto& f) { f.basicFee = 4.95f; }), -1},
        {"registered first", with([](auto& f) { f.registered = true; }), base, -1},
        {"registration required after", with([](auto& f) { f.registrationRequired = true; }), base, 1},
        {"names byte-wise", base, with([](auto& f) { f.name = "Abc"; }), 1},
        {"names byte-wise other way", with([](auto& f) { f.name = "Abc"; }), base, -1},
    };
    for (const auto& c : cases) {
        CTarif a, b;
        Fill(a, c.a);
        Fill(b, c.b);
        EXPECT_EQ(a.Compare(b, nullptr), c.expected) << c.what;
    }
}

TEST(Tarif, ValidThroughTheLastDayNamed)
{
    // Missing parts fall back to 1 January 2004, so "2005" has already expired on 2 January 2004.
    // A date that cannot exist counts as expired: "32.01.2030" is not valid even in 2006.
    struct Case {
        const char* validDate;
        int y, m, d, h;
        bool valid;
    } cases[] = {
        {"31.12.2005", 2005, 12, 31, 0, true},
        {"31.12.2005", 2005, 12, 31, 23, true},
        {"31.12.2005", 2006, 1, 1, 0, false},
        {"", 2004, 1, 1, 23, true},  // no point: 1 January 2004
        {"2005", 2004, 1, 2, 0, false},
        {"15.03", 2004, 1, 15, 12, true},  // one point: only the day
        {"15.03", 2004, 1, 16, 0, false},
        {"32.01.2030", 2006, 1, 1, 0, false},  // no such day
        {"29.02.2008", 2008, 2, 29, 20, true},
    };
    for (const auto& c : cases) {
        // IsValid takes today from the program clock, so the clock is set first.
        tarifftest::PinLocal(c.y, c.m, c.d, c.h);
        CTarif t;
        t.SetId("id-20001");
        t.SetValidDate(c.validDate);
        EXPECT_EQ(t.IsValid(), c.valid) << c.validDate << " on " << c.d << "." << c.m << "." << c.y;
    }
    // The clock still stands at the last row, 29 February 2008, eight years after this date; the
    // id alone keeps the tariff valid.
    CTarif fallback;
    fallback.SetId(kFallbackTarifId);
    fallback.SetValidDate("01.01.2000");
    EXPECT_TRUE(fallback.IsValid());
    // The clock is shared by the whole process, and later tests would otherwise stay in 2008.
    platform::clock::Unpin();
}
