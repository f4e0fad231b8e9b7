#include "tariff/TarifList.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/KelpoStrings.h"
#include "foundation/Trace.h"
#include "tariff/RuleCondition.h"
#include "tariff/Tarif.h"
#include "tariff/TarifFilter.h"
#include "tariff/TarifHost.h"
#include "tariff/TarifModul.h"
#include "tariff/TarifProtocol.h"
#include "tariff/TarifSettings.h"
#include "tariff/Zuordnung.h"

namespace {

COleDateTime Midnight(const COleDateTime& t)
{
    return COleDateTime(t.GetYear(), t.GetMonth(), t.GetDay(), 0, 0, 0);
}

bool NotYetSet(const COleDateTime& end)
{
    return end.GetStatus() != COleDateTime::valid || end.m_dt == 0;
}

// The reset day in the given month, moved on by one month when asked; days
// beyond a short month's end are brought back into it (leap years by the
// rule of four alone).
COleDateTime AdjustPeriodDate(int year, int month, int day, bool advance)
{
    if (advance) {
        if (month == 12) {
            month = 1;
            ++year;
        } else {
            ++month;
        }
    }
    if ((month == 4 || month == 6 || month == 9 || month == 11) && day > 30)
        day = 30;
    if (month == 2 && day > 28)
        day = year % 4 == 0 ? 29 : 28;
    return COleDateTime(year, month, day, 0, 0, 0);
}

// The first reset day that lies ahead of now: however long the program did
// not run, the period that holds now is the one that begins.
COleDateTime NextMonthlyEnd(const COleDateTime& now, int resetDay)
{
    int day = std::clamp(resetDay, 1, 31);
    COleDateTime end = AdjustPeriodDate(now.GetYear(), now.GetMonth(), day, false);
    if (end <= now)
        end = AdjustPeriodDate(now.GetYear(), now.GetMonth(), day, true);
    return end;
}

CTarifList::TarifMap ToMap(TarifCollection tarifs)
{
    CTarifList::TarifMap map;
    for (auto& t : tarifs) {
        std::string id = t->GetId();
        map[id] = std::move(t);
    }
    return map;
}

}  // namespace

CTarifList::CTarifList() = default;
CTarifList::~CTarifList()
{
    m_store.Detach(m_inIdOrder);
}

void CTarifList::Attach(CTarifModul* owner, TarifHost* host)
{
    m_pOwner = owner;
    m_pHost = host;
}

void CTarifList::Init(CTarifModul* owner, TarifHost* host)
{
    Attach(owner, host);
    if (!LoadTariffFile()) {
        TarifMap fallback;
        auto tarif = MakeFallbackTarif();
        std::string id = tarif->GetId();
        fallback[id] = std::move(tarif);
        Replace(std::move(fallback), true);
        ShowLoadFailure();
    }
    BuildNameList();
}

bool CTarifList::ReadTariffFile(TarifCollection& tarifs)
{
    TarifSettings* settings = m_pOwner ? m_pOwner->GetSettings() : nullptr;
    if (!settings)
        return false;
    CTarifFileReader reader;
    if (!reader.LoadScrambled(settings->GetDataFilePath(kFileName))) {
        TraceMessage("Tarifdatei nicht gelesen: %s", reader.GetError().c_str());
        return false;
    }
    if (!reader.GetTariffDate().empty())
        settings->SetCurrentTarif(reader.GetTariffDate());
    tarifs = reader.TakeTariffs();
    return true;
}

bool CTarifList::LoadTariffFile()
{
    TarifCollection tarifs;
    if (!ReadTariffFile(tarifs))
        return false;
    Replace(ToMap(std::move(tarifs)), true);
    return true;
}

bool CTarifList::ReloadTariffs()
{
    TarifConnection* connection = m_pHost ? m_pHost->GetConnection() : nullptr;
    if (!connection)
        return false;
    CTarif* current = connection->GetTarif();
    // Without a tariff there is no provider to keep, and no provider is
    // called "id": the fallback stands in.
    std::string keptId = current ? current->GetId() : "id";

    TarifCollection tarifs;
    TarifMap fresh;
    if (ReadTariffFile(tarifs))
        fresh = ToMap(std::move(tarifs));
    bool found = fresh.count(keptId) != 0;
    if (!found) {
        fresh.clear();
        auto fallback = MakeFallbackTarif();
        keptId = fallback->GetId();
        fresh[keptId] = std::move(fallback);
    }
    CTarif* next = fresh[keptId].get();
    ClearLists();
    TarifMap old = std::exchange(m_tarifs, std::move(fresh));
    Reindex();
    connection->SetTarif(next);
    if (m_pHost)
        m_pHost->OnTarifsReplaced();
    old.clear();
    if (!found)
        ShowLoadFailure();
    BuildNameList();
    return found;
}

void CTarifList::ReloadAll()
{
    TarifCollection tarifs;
    bool ok = ReadTariffFile(tarifs);
    TarifMap fresh = ToMap(std::move(tarifs));
    if (!ok) {
        auto fallback = MakeFallbackTarif();
        std::string id = fallback->GetId();
        fresh[id] = std::move(fallback);
    }
    Replace(std::move(fresh), true);
    if (!ok)
        ShowLoadFailure();
    BuildNameList();
}

void CTarifList::DeleteAll()
{
    Replace(TarifMap(), false);
}

void CTarifList::SetTarifs(TarifCollection tarifs)
{
    Replace(ToMap(std::move(tarifs)), true);
}

void CTarifList::ClearLists()
{
    m_sorted.Clear();
    m_byName.clear();
    m_shown.clear();
    m_filteredOut.clear();
}

void CTarifList::Replace(TarifMap fresh, bool fallbackAllowed)
{
    ClearLists();
    TarifMap old = std::exchange(m_tarifs, std::move(fresh));
    Reindex();
    TarifConnection* connection = m_pHost ? m_pHost->GetConnection() : nullptr;
    CTarif* current = connection ? connection->GetTarif() : nullptr;
    if (current) {
        auto was = old.find(current->GetId());
        if (was != old.end() && was->second.get() == current) {
            CTarif* next = Lookup(current->GetId());
            if (!next && fallbackAllowed)
                next = Lookup(kFallbackTarifId);
            if (!next && fallbackAllowed)
                next = AddFallbackTarif();
            connection->SetTarif(next);
        }
    }
    if (m_pHost)
        m_pHost->OnTarifsReplaced();
}

std::unique_ptr<CTarif> CTarifList::MakeFallbackTarif() const
{
    auto tarif = std::make_unique<CTarif>();
    TarifSettings* settings = m_pOwner ? m_pOwner->GetSettings() : nullptr;
    if (settings) {
        const FallbackTarifValues& builtin = settings->GetDefaultTarifValues();
        tarif->SetId(builtin.id);
        tarif->SetPhoneNumber(builtin.phoneNumber);
        tarif->SetUserName(builtin.userName);
        tarif->SetPassword(builtin.password);
        tarif->SetPrice(builtin.price);
        tarif->SetName(builtin.name);
    } else {
        tarif->SetId(kFallbackTarifId);
    }
    tarif->AppendInfo(KelpoStrings().GetString(5120));
    return tarif;
}

CTarif* CTarifList::AddFallbackTarif()
{
    auto tarif = MakeFallbackTarif();
    CTarif* added = tarif.get();
    std::string id = tarif->GetId();
    SetTarif(id, std::move(tarif));
    return added;
}

void CTarifList::ShowLoadFailure() const
{
    ShowTariffEngineError(5118);
}

CTarif* CTarifList::Lookup(const std::string& id) const
{
    auto it = m_tarifs.find(id);
    return it == m_tarifs.end() ? nullptr : it->second.get();
}

void CTarifList::SetTarif(const std::string& id, std::unique_ptr<CTarif> tarif)
{
    auto it = m_tarifs.find(id);
    if (it == m_tarifs.end()) {
        m_tarifs.emplace(id, std::move(tarif));
        Reindex();
        return;
    }
    // A record borrowed by the lists or the connection is being replaced.
    ClearLists();
    std::unique_ptr<CTarif> old = std::exchange(it->second, std::move(tarif));
    Reindex();
    TarifConnection* connection = m_pHost ? m_pHost->GetConnection() : nullptr;
    if (connection && connection->GetTarif() == old.get())
        connection->SetTarif(it->second.get());
    if (m_pHost)
        m_pHost->OnTarifsReplaced();
}

void CTarifList::RollFreeMinutePeriods(const COleDateTime& now)
{
    if (!m_pOwner)
        return;
    CTarifProtocolMap& log = m_pOwner->GetProtocolMap();
    if (log.GetRecords().empty())
        return;
    COleDateTime today = Midnight(now);
    for (const auto& [id, record] : log.GetRecords()) {
        CTarif* tarif = Lookup(id);
        if (!tarif)
            continue;
        CTarifProtocol& r = *record;
        bool unset = NotYetSet(r.GetPeriodEnd());
        // A period ends at its end: the recalculations come at second 0, and
        // the one at midnight must already count for the new period.
        bool ended = !unset && r.GetPeriodEnd() <= now;
        switch (tarif->GetPeriodKind()) {
        case 1:
            if (unset || ended)
                r.SetPeriodEnd(NextMonthlyEnd(now, r.GetResetDay()));
            break;
        case 2:
            if (unset) {
                // ISO weekday from the class library's 1 = Sunday count.
                int iso = (now.GetDayOfWeek() + 5) % 7 + 1;
                r.SetPeriodEnd(today + COleDateTimeSpan(8 - iso, 0, 0, 0));
            } else if (ended) {
                // Whole weeks at once: after a pause the period that holds
                // now begins, and the counters start once.
                double behind = now - r.GetPeriodEnd();
                long weeks = static_cast<long>(behind / 7) + 1;
                r.SetPeriodEnd(r.GetPeriodEnd() + COleDateTimeSpan(7 * weeks, 0, 0, 0));
            }
            break;
        case 3:
            if (unset || ended)
                r.SetPeriodEnd(today + COleDateTimeSpan(1, 0, 0, 0));
            break;
        default:
            ended = false;
            break;
        }
        if (ended) {
            r.SetCalls(0);
            r.SetMinutes(0);
        }
        tarif->SetOnlineMinutes(r.GetMinutes());
        tarif->SetCalls(r.GetCalls());
        tarif->SetResetDay(r.GetResetDay());
        tarif->SetPeriodEnd(r.GetPeriodEnd());
    }
    log.Save();
}

bool CTarifList::AllExpired(int mode, const TarifFilterView& filter, const COleDateTime& today) const
{
    // today: at midnight
    for (const CTarif* tarif : m_inIdOrder) {
        const CTarif& t = *tarif;
        if (!t.IsActive())
            continue;
        if ((mode == 0 || mode == 1) && filter.Hides(t))
            continue;
        if ((mode == 0 || mode == 3) && t.IsRegistrationRequired() && t.GetRegistrationDate().m_dt != 0)
            continue;
        if (t.IsValidOn(today))
            return false;
    }
    return true;
}

bool CTarifList::AllExpired(int mode) const
{
    TarifFilterView filter = m_pOwner ? m_pOwner->FilterView() : TarifFilterView();
    return AllExpired(mode, filter, Midnight(COleDateTime::GetCurrentTime()));
}

const CTarifListSorted& CTarifList::Recalculate(const CTarifSortParam* sortParam, const CTarifRuleParam& param,
                                                int& flags, CTarif* current)
{
    flags = 0;
    bool hadFreeMinutes = false;
    int oldIndex = -1;
    if (current) {
        hadFreeMinutes = current->GetFreeMinutes() > 0;
        oldIndex = m_sorted.IndexOfUsable(current);
    }
    const COleDateTime& now = param.GetNow();
    RollFreeMinutePeriods(now);

    if (CZuordnung* assignments = m_pHost ? m_pHost->GetZuordnung() : nullptr) {
        for (const auto& entry : assignments->GetEntries()) {
            if (CTarif* tarif = Lookup(entry.m_tarifId))
                tarif->SetRegistrationDate(entry.m_assignedDate);
        }
    }

    m_sorted.Clear();
    m_sorted.SetSortParam(sortParam);
    TarifFilterView filter = m_pOwner ? m_pOwner->FilterView() : TarifFilterView();
    COleDateTime today = Midnight(now);
    bool allExpired = AllExpired(0, filter, today);

    m_store.Recalculate(m_inIdOrder, param, filter, today, allExpired, m_rankedAll, m_rankedUsable);
    m_sorted.Assign(m_rankedAll, m_rankedUsable);

    if (current) {
        if (oldIndex != -1 && m_sorted.IndexOfUsable(current) > oldIndex && current->GetPrice() > 0)
            flags += 2;
        if (current->GetFreeMinutes() == 0 && hadFreeMinutes)
            flags += 1;
    }
    return m_sorted;
}

void CTarifList::Reindex()
{
    // Every tariff of the last index is still alive here: the old map goes
    // only after this.
    m_store.Detach(m_inIdOrder);
    m_inIdOrder.clear();
    m_inIdOrder.reserve(m_tarifs.size());
    for (const auto& [id, tarif] : m_tarifs)
        m_inIdOrder.push_back(tarif.get());
    m_store.Attach(m_inIdOrder);
}

void CTarifList::InsertByName(std::vector<CTarif*>& list, CTarif* tarif)
{
    auto at = std::partition_point(list.begin(), list.end(), [&](const CTarif* e) {
        return std::strcmp(e->GetName().c_str(), tarif->GetName().c_str()) < 0;
    });
    list.insert(at, tarif);
}

const std::vector<CTarif*>& CTarifList::BuildFilterLists(int mode)
{
    m_shown.clear();
    m_filteredOut.clear();
    TarifFilterView filter = m_pOwner ? m_pOwner->FilterView() : TarifFilterView();
    COleDateTime today = Midnight(COleDateTime::GetCurrentTime());
    bool withExpired = mode != 1 || AllExpired(2, filter, today);
    for (const auto& [id, tarif] : m_tarifs) {
        if (!tarif->IsActive() || (!withExpired && !tarif->IsValidOn(today)))
            continue;
        InsertByName(filter.Hides(*tarif) ? m_filteredOut : m_shown, tarif.get());
    }
    return m_shown;
}

void CTarifList::BuildNameList()
{
    m_byName.clear();
    TarifFilterView filter = m_pOwner ? m_pOwner->FilterView() : TarifFilterView();
    COleDateTime today = Midnight(COleDateTime::GetCurrentTime());
    bool allExpired = AllExpired(3, filter, today);
    for (const auto& [id, tarif] : m_tarifs) {
        if (tarif->IsActive() && (allExpired || tarif->IsValidOn(today)))
            InsertByName(m_byName, tarif.get());
    }
}
