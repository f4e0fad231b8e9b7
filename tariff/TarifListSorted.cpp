#include "tariff/TarifListSorted.h"

#include <algorithm>

#include "tariff/Tarif.h"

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
    struct Keyed {
        CTarif::RankKey key;
        CTarif* tarif;
    };
    auto before = [](const Keyed& a, const Keyed& b) { return CTarif::CompareKeys(a.key, b.key) < 0; };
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
    std::stable_sort(sorted.begin(), sorted.end(), before);
    std::vector<Keyed> merged;
    if (list.empty()) {
        merged = std::move(sorted);
    } else {
        // The new ones go before existing ones they tie with.
        std::vector<Keyed> existing = keyed(list, false);
        merged.reserve(existing.size() + sorted.size());
        std::merge(sorted.begin(), sorted.end(), existing.begin(), existing.end(), std::back_inserter(merged),
                   before);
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

void CTarifListSorted::Assign(std::vector<CTarif*>& all, std::vector<CTarif*>& usable)
{
    m_all.swap(all);
    m_usable.swap(usable);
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
