/*
 * Checks how tariff rules are evaluated, from the value of a single variable up to the price a
 * provider ends up with. A CTarifRuleParam carries the moment and the holiday flag; call counts,
 * online minutes and the registration date come from the CTarif itself. ApplyValues first forces
 * the provider's own set and then lays the sets of matching rules over it in order, so getters and
 * Compare show the state of its latest call. The tests build providers from small XML texts and
 * read the outcome from them.
 */
#include "tariff/RuleCondition.h"

#include <functional>

#include <gtest/gtest.h>

#include "tariff/RuleList.h"
#include "tariff/TarifValueAssign.h"
#include "tests/tariff/TariffTestSupport.h"

namespace {

// Whether a rule of the given conditions holds: the provider's price is 2,
// the rule's 1.
bool Holds(const std::string& conditions, const COleDateTime& now, bool holiday = false,
           const std::function<void(CTarif&)>& setup = {})
{
    // The price tells whether the rule took effect: it stays 2 when the conditions fail and
    // becomes 1 when they hold. Both values are exact as floats, so comparing with == works.
    auto t = tarifftest::ProviderFromXml("<set a=\"preis\" b=\"2\"/><rule>" + conditions +
                                         "<set a=\"preis\" b=\"1\"/></rule>");
    // A text that yields no provider counts as a rule that does not hold.
    if (!t)
        return false;
    // Must run before ApplyValues, because the conditions read what it sets, such as the
    // registration date.
    if (setup)
        setup(*t);
    CTarifRuleParam param(now, holiday);
    t->ApplyValues(param);
    // Taken from the price before the tree is asked, so the two answers come about independently.
    bool compiled = t->GetPrice() == 1.0f;
    // The flat form the reader compiles must decide as the tree does.
    bool tree = t->GetRules()->GetRules().front()->Matches(*t, param);
    EXPECT_EQ(compiled, tree) << conditions;
    return compiled;
}

COleDateTime At(int y, int m, int d, int h = 12, int mi = 0, int s = 0)
{
    return COleDateTime(y, m, d, h, mi, s);
}

void RegisteredOn(CTarif& t, const COleDateTime& date)
{
    t.SetRegistrationDate(date);
}

}  // namespace

TEST(RuleQuery, EveryVariableOfTheTable)
{
    // Thursday 28 December 2006, 19:42:10.
    CTarifRuleParam param(At(2006, 12, 28, 19, 42, 10), false);
    CTarif t;
    t.SetCalls(7);
    t.SetOnlineMinutes(250);
    // The value is the variable minus the operand: datum.tag on the 28th with operand 3 gives 25.
    // Weeks begin on Sunday with 0, so this Thursday is 4 and stunde.woche is 4 * 24 + 19 = 115.
    // Month values count from the first: 27 * 1440 + 1182 = 40062 minutes. datum.iso counts
    // calendar days whatever the time, hence -4 to 1 January. A day that does not exist, an
    // unknown name and a name in other capitals give 0 whatever the operand.
    struct Case {
        const char* variable;
        int32_t operand;
        int32_t value;
    } cases[] = {
        {"tag.jahr", 0, 362},         {"tag.monat", 0, 28},          {"datum.tag", 3, 25},
        {"tag.woche", 0, 4},          {"tag.woche", 4, 0},           {"stunde.tag", 0, 19},
        {"stunde.woche", 0, 115},     {"stunde.monat", 0, 667},      {"minute.tag", 0, 1182},
        {"minute.woche", 0, 6942},    {"minute.monat", 0, 40062},    {"feiertag", 0, 0},
        {"feiertag", 1, -1},          {"anrufe.gesamt", 0, 7},       {"anrufe.monat", 2, 5},
        {"anrufe.woche", 0, 7},       {"anrufe.tag", 0, 7},          {"online.gesamt", 0, 250},
        {"online.monat", 300, -50},   {"online.woche", 0, 250},      {"online.tag", 0, 250},
        {"datum.jahr", 2006, 0},      {"datum.monat", 0, 12},        {"datum.iso", 20061201, 27},
        {"datum.iso", 20070101, -4},  {"datum.iso", 20061332, 0},    {"anmeldungsdauer", 100, 0},
        {"Tag.Woche", 0, 0},          {"unbekannt", 5, 0},
    };
    for (const auto& c : cases) {
        CRuleQuery q(CRuleQuery::kEq, c.variable, c.operand);
        EXPECT_EQ(q.RuleKeywordValue(t, param, c.operand), c.value) << c.variable << " " << c.operand;
    }

    // Until here the tariff had no registration date, and anmeldungsdauer gave 0 even with operand
    // 100. From 27 December 19:00 to 19:42 the next day it is one day and 42 minutes, with the ten
    // seconds dropped.
    t.SetRegistrationDate(At(2006, 12, 27, 19, 0, 0));
    CRuleQuery duration(CRuleQuery::kEq, "anmeldungsdauer", 0);
    EXPECT_EQ(duration.RuleKeywordValue(t, param, 0), 24 * 60 + 42);
    EXPECT_EQ(duration.RuleKeywordValue(t, param, 100), 24 * 60 + 42 - 100);
    CRuleQuery since(CRuleQuery::kEq, "anmeldungsdatum", 0);
    // From midnight on 20 December to the registration at 19:00 on the 27th it is 7.8 days, cut to
    // 7. Unlike datum.iso, this variable takes the time of day into account.
    EXPECT_EQ(since.RuleKeywordValue(t, param, 20061220), 7);
    EXPECT_EQ(since.RuleKeywordValue(t, param, 20061231), -3);  // truncated toward zero
    EXPECT_EQ(since.RuleKeywordValue(t, param, 20061300), 0);  // no such date
}

TEST(RuleQuery, ComparisonCodesOnTheSignOfTheValue)
{
    CTarif t;
    t.SetCalls(5);
    CTarifRuleParam param(At(2006, 12, 28), false);
    // A comparison looks at the sign of value minus operand: with 5 calls, kGt 4 sees 1 and holds,
    // kGt 5 sees 0 and does not. kInRange includes both ends, so 5 to 5 holds. The codes 7 and -1
    // name no comparison, and such a query never holds.
    struct Case {
        int32_t op, operand1, operand2;
        bool holds;
    } cases[] = {
        {CRuleQuery::kEq, 5, 0, true},      {CRuleQuery::kEq, 4, 0, false},
        {CRuleQuery::kGt, 4, 0, true},      {CRuleQuery::kGt, 5, 0, false},
        {CRuleQuery::kLt, 6, 0, true},      {CRuleQuery::kLt, 5, 0, false},
        {CRuleQuery::kGe, 5, 0, true},      {CRuleQuery::kGe, 6, 0, false},
        {CRuleQuery::kLe, 5, 0, true},      {CRuleQuery::kLe, 4, 0, false},
        {CRuleQuery::kNe, 4, 0, true},      {CRuleQuery::kNe, 5, 0, false},
        {CRuleQuery::kInRange, 5, 5, true}, {CRuleQuery::kInRange, 1, 9, true},
        {CRuleQuery::kInRange, 6, 9, false}, {CRuleQuery::kInRange, 1, 4, false},
        {7, 5, 0, false},                   {-1, 5, 0, false},
    };
    for (const auto& c : cases) {
        CRuleQuery q(c.op, "anrufe.tag", c.operand1, c.operand2);
        EXPECT_EQ(q.Evaluate(t, param), c.holds) << "op " << c.op << " " << c.operand1 << "-" << c.operand2;
    }
}

TEST(RuleEvaluation, ConditionsAtTheirMoments)
{
    const COleDateTime sunday = At(2006, 3, 5);
    const COleDateTime saturday = At(2006, 3, 4);
    const COleDateTime monday = At(2006, 3, 6);
    const COleDateTime wednesday = At(2006, 3, 8);
    const COleDateTime thursday = At(2006, 3, 9);
    // Hours are whole numbers, so 8-18 lasts until 18:59:59. A single number in in-range means
    // from 0 up to it, and an open end such as "-2" or "5-" has no limit on that side. Sunday
    // counts as a holiday even without the flag.
    struct Case {
        const char* what;
        // An unknown variable has the value 0 for every operand. So eq, ge, le and in-range hold,
        // while gt, lt and ne do not, and a misspelled name can switch a rule on.
        std::string conditions;
        // The not element holds when at least one child fails: it negates the "and" of its
        // children. An empty "and" is true, so an empty not is false, and an empty or has no child
        // that could hold.
        COleDateTime now;
        bool holiday;
        bool holds;
    } cases[] = {
        {"evening from 18:00", "<in-range v=\"stunde.tag\" o=\"18-23\"/>", At(2006, 3, 6, 18, 0, 0), false, true},
        {"not yet at 17:59:59", "<in-range v=\"stunde.tag\" o=\"18-23\"/>", At(2006, 3, 6, 17, 59, 59), false, false},
        {"still at 23:59:59", "<in-range v=\"stunde.tag\" o=\"18-23\"/>", At(2006, 3, 6, 23, 59, 59), false, true},
        {"8-18 until 18:59", "<in-range v=\"stunde.tag\" o=\"8-18\"/>", At(2006, 3, 6, 18, 59, 0), false, true},
        {"8-18 not at 19:00", "<in-range v=\"stunde.tag\" o=\"8-18\"/>", At(2006, 3, 6, 19, 0, 0), false, false},
        {"range without dash from 0", "<in-range v=\"stunde.tag\" o=\"12\"/>", At(2006, 3, 6, 0, 30), false, true},
        {"Sunday is day 0", "<eq v=\"tag.woche\" o=\"0\"/>", sunday, false, true},
        {"Monday is not", "<eq v=\"tag.woche\" o=\"0\"/>", monday, false, false},
        {"ne Sunday on Monday", "<ne v=\"tag.woche\" o=\"0\"/>", monday, false, true},
        {"ne Sunday on Sunday", "<ne v=\"tag.woche\" o=\"0\"/>", sunday, false, false},
        {"list 0,6 Sunday", "<in-range v=\"tag.woche\" o=\"0,6\"/>", sunday, false, true},
        {"list 0,6 Saturday", "<in-range v=\"tag.woche\" o=\"0,6\"/>", saturday, false, true},
        {"list 0,6 Monday", "<in-range v=\"tag.woche\" o=\"0,6\"/>", monday, false, false},
        {"list -2,5- Monday", "<in-range v=\"tag.woche\" o=\"-2,5-\"/>", monday, false, true},
        {"list -2,5- Wednesday", "<in-range v=\"tag.woche\" o=\"-2,5-\"/>", wednesday, false, false},
        {"list -2,5- Saturday", "<in-range v=\"tag.woche\" o=\"-2,5-\"/>", saturday, false, true},
        {"list with range", "<in-range v=\"minute.tag\" o=\"1080-1439,0-479\"/>", At(2006, 3, 6, 7, 59, 0), false, true},
        {"list with range, day", "<in-range v=\"minute.tag\" o=\"1080-1439,0-479\"/>", At(2006, 3, 6, 8, 0, 0), false, false},
        {"holiday on Sunday", "<eq v=\"feiertag\" o=\"J\"/>", sunday, false, true},
        {"holiday listed", "<eq v=\"feiertag\" o=\"ja\"/>", thursday, true, true},
        {"holiday no", "<eq v=\"feiertag\" o=\"J\"/>", thursday, false, false},
        {"no holiday with N", "<eq v=\"feiertag\" o=\"N\"/>", thursday, false, true},
        {"N on a holiday", "<eq v=\"feiertag\" o=\"N\"/>", thursday, true, false},
        {"first of the month", "<eq v=\"tag.monat\" o=\"1\"/>", At(2006, 2, 1, 0, 0, 0), false, true},
        {"month end is not", "<eq v=\"tag.monat\" o=\"1\"/>", At(2006, 1, 31, 23, 59, 59), false, false},
        {"last hours of February 2008", "<ge v=\"minute.monat\" o=\"40320\"/>", At(2008, 2, 29, 0, 0, 0), false, true},
        {"datum.iso from a day", "<ge v=\"datum.iso\" o=\"20060301\"/>", At(2006, 3, 1, 0, 0, 0), false, true},
        {"datum.iso the day before", "<ge v=\"datum.iso\" o=\"20060301\"/>", At(2006, 2, 28, 23, 59, 59), false, false},
        {"unknown eq", "<eq v=\"mondphase\" o=\"3\"/>", monday, false, true},
        {"unknown ge", "<ge v=\"mondphase\" o=\"3\"/>", monday, false, true},
        {"unknown le", "<le v=\"mondphase\" o=\"3\"/>", monday, false, true},
        {"unknown in-range", "<in-range v=\"mondphase\" o=\"5-7\"/>", monday, false, true},
        {"unknown gt", "<gt v=\"mondphase\" o=\"3\"/>", monday, false, false},
        {"unknown lt", "<lt v=\"mondphase\" o=\"3\"/>", monday, false, false},
        {"unknown ne", "<ne v=\"mondphase\" o=\"3\"/>", monday, false, false},
        {"rule of no conditions", "", monday, false, true},
        {"empty and", "<and/>", monday, false, true},
        {"empty or", "<or/>", monday, false, false},
        {"empty not", "<not/>", monday, false, false},
        {"not: one child false", "<not><eq v=\"tag.woche\" o=\"1\"/><eq v=\"tag.woche\" o=\"2\"/></not>", monday, false, true},
        {"not: all children true", "<not><eq v=\"tag.woche\" o=\"1\"/><lt v=\"stunde.tag\" o=\"13\"/></not>", monday, false, false},
        {"or of two", "<or><eq v=\"tag.woche\" o=\"6\"/><eq v=\"tag.woche\" o=\"1\"/></or>", monday, false, true},
        {"rule ands its conditions", "<eq v=\"tag.woche\" o=\"1\"/><gt v=\"stunde.tag\" o=\"12\"/>", monday, false, false},
        {"nested", "<or><and><eq v=\"tag.woche\" o=\"1\"/><not><lt v=\"stunde.tag\" o=\"10\"/></not></and></or>", monday, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Holds(c.conditions, c.now, c.holiday), c.holds) << c.what;
}

TEST(RuleEvaluation, RegistrationVariables)
{
    // Noon matters here: registration at noon on 5 March is half a day away from the midnights
    // that anmeldungsdatum compares with.
    const COleDateTime now = At(2006, 3, 15, 12, 0, 0);
    auto none = [](CTarif&) {};
    auto tenDaysAgo = [&](CTarif& t) { RegisteredOn(t, At(2006, 3, 5, 12, 0, 0)); };
    // Without a registration anmeldungsdauer is 0 and compares like any 0, but no comparison of
    // anmeldungsdatum holds, not even ne. Ten days are 14400 minutes. Against 7 March the
    // registration lies 1.5 days earlier, cut to -1, so ge fails there although it still holds
    // against the 6th.
    struct Case {
        const char* conditions;
        std::function<void(CTarif&)> setup;
        bool holds;
    } cases[] = {
        {"<eq v=\"anmeldungsdauer\" o=\"0\"/>", none, true},
        {"<ge v=\"anmeldungsdauer\" o=\"0\"/>", none, true},
        {"<le v=\"anmeldungsdauer\" o=\"0\"/>", none, true},
        {"<gt v=\"anmeldungsdauer\" o=\"0\"/>", none, false},
        {"<eq v=\"anmeldungsdauer\" o=\"14400\"/>", tenDaysAgo, true},
        {"<lt v=\"anmeldungsdauer\" o=\"43200\"/>", tenDaysAgo, true},
        {"<eq v=\"anmeldungsdatum\" o=\"20060305\"/>", none, false},
        {"<ne v=\"anmeldungsdatum\" o=\"20060305\"/>", none, false},
        {"<gt v=\"anmeldungsdatum\" o=\"20060305\"/>", none, false},
        {"<lt v=\"anmeldungsdatum\" o=\"20060305\"/>", none, false},
        {"<ge v=\"anmeldungsdatum\" o=\"20060305\"/>", none, false},
        {"<le v=\"anmeldungsdatum\" o=\"20060305\"/>", none, false},
        {"<in-range v=\"anmeldungsdatum\" o=\"20060101-20061231\"/>", none, false},
        {"<eq v=\"anmeldungsdatum\" o=\"20060305\"/>", tenDaysAgo, true},
        {"<ge v=\"anmeldungsdatum\" o=\"20060301\"/>", tenDaysAgo, true},
        {"<ge v=\"anmeldungsdatum\" o=\"20060306\"/>", tenDaysAgo, true},  // -0.5 days is 0 whole days
        {"<ge v=\"anmeldungsdatum\" o=\"20060307\"/>", tenDaysAgo, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Holds(c.conditions, now, false, c.setup), c.holds) << c.conditions;
}

TEST(RuleEvaluation, ProviderSetIsForcedAndLaterRulesWin)
{
    auto t = tarifftest::ProviderFromXml(
        "<set a=\"preis\" b=\"2.0\" c=\"grundgebuehr\" d=\"3\"/>"
        "<rule><in-range v=\"stunde.tag\" o=\"18-23\"/><set a=\"preis\" b=\"1.0\" c=\"takt\" d=\"60\"/></rule>"
        "<rule><eq v=\"stunde.tag\" o=\"20\"/><set a=\"preis\" b=\"0.5\"/></rule>"
        "<rule><eq v=\"stunde.tag\" o=\"21\"/><set a=\"takt\" b=\"10\"/></rule>");
    ASSERT_TRUE(t);
    // At 20 hours two rules match: the second replaces the price, but the pulse of 60 from the
    // first stays because the second sets none. At 21 it is the other way round, with the price
    // from the first rule and the pulse from the third.
    struct Step {
        int hour;
        float price;
        int pulse;
    } steps[] = {
        {19, 1.0f, 60}, {20, 0.5f, 60}, {21, 1.0f, 10},
        // The provider set gives no pulse, so it forces 1 again.
        {12, 2.0f, 1},
    };
    // The same tariff runs through all steps, and noon comes last, so a value left over from an
    // evening rule would be noticed.
    for (const auto& s : steps) {
        t->ApplyValues(CTarifRuleParam(At(2006, 3, 6, s.hour), false));
        EXPECT_EQ(t->GetPrice(), s.price) << s.hour;
        EXPECT_EQ(t->GetPulse(), s.pulse) << s.hour;
        EXPECT_EQ(t->GetBasicFee(), 3.0f);
        // Neither value is named in any set, so the forced provider set puts them to 0.
        EXPECT_EQ(t->GetFreeMinutes(), 0);
        EXPECT_EQ(t->GetDialInFee(), 0.0f);
    }

    // Only a provider set overwrites values that no rule mentions. Without one, a price set by
    // hand survives ApplyValues.
    CTarif fallback;  // no provider set: keeps what it holds
    fallback.SetPrice(1.48f);
    fallback.ApplyValues(CTarifRuleParam(At(2006, 3, 6), false));
    EXPECT_EQ(fallback.GetPrice(), 1.48f);
}

TEST(RuleEvaluation, RankingFlipsAtSixPm)
{
    auto flat = tarifftest::ProviderFromXml("<name>Flat</name><set a=\"preis\" b=\"1.5\"/>");
    auto evening = tarifftest::ProviderFromXml(
        "<name>Abend</name><set a=\"preis\" b=\"2\"/>"
        "<rule><ge v=\"minute.tag\" o=\"1080\"/><set a=\"preis\" b=\"1\"/></rule>");
    ASSERT_TRUE(flat && evening);
    CTarifSortParam sort;
    // Both tariffs need their values for the same moment before they are compared, since Compare
    // works with what ApplyValues last left in them.
    auto rank = [&](const COleDateTime& now) {
        CTarifRuleParam param(now, false);
        flat->ApplyValues(param);
        evening->ApplyValues(param);
        return evening->Compare(*flat, &sort);
    };
    // The result is 1 while the evening tariff costs 2 against 1.5, and -1 once its rule lowers it
    // to 1. Minute 1080 is 18:00, and at midnight minute.tag starts again at 0, so the order turns
    // back.
    EXPECT_EQ(rank(At(2006, 3, 6, 17, 59, 0)), 1);
    EXPECT_EQ(rank(At(2006, 3, 6, 18, 0, 0)), -1);
    EXPECT_EQ(rank(At(2006, 3, 6, 23, 59, 59)), -1);
    EXPECT_EQ(rank(At(2006, 3, 7, 0, 0, 0)), 1);
}

TEST(RuleEvaluation, FreeMinutesWhileThePeriodLasts)
{
    auto t = tarifftest::ProviderFromXml(
        "<freiminuten>J</freiminuten><set a=\"preis\" b=\"0.5\" c=\"grundgebuehr\" d=\"4.95\"/>"
        "<rule><lt v=\"online.monat\" o=\"300\"/><set a=\"preis\" b=\"0\" c=\"freimin\" d=\"300\"/></rule>");
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->HasFreeMinutes());
    EXPECT_EQ(t->GetPeriodKind(), 1);
    CTarifRuleParam param(At(2006, 3, 6), false);
    // The rule asks for less than 300 minutes, so 299 is the last count that still gets price 0.
    t->SetOnlineMinutes(299);
    t->ApplyValues(param);
    EXPECT_EQ(t->GetPrice(), 0.0f);
    EXPECT_EQ(t->GetFreeMinutes(), 300);
    // At 300 the rule no longer matches. The forced provider set brings back 0.5 and clears the
    // free minutes, while the basic fee is the same on both sides of the limit.
    t->SetOnlineMinutes(300);
    t->ApplyValues(param);
    EXPECT_EQ(t->GetPrice(), 0.5f);
    EXPECT_EQ(t->GetFreeMinutes(), 0);
    EXPECT_EQ(t->GetBasicFee(), 4.95f);
}

TEST(TarifValueAssign, PulseOfZeroOrLessIsIgnored)
{
    CTarifValueAssign set;
    // Refused values leave no trace: the set still counts as having no pulse and reports its
    // default of 1.
    set.SetPulse(0);
    set.SetPulse(-10);
    EXPECT_FALSE(set.HasPulse());
    EXPECT_EQ(set.GetPulse(), 1);
    CTarif t;
    t.SetPulse(60);
    // Without force, only values the set really holds are transferred, so the tariff keeps its 60.
    set.Apply(t, false);
    EXPECT_EQ(t.GetPulse(), 60);
    // With force, the default is written as well. This is how a provider set without a pulse
    // returns the tariff to 1.
    set.Apply(t, true);
    EXPECT_EQ(t.GetPulse(), 1);
}
