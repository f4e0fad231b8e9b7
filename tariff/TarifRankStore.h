#include <chrono>
#pragma once

#include <cstdint>
#include <vector>

#include "platform/OleDateTime.h"
#include "tariff/RuleList.h"
#include "tariff/Tarif.h"

class CTarifRuleParam;
class TarifFilterView;

// What a recalculation reads of the tariffs of a list, laid out once per
// load in arrays by the tariffs' order, so that ranking many providers runs
// through a few small arrays instead of five heap places per provider.
//
// Every condition of every rule is kept once, however many rules share it;
// those that depend on the moment alone are worked out once per
// recalculation. A tariff's part is its rules as pairs of condition and
// value set, its default value set, its name's place in the order of all
// names (so the ranking compares numbers only) and what decides whether it
// may still be offered. Of the tariff records a recalculation reads only
// the fields that change between recalculations (counters, registration,
// period end, active) and writes back the price values, as
// CTarif::ApplyValues does.
//
// The store follows the tariffs' revisions: a record whose rules, default
// values, id, name or valid date changed since the store was laid out has
// it laid out again before it is used.
class TarifRankStore {
public:
    // Takes the live fields of the tariffs of a list (in its order, by id)
    // into the store; every recalculation until Detach ranks these.
    void Attach(const std::vector<CTarif*>& tarifs);
    // Gives the fields back to the records; the tariffs must be the ones
    // attached (and still alive).
    void Detach(const std::vector<CTarif*>& tarifs);

    // Works out every tariff's price values for the moment and ranks the
    // candidates (active, valid today unless all have expired, not hidden
    // by the filter) as CTarifListSorted::InsertAll ranks them in the
    // tariffs' order: all of them, and the usable ones in the same order.
    // The tariffs are the ones attached.
    void Recalculate(const std::vector<CTarif*>& tarifs, const CTarifRuleParam& param,
                     const TarifFilterView& filter, const COleDateTime& today, bool allExpired,
                     std::vector<CTarif*>& all, std::vector<CTarif*>& usable);

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    enum Given : uint8_t { kPrice = 1, kBasicFee = 2, kFreeMinutes = 4, kPulse = 8, kDialInFee = 16 };
    struct Values {
        float price;
        float basicFee;
        float dialInFee;
        int32_t freeMinutes;
        int32_t pulse;
        uint8_t given;
        // Each compared value's place among all values of its kind in the
        // list's value sets (kNone: not known, as for values a tariff
        // without a default set was given, or NaN).
        uint32_t priceRank;
        uint32_t basicFeeRank;
        uint32_t dialInFeeRank;
        uint32_t pulseRank;
    };
    struct Rule {
        uint32_t condition;  // kNone: the rule has none and holds
        uint32_t values;
    };
    struct Condition {
        uint32_t firstStep;
        bool perTariff;  // reads the tariff's counters or registration
    };
    struct Entry {
        uint32_t firstRule;
        uint32_t ruleCount;
        uint32_t defaults;  // kNone: the tariff keeps the values it has
        uint32_t revision;
        uint32_t nameRank;
        bool plain;  // rules kept as trees: evaluated by the tariff itself
        bool fallback;
        COleDateTime lastValidDay;
    };
    // The compared fields of one candidate (see CTarif::CompareFields).
    struct Ranked {
        float price;
        float dialInFee;
        float basicFee;
        int32_t pulse;
        COleDateTime periodEnd;
        uint32_t nameRank;
        uint32_t index;
        uint32_t priceRank;
        uint32_t dialInFeeRank;
        uint32_t basicFeeRank;
        uint32_t pulseRank;
        bool registered;
        bool registrationRequired;
        bool usable;
    };
    struct Keyed {
        uint64_t key;
        uint32_t at;  // in m_ranked
    };

    void Build(const std::vector<CTarif*>& tarifs);
    // False when a tariff changed since the layout (nothing is ranked then).
    bool Evaluate(const std::vector<CTarif*>& tarifs, const CTarifRuleParam& param, const TarifFilterView& filter,
                  const COleDateTime& today, bool allExpired);
    void MarkListedIds(const std::vector<CTarif*>& tarifs, const TarifFilterView& filter);
    void RankValues();
    // The candidates' order into m_order.
    void Sort();
    // The same by one number per candidate made of the compared fields'
    // places, sorted by its bytes; false when the fields do not fit one.
    bool SortByKeys();

    bool m_built = false;
    std::vector<CTarif::Live> m_live;  // by the tariffs' order
    std::vector<Entry> m_entries;
    std::vector<Rule> m_rules;
    std::vector<Values> m_values;
    std::vector<Condition> m_conditions;
    std::vector<CRuleList::Step> m_steps;
    // Per recalculation: 1 the condition holds, 0 not, 2 it is the tariff's.
    std::vector<uint8_t> m_holds;
    std::vector<uint8_t> m_idRules;  // TarifFilterView::IdRule per tariff
    std::vector<uint32_t> m_marked;  // the tariffs whose id rule is set
    std::vector<Ranked> m_ranked;
    std::vector<uint32_t> m_order;
    std::vector<Keyed> m_keyed[2];
    // How many places each kind of value has: price, basic fee, dial-in
    // fee, interval; and the names.
    uint32_t m_places[4] = {};
    uint32_t m_namePlaces = 0;
    std::chrono::steady_clock::time_point m_te, m_tc;
};
