#include <chrono>
#include <cstdio>
#include "tariff/TarifRankStore.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <type_traits>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tariff/RuleCondition.h"
#include "tariff/Tarif.h"
#include "tariff/TarifFilter.h"
#include "tariff/TarifValueAssign.h"

namespace {

// The building's look-ups of what is kept already, by the bytes of a
// condition's steps or of a value set.
struct Interned {
    std::unordered_map<std::string, uint32_t> conditions;
    std::unordered_map<std::string, uint32_t> values;
};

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

}  // namespace

void TarifRankStore::Build(const std::vector<CTarif*>& tarifs)
{
    m_entries.clear();
    m_rules.clear();
    m_values.clear();
    m_conditions.clear();
    m_steps.clear();
    m_entries.reserve(tarifs.size());
    Interned interned;
    auto addValues = [&](const CTarifValueAssign& set) {
        Values v{set.GetPrice(),
                 set.GetBasicFee(),
                 set.GetDialInFee(),
                 set.GetFreeMinutes(),
                 set.GetPulse(),
                 static_cast<uint8_t>((set.HasPrice() ? kPrice : 0) | (set.HasBasicFee() ? kBasicFee : 0) |
                                      (set.HasFreeMinutes() ? kFreeMinutes : 0) | (set.HasPulse() ? kPulse : 0) |
                                      (set.HasDialInFee() ? kDialInFee : 0)),
                 kNone,
                 kNone,
                 kNone,
                 kNone};
        std::string key;
        AppendBytes(key, v.price);
        AppendBytes(key, v.basicFee);
        AppendBytes(key, v.dialInFee);
        AppendBytes(key, v.freeMinutes);
        AppendBytes(key, v.pulse);
        AppendBytes(key, v.given);
        auto [at, added] = interned.values.try_emplace(std::move(key), static_cast<uint32_t>(m_values.size()));
        if (added)
            m_values.push_back(v);
        return at->second;
    };
    auto addCondition = [&](const CRuleList::Step* steps, uint32_t count) {
        std::string key;
        key.reserve(count * sizeof(CRuleList::Step));
        bool perTariff = false;
        for (uint32_t i = 0; i < count; ++i) {
            const CRuleList::Step& s = steps[i];
            AppendBytes(key, s.subtreeSize);
            AppendBytes(key, s.operand1);
            AppendBytes(key, s.operand2);
            AppendBytes(key, s.kind);
            AppendBytes(key, s.code);
            AppendBytes(key, s.signsHigh);
            AppendBytes(key, s.variable);
            perTariff = perTariff || ReadsTariff(s);
        }
        auto [at, added] =
            interned.conditions.try_emplace(std::move(key), static_cast<uint32_t>(m_conditions.size()));
        if (added) {
            m_conditions.push_back({static_cast<uint32_t>(m_steps.size()), perTariff});
            m_steps.insert(m_steps.end(), steps, steps + count);
        }
        return at->second;
    };

    for (const CTarif* tarif : tarifs) {
        Entry e{static_cast<uint32_t>(m_rules.size()), 0, kNone, tarif->GetRevision(), 0, false,
                tarif->GetId() == kFallbackTarifId, tarif->GetLastValidDay()};
        if (const CTarifValueAssign* defaults = tarif->GetDefaultValues())
            e.defaults = addValues(*defaults);
        if (const CRuleList* rules = tarif->GetRules()) {
            if (!rules->IsCompiled()) {
                e.plain = true;
            } else {
                const std::vector<CRuleList::Step>& steps = rules->GetSteps();
                for (const CRuleList::CompiledRule& rule : rules->GetCompiledRules()) {
                    uint32_t condition =
                        rule.stepCount == 0 ? kNone : addCondition(&steps[rule.firstStep], rule.stepCount);
                    m_rules.push_back({condition, addValues(rule.values)});
                }
                e.ruleCount = static_cast<uint32_t>(m_rules.size()) - e.firstRule;
            }
        }
        m_entries.push_back(e);
    }

    // The names' order, worked out once: equal names share their place.
    std::vector<uint32_t> byName(tarifs.size());
    for (uint32_t i = 0; i < byName.size(); ++i)
        byName[i] = i;
    auto name = [&](uint32_t i) { return tarifs[i]->GetName().c_str(); };
    std::sort(byName.begin(), byName.end(),
              [&](uint32_t a, uint32_t b) { return std::strcmp(name(a), name(b)) < 0; });
    uint32_t rank = 0;
    for (std::size_t i = 0; i < byName.size(); ++i) {
        if (i > 0 && std::strcmp(name(byName[i - 1]), name(byName[i])) != 0)
            ++rank;
        m_entries[byName[i]].nameRank = rank;
    }
    m_namePlaces = byName.empty() ? 0 : rank + 1;
    RankValues();

    m_rules.shrink_to_fit();
    m_steps.shrink_to_fit();
    m_holds.assign(m_conditions.size(), 0);
    m_idRules.assign(tarifs.size(), static_cast<uint8_t>(TarifFilterView::IdRule::ByValues));
    m_marked.clear();
    m_built = true;
}

namespace {

// Bits that hold the numbers below places.
int BitsFor(uint32_t places)
{
    return places <= 1 ? 0 : std::bit_width(places - 1);
}

}  // namespace

void TarifRankStore::RankValues()
{
    // Places by the values' order, equal values (0 and -0 too) sharing one;
    // NaN, which is in no order, has none.
    auto rank = [this](auto field, uint32_t Values::*place) {
        using T = std::remove_reference_t<decltype(m_values[0].*field)>;
        std::vector<T> known;
        known.reserve(m_values.size());
        for (const Values& v : m_values) {
            if (v.*field == v.*field)
                known.push_back(v.*field);
        }
        std::sort(known.begin(), known.end());
        known.erase(std::unique(known.begin(), known.end()), known.end());
        for (Values& v : m_values) {
            if (v.*field == v.*field)
                v.*place = static_cast<uint32_t>(std::lower_bound(known.begin(), known.end(), v.*field) -
                                                 known.begin());
        }
        return static_cast<uint32_t>(known.size());
    };
    m_places[0] = rank(&Values::price, &Values::priceRank);
    m_places[1] = rank(&Values::basicFee, &Values::basicFeeRank);
    m_places[2] = rank(&Values::dialInFee, &Values::dialInFeeRank);
    m_places[3] = rank(&Values::pulse, &Values::pulseRank);
}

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
    for (std::size_t c = 0; c < m_conditions.size(); ++c) {
        const Condition& condition = m_conditions[c];
        m_holds[c] = condition.perTariff
                         ? 2
                         : CRuleList::EvaluateStep(&m_steps[condition.firstStep], moment, none, param);
    }
    MarkListedIds(tarifs, filter);
    m_tc = std::chrono::steady_clock::now();

    m_ranked.clear();
    const std::size_t count = tarifs.size();
    for (std::size_t i = 0; i < count; ++i) {
        CTarif::Live& t = m_live[i];
        const Entry& e = m_entries[i];
        if (t.revision != e.revision)
            return false;
        struct {
            uint32_t price = kNone, dialInFee = kNone, basicFee = kNone, pulse = kNone;
        } ranks;
        if (e.plain) {
            tarifs[i]->ApplyValues(param);
        } else {
            Values v = e.defaults == kNone ? Values{t.price, t.basicFee, t.dialInFee, t.freeMinutes, t.pulse, 0,
                                                    kNone,   kNone,      kNone,       kNone}
                                           : m_values[e.defaults];
            CRuleList::PlainValues own;
            bool ownFilled = false;
            const Rule* rule = m_rules.data() + e.firstRule;
            for (const Rule* end = rule + e.ruleCount; rule < end; ++rule) {
                bool holds = true;
                if (rule->condition != kNone) {
                    holds = m_holds[rule->condition] == 1;
                    if (m_holds[rule->condition] == 2) {
                        if (!ownFilled) {
                            std::copy(std::begin(moment), std::end(moment), std::begin(own));
                            own[static_cast<int>(RuleVariable::Calls)] = t.calls;
                            own[static_cast<int>(RuleVariable::OnlineMinutes)] = t.onlineMinutes;
                            ownFilled = true;
                        }
                        holds = CRuleList::EvaluateStep(&m_steps[m_conditions[rule->condition].firstStep], own,
                                                        t.registrationDate, param);
                    }
                }
                if (!holds)
                    continue;
                const Values& set = m_values[rule->values];
                if (set.given & kPrice) {
                    v.price = set.price;
                    v.priceRank = set.priceRank;
                }
                if (set.given & kBasicFee) {
                    v.basicFee = set.basicFee;
                    v.basicFeeRank = set.basicFeeRank;
                }
                if (set.given & kFreeMinutes)
                    v.freeMinutes = set.freeMinutes;
                if (set.given & kPulse) {
                    v.pulse = set.pulse;
                    v.pulseRank = set.pulseRank;
                }
                if (set.given & kDialInFee) {
                    v.dialInFee = set.dialInFee;
                    v.dialInFeeRank = set.dialInFeeRank;
                }
            }
            t.price = v.price;
            t.basicFee = v.basicFee;
            t.freeMinutes = v.freeMinutes;
            t.pulse = v.pulse;
            t.dialInFee = v.dialInFee;
            ranks = {v.priceRank, v.dialInFeeRank, v.basicFeeRank, v.pulseRank};
        }

        if (!t.active)
            continue;
        if (!allExpired && !e.fallback &&
            !(e.lastValidDay.GetStatus() == COleDateTime::valid && e.lastValidDay >= today))
            continue;
        const bool hasRegistrationDate = t.registrationDate.m_dt != 0;
        switch (static_cast<TarifFilterView::IdRule>(m_idRules[i])) {
        case TarifFilterView::IdRule::Hidden: continue;
        case TarifFilterView::IdRule::Shown: break;
        default:
            if (filter.HidesByValues(t.registrationRequired, hasRegistrationDate, t.dialInFee, t.basicFee,
                                     t.pulse))
                continue;
        }
        m_ranked.push_back({t.price, t.dialInFee, t.basicFee, t.pulse, t.periodEnd, e.nameRank,
                            static_cast<uint32_t>(i), ranks.price, ranks.dialInFee, ranks.basicFee, ranks.pulse,
                            t.registered, t.registrationRequired, !t.registrationRequired || hasRegistrationDate});
    }
    return true;
}

void TarifRankStore::Recalculate(const std::vector<CTarif*>& tarifs, const CTarifRuleParam& param,
                                 const TarifFilterView& filter, const COleDateTime& today, bool allExpired,
                                 std::vector<CTarif*>& all, std::vector<CTarif*>& usable)
{
    auto t0 = std::chrono::steady_clock::now();
    if (!m_built)
        Build(tarifs);
    auto t1 = std::chrono::steady_clock::now();
    if (!Evaluate(tarifs, param, filter, today, allExpired)) {
        // Working a tariff out twice gives the same values, so the pass
        // starts over on the new layout.
        Build(tarifs);
        Evaluate(tarifs, param, filter, today, allExpired);
    }

    m_te = std::chrono::steady_clock::now();
    Sort();
    auto t2 = std::chrono::steady_clock::now();
    all.clear();
    usable.clear();
    all.reserve(m_ranked.size());
    for (uint32_t at : m_order) {
        const Ranked& r = m_ranked[at];
        all.push_back(tarifs[r.index]);
        if (r.usable)
            usable.push_back(tarifs[r.index]);
    }
    auto t3 = std::chrono::steady_clock::now();
    static int n = 0;
    if (++n % 50 == 0)
        fprintf(stderr, "T %zu c%zu v%zu s%zu build %.0f cond %.0f eval %.0f sort %.0f out %.0f\n", tarifs.size(), m_conditions.size(), m_values.size(), m_steps.size(), std::chrono::duration<double, std::micro>(t1 - t0).count(), std::chrono::duration<double, std::micro>(m_tc - t1).count(), std::chrono::duration<double, std::micro>(m_te - m_tc).count(), std::chrono::duration<double, std::micro>(t2 - m_te).count(), std::chrono::duration<double, std::micro>(t3 - t2).count());
}

void TarifRankStore::Sort()
{
    // Inserting one by one puts a later tariff before the earlier ones it
    // ties with: a stable sort of the reversed sequence does the same.
    std::reverse(m_ranked.begin(), m_ranked.end());
    if (SortByKeys())
        return;
    m_order.resize(m_ranked.size());
    for (uint32_t i = 0; i < m_order.size(); ++i)
        m_order[i] = i;
    std::stable_sort(m_order.begin(), m_order.end(), [this](uint32_t a, uint32_t b) {
        return CTarif::CompareFields(m_ranked[a], m_ranked[b], [](const Ranked& x, const Ranked& y) {
                   return x.nameRank < y.nameRank ? -1 : (y.nameRank < x.nameRank ? 1 : 0);
               }) < 0;
    });
}

bool TarifRankStore::SortByKeys()
{
    const std::size_t count = m_ranked.size();
    if (count < 2)
        return false;
    // The period ends have no places of their own: most candidates share
    // one (none set), else those of this recalculation are put in order.
    // Anything but valid dates is no order to give places by.
    std::vector<COleDateTime> ends;
    const COleDateTime& firstEnd = m_ranked[0].periodEnd;
    for (const Ranked& r : m_ranked) {
        if (r.periodEnd.m_status != firstEnd.m_status || r.periodEnd.m_dt != firstEnd.m_dt) {
            ends.reserve(count);
            for (const Ranked& each : m_ranked) {
                if (each.periodEnd.m_status != COleDateTime::valid || std::isnan(each.periodEnd.m_dt))
                    return false;
                ends.push_back(each.periodEnd);
            }
            std::sort(ends.begin(), ends.end());
            ends.erase(std::unique(ends.begin(), ends.end(),
                                   [](const COleDateTime& a, const COleDateTime& b) { return a.m_dt == b.m_dt; }),
                       ends.end());
            for (std::size_t i = 1; i < ends.size(); ++i) {
                if (!(ends[i - 1] < ends[i]))
                    return false;  // two days the same moment
            }
            break;
        }
    }
    auto endPlace = [&](const COleDateTime& end) {
        return ends.empty() ? 0u
                            : static_cast<uint32_t>(std::lower_bound(ends.begin(), ends.end(), end) - ends.begin());
    };

    // From the most significant: price, period end, dial-in fee, interval,
    // basic fee, registered, registration required, name.
    const int bits[] = {BitsFor(m_places[0]), BitsFor(static_cast<uint32_t>(ends.size())), BitsFor(m_places[2]),
                        BitsFor(m_places[3]), BitsFor(m_places[1]), 1, 1, BitsFor(m_namePlaces)};
    int total = 0;
    for (int b : bits)
        total += b;
    if (total > 64)
        return false;

    std::vector<Keyed>& keyed = m_keyed[0];
    keyed.resize(count);
    uint64_t differ = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Ranked& r = m_ranked[i];
        if (r.priceRank == kNone || r.dialInFeeRank == kNone || r.pulseRank == kNone || r.basicFeeRank == kNone)
            return false;
        const uint64_t fields[] = {r.priceRank, endPlace(r.periodEnd), r.dialInFeeRank, r.pulseRank,
                                   r.basicFeeRank, r.registered ? 0u : 1u, r.registrationRequired ? 1u : 0u,
                                   r.nameRank};
        uint64_t key = 0;
        for (std::size_t f = 0; f < std::size(fields); ++f)
            key = bits[f] == 0 ? key : (key << bits[f]) | fields[f];
        keyed[i] = {key, static_cast<uint32_t>(i)};
        differ |= key ^ keyed[0].key;
    }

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
    m_order.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        m_order[i] = (*from)[i].at;
    return true;
}
