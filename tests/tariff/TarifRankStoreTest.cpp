// A recalculation over the list-wide store against the plain way: every
// tariff working out its own rules, the candidates inserted one by one.
#include "tariff/TarifRankStore.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "tariff/RuleCondition.h"
#include "tariff/TarifFileReader.h"
#include "tariff/TarifFilter.h"
#include "tariff/TarifModul.h"
#include "tariff/TarifValueAssign.h"
#include "tests/tariff/TarifModulSupport.h"

using namespace tarifftest;

namespace {

template <typename T>
T Pick(std::mt19937& random, std::initializer_list<T> choices)
{
    return choices.begin()[random() % choices.size()];
}

std::string Comparison(std::mt19937& random)
{
    auto n = [&](int low, int high) { return std::to_string(low + static_cast<int>(random() % (high - low + 1))); };
    switch (random() % 10) {
    case 0: return "<in-range var=\"stunde.tag\" wert=\"" + n(0, 12) + "-" + n(12, 23) + "\"/>";
    case 1: return "<in-range var=\"tag.woche\" wert=\"1-5\"/>";
    case 2: return std::string("<eq var=\"feiertag\" wert=\"") + Pick(random, {"J", "N"}) + "\"/>";
    case 3: return "<eq var=\"tag.woche\" wert=\"" + n(0, 6) + "\"/>";
    case 4: return "<in-range var=\"minute.tag\" wert=\"" + n(1000, 1200) + "-1439,0-" + n(240, 420) + "\"/>";
    case 5: return "<lt var=\"online.monat\" wert=\"" + n(0, 90) + "\"/>";
    case 6: return "<ge var=\"anrufe.tag\" wert=\"" + n(0, 4) + "\"/>";
    case 7: return "<lt var=\"anmeldungsdauer\" wert=\"" + n(0, 500000) + "\"/>";
    case 8: return "<gt var=\"anmeldungsdatum\" wert=\"2026" + n(10, 12) + "01\"/>";
    default: return "<le var=\"datum.iso\" wert=\"202612" + n(10, 20) + "\"/>";
    }
}

std::string Conditions(std::mt19937& random, int depth)
{
    if (depth == 0 || random() % 3 == 0)
        return Comparison(random);
    const char* node = Pick(random, {"and", "or", "not"});
    std::string children;
    for (int i = 1 + static_cast<int>(random() % 3); i > 0; --i)
        children += Conditions(random, depth - 1);
    return std::string("<") + node + ">" + children + "</" + node + ">";
}

std::string ValueSet(std::mt19937& random, bool providerLevel)
{
    std::string xml = "<set";
    int n = 1;
    auto add = [&](const char* keyword, const char* value) {
        std::string i = n == 1 ? "" : std::to_string(n);
        xml += std::string(" art") + i + "=\"" + keyword + "\" wert" + i + "=\"" + value + "\"";
        ++n;
    };
    // Few values, so that many tariffs tie on every field.
    if (providerLevel || random() % 4 != 0)
        add("preis", Pick(random, {"0", "0.5", "1.5", "1.5", "2"}));
    if (providerLevel || random() % 3 == 0)
        add("takt", Pick(random, {"1", "60", "60", "10"}));
    if (random() % 4 == 0)
        add("pfgeinwahl", Pick(random, {"0", "0.5"}));
    if (random() % 5 == 0)
        add("grundgebuehr", Pick(random, {"0", "4.95"}));
    if (random() % 5 == 0)
        add("freimin", Pick(random, {"0", "30"}));
    return xml + "/>";
}

std::string RandomList(uint32_t seed, int providers)
{
    std::mt19937 random(seed);
    std::string xml = "<Providerliste date=\"2026-12-01\">";
    for (int p = 0; p < providers; ++p) {
        xml += "<Provider id=\"id-" + std::to_string(1000 + p) + "\"" + (random() % 10 == 0 ? " active=\"n\"" : "") +
               ">";
        xml += std::string("<name>") + Pick(random, {"Alpha", "alpha", "Beta", "Gamma"}) + "</name>";
        xml += std::string("<anmeldepflichtig>") + (random() % 3 == 0 ? "J" : "N") + "</anmeldepflichtig>";
        xml += std::string("<validdate>") + Pick(random, {"31.12.2099", "31.12.2099", "31.12.2099", "1.1.2020"}) +
               "</validdate>";
        xml += ValueSet(random, true);
        for (int r = static_cast<int>(random() % 6); r > 0; --r)
            xml += "<rule>" + Conditions(random, 3) + ValueSet(random, false) + "</rule>";
        xml += "</Provider>";
    }
    return xml + "</Providerliste>";
}

// The counters, registration and period end a recalculation reads, the
// same for the tariff in either list; each on its own, so that many tariffs
// have one of them only, and some none.
void GiveState(CTarif& t, std::mt19937& random)
{
    if (random() % 2 == 0)
        t.SetCalls(static_cast<int32_t>(1 + random() % 5));
    if (random() % 2 == 0)
        t.SetOnlineMinutes(static_cast<int32_t>(1 + random() % 99));
    if (random() % 3 == 0)
        t.SetRegistrationDate(COleDateTime(2026, 10 + static_cast<int>(random() % 3), 5, 0, 0, 0));
    t.SetRegistered(random() % 4 == 0);
    if (random() % 5 == 0)
        t.SetPeriodEnd(COleDateTime(2026, 12, 10 + static_cast<int>(random() % 3), 0, 0, 0));
}

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// With the store's numbers as narrow as the list allows, and as wide as
// large lists need.
class TarifRankStoreTest : public TariffMachineTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        TariffMachineTest::SetUp();
        modul.Attach(host.get());
        modul.GetTarifList().SetWideRankLayout(GetParam());
    }

    // The same list in the module and as plain records in id order.
    void Load(const std::string& xml)
    {
        CTarifFileReader forList, forPlain;
        ASSERT_TRUE(forList.Parse(xml));
        ASSERT_TRUE(forPlain.Parse(xml));
        modul.GetTarifList().SetTarifs(forList.TakeTariffs());
        plain = forPlain.TakeTariffs();
        std::sort(plain.begin(), plain.end(), [](const auto& a, const auto& b) { return a->GetId() < b->GetId(); });
        std::mt19937 random(11);
        for (const auto& t : plain) {
            std::mt19937 same = random;
            GiveState(*t, random);
            GiveState(*modul.FindTarif(t->GetId()), same);
        }
    }

    // Both ways for the moment; every tariff's values and both rankings
    // must be the same.
    void Compare(const COleDateTime& now, bool holiday, const std::string& what)
    {
        SCOPED_TRACE(what);
        CTarifRuleParam param(now, holiday);
        CTarifSortParam sortParam;
        int flags = 0;
        const CTarifListSorted& ranked = modul.GetTarifList().Recalculate(&sortParam, param, flags, nullptr);

        const TarifFilterView filter = modul.FilterView();
        const COleDateTime today = param.Today();
        bool allExpired = true;
        for (const auto& t : plain) {
            if (t->IsActive() && !filter.Hides(*t) &&
                !(t->IsRegistrationRequired() && t->GetRegistrationDate().m_dt != 0) && t->IsValidOn(today))
                allExpired = false;
        }
        CTarifListSorted expected;
        std::vector<CTarif*> candidates;
        for (const auto& t : plain) {
            t->ApplyValues(param);
            if (t->IsActive() && (allExpired || t->IsValidOn(today)) && !filter.Hides(*t))
                candidates.push_back(t.get());
        }
        if (insertAllAtOnce) {
            expected.InsertAll(candidates);
        } else {
            for (CTarif* t : candidates)
                expected.Insert(t);
        }

        for (const auto& t : plain) {
            const CTarif* stored = modul.FindTarif(t->GetId());
            ASSERT_TRUE(stored);
            EXPECT_EQ(Bits(stored->GetPrice()), Bits(t->GetPrice())) << t->GetId();
            EXPECT_EQ(Bits(stored->GetBasicFee()), Bits(t->GetBasicFee())) << t->GetId();
            EXPECT_EQ(Bits(stored->GetDialInFee()), Bits(t->GetDialInFee())) << t->GetId();
            EXPECT_EQ(stored->GetPulse(), t->GetPulse()) << t->GetId();
            EXPECT_EQ(stored->GetFreeMinutes(), t->GetFreeMinutes()) << t->GetId();
        }
        EXPECT_EQ(Ids(ranked.GetAll()), Ids(expected.GetAll()));
        EXPECT_EQ(Ids(ranked.GetUsable()), Ids(expected.GetUsable()));
        EXPECT_FALSE(ranked.GetAll().empty());
    }

    void CompareAtSeveralMoments(const std::string& what)
    {
        struct Moment {
            COleDateTime now;
            bool holiday;
            const char* name;
        } moments[] = {
            {COleDateTime(2026, 12, 9, 7, 30, 0), false, "working-day morning"},
            {COleDateTime(2026, 12, 9, 18, 30, 0), false, "working-day evening"},
            {COleDateTime(2026, 12, 12, 12, 0, 0), false, "Saturday noon"},
            {COleDateTime(2026, 12, 13, 23, 59, 0), false, "Sunday night"},
            {COleDateTime(2026, 12, 24, 3, 0, 0), true, "holiday night"},
        };
        for (const auto& m : moments)
            Compare(m.now, m.holiday, what + ", " + m.name);
    }

    // The same change to the tariff of that id in both lists.
    template <typename Change>
    void ChangeBoth(const std::string& id, Change change)
    {
        change(*modul.FindTarif(id));
        for (const auto& t : plain) {
            if (t->GetId() == id)
                change(*t);
        }
    }

    CTarifModul modul;
    TarifCollection plain;
    // Where values have no order, inserting one by one (a binary search per
    // tariff) has none either: the ranking is then that of the whole
    // sequence inserted at once, as the list ranked before the store.
    bool insertAllAtOnce = false;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Layouts, TarifRankStoreTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Wide" : "Narrow"; });

TEST_P(TarifRankStoreTest, RanksAsEachTariffOnItsOwnWould)
{
    Load(RandomList(5, 400));
    CompareAtSeveralMoments("no filter");

    TarifFilter filter;
    filter.m_onlyUsable = true;
    filter.m_pulse1 = true;
    filter.m_pulse60 = true;
    host->settings.SetFilter(filter);
    host->settings.SetFilterProvider("id-1003<id-1010<id-99999");
    host->settings.SetNotInFilterProvider("id-1010<id-1011");
    CompareAtSeveralMoments("filtered");

    // Changes after the load reach the store: names, valid dates, value sets.
    ChangeBoth("id-1020", [](CTarif& t) { t.SetName("Aardvark"); });
    ChangeBoth("id-1021", [](CTarif& t) { t.SetValidDate("1.1.2021"); });
    ChangeBoth("id-1022", [](CTarif& t) {
        auto values = std::make_unique<CTarifValueAssign>();
        values->SetPrice(0.25f);
        t.SetDefaultValues(std::move(values));
    });
    CompareAtSeveralMoments("changed");

    // So do counters, registrations and switches, either way: tariffs that
    // had none get them, ones that had them lose them. Each change to ten
    // tariffs, so that it reaches rules and rankings.
    auto changeTen = [&](int first, auto change) {
        for (int id = first; id < first + 10; ++id)
            ChangeBoth("id-" + std::to_string(id), change);
    };
    changeTen(1030, [](CTarif& t) { t.SetCalls(3); });
    changeTen(1040, [](CTarif& t) { t.SetOnlineMinutes(45); });
    changeTen(1050, [](CTarif& t) { t.SetRegistrationDate(COleDateTime(2026, 11, 20, 0, 0, 0)); });
    changeTen(1060, [](CTarif& t) {
        t.SetCalls(0);
        t.SetOnlineMinutes(0);
        t.SetRegistrationDate(COleDateTime());
    });
    changeTen(1070, [](CTarif& t) { t.SetActive(!t.IsActive()); });
    changeTen(1080, [](CTarif& t) { t.SetRegistrationRequired(!t.IsRegistrationRequired()); });
    changeTen(1090, [](CTarif& t) { t.SetRegistered(!t.IsRegistered()); });
    changeTen(1100, [](CTarif& t) { t.SetPeriodEnd(COleDateTime(2026, 12, 11, 0, 0, 0)); });
    CompareAtSeveralMoments("counters changed");
}

TEST_P(TarifRankStoreTest, ValuesWithoutOrderRankAsTheyCompare)
{
    // Period ends of their own, one that is no date, a price that is no
    // number, a tariff without a default set: the comparison decides.
    insertAllAtOnce = true;
    Load(RandomList(9, 120));
    ChangeBoth("id-1005", [](CTarif& t) { t.SetPeriodEnd(COleDateTime(2026, 12, 31, 0, 0, 0)); });
    CompareAtSeveralMoments("period ends");
    ChangeBoth("id-1006", [](CTarif& t) {
        COleDateTime invalid;
        invalid.SetStatus(COleDateTime::invalid);
        t.SetPeriodEnd(invalid);
    });
    CompareAtSeveralMoments("an invalid period end");
    ChangeBoth("id-1007", [](CTarif& t) {
        auto values = std::make_unique<CTarifValueAssign>();
        values->SetPrice(std::numeric_limits<float>::quiet_NaN());
        values->SetDialInFee(-0.0f);
        t.SetDefaultValues(std::move(values));
    });
    CompareAtSeveralMoments("NaN");
    ChangeBoth("id-1008", [](CTarif& t) {
        t.SetDefaultValues(nullptr);
        t.SetPrice(0.7f);
    });
    CompareAtSeveralMoments("no default set");
}
