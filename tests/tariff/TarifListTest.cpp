/*
 * Pins down how tariffs are ranked and which of them are shown. The fixture fills the list of a
 * CTarifModul from short rows, and Rank lets the module recalculate under the host's settings and
 * assignments before a test compares the resulting ids. The last two tests use CTarifListSorted
 * without a module and hold its bulk insert to inserting one by one and to a stable sort by
 * Compare.
 */
#include "tariff/TarifList.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "tariff/RuleCondition.h"
#include "tariff/TarifFilter.h"
#include "tariff/TarifValueAssign.h"
#include "tariff/TarifModul.h"
#include "tests/tariff/TarifModulSupport.h"

using namespace tarifftest;

namespace {

// The rows are written as positional lists, so the order of the fields matters. Fields left out
// describe a plain tariff with pulse 1, no fees, no registration and a distant end date.
struct TarifRow {
    const char* id;
    const char* name;
    float price;
    int pulse = 1;
    float dialInFee = 0;
    float basicFee = 0;
    bool registrationRequired = false;
    const char* validDate = "31.12.2099";
};

class TarifListTest : public TariffMachineTest {
protected:
    void SetUp() override
    {
        TariffMachineTest::SetUp();
        modul.Attach(host.get());
    }
    // Tariffs without rules keep the price values they are given.
    void Give(const std::vector<TarifRow>& rows)
    {
        TarifCollection tarifs;
        for (const auto& s : rows) {
            auto t = std::make_unique<CTarif>();
            t->SetId(s.id);
            t->SetName(s.name);
            t->SetPrice(s.price);
            t->SetPulse(s.pulse);
            t->SetDialInFee(s.dialInFee);
            t->SetBasicFee(s.basicFee);
            t->SetRegistrationRequired(s.registrationRequired);
            t->SetValidDate(s.validDate);
            tarifs.push_back(std::move(t));
        }
        // The list takes over the tariffs, so a pointer from FindTarif must not be used after
        // another call of Give.
        modul.GetTarifList().SetTarifs(std::move(tarifs));
    }
    const CTarifListSorted& Rank(CTarif* current = nullptr)
    {
        // -1 is none of the values the tests expect, so it shows up if Recalculate leaves the
        // flags unwritten.
        flags = -1;
        return modul.Recalculate(flags, current);
    }
    std::vector<std::string> Shown(const char* filter)
    {
        TarifFilter f;
        EXPECT_TRUE(ParseTarifFilter(filter, f));
        host->settings.SetFilter(f);
        return Ids(Rank().GetAll());
    }

    CTarifModul modul;
    int flags = -1;
};

using Ids_ = std::vector<std::string>;

}  // namespace

TEST_F(TarifListTest, RanksByPriceThenName)
{
    Give({{"id-b", "B", 1.0f}, {"id-c", "C", 2.0f}, {"id-a", "A", 1.0f}});
    // id-a is given last but ties with id-b on price, so its name decides and puts it first.
    EXPECT_EQ(Ids(Rank().GetAll()), (Ids_{"id-a", "id-b", "id-c"}));
}

TEST_F(TarifListTest, TiesBreakInTheRecordsOrder)
{
    // Each pair differs in one field only, the later fields favouring the other.
    Give({{"id-fee", "A", 1.0f, 1, 0.5f}, {"id-nofee", "B", 1.0f, 60, 0, 9}, {"id-p1", "C", 2.0f, 1, 0, 9},
          {"id-p60", "D", 2.0f, 60, 0, 0}, {"id-basic", "E", 3.0f, 1, 0, 5}, {"id-free", "F", 3.0f, 1, 0, 0, true},
          {"id-abc", "abc", 4.0f}, {"id-Abc", "Abc", 4.0f}});
    modul.FindTarif("id-free")->SetRegistrationDate(COleDateTime(2026, 1, 1, 0, 0, 0));
    // After the price come dial-in fee, pulse and basic fee: id-nofee leads although id-fee has
    // the shorter pulse, id-p1 beats id-p60 despite its basic fee of 9, and id-free beats id-basic
    // although its name sorts later.
    EXPECT_EQ(Ids(Rank().GetAll()),
              (Ids_{"id-nofee", "id-fee", "id-p1", "id-p60", "id-free", "id-basic", "id-Abc", "id-abc"}));
}

TEST_F(TarifListTest, RegisteredAndRegistrationFreeTariffsGoFirst)
{
    Give({{"id-req", "A", 1.0f, 1, 0, 0, true}, {"id-plain", "B", 1.0f}, {"id-reg", "C", 1.0f, 1, 0, 0, true}});
    modul.FindTarif("id-reg")->SetRegistered(true);
    modul.FindTarif("id-reg")->SetRegistrationDate(COleDateTime(2026, 1, 1, 0, 0, 0));
    const CTarifListSorted& sorted = Rank();
    // By name the order would be the reverse. At equal price the registered tariff leads, then the
    // one that needs no registration; the one that needs it and lacks it comes last and is missing
    // from the usable list.
    EXPECT_EQ(Ids(sorted.GetAll()), (Ids_{"id-reg", "id-plain", "id-req"}));
    EXPECT_EQ(Ids(sorted.GetUsable()), (Ids_{"id-reg", "id-plain"}));
}

TEST_F(TarifListTest, AnUnsetPeriodEndRanksFirst)
{
    Give({{"id-period", "A", 1.5f}, {"id-none", "B", 1.5f}});
    modul.FindTarif("id-period")->SetPeriodEnd(COleDateTime(2026, 12, 15, 0, 0, 0));
    // By name id-period would lead, so this order shows that the period end is compared before the
    // name.
    EXPECT_EQ(Ids(Rank().GetAll()), (Ids_{"id-none", "id-period"}));
}

TEST_F(TarifListTest, RegistrationDatesComeFromTheAssignments)
{
    Give({{"id-req", "A", 1.0f, 1, 0, 0, true}, {"id-plain", "B", 2.0f}});
    EXPECT_EQ(Ids(Rank().GetUsable()), (Ids_{"id-plain"}));
    host->assignments.SetTarifModul(&modul);
    host->assignments.Add("id-req", "Eintrag", COleDateTime(2026, 11, 1, 0, 0, 0));
    // With an assignment id-req has a registration date and counts as usable, and its price of 1.0
    // puts it ahead of id-plain at 2.0.
    EXPECT_EQ(Ids(Rank().GetUsable()), (Ids_{"id-req", "id-plain"}));
    EXPECT_EQ(modul.FindTarif("id-req")->GetRegistrationDate(), COleDateTime(2026, 11, 1, 0, 0, 0));
}

TEST_F(TarifListTest, ExpiredTariffsCountOnlyWhenAllAre)
{
    Give({{"id-old", "A", 1.0f, 1, 0, 0, false, "30.11.2026"}, {"id-new", "B", 2.0f},
          {"id-off", "C", 0.5f}});
    modul.FindTarif("id-off")->SetActive(false);
    // id-off is cheapest but switched off, and id-old is past its date, which leaves id-new.
    EXPECT_EQ(Ids(Rank().GetAll()), (Ids_{"id-new"}));
    EXPECT_FALSE(modul.AllExpired(0));

    modul.FindTarif("id-new")->SetValidDate("8.12.2026");
    EXPECT_TRUE(modul.AllExpired(0));
    // With both active tariffs expired, the ranking takes them back in instead of coming out
    // empty. The inactive id-off stays out.
    EXPECT_EQ(Ids(Rank().GetAll()), (Ids_{"id-old", "id-new"}));
    EXPECT_TRUE(CTarifList().AllExpired(0));  // an empty list
}

TEST_F(TarifListTest, FlagsTellWhenTheCurrentTariffFellBackOrLostItsFreeMinutes)
{
    // The flags add up: 1 for lost free minutes, 2 for falling back while costing money, so 3
    // means both.
    struct Case {
        float newPrice;  // of the current tariff, named Z
        float othersNewPrice;
        int freeMinutesBefore;
        int expected;
    } cases[] = {
        {1.2f, 0.8f, 0, 2},   // falls from first to last and costs money
        {0.0f, 0.0f, 0, 0},   // falls back by name, but free of charge
        {1.2f, 0.8f, 30, 3},  // also its free minutes ran out
        {0.3f, 0.8f, 30, 1},  // stays first
    };
    for (const auto& c : cases) {
        Give({{"id-cur", "Z", 0}, {"id-x", "B", 0}, {"id-y", "C", 0}});
        // The price goes into the default values, from which the next Recalculate takes it.
        auto priceSet = [&](const char* id, float price) {
            auto values = std::make_unique<CTarifValueAssign>();
            values->SetPrice(price);
            modul.FindTarif(id)->SetDefaultValues(std::move(values));
        };
        priceSet("id-cur", 0.5f);
        priceSet("id-x", 0.8f);
        priceSet("id-y", 0.9f);
        CTarif* current = modul.FindTarif("id-cur");
        Rank(current);
        // The current tariff has to start in first place, or the later change could not count as
        // falling back.
        ASSERT_EQ(modul.IndexOfUsable(current), 0);

        priceSet("id-cur", c.newPrice);
        priceSet("id-x", c.othersNewPrice);
        priceSet("id-y", c.othersNewPrice);
        current->SetFreeMinutes(c.freeMinutesBefore);  // the rules force 0 now
        Rank(current);
        EXPECT_EQ(flags, c.expected) << c.newPrice << " " << c.freeMinutesBefore;
    }
}

TEST_F(TarifListTest, FilterFlagsHideTariffs)
{
    Give({{"id-1s", "A", 1.0f, 1}, {"id-60s", "B", 1.0f, 60}, {"id-30s", "C", 1.0f, 30},
          {"id-req", "D", 1.0f, 1, 0, 0, true}, {"id-fee", "E", 1.0f, 1, 0.5f}, {"id-basic", "F", 1.0f, 1, 0, 4}});
    // The digits mean, in order: only registration, only usable, no dial-in fee, no basic fee,
    // pulse 1, pulse 60. Both pulse digits together widen the choice, so 000011 hides just id-30s.
    // The first two combine in the same way: 110000 shows everything, because a tariff here either
    // needs registration or is usable without it.
    struct Case {
        const char* filter;
        Ids_ shown;
    } cases[] = {
        {"000000", {"id-1s", "id-req", "id-basic", "id-30s", "id-60s", "id-fee"}},
        {"000011", {"id-1s", "id-req", "id-basic", "id-60s", "id-fee"}},
        {"000010", {"id-1s", "id-req", "id-basic", "id-fee"}},
        {"000001", {"id-60s"}},
        {"100000", {"id-req"}},
        {"010000", {"id-1s", "id-basic", "id-30s", "id-60s", "id-fee"}},
        {"110000", {"id-1s", "id-req", "id-basic", "id-30s", "id-60s", "id-fee"}},
        {"001000", {"id-1s", "id-req", "id-basic", "id-30s", "id-60s"}},
        {"000100", {"id-1s", "id-req", "id-30s", "id-60s", "id-fee"}},
        {"", {"id-1s", "id-req", "id-basic", "id-30s", "id-60s", "id-fee"}},
    };
    // The empty text has to parse as well and hides nothing, just like 000000.
    for (const auto& c : cases)
        EXPECT_EQ(Shown(c.filter), c.shown) << c.filter;
}

TEST_F(TarifListTest, ListedIdsMatchWholeIds)
{
    Give({{"id-1003", "A", 1.0f}, {"id-10034", "B", 1.0f}, {"id-10052", "C", 1.0f, 30}});
    host->settings.SetFilterProvider("id-1003");
    // id-1003 is also the beginning of id-10034, so a plain substring search would wrongly hide
    // both.
    EXPECT_EQ(Ids(Rank().GetAll()), (Ids_{"id-10034", "id-10052"}));
    host->settings.SetFilterProvider("id-10034<id-1003");
    // An id on this list stays visible although the filter list names it too: id-10034 is on both
    // lists, id-1003 on the first alone.
    host->settings.SetNotInFilterProvider("id-777<id-10034");
    EXPECT_EQ(Ids(Rank().GetAll()), (Ids_{"id-10034", "id-10052"}));

    TarifFilter pulse1;
    pulse1.m_pulse1 = true;
    host->settings.SetFilter(pulse1);
    EXPECT_EQ(Ids(Rank().GetAll()), (Ids_{"id-10034"}));
    // The pulse filter hid id-10052 with its pulse of 30. With Btx on it is shown again, while
    // id-1003 from the provider list stays hidden.
    host->settings.SetBtx(true);
    EXPECT_EQ(Ids(Rank().GetAll()), (Ids_{"id-10034", "id-10052"}));
}

TEST_F(TarifListTest, NameAndFilterListsAreByName)
{
    Give({{"id-b", "b", 1.0f}, {"id-a", "A", 1.0f, 60}, {"id-c", "C", 1.0f},
          {"id-old", "Alt", 1.0f, 1, 0, 0, false, "1.1.2020"}});
    modul.GetTarifList().BuildNameList();
    // The small b comes after C because capitals sort before small letters.
    EXPECT_EQ(Ids(modul.GetListByName()), (Ids_{"id-a", "id-c", "id-b"}));
    TarifFilter pulse1;
    pulse1.m_pulse1 = true;
    host->settings.SetFilter(pulse1);
    EXPECT_EQ(Ids(modul.BuildFilterLists(1)), (Ids_{"id-c", "id-b"}));
    // Read before the next call of BuildFilterLists, which builds the lists anew. id-a is here
    // because of its pulse of 60.
    EXPECT_EQ(Ids(modul.GetTarifList().GetFilteredOutList()), (Ids_{"id-a"}));
    // Passing 0 lets the expired id-old in, and its name Alt puts it first; passing 1 left it out.
    EXPECT_EQ(Ids(modul.BuildFilterLists(0)), (Ids_{"id-old", "id-c", "id-b"}));
}

TEST_F(TarifListTest, FilterTextRoundTrips)
{
    TarifFilter f;
    ASSERT_TRUE(ParseTarifFilter("100110", f));
    EXPECT_TRUE(f.m_onlyRegistration);
    EXPECT_FALSE(f.m_onlyUsable);
    EXPECT_FALSE(f.m_noDialInFee);
    EXPECT_TRUE(f.m_noBasicFee);
    EXPECT_TRUE(f.m_pulse1);
    EXPECT_FALSE(f.m_pulse60);
    EXPECT_EQ(FormatTarifFilter(f), "100110");
    // Five digits are enough, and the missing pulse 60 digit reads as off.
    EXPECT_TRUE(ParseTarifFilter("00001", f));
    EXPECT_TRUE(f.m_pulse1);
    EXPECT_FALSE(ParseTarifFilter("0001", f));
    // A refused text resets the filter, so the pulse 1 flag from the call before is gone.
    EXPECT_EQ(FormatTarifFilter(f), "000000");
}

TEST(TarifListSorted, BulkInsertMatchesOneByOne)
{
    // The fixed seed gives the same tariffs on each run. Four names, four prices, two pulses and
    // two registration states make at most 64 combinations for 300 tariffs, so ties are certain.
    std::mt19937 random(7);
    // The sorted lists hold plain pointers, so this vector has to keep the tariffs alive until the
    // last check.
    std::vector<std::unique_ptr<CTarif>> owned;
    std::vector<CTarif*> tarifs;
    for (int i = 0; i < 300; ++i) {
        auto t = std::make_unique<CTarif>();
        t->SetId("id-" + std::to_string(i));
        t->SetName(std::string(1, static_cast<char>('A' + random() % 4)));
        t->SetPrice(static_cast<float>(random() % 4) / 2);
        t->SetPulse(random() % 2 ? 1 : 60);
        t->SetRegistrationRequired(random() % 3 == 0);
        tarifs.push_back(t.get());
        owned.push_back(std::move(t));
    }
    CTarifListSorted one, bulk;
    for (CTarif* t : tarifs)
        one.Insert(t);
    bulk.InsertAll(tarifs);
    EXPECT_EQ(one.GetAll(), bulk.GetAll());
    EXPECT_EQ(one.GetUsable(), bulk.GetUsable());
    // The reference: a walk from the front to the first tariff that does not rank before.
    std::vector<CTarif*> walked;
    for (CTarif* t : tarifs) {
        auto at = walked.begin();
        // The walk also stops at an equal tariff, so of two that tie the one inserted later stands
        // in front.
        while (at != walked.end() && (*at)->Compare(*t, nullptr) < 0)
            ++at;
        walked.insert(at, t);
    }
    EXPECT_EQ(one.GetAll(), walked);
}

TEST(TarifListSorted, BulkInsertMatchesAStableSortByTheComparison)
{
    // Few values per field, so that most tariffs tie on some fields and many
    // on all of them; the bulk ranking must order them as the comparison does.
    struct Case {
        const char* what;
        std::vector<float> prices;
        std::vector<COleDateTime> periodEnds;
    };
    COleDateTime unset;
    COleDateTime invalid;
    // An invalid date differs from the default-constructed one that stands for an unset period
    // end, so both forms have to go through the sort.
    invalid.SetStatus(COleDateTime::invalid);
    // Ordering prices by their raw bits would fail here: negative floats would come out reversed,
    // and -0.0 and 0.0 differ in bits although they compare equal.
    const Case cases[] = {
        {"plain prices", {0.0f, 0.5f, 1.5f, 2.9f}, {unset}},
        {"negative prices and both zeros", {-1.5f, -0.0f, 0.0f, -0.25f, 3.0f}, {unset}},
        {"period ends set", {0.5f, 1.0f}, {unset, COleDateTime(2026, 12, 31, 0, 0, 0), COleDateTime(2027, 1, 1, 0, 0, 0)}},
        {"a period end not valid", {0.5f, 1.0f}, {unset, invalid, COleDateTime(2026, 12, 31, 0, 0, 0)}},
    };
    std::mt19937 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<CTarif>> owned;
        std::vector<CTarif*> tarifs;
        for (int i = 0; i < 2000; ++i) {
            auto t = std::make_unique<CTarif>();
            t->SetId("id-" + std::to_string(i));
            // Names that share their first bytes, or end early, or hold umlauts.
            static const char* const kNames[] = {"A", "B", "AB", "Anbieter", "Anbieter A", "Anbieter B",
                                                 "\xFC" "ber", "Anbieter \xFC"};
            // The literal with \xFC is split because b and e are hex digits and would be read as
            // part of the escape. Where char is signed, \xFC is negative, so comparing by char or
            // by unsigned byte can give different orders.
            t->SetName(kNames[random() % std::size(kNames)]);
            t->SetPrice(c.prices[random() % c.prices.size()]);
            t->SetPeriodEnd(c.periodEnds[random() % c.periodEnds.size()]);
            t->SetDialInFee(random() % 4 ? 0.0f : 9.9f);
            t->SetPulse(random() % 2 ? 1 : 60);
            t->SetBasicFee(random() % 5 ? 0.0f : 4.95f);
            t->SetRegistrationRequired(random() % 3 == 0);
            t->SetRegistered(random() % 4 == 0);
            tarifs.push_back(t.get());
            owned.push_back(std::move(t));
        }
        CTarifListSorted bulk;
        bulk.InsertAll(tarifs);
        // Inserting one by one puts a later tariff before the ones it ties
        // with, which is a stable sort of the reversed sequence.
        std::vector<CTarif*> expected(tarifs.rbegin(), tarifs.rend());
        // Stability keeps the reversed order among ties: if numbers 5 and 9 compare equal, 9 comes
        // out ahead of 5.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const CTarif* a, const CTarif* b) { return a->Compare(*b, nullptr) < 0; });
        EXPECT_EQ(bulk.GetAll(), expected);
    }
}
