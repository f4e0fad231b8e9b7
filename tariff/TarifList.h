#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/OleDateTime.h"

#include "tariff/TarifFileReader.h"
#include "tariff/TarifListSorted.h"
#include "tariff/TarifRankStore.h"

class CTarif;
class CTarifModul;
class CTarifRuleParam;
class CTarifSortParam;
class TarifFilterView;
class TarifHost;

// Every tariff of the tariff file, owned here and keyed by provider id, and
// the orders the program offers them in: the ranking of the last
// recalculation and the lists by name, split by the user's filter.
//
// Tariffs are replaced as a whole set on every reload. The new set is in
// place, and the live connection and the host hold pointers into it, before
// the old records are freed.
class CTarifList {
public:
    static constexpr const char* kFileName = "tarif.dat";
    using TarifMap = std::map<std::string, std::unique_ptr<CTarif>>;

    CTarifList();
    ~CTarifList();
    CTarifList(const CTarifList&) = delete;
    CTarifList& operator=(const CTarifList&) = delete;

    // Stores owner and host and loads the tariff file; when it cannot be
    // read the fallback tariff stands in and the user is told.
    void Init(CTarifModul* owner, TarifHost* host);
    // Stores owner and host only.
    void Attach(CTarifModul* owner, TarifHost* host);
    // Reads the tariff file into the map (replacing what it held); false,
    // the map untouched, when it cannot be read.
    bool LoadTariffFile();
    // Reload while connected: keeps the connection on its provider, or puts
    // it on the fallback tariff when the new file lacks it. False without a
    // live connection (nothing changes) or when the fallback had to stand in.
    bool ReloadTariffs();
    // Reload of everything; the connection, if any, moves to the new record
    // of its provider (or to the fallback tariff).
    void ReloadAll();
    void DeleteAll();
    // The settings' built-in provider, stored under its id.
    CTarif* AddFallbackTarif();
    // Puts a whole set in place of the map's tariffs (the reader's result).
    void SetTarifs(TarifCollection tarifs);

    // Applies the rules for the moment and ranks; flags: 2 the current
    // tariff fell back in the usable ranking and costs money, 1 its free
    // minutes ran out.
    const CTarifListSorted& Recalculate(const CTarifSortParam* sortParam, const CTarifRuleParam& param,
                                        int& flags, CTarif* current);
    // Mode 0 recalculation, 1 main window, 2 filter lists, 3 name list.
    bool AllExpired(int mode) const;
    const std::vector<CTarif*>& BuildFilterLists(int mode);
    void BuildNameList();
    // Starts new free-minute periods where they ended and copies the
    // counters into the tariffs.
    void RollFreeMinutePeriods(const COleDateTime& now);

    CTarif* Lookup(const std::string& id) const;
    void SetTarif(const std::string& id, std::unique_ptr<CTarif> tarif);

    const CTarifListSorted& GetSortedList() const { return m_sorted; }
    const std::vector<CTarif*>& GetUsableList() const { return m_sorted.GetUsable(); }
    const std::vector<CTarif*>& GetListByName() const { return m_byName; }
    const std::vector<CTarif*>& GetShownList() const { return m_shown; }
    const std::vector<CTarif*>& GetFilteredOutList() const { return m_filteredOut; }
    int IndexOfUsable(const CTarif* tarif) const { return m_sorted.IndexOfUsable(tarif); }
    const TarifMap& GetTarifs() const { return m_tarifs; }
    // Ranks from a layout of 32-bit numbers whatever the list's size (tests
    // of the layout large lists get).
    void SetWideRankLayout(bool wide) { m_store.SetWideLayout(wide); }

private:
    bool ReadTariffFile(TarifCollection& tarifs);
    void ClearLists();
    // Puts the new map in place. The connection, when its tariff was one of
    // the old records, moves to the new record of its provider (or to the
    // fallback tariff, added when allowed, else to none); then the host
    // looks its pointers up again; then the old records are freed.
    void Replace(TarifMap fresh, bool fallbackAllowed);
    void ShowLoadFailure() const;
    std::unique_ptr<CTarif> MakeFallbackTarif() const;
    bool AllExpired(int mode, const TarifFilterView& filter, const COleDateTime& today) const;
    static void InsertByName(std::vector<CTarif*>& list, CTarif* tarif);
    // After every change of the map: its tariffs in its order, for the
    // passes over all of them.
    void Reindex();

    CTarifModul* m_pOwner = nullptr;
    TarifHost* m_pHost = nullptr;
    TarifMap m_tarifs;
    std::vector<CTarif*> m_inIdOrder;
    TarifRankStore m_store;  // laid out from m_inIdOrder
    std::vector<CTarif*> m_rankedAll;  // the store's results, swapped with the ranking's
    std::vector<CTarif*> m_rankedUsable;
    CTarifListSorted m_sorted;
    std::vector<CTarif*> m_byName;
    std::vector<CTarif*> m_shown;
    std::vector<CTarif*> m_filteredOut;
};
