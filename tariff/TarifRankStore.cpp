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
            if (v == v)
                ordered.push_back(v);
        }
        std::sort(ordered.begin(), ordered.end());
        ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
        table.places.clear();
        for (T v : m_values) {
            table.places.push_back(
                v == v ? static_cast<uint32_t>(std::lower_bound(ordered.begin(), ordered.end(), v) - ordered.begin())
                       : UINT32_MAX);
        }
        table.values = std::move(m_values);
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
    m_live.assign(tarifs.size(), CTarif::Live());
    for (std::size_t i = 0; i < tarifs.size(); ++i)
        tarifs[i]->KeepLiveIn(&m_live[i]);
}

void TarifRankStore::Detach(const std::vector<CTarif*>& tarifs)
{
    for (CTarif* tarif : tarifs)
        tarif->KeepLiveIn(nullptr);
    m_live.clear();
    m_built = false;
}

void TarifRankStore::Build(const std::vector<CTarif*>& tarifs)
{
    m_entries.clear();
    m_lastValidDays.clear();
    m_words.clear();
    m_conditions.clear();
    m_steps.clear();
    m_ownSteps.clear();
    m_entries.reserve(tarifs.size());
    m_lastValidDays.reserve(tarifs.size());

    TableBuilder<float> prices, basicFees, dialInFees;
    TableBuilder<int32_t> pulses;
    std::unordered_map<std::string, uint32_t> conditions;  // by the bytes of their steps
    // The number that names a rule's condition; a condition of the tariff's
    // own goes to m_ownSteps and is named by kOwn and its place there.
    auto addCondition = [&](const CRuleList::Step* steps, uint32_t count) {
        if (std::any_of(steps, steps + count, ReadsTariff)) {
            m_words.push_back(kOwn);
            m_words.push_back(static_cast<uint32_t>(m_ownSteps.size()));
            m_ownSteps.insert(m_ownSteps.end(), steps, steps + count);
            return;
        }
        std::string key;
        key.reserve(count * sizeof(CRuleList::Step));
        for (uint32_t i = 0; i < count; ++i) {
            const CRuleList::Step& s = steps[i];
            AppendBytes(key, s.subtreeSize);
            AppendBytes(key, s.operand1);
            AppendBytes(key, s.operand2);
            AppendBytes(key, s.kind);
            AppendBytes(key, s.code);
            AppendBytes(key, s.signsHigh);
            AppendBytes(key, s.variable);
        }
        auto [at, added] = conditions.try_emplace(std::move(key), static_cast<uint32_t>(m_conditions.size()));
        if (added) {
            m_conditions.push_back(static_cast<uint32_t>(m_steps.size()));
            m_steps.insert(m_steps.end(), steps, steps + count);
        }
        m_words.push_back(at->second);
    };

    std::vector<uint32_t> always;  // rules without a condition
    for (const CTarif* tarif : tarifs) {
        Entry e{static_cast<uint32_t>(m_words.size()), 0, tarif->GetRevision(), 0,
                static_cast<uint8_t>(tarif->GetId() == kFallbackTarifId ? kFallback : 0)};
        if (const CTarifValueAssign* defaults = tarif->GetDefaultValues()) {
            e.flags |= kDefaults;
            m_words.push_back(prices.Add(defaults->GetPrice()));
            m_words.push_back(basicFees.Add(defaults->GetBasicFee()));
            m_words.push_back(static_cast<uint32_t>(defaults->GetFreeMinutes()));
            m_words.push_back(pulses.Add(defaults->GetPulse()));
            m_words.push_back(dialInFees.Add(defaults->GetDialInFee()));
        }
        const CRuleList* rules = tarif->GetRules();
        if (rules && (!rules->IsCompiled() || conditions.size() + rules->GetCompiledRules().size() >= kOwn)) {
            e.flags |= kPlain;
        } else if (rules) {
            const std::vector<CRuleList::Step>& steps = rules->GetSteps();
            for (const CRuleList::CompiledRule& rule : rules->GetCompiledRules()) {
                const CTarifValueAssign& set = rule.values;
                uint32_t given = (set.HasPrice() ? kPrice : 0) | (set.HasBasicFee() ? kBasicFee : 0) |
                                 (set.HasFreeMinutes() ? kFreeMinutes : 0) | (set.HasPulse() ? kPulse : 0) |
                                 (set.HasDialInFee() ? kDialInFee : 0);
                const std::size_t at = m_words.size();
                if (rule.stepCount == 0) {
                    m_words.push_back(0);
                    always.push_back(static_cast<uint32_t>(at));
                } else {
                    addCondition(&steps[rule.firstStep], rule.stepCount);
                }
                m_words[at] |= given << kGivenShift;
                if (given & kPrice)
                    m_words.push_back(prices.Add(set.GetPrice()));
                if (given & kBasicFee)
                    m_words.push_back(basicFees.Add(set.GetBasicFee()));
                if (given & kFreeMinutes)
                    m_words.push_back(static_cast<uint32_t>(set.GetFreeMinutes()));
                if (given & kPulse)
                    m_words.push_back(pulses.Add(set.GetPulse()));
                if (given & kDialInFee)
                    m_words.push_back(dialInFees.Add(set.GetDialInFee()));
            }
        }
        e.endWord = static_cast<uint32_t>(m_words.size());
        m_entries.push_back(e);
        m_lastValidDays.push_back(tarif->GetLastValidDay());
    }
    // A rule without a condition names one more that always holds.
    for (uint32_t at : always)
        m_words[at] = (m_words[at] & ~kConditionMask) | static_cast<uint32_t>(m_conditions.size());
    m_words.resize(m_words.size() + 5, 0);  // room for reading a rule's values given or not
    prices.Finish(m_prices);
    basicFees.Finish(m_basicFees);
    dialInFees.Finish(m_dialInFees);
    pulses.Finish(m_pulses);

    // The names' order, worked out once: equal names share their place.
    std::vector<uint32_t> byName(tarifs.size());
    for (uint32_t i = 0; i < byName.size(); ++i)
        byName[i] = i;
    auto name = [&](uint32_t i) { return tarifs[i]->GetName().c_str(); };
    std::sort(byName.begin(), byName.end(),
              [&](uint32_t a, uint32_t b) { return std::strcmp(name(a), name(b)) < 0; });
    uint32_t place = 0;
    for (std::size_t i = 0; i < byName.size(); ++i) {
        if (i > 0 && std::strcmp(name(byName[i - 1]), name(byName[i])) != 0)
            ++place;
        m_entries[byName[i]].nameRank = place;
    }
    m_namePlaces = byName.empty() ? 0 : place + 1;

    m_words.shrink_to_fit();
    m_steps.shrink_to_fit();
    m_ownSteps.shrink_to_fit();
    m_holds.assign(m_conditions.size() + 1, 1);
    m_idRules.assign(tarifs.size(), static_cast<uint8_t>(TarifFilterView::IdRule::ByValues));
    m_marked.clear();
    m_built = true;
}

void TarifRankStore::MarkListedIds(const std::vector<CTarif*>& tarifs, const TarifFilterView& filter)
{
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

bool TarifRankStore::Evaluate(const std::vector<CTarif*>& tarifs, const CTarifRuleParam& param,
                              const TarifFilterView& filter, const COleDateTime& today, bool allExpired)
{
    CRuleList::PlainValues moment;
    CRuleList::MomentValues(param, moment);
    const COleDateTime none;
    for (std::size_t c = 0; c < m_conditions.size(); ++c)
        m_holds[c] = CRuleList::EvaluateStep(&m_steps[m_conditions[c]], moment, none, param);
    MarkListedIds(tarifs, filter);

    std::vector<Keyed>& candidates = m_keyed[0];
    candidates.clear();
    m_endsDiffer = false;
    const int lowBits = LowBits();
    // Keys are made only where their places fit one number.
    m_keysFit = lowBits < 64 && BitsFor(m_prices.placeCount) + lowBits <= 64;
    const int nameBits = BitsFor(m_namePlaces);
    const int basicFeeBits = BitsFor(m_basicFees.placeCount);
    const int pulseBits = BitsFor(m_pulses.placeCount);
    const std::size_t count = tarifs.size();
    for (std::size_t i = 0; i < count; ++i) {
        CTarif::Live& t = m_live[i];
        const Entry& e = m_entries[i];
        if (t.revision != e.revision)
            return false;
        // The values with their places: a value a tariff without a default
        // set was given has none.
        struct {
            uint32_t price = kNone, basicFee = kNone, pulse = kNone, dialInFee = kNone;
        } places;
        if (e.flags & kPlain) {
            tarifs[i]->ApplyValues(param);
        } else {
            const uint32_t* word = m_words.data() + e.firstWord;
            const uint32_t* end = m_words.data() + e.endWord;
            // The values as numbers into their tables (kNone: the tariff's
            // own), chosen without a branch on whether a rule holds.
            uint32_t priceId = kNone, basicFeeId = kNone, pulseId = kNone, dialInFeeId = kNone;
            uint32_t freeMinutes = static_cast<uint32_t>(t.freeMinutes);
            if (e.flags & kDefaults) {
                priceId = word[0];
                basicFeeId = word[1];
                freeMinutes = word[2];
                pulseId = word[3];
                dialInFeeId = word[4];
                word += 5;
            }
            CRuleList::PlainValues own;
            bool ownFilled = false;
            while (word < end) {
                const uint32_t condition = *word & kConditionMask;
                const uint32_t given = *word++ >> kGivenShift;
                uint32_t holds;
                if (condition == kOwn) {
                    if (!ownFilled) {
                        std::copy(std::begin(moment), std::end(moment), std::begin(own));
                        own[static_cast<int>(RuleVariable::Calls)] = t.calls;
                        own[static_cast<int>(RuleVariable::OnlineMinutes)] = t.onlineMinutes;
                        ownFilled = true;
                    }
                    holds = CRuleList::EvaluateStep(&m_ownSteps[*word++], own, t.registrationDate, param);
                } else {
                    holds = m_holds[condition];
                }
                const uint32_t* values = word;
                word += GivenCount(given);
                // The values read whether given or not: the array has room
                // beyond its end for that.
                const uint32_t apply = given & (0u - holds);
                const uint32_t p = values[0], b = values[GivenCount(given & 1)], f = values[GivenCount(given & 3)],
                               u = values[GivenCount(given & 7)], d = values[GivenCount(given & 15)];
                priceId = apply & kPrice ? p : priceId;
                basicFeeId = apply & kBasicFee ? b : basicFeeId;
                freeMinutes = apply & kFreeMinutes ? f : freeMinutes;
                pulseId = apply & kPulse ? u : pulseId;
                dialInFeeId = apply & kDialInFee ? d : dialInFeeId;
            }
            t.freeMinutes = static_cast<int32_t>(freeMinutes);
            auto take = [](const auto& table, uint32_t id, auto& value, uint32_t& place) {
                if (id != kNone) {
                    value = table.values[id];
                    place = table.places[id];
                }
            };
            take(m_prices, priceId, t.price, places.price);
            take(m_basicFees, basicFeeId, t.basicFee, places.basicFee);
            take(m_pulses, pulseId, t.pulse, places.pulse);
            take(m_dialInFees, dialInFeeId, t.dialInFee, places.dialInFee);
        }

        if (!t.active)
            continue;
        const COleDateTime& lastValidDay = m_lastValidDays[i];
        if (!allExpired && !(e.flags & kFallback) &&
            !(lastValidDay.GetStatus() == COleDateTime::valid && lastValidDay >= today))
            continue;
        const bool hasRegistrationDate = t.registrationDate.m_dt != 0;
        switch (static_cast<TarifFilterView::IdRule>(m_idRules[i])) {
        case TarifFilterView::IdRule::Hidden: continue;
        case TarifFilterView::IdRule::Shown: break;
        default:
            if (filter.HidesByValues(t.registrationRequired, hasRegistrationDate, t.dialInFee, t.basicFee, t.pulse))
                continue;
        }
        uint64_t key = 0;
        if (places.price == kNone || places.dialInFee == kNone || places.pulse == kNone ||
            places.basicFee == kNone) {
            m_keysFit = false;
        } else if (m_keysFit) {
            key = (uint64_t{places.price} << lowBits) |
                  (((((((uint64_t{places.dialInFee} << pulseBits) | places.pulse) << basicFeeBits) | places.basicFee)
                      << 2) |
                    (t.registered ? 0u : 2u) | (t.registrationRequired ? 1u : 0u))
                   << nameBits) |
                  e.nameRank;
        }
        if (candidates.empty()) {
            m_firstEnd = t.periodEnd;
        } else if (t.periodEnd.m_status != m_firstEnd.m_status || t.periodEnd.m_dt != m_firstEnd.m_dt) {
            m_endsDiffer = true;
        }
        candidates.push_back({key, static_cast<uint32_t>(i), !t.registrationRequired || hasRegistrationDate});
    }
    return true;
}

void TarifRankStore::Recalculate(const std::vector<CTarif*>& tarifs, const CTarifRuleParam& param,
                                 const TarifFilterView& filter, const COleDateTime& today, bool allExpired,
                                 std::vector<CTarif*>& all, std::vector<CTarif*>& usable)
{
    if (!m_built)
        Build(tarifs);
    if (!Evaluate(tarifs, param, filter, today, allExpired)) {
        // Working a tariff out twice gives the same values, so the pass
        // starts over on the new layout.
        Build(tarifs);
        Evaluate(tarifs, param, filter, today, allExpired);
    }
    Sort(tarifs, all, usable);
}

int TarifRankStore::LowBits() const
{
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
    std::vector<Ranked> ranked;
    ranked.reserve(candidates.size());
    for (const Keyed& k : candidates) {
        const CTarif::Live& t = m_live[k.index];
        ranked.push_back({t.price, t.dialInFee, t.basicFee, t.pulse, t.periodEnd, m_entries[k.index].nameRank,
                          k.index, t.registered, t.registrationRequired, k.usable != 0});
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
        for (const Keyed& k : *from)
            ++start[((k.key >> shift) & 0xFF) + 1];
        for (int b = 0; b < 256; ++b)
            start[b + 1] += start[b];
        for (const Keyed& k : *from)
            (*to)[start[(k.key >> shift) & 0xFF]++] = k;
        std::swap(from, to);
    }
    m_sorted = from;
    return true;
}
