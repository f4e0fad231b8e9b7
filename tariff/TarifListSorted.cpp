#include "tariff/TarifListSorted.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "tariff/Tarif.h"

namespace {

struct Keyed {
    CTarif::RankKey key;
    CTarif* tarif;
};

bool Before(const Keyed& a, const Keyed& b) { return CTarif::CompareKeys(a.key, b.key) < 0; }

// The compared fields as one unsigned number, least significant byte first,
// whose order is the ranking's order as far as the first bytes of the name
// decide it.
constexpr std::size_t kNameBytes = 8;
constexpr std::size_t kDigitBytes = kNameBytes + 1 + 4 + 4 + 4 + 8 + 4;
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
    // Bytes after the name's end are 0, which orders a name before those it
    // is the beginning of, as strcmp does.
    std::size_t length = std::strlen(key.name);
    for (std::size_t b = 0; b < kNameBytes; ++b)
        digits[kNameBytes - 1 - b] = b < length ? static_cast<uint8_t>(key.name[b]) : 0;
    std::size_t at = kNameBytes;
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

struct Room {
    std::vector<Keyed> keyed, ranked, existing, merged;
    std::vector<Digits> digits;
    std::vector<uint32_t> order, next;
};

// A stable sort by the ranking. A comparison sort of many tariffs grows
// faster than their number; a radix sort over the fields, with only the
// names that share their first bytes left to compare, does not.
// The room's digits are those of the keys, or fewer when the fields do not
// have them.
void StableRank(std::vector<Keyed>& keyed, Room& room)
{
    const std::size_t n = keyed.size();
    const std::vector<Digits>& digits = room.digits;
    if (digits.size() != n) {
        std::stable_sort(keyed.begin(), keyed.end(), Before);
        return;
    }
    std::array<std::array<uint32_t, 256>, kDigitBytes> counts{};
    for (const Digits& d : digits) {
        for (std::size_t b = 0; b < kDigitBytes; ++b)
            ++counts[b][d[b]];
    }
    std::vector<uint32_t>& order = room.order;
    std::vector<uint32_t>& next = room.next;
    order.resize(n);
    next.resize(n);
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
    std::vector<Keyed>& sorted = room.ranked;
    sorted.clear();
    for (uint32_t i : order)
        sorted.push_back(keyed[i]);
    for (std::size_t first = 0; first < n;) {
        std::size_t end = first + 1;
        while (end < n && digits[order[first]] == digits[order[end]])
            ++end;
        if (end - first > 16) {
            std::stable_sort(sorted.begin() + first, sorted.begin() + end, Before);
        } else {
            // A few at a time: an insertion sort, which needs no buffer.
            for (std::size_t i = first + 1; i < end; ++i) {
                for (std::size_t j = i; j > first && Before(sorted[j], sorted[j - 1]); --j)
                    std::swap(sorted[j], sorted[j - 1]);
            }
        }
        first = end;
    }
    keyed.swap(sorted);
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

struct CTarifListSorted::SortRoom : Room {};

CTarifListSorted::CTarifListSorted() : m_room(std::make_unique<SortRoom>()) {}

CTarifListSorted::~CTarifListSorted() = default;

void CTarifListSorted::SortInto(std::vector<CTarif*>& list, const std::vector<CTarif*>& tarifs) const
{
    Room& room = *m_room;
    // Inserting one by one puts a later tariff before the earlier ones it
    // ties with: a stable sort of the reversed sequence does the same.
    std::vector<Keyed>& sorted = room.keyed;
    sorted.clear();
    room.digits.clear();
    bool digits = true;
    for (std::size_t i = tarifs.size(); i-- > 0;) {
        // A long list's tariffs are spread over the heap: the digits are
        // made while the tariff is at hand, and the next ones asked for.
        if (i >= 8)
            tarifs[i - 8]->PrefetchRankKey();
        sorted.push_back({tarifs[i]->GetRankKey(), tarifs[i]});
        digits = digits && HasDigits(sorted.back().key);
        if (digits)
            room.digits.push_back(DigitsOf(sorted.back().key));
    }
    StableRank(sorted, room);
    const std::vector<Keyed>* merged = &sorted;
    if (!list.empty()) {
        // The new ones go before existing ones they tie with.
        room.existing.clear();
        for (CTarif* t : list)
            room.existing.push_back({t->GetRankKey(), t});
        room.merged.clear();
        std::merge(sorted.begin(), sorted.end(), room.existing.begin(), room.existing.end(),
                   std::back_inserter(room.merged), Before);
        merged = &room.merged;
    }
    list.clear();
    list.reserve(merged->size());
    for (const Keyed& k : *merged)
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
