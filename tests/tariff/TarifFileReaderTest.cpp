/*
 * Covers the way from a scrambled tariff file on disk to the CTarif objects built from it: the
 * scrambling of the bytes, the parsing of numbers, and the XML reader with its limits. A test
 * typically loads a scrambled text or hands XML straight to Parse, takes the tariffs out with
 * TakeTariffs and inspects them. A load that fails leaves an error text and no tariffs.
 */
#include "tariff/TarifFileReader.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "tariff/DataFileScramble.h"
#include "tariff/Numbers.h"
#include "tariff/RuleCondition.h"
#include "tariff/RuleList.h"
#include "tariff/TarifValueAssign.h"
#include "tests/support/TestRoot.h"
#include "tests/tariff/TariffTestSupport.h"

namespace fs = std::filesystem;

namespace {

std::string Fixture(const std::string& name)
{
    return testsupport::ReadFile(fs::path(FIXTURES_DIR) / "tariff" / name);
}

// A provider whose one rule nests its condition this deep.
std::string NestedRule(int depth)
{
    // The depth counts the and elements alone, not the comparison inside them. The rule sets preis
    // to 1 when stunde.tag is 3, so the price shows whether the whole chain was evaluated.
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<and>";
        close += "</and>";
    }
    return "<Providerliste><Provider id=\"a\"><rule>" + open + "<eq var=\"stunde.tag\" value=\"3\"/>" + close +
           "<set a=\"preis\" b=\"1\"/></rule></Provider></Providerliste>";
}

std::string Scrambled(std::string bytes)
{
    ScrambleDataFile(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    return bytes;
}

// Writes the readable text scrambled, as the program finds tarif.dat.
fs::path WriteScrambled(const std::string& name, const std::string& plain)
{
    fs::path file = testsupport::TestRoot() / "tariff" / name;
    testsupport::WriteFile(file, Scrambled(plain));
    return file;
}

// Gives null for an unknown id. The pointer does not own the tariff, so the collection has to
// outlive it.
const CTarif* Find(const TarifCollection& tariffs, const std::string& id)
{
    for (const auto& t : tariffs) {
        if (t->GetId() == id)
            return t.get();
    }
    return nullptr;
}

// A fixed Monday, 6 March 2006, keeps rules on weekday or hour independent of the day the test
// runs.
CTarifRuleParam Monday(int hour = 12)
{
    return CTarifRuleParam(COleDateTime(2006, 3, 6, hour, 0, 0), false);
}

}  // namespace

TEST(DataFileScramble, RunningXorChainRoundTrips)
{
    std::string abc = "abc";
    std::string scrambled = Scrambled(abc);
    // The first byte is XORed with the start value and each later one with the plain byte before
    // it: 'a' ^ 'b' is 0x03 and 'b' ^ 'c' is 0x01. Descrambling therefore has to run from front to
    // back, as it needs the plain byte it has just recovered.
    EXPECT_EQ(static_cast<unsigned char>(scrambled[0]), 'a' ^ kDataFileScrambleStart);
    EXPECT_EQ(scrambled[1], 'a' ^ 'b');
    EXPECT_EQ(scrambled[2], 'b' ^ 'c');
    DescrambleDataFile(reinterpret_cast<unsigned char*>(scrambled.data()), scrambled.size());
    EXPECT_EQ(scrambled, abc);

    std::string sample = testsupport::ReadFile(fs::path(SOURCE_DIR) / "resources/tarif.xml");
    std::string again = Scrambled(sample);
    EXPECT_NE(again, sample);
    DescrambleDataFile(reinterpret_cast<unsigned char*>(again.data()), again.size());
    EXPECT_EQ(again, sample);

    std::string empty;
    DescrambleDataFile(reinterpret_cast<unsigned char*>(empty.data()), 0);
    EXPECT_TRUE(empty.empty());
}

TEST(TarifFileReader, NumbersReadAsTheCLibraryReadsThem)
{
    // The quick way for plain decimals must give strtod's double exactly.
    for (const char* text : {"1.48", "0.1", "0.3", "2.675", "-0.5", "+7", "60", "0", "-0", "1.", ".5", "9.9",
                             "123456789012345", "1234567890123456", "0.000000000000001", "1e3", "1.5abc", " 2.5",
                             "1,5", "", ".", "-", "1.2.3", "0x10", "inf", "99999999999999999999"}) {
        // strtod reads the longest numeric beginning and gives 0 if there is none, so 1.5abc
        // counts as 1.5 and a lone point as 0.
        const double expected = std::strtod(text, nullptr);
        const double got = tariff::AtofC(text);
        // The bytes are compared because == takes -0 and 0 as equal, and the sign has to survive.
        EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << text << ": " << got << " for " << expected;
    }
    // Two-decimal values from 0.00 to 999.95 in steps of 0.07. Tens and units of the hundredths
    // are written separately, so 7 becomes 0.07 and not 0.7.
    for (int hundredths = 0; hundredths < 100000; hundredths += 7) {
        const std::string text = std::to_string(hundredths / 100) + "." + std::to_string(hundredths % 100 / 10) +
                                 std::to_string(hundredths % 10);
        EXPECT_EQ(tariff::AtofC(text), std::strtod(text.c_str(), nullptr)) << text;
    }
}

TEST(TarifFileReader, ReadsTheSampleFileWithEveryPart)
{
    CTarifFileReader reader;
    fs::path file = WriteScrambled("tarif.dat", testsupport::ReadFile(fs::path(SOURCE_DIR) / "resources/tarif.xml"));
    ASSERT_TRUE(reader.LoadScrambled(file)) << reader.GetError();
    EXPECT_EQ(reader.GetTariffDate(), "2024-05-01");
    TarifCollection tariffs = reader.TakeTariffs();
    ASSERT_EQ(tariffs.size(), 8u);
    EXPECT_EQ(tariffs.front()->GetId(), "id-20001");
    EXPECT_EQ(tariffs.back()->GetId(), "id-20008");

    const CTarif* nordlicht = Find(tariffs, "id-20001");
    ASSERT_TRUE(nordlicht);
    EXPECT_EQ(nordlicht->GetName(), "Nordlicht Online");  // first letter upper-cased
    EXPECT_EQ(nordlicht->GetPhoneNumber(), "0193101");
    EXPECT_EQ(nordlicht->GetUserName(), "nordlicht");
    EXPECT_EQ(nordlicht->GetPassword(), "surfen");
    EXPECT_EQ(nordlicht->GetInfo(), "Rund um die Uhr derselbe Preis.\nMinutentakt.");
    EXPECT_EQ(nordlicht->GetValidDate(), "31.12.2099");
    EXPECT_FALSE(nordlicht->IsRegistrationRequired());
    // A tariff without rules gives null here, not an empty list, so callers have to check before
    // walking the rules.
    EXPECT_EQ(nordlicht->GetRules(), nullptr);
    ASSERT_TRUE(nordlicht->GetDefaultValues());
    EXPECT_EQ(nordlicht->GetDefaultValues()->GetPrice(), 1.39f);
    EXPECT_EQ(nordlicht->GetDefaultValues()->GetPulse(), 60);

    const CTarif* spree = Find(tariffs, "id-20002");
    ASSERT_TRUE(spree && spree->GetRules());
    EXPECT_EQ(spree->GetInfo(), "Werktags 9 bis 18 Uhr teurer,\nabends und am Wochenende g\xC3\xBCnstig.");
    const auto& rules = spree->GetRules()->GetRules();
    ASSERT_EQ(rules.size(), 1u);
    // A condition is a tree behind a common base, and dynamic_cast tells its nodes apart: a
    // CRuleBool combines its children, a CRuleQuery compares a keyword with its operands. The
    // first child here asks whether tag.woche lies between 1 and 5.
    auto* root = dynamic_cast<CRuleBool*>(rules[0]->GetCondition());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetType(), CRuleBool::kAnd);
    ASSERT_EQ(root->GetChildren().size(), 3u);
    auto* weekdays = dynamic_cast<CRuleQuery*>(root->GetChildren()[0].get());
    ASSERT_TRUE(weekdays);
    EXPECT_EQ(weekdays->GetOp(), CRuleQuery::kInRange);
    EXPECT_EQ(weekdays->GetKeyword(), "tag.woche");
    EXPECT_EQ(weekdays->GetOperand1(), 1);
    EXPECT_EQ(weekdays->GetOperand2(), 5);
    auto* notHoliday = dynamic_cast<CRuleBool*>(root->GetChildren()[2].get());
    ASSERT_TRUE(notHoliday);
    EXPECT_EQ(notHoliday->GetType(), CRuleBool::kNot);
    EXPECT_EQ(rules[0]->GetValues()->GetPrice(), 1.89f);
    EXPECT_FALSE(rules[0]->GetValues()->HasPulse());

    const CTarif* mosel = Find(tariffs, "id-20003");
    ASSERT_TRUE(mosel);
    EXPECT_EQ(mosel->GetDefaultValues()->GetDialInFee(), 4.9f);
    EXPECT_EQ(mosel->GetDefaultValues()->GetPulse(), 10);

    const CTarif* kranich = Find(tariffs, "id-20004");
    ASSERT_TRUE(kranich);
    EXPECT_TRUE(kranich->IsRegistrationRequired());
    EXPECT_TRUE(kranich->HasFreeMinutes());
    // Kind 1 without call counting is what a rule on online.monat produces.
    EXPECT_EQ(kranich->GetPeriodKind(), 1);
    EXPECT_FALSE(kranich->GetCountsCalls());

    const CTarif* mueller = Find(tariffs, "id-20006");
    ASSERT_TRUE(mueller);
    EXPECT_EQ(mueller->GetName(), "M\xC3\xBCller & S\xC3\xB6hne Net");
    EXPECT_EQ(mueller->GetUserName(), "m\xC3\xBCller");

    const CTarif* hanse = Find(tariffs, "id-20007");
    ASSERT_TRUE(hanse);
    EXPECT_FALSE(hanse->IsActive());
    EXPECT_TRUE(Find(tariffs, "id-20008")->IsActive());
}

TEST(TarifFileReader, PeriodKindAndCallCountingFromTheVariables)
{
    // The word after the point gives the period: monat is 1, woche 2, tag 3 and gesamt 0. The word
    // before it tells whether calls (anrufe) or online time are counted. stunde.tag also ends in
    // tag but counts neither, so it has to stay at 0.
    struct Case {
        const char* variable;
        int kind;
        bool countsCalls;
    } cases[] = {
        {"online.monat", 1, false}, {"anrufe.monat", 1, true}, {"online.woche", 2, false},
        {"anrufe.woche", 2, true},  {"online.tag", 3, false},  {"anrufe.tag", 3, true},
        {"anrufe.gesamt", 0, true}, {"online.gesamt", 0, false}, {"stunde.tag", 0, false},
    };
    for (const auto& c : cases) {
        auto t = tarifftest::ProviderFromXml(std::string("<rule><lt v=\"") + c.variable + "\" o=\"5\"/></rule>");
        ASSERT_TRUE(t);
        EXPECT_EQ(t->GetPeriodKind(), c.kind) << c.variable;
        EXPECT_EQ(t->GetCountsCalls(), c.countsCalls) << c.variable;
    }
}

TEST(TarifFileReader, ActiveFlagAndLaterDuplicateIds)
{
    CTarifFileReader reader;
    ASSERT_TRUE(reader.Parse("<Providerliste>"
                             "<Provider id=\"a\" active=\"N\"><name>Eins</name></Provider>"
                             "<Provider id=\"b\" active=\"nein\"><name>Zwei</name></Provider>"
                             "<Provider id=\"a\"><name>Drei</name></Provider>"
                             "<Provider active=\"n\"><name>Ohne</name></Provider>"
                             "</Providerliste>"));
    TarifCollection tariffs = reader.TakeTariffs();
    // The Provider without an id is dropped, and the two with id a share one place, so four
    // elements give two tariffs.
    ASSERT_EQ(tariffs.size(), 2u);
    // The later "a" replaces the earlier one in its place.
    EXPECT_EQ(tariffs[0]->GetName(), "Drei");
    // The replacement is complete: the later a has no active attribute, so the N of the earlier
    // one must not carry over.
    EXPECT_TRUE(tariffs[0]->IsActive());
    EXPECT_EQ(tariffs[1]->GetName(), "Zwei");
    // The value nein does not switch a tariff off, unlike the single letter n below.
    EXPECT_TRUE(tariffs[1]->IsActive());

    ASSERT_TRUE(reader.Parse("<Providerliste><Provider id=\"a\" active=\"n\"/></Providerliste>"));
    EXPECT_FALSE(reader.TakeTariffs().front()->IsActive());
}

TEST(TarifFileReader, ElementsOutOfPlaceAreIgnored)
{
    CTarifFileReader reader;
    ASSERT_TRUE(reader.Parse(Fixture("misplaced.xml"))) << reader.GetError();
    TarifCollection tariffs = reader.TakeTariffs();
    ASSERT_EQ(tariffs.size(), 2u);
    const CTarif* first = tariffs[0].get();
    EXPECT_EQ(first->GetId(), "id-1");
    EXPECT_EQ(first->GetName(), "Erster");
    // The nested Provider did not end the outer one.
    EXPECT_EQ(first->GetPhoneNumber(), "0193101");
    EXPECT_EQ(first->GetDefaultValues()->GetPrice(), 1.5f);
    ASSERT_TRUE(first->GetRules());
    ASSERT_EQ(first->GetRules()->GetRules().size(), 1u);
    auto* root = dynamic_cast<CRuleBool*>(first->GetRules()->GetRules()[0]->GetCondition());
    ASSERT_TRUE(root);
    // A dropped comparison does not take its parent with it, so the and remains as a node without
    // children.
    EXPECT_TRUE(root->GetChildren().empty());  // both comparisons lacked attributes
    EXPECT_EQ(tariffs[1]->GetId(), "id-2");
    EXPECT_EQ(tariffs[1]->GetPhoneNumber(), "");
}

TEST(TarifFileReader, SetKeywordInTheLastPlacesHasNoNumber)
{
    CTarifFileReader reader;
    ASSERT_TRUE(reader.Parse(Fixture("set-keyword-last.xml"))) << reader.GetError();
    TarifCollection tariffs = reader.TakeTariffs();
    ASSERT_EQ(tariffs.size(), 3u);
    // In a set element the attribute after a keyword holds its number, as in a="preis" b="1". A
    // keyword with nothing after it sets no value, so HasPrice stays false while the pulse still
    // counts.
    const CTarifValueAssign* one = tariffs[0]->GetDefaultValues();
    EXPECT_EQ(one->GetPulse(), 60);
    EXPECT_FALSE(one->HasPrice());
    const CTarifValueAssign* two = tariffs[1]->GetDefaultValues();
    EXPECT_EQ(two->GetDialInFee(), 4.9f);
    EXPECT_FALSE(two->HasPrice());
    const CTarifValueAssign* three = tariffs[2]->GetDefaultValues();
    EXPECT_FALSE(three->HasPulse() || three->HasPrice());
}

TEST(TarifFileReader, TextInPiecesStaysWhole)
{
    // An XML parser may deliver one text in several calls, for instance around entities or line
    // breaks. The reader has to join the pieces, or a name such as "A & B" would keep just a part.
    CTarifFileReader reader;
    ASSERT_TRUE(reader.Parse(Fixture("split-text.xml"))) << reader.GetError();
    TarifCollection tariffs = reader.TakeTariffs();
    ASSERT_EQ(tariffs.size(), 1u);
    const CTarif& t = *tariffs[0];
    EXPECT_EQ(t.GetName(), "A & B");
    EXPECT_EQ(t.GetUserName(), "M\xC3\xBCller");
    EXPECT_EQ(t.GetPassword(), "geheim<1>");
    EXPECT_EQ(t.GetInfo(), "Erste Zeile\nzweite Zeile\nDritte \"Zeile\"");
    EXPECT_EQ(t.GetValidDate(), "31.12.2099");
    EXPECT_EQ(t.GetPhoneNumber(), "0193101");
}

TEST(TarifFileReader, PulseOfZeroOrLessKeepsOne)
{
    CTarifFileReader reader;
    ASSERT_TRUE(reader.Parse(Fixture("zero-pulse.xml"))) << reader.GetError();
    TarifCollection tariffs = reader.TakeTariffs();
    ASSERT_EQ(tariffs.size(), 1u);
    CTarif& t = *tariffs[0];
    t.ApplyValues(CTarifRuleParam(COleDateTime(2006, 3, 5, 12, 0, 0), false));  // Sunday
    EXPECT_EQ(t.GetPulse(), 1);
    // The same tariff is evaluated again for another day, so the result for Sunday must not stick.
    t.ApplyValues(Monday());
    EXPECT_EQ(t.GetPulse(), 60);
}

TEST(TarifFileReader, BadFilesFailWholeWithAReason)
{
    // LoadScrambled descrambles whatever it finds, so a case has to scramble its own text to get
    // as far as the XML parser. The case left unscrambled skips this on purpose: descrambling
    // turns its readable XML into noise.
    struct Case {
        const char* what;
        std::string onDisk;
    } cases[] = {
        {"truncated", Scrambled(Fixture("truncated.xml"))},
        {"empty", ""},
        {"not XML", Scrambled("Dies ist keine Tarifdatei.\n")},
        {"unclosed root", Scrambled("<Providerliste><Provider id=\"a\"/>")},
        {"stray close", Scrambled("<Providerliste><Provider id=\"a\"></Provider></Provider></Providerliste>")},
        {"left unscrambled", Fixture("zero-pulse.xml")},
        // Deep enough to overflow the stack of any evaluation.
        {"rules nested too deep", Scrambled(NestedRule(200000))},
    };
    for (const auto& c : cases) {
        fs::path file = testsupport::TestRoot() / "tariff/bad.dat";
        testsupport::WriteFile(file, c.onDisk);
        CTarifFileReader reader;
        EXPECT_FALSE(reader.LoadScrambled(file)) << c.what;
        // Nothing is handed out even if complete Provider elements came before the fault, as in
        // the case with the unclosed root.
        EXPECT_TRUE(reader.TakeTariffs().empty()) << c.what;
        EXPECT_NE(reader.GetError().find("not a valid tariff file (line "), std::string::npos)
            << c.what << ": " << reader.GetError();
        // A file that cannot be read has to stay on disk unchanged.
        EXPECT_EQ(testsupport::ReadFile(file), c.onDisk) << c.what;
    }

    CTarifFileReader reader;
    EXPECT_FALSE(reader.LoadScrambled(testsupport::TestRoot() / "tariff/missing.dat"));
    EXPECT_NE(reader.GetError().find("missing.dat"), std::string::npos);
}

TEST(TarifFileReader, RulesNestedAsDeepAsAllowedStillRead)
{
    CTarifFileReader reader;
    // 63 is the most that passes, while 64 is already reported as deeper than 64, so one more
    // level is counted besides the and elements.
    ASSERT_TRUE(reader.Parse(NestedRule(63))) << reader.GetError();
    TarifCollection tariffs = reader.TakeTariffs();
    ASSERT_EQ(tariffs.size(), 1u);
    // At hour 3 the innermost comparison holds and the rule sets the price to 1. At hour 4 it
    // fails, and the price has to fall back to 0 instead of keeping the earlier result.
    tariffs[0]->ApplyValues(Monday(3));
    EXPECT_FLOAT_EQ(tariffs[0]->GetPrice(), 1.0f);
    tariffs[0]->ApplyValues(Monday(4));
    EXPECT_FLOAT_EQ(tariffs[0]->GetPrice(), 0.0f);
    EXPECT_FALSE(reader.Parse(NestedRule(64)));
    EXPECT_NE(reader.GetError().find("nested deeper than 64"), std::string::npos) << reader.GetError();
}

TEST(TarifFileReader, ReadsPlainSources)
{
    CTarifFileReader reader;
    // LoadPlain does no descrambling, so it accepts the very text that LoadScrambled rejects
    // above.
    ASSERT_TRUE(reader.LoadPlain(fs::path(FIXTURES_DIR) / "tariff/zero-pulse.xml")) << reader.GetError();
    EXPECT_EQ(reader.TakeTariffs().size(), 1u);
}
