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
// provider, and reads as few bytes per provider as it can.
//
// Every condition of every rule is kept once, however many rules share it,
// and worked out once per recalculation for a tariff without counters or a
// registration (most of a long list); a tariff with them works out the
// conditions on them itself. A condition and what its value set gives are
// kept once too, as a rule's head. Each tariff is one run of numbers: its
// flags and rules' count, the run's length, its valid day's number, its
// name's place, its default value set, its rules' heads, then the values
// they give, each a number into a table of the distinct values of its kind.
// The heads lie apart from the values so that reading a rule does not wait
// for where the one before it ended, and the length so that the next
// tariff does not wait for this one's rules. The numbers are 16 bits wide
// where every table of the list is small enough, else 32. A tariff's name
// has its place in the order of all names and every value its place among
// those of its kind, so the ranking sorts by one number made of places
// instead of comparing records.
//
// The fields that change between recalculations (CTarif::Live, the price
// values written as CTarif::ApplyValues writes them, and a byte of flags
// the records keep up to date) are kept here for the attached records, so
// a recalculation reads none of the records themselves. A record whose
// rules, default values, id, name or valid date changed has the layout
// made again before it is used.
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

    // Lays out with 32-bit numbers whatever the list's size (for tests of
    // the layout large lists get).
    void SetWideLayout(bool wide)
    {
        m_forceWide = wide;
        m_built = false;
    }

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    // What a rule's value set gives.
    static constexpr uint32_t kPrice = 1, kBasicFee = 2, kFreeMinutes = 4, kPulse = 8, kDialInFee = 16;
    static constexpr int kAppliedShift = 5;
    // A tariff's first number: its flags, then its rules' count; the
    // second is its run's length.
    enum TarifFlag : uint32_t { kPlain = 1, kDefaults = 2 };
    static constexpr int kRuleCountShift = 2;
    // The valid day the fallback tariff has: always valid.
    static constexpr uint32_t kAlwaysValid = 0;

    // The distinct values of one kind (by their bits, so a value is written
    // back exactly as the set holds it) and each one's place in their order.
    template <typename T>
    struct Slot {
        T value;
        uint32_t place;  // kNone for NaN, which is in no order
    };
    template <typename T>
    struct Table {
        std::vector<Slot<T>> byId;
        uint32_t placeCount = 0;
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
    template <typename Word>
    bool Evaluate(const std::vector<Word>& words, const std::vector<CTarif*>& tarifs, const CTarifRuleParam& param,
                  const TarifFilterView& filter, const COleDateTime& today, bool allExpired);
    // What every tariff without counters and registration shares for the
    // moment: m_holds, m_headBits, m_dayOk.
    void WorkOutShared(const CRuleList::PlainValues& moment, const CTarifRuleParam& param,
                       const COleDateTime& today, bool allExpired);
    // A tariff's rules (their heads, then their values) into the numbers
    // of its values; the conditions on counters or registration are worked
    // out for the tariff unless `unset`.
    template <bool unset, typename Word>
    void ApplyRules(const Word* heads, uint32_t rules, uint32_t ids[5], const CTarif::Live& live,
                    const CRuleList::PlainValues& moment, const CTarifRuleParam& param) const;
    void MarkListedIds(const std::vector<CTarif*>& tarifs, const TarifFilterView& filter);
    // The candidates' order into `all` and `usable`.
    void Sort(const std::vector<CTarif*>& tarifs, std::vector<CTarif*>& all, std::vector<CTarif*>& usable);
    // The same by the candidates' keys, sorted by their bytes; false when
    // a compared value has no place or the places do not fit one number.
    bool SortByKeys();
    // The keys' bits below the period end's.
    int LowBits() const;

    bool m_built = false;
    bool m_forceWide = false;
    bool m_isWide = false;
    // By the tariffs' order.
    std::vector<CTarif::Live> m_live;
    std::vector<CTarif::Values> m_values;
    std::vector<uint8_t> m_states;  // CTarif::StateFlag
    // One run per tariff (see above), narrow or wide; five more at the end,
    // so a rule's values are read whether given or not.
    std::vector<uint16_t> m_narrow;
    std::vector<uint32_t> m_wide;
    std::vector<COleDateTime> m_validDays;  // the last valid days; kAlwaysValid first
    Table<float> m_prices;
    Table<float> m_basicFees;
    Table<float> m_dialInFees;
    Table<int32_t> m_pulses;
    Table<int32_t> m_freeMinutes;
    uint32_t m_namePlaces = 0;
    std::vector<uint32_t> m_nameRanks;  // also in the runs; here for the comparison sort
    // The conditions: those on the moment alone, then those on counters
    // or registration from m_firstOwn on, then one that always holds.
    std::vector<uint32_t> m_conditions;  // where each begins in m_steps
    std::vector<CRuleList::Step> m_steps;
    uint32_t m_firstOwn = 0;
    // The rules' heads: a condition and what its set gives.
    std::vector<uint32_t> m_headConditions;
    std::vector<uint8_t> m_headGiven;
    // Per recalculation: by condition whether it holds for a tariff
    // without counters and registration; by head what it gives and (above
    // kAppliedShift) what it gives then; by valid day whether it lets a
    // tariff be a candidate.
    std::vector<uint8_t> m_holds;
    std::vector<uint16_t> m_headBits;
    std::vector<uint8_t> m_dayOk;
    std::vector<uint8_t> m_idRules;  // TarifFilterView::IdRule per tariff
    std::vector<uint32_t> m_marked;  // the tariffs whose id rule is set
    std::vector<Keyed> m_keyed[2];  // the candidates, then the sort's room
    bool m_keysFit = false;  // every candidate's values have places
    bool m_endsDiffer = false;  // not every candidate has the first one's period end
    COleDateTime m_firstEnd;
    const std::vector<Keyed>* m_sorted = nullptr;
};
