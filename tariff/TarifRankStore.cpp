/*
 * Works out the current values of a list of tariffs and puts the visible ones in rank order.
 * Attach gives each tariff a slot in the store's arrays, Build flattens the rules into one row of
 * numbers with shared tables, and Recalculate runs Evaluate over that row and then Sort. A change
 * bit in a tariff's state makes Evaluate stop, upon which Recalculate builds again. Tariffs are
 * known by their index, so the same vector, in id order, has to be handed to Attach, Build and
 * Recalculate. Ranking uses packed integer keys where they fit and compares fields otherwise.
 */
#include "tariff/TarifRankStore.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "tariff/RuleCondition.h"
#include "tariff/TarifFilter.h"
#include "tariff/TarifValueAssign.h"

namespace {

bool ReadsTariff(const CRuleList::Step& step)
{
    if (step.kind == CRuleList::kNode)
        return false;
    switch (step.variable) {
    case RuleVariable::Calls:
    case RuleVariable::OnlineMinutes:
    case RuleVariable::RegisteredFor:
    case RuleVariable::RegisteredOn: return true;
    default: return false;
    }
}

template <typename T>
void AppendBytes(std::string& key, const T& value)
{
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Bits that hold the numbers below `places`.
int BitsFor(uint32_t places)
{
    // Numbers start at 0, so the largest is places - 1: 5 places need 3 bits (0 to 4), 4 places
    // need 2, and a single place needs none.
    return places <= 1 ? 0 : std::bit_width(places - 1);
}

// How many values a set gives (the bits kPrice to kDialInFee); std::popcount is a call
// on the plainest x86-64.
uint32_t GivenCount(uint32_t given)
{
    static constexpr uint8_t kCounts[32] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,
                                            1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5};
    return kCounts[given & 31];
}

// A value's number in its table while the store is laid out, by its bits.
template <typename T>
class TableBuilder {
public:
    uint32_t Add(T value)
    {
        // Going by bits rather than by ==, 0 and -0 get ids of their own and a NaN is found again,
        // which == would not do. Ids count up in order of first appearance. T has to be 4 bytes
        // wide.
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        auto [at, added] = m_ids.try_emplace(bits, static_cast<uint32_t>(m_values.size()));
        if (added)
            m_values.push_back(value);
        return at->second;
    }
    // Places by the values' order, equal values (0 and -0 too) sharing one.
    template <typename Table>
    void Finish(Table& table)
    {
        std::vector<T> ordered;
        ordered.reserve(m_values.size());
        for (T v : m_values) {
            // Only a NaN differs from itself. It has no order, so std::sort must not see it; below
            // it gets UINT32_MAX instead of a place.
            if (v == v)
                ordered.push_back(v);
        }
        std::sort(ordered.begin(), ordered.end());
        ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
        table.byId.clear();
        // Entries stay in id order and only carry their place. Values 2.5, 0 and -0 have ids 0, 1
        // and 2 and get places 1, 0 and 0, with placeCount 2.
        for (T v : m_values) {
            table.byId.push_back(
                {v, v == v ? static_cast<uint32_t>(std::lower_bound(ordered.begin(), ordered.end(), v) - ordered.begin())
                           : UINT32_MAX});
        }
        m_values.clear();
        table.placeCount = static_cast<uint32_t>(ordered.size());
    }

private:
    std::vector<T> m_values;
    std::unordered_map<uint32_t, uint32_t> m_ids;
};

}  // namespace

void TarifRankStore::Attach(const std::vector<CTarif*>& tarifs)
{
    m_built = false;
    // Sized before any address is taken: the tariffs are given pointers into these arrays, which a
    // later change of size could leave dangling.
    m_live.assign(tarifs.size(), CTarif::Live());
    m_values.assign(tarifs.size(), CTarif::Values());
    m_states.assign(tarifs.size(), 0);
    for (std::size_t i = 0; i < tarifs.size(); ++i) {
        const CTarif::LivePlace place{&m_live[i], &m_values[i], &m_states[i]};
        tarifs[i]->KeepLiveIn(&place);
    }
}

void TarifRankStore::Detach(const std::vector<CTarif*>& tarifs)
{
    for (CTarif* tarif : tarifs)
        tarif->KeepLiveIn(nullptr);
    m_live.clear();
    m_values.clear();
    m_states.clear();
    m_built = false;
}

void TarifRankStore::Build(const std::vector<CTarif*>& tarifs)
{
    // Evaluate gives up on a tariff with this bit set; clearing it here marks the layout made
    // below as up to date with the tariffs.
    for (uint8_t& state : m_states)
        state &= static_cast<uint8_t>(~CTarif::kChanged);
    std::vector<uint32_t> words;
    words.reserve(tarifs.size() * 32);
    m_conditions.clear();
    m_steps.clear();
    m_headConditions.clear();
    m_headGiven.clear();
    // Entry 0 stands for no date to check: the days dayOf adds are numbered from 1, and
    // WorkOutShared leaves m_dayOk[0] at the 1 set at the end of this method.
    m_validDays.assign(1, COleDateTime());
    m_nameRanks.assign(tarifs.size(), 0);

    TableBuilder<float> prices, basicFees, dialInFees;
    TableBuilder<int32_t> pulses, freeMinutes;
    // The conditions by the bytes of their steps: [0] on the moment alone,
    // [1] on the tariff's counters or registration. A head names one by
    // its number among its kind, kOwnBit set for the second.
    constexpr uint32_t kOwnBit = 1u << 31, kAlwaysCondition = kOwnBit - 1;
    std::unordered_map<std::string, uint32_t> conditions[2];
    std::vector<uint32_t> starts[2];
    std::vector<CRuleList::Step> steps[2];
    auto conditionOf = [&](const CRuleList::Step* first, uint32_t count) -> uint32_t {
        if (count == 0)
            return kAlwaysCondition;
        // One step that reads the tariff makes the entire condition an own one, which may have to
        // be worked out per tariff; the others are worked out once per pass for the whole list.
        const int own = std::any_of(first, first + count, ReadsTariff) ? 1 : 0;
        std::string key;
        key.reserve(count * sizeof(CRuleList::Step));
        // Field by field, since the bytes of a whole Step could include padding, and equal
        // conditions might then get different keys.
        for (uint32_t i = 0; i < count; ++i) {
            const CRuleList::Step& s = first[i];
            AppendBytes(key, s.subtreeSize);
            AppendBytes(key, s.operand1);
            AppendBytes(key, s.operand2);
            AppendBytes(key, s.kind);
            AppendBytes(key, s.code);
            AppendBytes(key, s.signsHigh);
            AppendBytes(key, s.variable);
        }
        auto [at, added] = conditions[own].try_emplace(std::move(key), static_cast<uint32_t>(starts[own].size()));
        if (added) {
            starts[own].push_back(static_cast<uint32_t>(steps[own].size()));
            steps[own].insert(steps[own].end(), first, first + count);
        }
        return at->second | (own ? kOwnBit : 0);
    };
    std::unordered_map<uint64_t, uint32_t> heads;
    // A head is a pair of condition and given bits. The bits fit in the low byte, so the pair has
    // one 64-bit key: condition 3 with bits 5 gives 3 * 256 + 5 = 773. Rules alike in both share a
    // head, whatever their values.
    auto headOf = [&](uint32_t condition, uint32_t given) {
        auto [at, added] =
            heads.try_emplace(uint64_t{condition} << 8 | given, static_cast<uint32_t>(m_headConditions.size()));
        if (added) {
            m_headConditions.push_back(condition);
            m_headGiven.push_back(static_cast<uint8_t>(given));
        }
        return at->second;
    };
    // The last valid days by their status and bits.
    std::unordered_map<uint64_t, uint32_t> days[2];
    auto dayOf = [&](const CTarif& tarif) {
        if (tarif.GetId() == kFallbackTarifId)
            return kAlwaysValid;
        const COleDateTime& day = tarif.GetLastValidDay();
        // Days with equal numbers but different validity must not share an entry, because
        // WorkOutShared lets an invalid one through only when allExpired is set.
        auto [at, added] = days[day.GetStatus() == COleDateTime::valid ? 1 : 0].try_emplace(
            std::bit_cast<uint64_t>(day.m_dt), static_cast<uint32_t>(m_validDays.size()));
        if (added)
            m_validDays.push_back(day);
        return at->second;
    };

    std::vector<std::size_t> nameWords;
    nameWords.reserve(tarifs.size());
    std::vector<uint32_t> values;
    for (const CTarif* tarif : tarifs) {
        // The run of a tariff is: flags with rule count, length, day, name place, five default ids
        // if there are defaults, one head per rule, then the ids of the values given. Defaults and
        // two rules giving one and two values make 4 + 5 + 2 + 3 = 14 words. Evaluate and
        // ApplyRules read by this layout, so they change together with it.
        const std::size_t first = words.size();
        uint32_t flags = 0, ruleCount = 0;
        values.clear();
        words.push_back(0);
        words.push_back(0);
        words.push_back(dayOf(*tarif));
        nameWords.push_back(words.size());
        words.push_back(0);
        if (const CTarifValueAssign* defaults = tarif->GetDefaultValues()) {
            flags |= kDefaults;
            words.push_back(prices.Add(defaults->GetPrice()));
            words.push_back(basicFees.Add(defaults->GetBasicFee()));
            words.push_back(freeMinutes.Add(defaults->GetFreeMinutes()));
            words.push_back(pulses.Add(defaults->GetPulse()));
            words.push_back(dialInFees.Add(defaults->GetDialInFee()));
        }
        const CRuleList* rules = tarif->GetRules();
        if (rules && !rules->IsCompiled()) {
            flags |= kPlain;
        } else if (rules) {
            const std::vector<CRuleList::Step>& ruleSteps = rules->GetSteps();
            for (const CRuleList::CompiledRule& rule : rules->GetCompiledRules()) {
                const CTarifValueAssign& set = rule.values;
                uint32_t given = (set.HasPrice() ? kPrice : 0) | (set.HasBasicFee() ? kBasicFee : 0) |
                                 (set.HasFreeMinutes() ? kFreeMinutes : 0) | (set.HasPulse() ? kPulse : 0) |
                                 (set.HasDialInFee() ? kDialInFee : 0);
                words.push_back(headOf(
                    conditionOf(rule.stepCount ? &ruleSteps[rule.firstStep] : nullptr, rule.stepCount), given));
                // The ids go in from the lowest bit to the highest. ApplyRules finds a value by
                // counting the given bits below its own, so another order here would hand it ids
                // of the wrong table.
                if (given & kPrice)
                    values.push_back(prices.Add(set.GetPrice()));
                if (given & kBasicFee)
                    values.push_back(basicFees.Add(set.GetBasicFee()));
                if (given & kFreeMinutes)
                    values.push_back(freeMinutes.Add(set.GetFreeMinutes()));
                if (given & kPulse)
                    values.push_back(pulses.Add(set.GetPulse()));
                if (given & kDialInFee)
                    values.push_back(dialInFees.Add(set.GetDialInFee()));
                ++ruleCount;
            }
        }
        words.insert(words.end(), values.begin(), values.end());
        words[first] = flags | ruleCount << kRuleCountShift;
        words[first + 1] = static_cast<uint32_t>(words.size() - first);
    }
    // Also keeps the row from being empty without tariffs, so that max_element below has an
    // element to return.
    words.resize(words.size() + 5, 0);  // room for reading a rule's values given or not

    // The conditions of both kinds in one row, then the one that always holds.
    m_conditions = std::move(starts[0]);
    m_steps = std::move(steps[0]);
    m_firstOwn = static_cast<uint32_t>(m_conditions.size());
    // Runs before the second kind's steps are appended, while the size of m_steps is still the
    // offset to add.
    for (uint32_t start : starts[1])
        m_conditions.push_back(static_cast<uint32_t>(m_steps.size()) + start);
    m_steps.insert(m_steps.end(), steps[1].begin(), steps[1].end());
    const auto always = static_cast<uint32_t>(m_conditions.size());
    // With 3 shared and 2 own conditions, the shared ones keep 0 to 2, own number 1 becomes 3 + 1
    // = 4, and the one that always holds is 5, just past the end of m_conditions.
    for (uint32_t& c : m_headConditions)
        c = c == kAlwaysCondition ? always : (c & kOwnBit ? m_firstOwn + (c & ~kOwnBit) : c);

    prices.Finish(m_prices);
    basicFees.Finish(m_basicFees);
    dialInFees.Finish(m_dialInFees);
    pulses.Finish(m_pulses);
    freeMinutes.Finish(m_freeMinutes);

    // The names' order, worked out once: equal names share their place.
    std::vector<uint32_t> byName(tarifs.size());
    for (uint32_t i = 0; i < byName.size(); ++i)
        byName[i] = i;
    auto name = [&](uint32_t i) { return tarifs[i]->GetName().c_str(); };
    std::sort(byName.begin(), byName.end(),
              [&](uint32_t a, uint32_t b) { return std::strcmp(name(a), name(b)) < 0; });
    uint32_t place = 0;
    for (std::size_t i = 0; i < byName.size(); ++i) {
        // Names sorted as A, B, B, C get places 0, 1, 1 and 2, so m_namePlaces becomes 3.
        if (i > 0 && std::strcmp(name(byName[i - 1]), name(byName[i])) != 0)
            ++place;
        m_nameRanks[byName[i]] = place;
        words[nameWords[byName[i]]] = place;
    }
    m_namePlaces = byName.empty() ? 0 : place + 1;

    // Every number in 16 bits where the list's tables allow it: the pass
    // reads half as many bytes.
    m_isWide = m_forceWide || *std::max_element(words.begin(), words.end()) > UINT16_MAX;
    m_narrow.clear();
    m_wide.clear();
    if (m_isWide) {
        m_wide = std::move(words);
        m_wide.shrink_to_fit();
    } else {
        m_narrow.assign(words.begin(), words.end());
    }
    m_steps.shrink_to_fit();
    // One more than there are conditions: the extra entry belongs to the one that always holds,
    // which WorkOutShared leaves at 1.
    m_holds.assign(m_conditions.size() + 1, 1);
    m_headBits.assign(m_headConditions.size(), 0);
    m_dayOk.assign(m_validDays.size(), 1);
    m_idRules.assign(tarifs.size(), static_cast<uint8_t>(TarifFilterView::IdRule::ByValues));
    m_marked.clear();
    m_built = true;
}

void TarifRankStore::MarkListedIds(const std::vector<CTarif*>& tarifs, const TarifFilterView& filter)
{
    // Takes back only the marks of the last pass, so the work grows with the listed ids and not
    // with the tariffs.
    for (uint32_t i : m_marked)
        m_idRules[i] = static_cast<uint8_t>(TarifFilterView::IdRule::ByValues);
    m_marked.clear();
    // The tariffs are in id order: the few listed ids are looked up rather
    // than every tariff's id compared with the lists.
    for (const std::string& id : filter.ListedIds()) {
        auto at = std::lower_bound(tarifs.begin(), tarifs.end(), id,
                                   [](const CTarif* t, const std::string& wanted) { return t->GetId() < wanted; });
        if (at == tarifs.end() || (*at)->GetId() != id)
            continue;
        auto i = static_cast<uint32_t>(at - tarifs.begin());
        m_idRules[i] = static_cast<uint8_t>(filter.RuleForId(id));
        m_marked.push_back(i);
    }
}

void TarifRankStore::WorkOutShared(const CRuleList::PlainValues& moment, const CTarifRuleParam& param,
                                   const COleDateTime& today, bool allExpired)
{
    // The moment's values leave counters at 0; with no registration date
    // either, every condition comes out as for a tariff without them.
    const COleDateTime none;
    // Own conditions are worked out here too: ApplyRules<true> uses these results as they are,
    // while ApplyRules<false> works them out again with the tariff's figures.
    for (std::size_t c = 0; c < m_conditions.size(); ++c)
        m_holds[c] = CRuleList::EvaluateStep(&m_steps[m_conditions[c]], moment, none, param);
    for (std::size_t h = 0; h < m_headBits.size(); ++h) {
        const uint32_t given = m_headGiven[h];
        // The low bits say what the rule gives, the shifted copy what it sets now. With bits 5, a
        // condition that fails leaves 5 with nothing above, so ApplyRules still knows to step over
        // two values.
        m_headBits[h] = static_cast<uint16_t>(given | (m_holds[m_headConditions[h]] ? given << kAppliedShift : 0));
    }
    for (std::size_t d = 1; d < m_validDays.size(); ++d) {
        const COleDateTime& day = m_validDays[d];
        m_dayOk[d] = allExpired || (day.GetStatus() == COleDateTime::valid && day >= today);
    }
}

// Runs through a tariff's rules in order and leaves the winning table ids in ids; a later rule
// that holds overrides an earlier one, value by value. With unset, the shared results serve for
// all conditions; otherwise those on counters or registration are worked out from the tariff's
// live figures.
template <bool unset, typename Word>
void TarifRankStore::ApplyRules(const Word* heads, uint32_t rules, uint32_t ids[5], const CTarif::Live& live,
                                const CRuleList::PlainValues& moment, const CTarifRuleParam& param) const
{
    CRuleList::PlainValues own;
    if constexpr (!unset) {
        std::copy(std::begin(moment), std::end(moment), std::begin(own));
        own[static_cast<int>(RuleVariable::Calls)] = live.calls;
        own[static_cast<int>(RuleVariable::OnlineMinutes)] = live.onlineMinutes;
    }
    const auto ownEnd = static_cast<uint32_t>(m_conditions.size());
    // A rule's values follow the heads: where they begin depends on the
    // rules before it only through what they give.
    const Word* values = heads + rules;
    for (uint32_t r = 0; r < rules; ++r) {
        const uint32_t head = heads[r];
        const uint32_t bits = m_headBits[head];
        const uint32_t given = bits & 31;
        uint32_t apply = bits >> kAppliedShift;
        if constexpr (!unset) {
            const uint32_t c = m_headConditions[head];
            // The upper bound leaves out the condition that always holds, whose number is
            // m_conditions.size() and which has no steps.
            if (c >= m_firstOwn && c < ownEnd)
                apply = CRuleList::EvaluateStep(&m_steps[m_conditions[c]], own, live.registrationDate, param) ? given
                                                                                                               : 0;
        }
        // The values as numbers into their tables, chosen without a branch
        // on whether the rule holds; they are read whether given or not
        // (the run has room beyond its end for that).
        const uint32_t p = values[0], b = values[GivenCount(given & 1)], f = values[GivenCount(given & 3)],
                       u = values[GivenCount(given & 7)], d = values[GivenCount(given & 15)];
        // Steps on by what the rule gives, whether or not it holds. With given 9, price and pulse,
        // the price id is values[0], the pulse id is values[GivenCount(9 & 7)] = values[1], and
        // the next rule's ids start 2 further on.
        values += GivenCount(given);
        ids[0] = apply & kPrice ? p : ids[0];
        ids[1] = apply & kBasicFee ? b : ids[1];
        ids[2] = apply & kFreeMinutes ? f : ids[2];
        ids[3] = apply & kPulse ? u : ids[3];
        ids[4] = apply & kDialInFee ? d : ids[4];
    }
}

// Works through the row once, writes each tariff's values and gathers the visible tariffs in
// m_keyed[0]. It answers false as soon as it meets a changed tariff, since the row may no longer
// match it; the values written up to then are simply worked out again by the next pass.
template <typename Word>
bool TarifRankStore::Evaluate(const std::vector<Word>& words, const std::vector<CTarif*>& tarifs,
                              const CTarifRuleParam& param, const TarifFilterView& filter, const COleDateTime& today,
                              bool allExpired)
{
    CRuleList::PlainValues moment;
    CRuleList::MomentValues(param, moment);
    WorkOutShared(moment, param, today, allExpired);
    MarkListedIds(tarifs, filter);

    std::vector<Keyed>& candidates = m_keyed[0];
    candidates.clear();
    m_endsDiffer = false;
    // The price's place is shifted up by this many bits, and a shift of a 64-bit number by 64 is
    // undefined, so this number itself must stay under 64 as well as the sum.
    const int lowBits = LowBits();
    // Keys are made only where their places fit one number.
    m_keysFit = lowBits < 64 && BitsFor(m_prices.placeCount) + lowBits <= 64;
    const int nameBits = BitsFor(m_namePlaces);
    const int basicFeeBits = BitsFor(m_basicFees.placeCount);
    const int pulseBits = BitsFor(m_pulses.placeCount);
    static const COleDateTime unsetEnd;
    const std::size_t count = tarifs.size();
    const Word* word = words.data();
    for (std::size_t i = 0; i < count; ++i) {
        const uint32_t state = m_states[i];
        if (state & CTarif::kChanged)
            return false;
        const Word* at = word;
        word += at[1];  // the next tariff's: known before this one's rules are read
        const uint32_t flags = at[0], day = at[2], nameRank = at[3];
        at += 4;
        CTarif::Values& v = m_values[i];
        // The values with their places: a value a tariff without a default
        // set was given has none.
        struct {
            uint32_t price = kNone, basicFee = kNone, pulse = kNone, dialInFee = kNone;
        } places;
        if (flags & kPlain) {
            // No ids are at hand for such a tariff, so its places stay kNone and, if it is
            // visible, the pass goes without keys.
            tarifs[i]->ApplyValues(param);
        } else {
            // The values as numbers into their tables (kNone: the tariff's own).
            uint32_t ids[5] = {kNone, kNone, kNone, kNone, kNone};
            if (flags & kDefaults) {
                std::copy(at, at + 5, ids);
                at += 5;
            }
            const uint32_t rules = flags >> kRuleCountShift;
            if (state & CTarif::kCountersUnset)
                ApplyRules<true>(at, rules, ids, m_live[i], moment, param);
            else
                ApplyRules<false>(at, rules, ids, m_live[i], moment, param);
            auto take = [](const auto& table, uint32_t id, auto& value, uint32_t& place) {
                if (id != kNone) {
                    value = table.byId[id].value;
                    place = table.byId[id].place;
                }
            };
            uint32_t noPlace;
            take(m_prices, ids[0], v.price, places.price);
            take(m_basicFees, ids[1], v.basicFee, places.basicFee);
            take(m_freeMinutes, ids[2], v.freeMinutes, noPlace);
            take(m_pulses, ids[3], v.pulse, places.pulse);
            take(m_dialInFees, ids[4], v.dialInFee, places.dialInFee);
        }

        // Comes after the values are worked out, so inactive and hidden tariffs have current ones
        // too.
        if (!(state & CTarif::kActive) || !m_dayOk[day])
            continue;
        const bool registrationRequired = state & CTarif::kRegistrationRequired;
        const bool hasRegistrationDate = state & CTarif::kHasRegistration;
        switch (static_cast<TarifFilterView::IdRule>(m_idRules[i])) {
        case TarifFilterView::IdRule::Hidden: continue;
        case TarifFilterView::IdRule::Shown: break;
        default:
            if (filter.HidesByValues(registrationRequired, hasRegistrationDate, v.dialInFee, v.basicFee, v.pulse))
                continue;
        }
        uint64_t key = 0;
        if (places.price == kNone || places.dialInFee == kNone || places.pulse == kNone ||
            places.basicFee == kNone) {
            // One candidate without a place is enough: its key could not be compared with the
            // others, so Sort compares fields for the entire list.
            m_keysFit = false;
        } else if (m_keysFit) {
            // From the top: price, dial-in fee, pulse, basic fee, not registered, registration
            // required, name; the smaller key ranks first. With 1 bit each for dial-in fee and
            // pulse, none for the basic fee and 2 for names, lowBits is 6: price place 2, dial-in
            // fee 1, pulse 1, registered, not required, name 2 give 2 * 64 + 50 = 178.
            key = (uint64_t{places.price} << lowBits) |
                  (((((((uint64_t{places.dialInFee} << pulseBits) | places.pulse) << basicFeeBits) | places.basicFee)
                      << 2) |
                    (state & CTarif::kRegistered ? 0u : 2u) | (registrationRequired ? 1u : 0u))
                   << nameBits) |
                  nameRank;
        }
        const COleDateTime& periodEnd = state & CTarif::kPeriodEndUnset ? unsetEnd : m_live[i].periodEnd;
        // Comparing with the first candidate's end is enough: if all equal it, the keys need no
        // bits for the period end.
        if (candidates.empty()) {
            m_firstEnd = periodEnd;
        } else if (periodEnd.m_status != m_firstEnd.m_status || periodEnd.m_dt != m_firstEnd.m_dt) {
            m_endsDiffer = true;
        }
        candidates.push_back({key, static_cast<uint32_t>(i), !registrationRequired || hasRegistrationDate});
    }
    return true;
}

void TarifRankStore::Recalculate(const std::vector<CTarif*>& tarifs, const CTarifRuleParam& param,
                                 const TarifFilterView& filter, const COleDateTime& today, bool allExpired,
                                 std::vector<CTarif*>& all, std::vector<CTarif*>& usable)
{
    auto evaluate = [&] {
        return m_isWide ? Evaluate(m_wide, tarifs, param, filter, today, allExpired)
                        : Evaluate(m_narrow, tarifs, param, filter, today, allExpired);
    };
    if (!m_built)
        Build(tarifs);
    if (!evaluate()) {
        // Working a tariff out twice gives the same values, so the pass
        // starts over on the new layout.
        Build(tarifs);
        evaluate();
    }
    Sort(tarifs, all, usable);
}

int TarifRankStore::LowBits() const
{
    // Has to match the shifts by which Evaluate packs the key; the 2 is for the two registration
    // bits. 4 dial-in fees, 3 pulses, 1 basic fee and 100 names make 2 + 2 + 0 + 2 + 7 = 13.
    return BitsFor(m_dialInFees.placeCount) + BitsFor(m_pulses.placeCount) + BitsFor(m_basicFees.placeCount) + 2 +
           BitsFor(m_namePlaces);
}

void TarifRankStore::Sort(const std::vector<CTarif*>& tarifs, std::vector<CTarif*>& all,
                          std::vector<CTarif*>& usable)
{
    all.clear();
    usable.clear();
    std::vector<Keyed>& candidates = m_keyed[0];
    all.reserve(candidates.size());
    // Inserting one by one puts a later tariff before the earlier ones it
    // ties with: a stable sort of the reversed sequence does the same.
    std::reverse(candidates.begin(), candidates.end());
    if (SortByKeys()) {
        for (const Keyed& k : *m_sorted) {
            all.push_back(tarifs[k.index]);
            if (k.usable)
                usable.push_back(tarifs[k.index]);
        }
        return;
    }
    // SortByKeys answers false before it changes any key or the order, so the candidates are still
    // in reversed index order and stable_sort settles ties the same way.
    std::vector<Ranked> ranked;
    ranked.reserve(candidates.size());
    for (const Keyed& k : candidates) {
        const CTarif::Live& t = m_live[k.index];
        const CTarif::Values& v = m_values[k.index];
        ranked.push_back({v.price, v.dialInFee, v.basicFee, v.pulse, t.periodEnd, m_nameRanks[k.index], k.index,
                          t.registered, t.registrationRequired, k.usable != 0});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return CTarif::CompareFields(a, b, [](const Ranked& x, const Ranked& y) {
                   return x.nameRank < y.nameRank ? -1 : (y.nameRank < x.nameRank ? 1 : 0);
               }) < 0;
    });
    for (const Ranked& r : ranked) {
        all.push_back(tarifs[r.index]);
        if (r.usable)
            usable.push_back(tarifs[r.index]);
    }
}

bool TarifRankStore::SortByKeys()
{
    std::vector<Keyed>& keyed = m_keyed[0];
    const std::size_t count = keyed.size();
    const int lowBits = LowBits();
    if (!m_keysFit)
        return false;
    // The period ends have no places of their own: most candidates share
    // one (none set), else those of this recalculation are put in order.
    // Anything but valid dates is no order to give places by.
    if (m_endsDiffer) {
        std::vector<COleDateTime> ends;
        ends.reserve(count);
        for (const Keyed& each : keyed) {
            const COleDateTime& e = m_live[each.index].periodEnd;
            if (e.m_status != COleDateTime::valid || std::isnan(e.m_dt))
                return false;
            ends.push_back(e);
        }
        std::sort(ends.begin(), ends.end());
        ends.erase(std::unique(ends.begin(), ends.end(),
                               [](const COleDateTime& a, const COleDateTime& b) { return a.m_dt == b.m_dt; }),
                   ends.end());
        for (std::size_t i = 1; i < ends.size(); ++i) {
            if (!(ends[i - 1] < ends[i]))
                return false;  // two days the same moment
        }
        const int endBits = BitsFor(static_cast<uint32_t>(ends.size()));
        if (BitsFor(m_prices.placeCount) + endBits + lowBits > 64)
            return false;
        const uint64_t lowMask = lowBits == 0 ? 0 : ~uint64_t{0} >> (64 - lowBits);
        for (Keyed& each : keyed) {
            const uint64_t place =
                std::lower_bound(ends.begin(), ends.end(), m_live[each.index].periodEnd) - ends.begin();
            // Puts the end's place between the price and the rest. Key 178 with lowBits 6, endBits
            // 1 and place 1: the price part is 2, the rest 50, so the new key is (2 * 2 + 1) * 64
            // + 50 = 370.
            each.key = (((each.key >> lowBits) << endBits | place) << lowBits) | (each.key & lowMask);
        }
    }
    uint64_t differ = 0;
    for (const Keyed& k : keyed)
        differ |= k.key ^ keyed[0].key;

    // Least significant byte first, each pass stable; bytes every key
    // shares are left out.
    std::vector<Keyed>& other = m_keyed[1];
    other.resize(count);
    std::vector<Keyed>* from = &keyed;
    std::vector<Keyed>* to = &other;
    for (int shift = 0; shift < 64; shift += 8) {
        if (((differ >> shift) & 0xFF) == 0)
            continue;
        uint32_t start[257] = {};
        // Counts go one entry higher than their byte, so that after summing, start[b] is where
        // byte b begins. Bytes 2, 0, 2 give starts 0, 1, 1 for 0, 1, 2; the 0 lands at index 0,
        // the 2s at 1 and 2 in their old order.
        for (const Keyed& k : *from)
            ++start[((k.key >> shift) & 0xFF) + 1];
        for (int b = 0; b < 256; ++b)
            start[b + 1] += start[b];
        for (const Keyed& k : *from)
            (*to)[start[(k.key >> shift) & 0xFF]++] = k;
        std::swap(from, to);
    }
    // An odd number of passes ends in m_keyed[1], an even number in m_keyed[0], so Sort reads
    // through this pointer.
    m_sorted = from;
    return true;
}
