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
// through a few small arrays in sequence instead of five heap places per
// provider.
//
// Every condition of every rule is kept once, however many rules share it;
// those that depend on the moment alone are worked out once per
// recalculation. Each tariff's default value set and rules follow one
// another in one array of numbers: a rule is its condition and what its set
// gives, then the values, each a number into a table of the distinct
// values of its kind. A tariff's name has its place in the order of all
// names and every value its place among those of its kind, so the ranking
// sorts by one number made of places instead of comparing records.
//
// The fields that change between recalculations (counters, registration,
// period end, active, the price values written as CTarif::ApplyValues
// writes them) are kept here for the attached records, so a recalculation
// reads none of the records themselves. A record whose rules, default
// values, id, name or valid date changed (its revision moved on) has the
// layout made again before it is used.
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
    // A rule's first number: its condition (a rule without one names the
    // one past the last, which always holds), and in the top bits what its
    // value set gives; then one number per value given.
    static constexpr uint32_t kPrice = 1, kBasicFee = 2, kFreeMinutes = 4, kPulse = 8, kDialInFee = 16;
    static constexpr int kGivenShift = 27;
    static constexpr uint32_t kConditionMask = (1u << kGivenShift) - 1;
    // A condition that reads the tariff's counters or registration: the
    // next number is where its steps begin in m_ownSteps. Such conditions
    // are rarely shared and are worked out per tariff, so they lie in the
    // order the tariffs are worked out.
    static constexpr uint32_t kOwn = kConditionMask;

    // The distinct values of one kind (by their bits, so a value is written
    // back exactly as the set holds it) and each one's place in their order.
    template <typename T>
    struct Table {
        std::vector<T> values;
        std::vector<uint32_t> places;  // kNone for NaN, which is in no order
        uint32_t placeCount = 0;
    };
    enum EntryFlag : uint8_t { kPlain = 1, kFallback = 2, kDefaults = 4 };
    struct Entry {
        uint32_t firstWord;  // the default set's five values (kDefaults), then the rules
        uint32_t endWord;
        uint32_t revision;
        uint32_t nameRank;
        uint8_t flags;  // kPlain: rules kept as trees, evaluated by the tariff itself
    };
    // The compared fields of one candidate (see CTarif::CompareFields), for
    // the sort of candidates whose values have no places.
    struct Ranked {
        float price;
        float dialInFee;
        float basicFee;
        int32_t pulse;
        COleDateTime periodEnd;
        uint32_t nameRank;
        uint32_t index;
        bool registered;
        bool registrationRequired;
        bool usable;
    };
    // A candidate by the places of its compared fields, the most
    // significant first: price, period end, dial-in fee, interval, basic
    // fee, registered, registration required, name.
    struct Keyed {
        uint64_t key;
        uint32_t index;  // the tariff's
        uint32_t usable;
    };

    void Build(const std::vector<CTarif*>& tarifs);
    // False when a tariff changed since the layout (nothing is ranked then).
    bool Evaluate(const std::vector<CTarif*>& tarifs, const CTarifRuleParam& param, const TarifFilterView& filter,
                  const COleDateTime& today, bool allExpired);
    void MarkListedIds(const std::vector<CTarif*>& tarifs, const TarifFilterView& filter);
    // The candidates' order into `all` and `usable`.
    void Sort(const std::vector<CTarif*>& tarifs, std::vector<CTarif*>& all, std::vector<CTarif*>& usable);
    // The same by the candidates' keys, sorted by their bytes; false when
    // a compared value has no place or the places do not fit one number.
    bool SortByKeys();
    // The keys' bits below the period end's.
    int LowBits() const;

    bool m_built = false;
    std::vector<CTarif::Live> m_live;  // by the tariffs' order
    std::vector<Entry> m_entries;
    std::vector<COleDateTime> m_lastValidDays;
    std::vector<uint32_t> m_words;
    Table<float> m_prices;
    Table<float> m_basicFees;
    Table<float> m_dialInFees;
    Table<int32_t> m_pulses;
    uint32_t m_namePlaces = 0;
    std::vector<uint32_t> m_conditions;  // where each begins in m_steps
    std::vector<CRuleList::Step> m_steps;
    std::vector<CRuleList::Step> m_ownSteps;
    std::vector<uint8_t> m_holds;  // per recalculation, by condition; one more that holds
    std::vector<uint8_t> m_idRules;  // TarifFilterView::IdRule per tariff
    std::vector<uint32_t> m_marked;  // the tariffs whose id rule is set
    std::vector<Keyed> m_keyed[2];  // the candidates, then the sort's room
    bool m_keysFit = false;  // every candidate's values have places
    bool m_endsDiffer = false;  // not every candidate has the first one's period end
    COleDateTime m_firstEnd;
    const std::vector<Keyed>* m_sorted = nullptr;
};
