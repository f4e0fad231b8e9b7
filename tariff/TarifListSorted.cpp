#include "tariff/TarifListSorted.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "tariff/Tarif.h"

namespace {

struct Keyed {
    CTarif::RankKey key;
    CTarif* tarif;
};

bool Before(const Keyed& a, const Keyed& b) { return CTarif::CompareKeys(a.key, b.key) < 0; }

// The compared fields but the name as one unsigned number, least
// significant byte first, whose order is the ranking's order.
constexpr std::size_t kDigitBytes = 1 + 4 + 4 + 4 + 8 + 4;
using Digits = std::array<uint8_t, kDigitBytes>;

uint32_t FloatDigits(float value)
{
    // -0 and 0 tie; negative values count down.
    uint32_t bits = std::bit_cast<uint32_t>(value == 0 ? 0.0f : value);
    return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

// Whether the ranking is a plain lexicographic order over the fields, which
// the digits then give: no NaN, and only valid period ends on the
// non-negative side, where a date's number grows with the moment.
bool HasDigits(const CTarif::RankKey& key)
{
    return !std::isnan(key.price) && !std::isnan(key.dialInFee) && !std::isnan(key.basicFee) &&
           key.periodEnd.GetStatus() == COleDateTime::valid && key.periodEnd.m_dt >= 0;
}

Digits DigitsOf(const CTarif::RankKey& key)
{
    Digits digits;
    std::size_t at = 0;
    auto put = [&](uint64_t value, std::size_t bytes) {
        for (std::size_t b = 0; b < bytes; ++b)
            digits[at++] = static_cast<uint8_t>(value >> (8 * b));
    };
    put((key.registered ? 0u : 2u) | (key.registrationRequired ? 1u : 0u), 1);
    put(FloatDigits(key.basicFee), 4);
    put(static_cast<uint32_t>(key.pulse) ^ 0x80000000u, 4);
    put(FloatDigits(key.dialInFee), 4);
    put(std::bit_cast<uint64_t>(key.periodEnd.m_dt == 0 ? 0.0 : key.periodEnd.m_dt), 8);
    put(FloatDigits(key.price), 4);
    return digits;
}

// A stable sort by the ranking. A comparison sort of many tariffs grows
// faster than their number; a radix sort over the numeric fields, with only
// full ties left to order by name, does not.
void StableRank(std::vector<Keyed>& keyed)
{
    const std::size_t n = keyed.size();
    std::vector<Digits> digits;
    digits.reserve(n);
    for (const Keyed& k : keyed) {
        if (!HasDigits(k.key)) {
            std::stable_sort(keyed.begin(), keyed.end(), Before);
            return;
        }
        digits.push_back(DigitsOf(k.key));
    }
    std::vector<std::array<uint32_t, 256>> counts(kDigitBytes, std::array<uint32_t, 256>{});
    for (const Digits& d : digits) {
        for (std::size_t b = 0; b < kDigitBytes; ++b)
            ++counts[b][d[b]];
    }
    std::vector<uint32_t> order(n), next(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = static_cast<uint32_t>(i);
    for (std::size_t b = 0; b < kDigitBytes; ++b) {
        std::array<uint32_t, 256>& count = counts[b];
        // A byte every tariff shares orders nothing.
        if (std::find(count.begin(), count.end(), n) != count.end())
            continue;
        uint32_t sum = 0;
        for (uint32_t& c : count)
            sum += std::exchange(c, sum);
        for (uint32_t i : order)
            next[count[digits[i][b]]++] = i;
        order.swap(next);
    }
    std::vector<Keyed> sorted;
    sorted.reserve(n);
    for (uint32_t i : order)
        sorted.push_back(keyed[i]);
    for (std::size_t first = 0; first < n;) {
        std::size_t end = first + 1;
        while (end < n && digits[order[first]] == digits[order[end]])
            ++end;
        if (end - first > 1)
            std::stable_sort(sorted.begin() + first, sorted.begin() + end, Before);
        first = end;
    }
    keyed = std::move(sorted);
}

}  // namespace

bool CTarifListSorted::IsUsable(const CTarif& tarif)
{
    return !tarif.IsRegistrationRequired() || tarif.GetRegistrationDate().m_dt != 0;
}

void CTarifListSorted::InsertInto(std::vector<CTarif*>& list, CTarif* tarif) const
{
    // The ranking is a lexicographic order over the compared fields, so the
    // tariffs that rank before the new one form a prefix of the list.
    auto at = std::partition_point(list.begin(), list.end(),
                                   [&](const CTarif* e) { return e->Compare(*tarif, m_pSortParam) < 0; });
    list.insert(at, tarif);
}

void CTarifListSorted::SortInto(std::vector<CTarif*>& list, const std::vector<CTarif*>& tarifs) const
{
    auto keyed = [](const std::vector<CTarif*>& from, bool reversed) {
        std::vector<Keyed> out;
        out.reserve(from.size());
        if (reversed) {
            for (auto it = from.rbegin(); it != from.rend(); ++it)
                out.push_back({(*it)->GetRankKey(), *it});
        } else {
            for (CTarif* t : from)
                out.push_back({t->GetRankKey(), t});
        }
        return out;
    };
    // Inserting one by one puts a later tariff before the earlier ones it
    // ties with: a stable sort of the reversed sequence does the same.
    std::vector<Keyed> sorted = keyed(tarifs, true);
    StableRank(sorted);
    std::vector<Keyed> merged;
    if (list.empty()) {
        merged = std::move(sorted);
    } else {
        // The new ones go before existing ones they tie with.
        std::vector<Keyed> existing = keyed(list, false);
        merged.reserve(existing.size() + sorted.size());
        std::merge(sorted.begin(), sorted.end(), existing.begin(), existing.end(), std::back_inserter(merged),
                   Before);
    }
    list.clear();
    list.reserve(merged.size());
    for (const Keyed& k : merged)
        list.push_back(k.tarif);
}

void CTarifListSorted::Insert(CTarif* tarif)
{
    InsertInto(m_all, tarif);
    if (IsUsable(*tarif))
        InsertInto(m_usable, tarif);
}

void CTarifListSorted::InsertAll(const std::vector<CTarif*>& tarifs)
{
    bool fresh = m_all.empty() && m_usable.empty();
    SortInto(m_all, tarifs);
    std::vector<CTarif*> usable;
    if (fresh) {
        // The ranking is an order, so the usable ranking is the full one
        // with the others left out.
        for (CTarif* t : m_all) {
            if (IsUsable(*t))
                m_usable.push_back(t);
        }
        return;
    }
    usable.reserve(tarifs.size());
    for (CTarif* t : tarifs) {
        if (IsUsable(*t))
            usable.push_back(t);
    }
    SortInto(m_usable, usable);
}

void CTarifListSorted::Clear()
{
    m_all.clear();
    m_usable.clear();
}

CTarif* CTarifListSorted::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_all[static_cast<std::size_t>(index)];
}

int CTarifListSorted::IndexOfUsable(const CTarif* tarif) const
{
    if (!tarif)
        return -1;
    for (std::size_t i = 0; i < m_usable.size(); ++i) {
        if (m_usable[i]->GetId() == tarif->GetId())
            return static_cast<int>(i);
    }
    return -1;
}
