#pragma once

#include <vector>

class CTarif;
class CTarifSortParam;

// The ranking of one recalculation: every candidate by what a connection
// costs now, and the usable ones (no registration missing) in the same order.
// The tariffs are borrowed from the tariff list.
class CTarifListSorted {
public:
    // Goes before the first tariff that does not rank before it, so a
    // complete tie puts the newer one first.
    void Insert(CTarif* tarif);
    // The same order as inserting the tariffs one by one in this order,
    // without the quadratic walk.
    void InsertAll(const std::vector<CTarif*>& tarifs);
    // A ranking worked out elsewhere in that same order; the vectors are
    // swapped in.
    void Assign(std::vector<CTarif*>& all, std::vector<CTarif*>& usable);
    void Clear();

    CTarif* GetAt(int index) const;
    int GetCount() const { return static_cast<int>(m_all.size()); }
    // The first index in the usable ranking with the tariff's id, or -1.
    int IndexOfUsable(const CTarif* tarif) const;
    void SetSortParam(const CTarifSortParam* param) { m_pSortParam = param; }

    const std::vector<CTarif*>& GetAll() const { return m_all; }
    const std::vector<CTarif*>& GetUsable() const { return m_usable; }

    // A registration-bound tariff counts only once the user has registered.
    static bool IsUsable(const CTarif& tarif);

private:
    void InsertInto(std::vector<CTarif*>& list, CTarif* tarif) const;
    void SortInto(std::vector<CTarif*>& list, const std::vector<CTarif*>& tarifs) const;

    std::vector<CTarif*> m_all;
    std::vector<CTarif*> m_usable;
    const CTarifSortParam* m_pSortParam = nullptr;
};
