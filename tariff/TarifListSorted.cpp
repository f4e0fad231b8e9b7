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
    // Inserting one by one puts a later tariff before the earlier ones it
    // ties with: a stable sort of the reversed sequence does the same.
    std::vector<CTarif*> sorted(tarifs.rbegin(), tarifs.rend());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const CTarif* a, const CTarif* b) { return a->Compare(*b, m_pSortParam) < 0; });
    if (list.empty()) {
        list = std::move(sorted);
        return;
    }
    // The new ones go before existing ones they tie with.
    std::vector<CTarif*> merged;
    merged.reserve(list.size() + sorted.size());
    std::merge(sorted.begin(), sorted.end(), list.begin(), list.end(), std::back_inserter(merged),
               [&](const CTarif* a, const CTarif* b) { return a->Compare(*b, m_pSortParam) < 0; });
    list = std::move(merged);
}

void CTarifListSorted::Insert(CTarif* tarif)
{
    InsertInto(m_all, tarif);
    if (IsUsable(*tarif))
        InsertInto(m_usable, tarif);
}

void CTarifListSorted::InsertAll(const std::vector<CTarif*>& tarifs)
{
    SortInto(m_all, tarifs);
    std::vector<CTarif*> usable;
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
