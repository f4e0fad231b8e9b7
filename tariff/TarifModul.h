#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/OleDateTime.h"
#include "tariff/HolidayList.h"
#include "tariff/RuleCondition.h"
#include "tariff/TarifFilter.h"
#include "tariff/TarifList.h"
#include "tariff/TarifProtocol.h"

class CTarif;
class TarifHost;
class TarifSettings;

// Shows one of the tariff engine's error texts in an owner-less error box
// with the program title.
void ShowTariffEngineError(int stringId);

// The tariff engine as the rest of the program sees it: loads and reloads
// the tariff file (with the fallback provider when it cannot be read), the
// holidays and the free-minute log, ranks the providers for now and runs
// the free-minute clock of the connected tariff.
class CTarifModul {
public:
    CTarifModul();
    ~CTarifModul();
    CTarifModul(const CTarifModul&) = delete;
    CTarifModul& operator=(const CTarifModul&) = delete;

    // Loads free-minute log, holidays and tariff file. The host outlives the module.
    void Init(TarifHost* host);
    // Where Init takes the holiday list from: a reader that may have it read
    // already, or (returning false) leaves it to Init to read the file.
    using HolidayReader = std::function<bool(const std::filesystem::path& file, CHolidayList& holidays, bool& loaded)>;
    void SetHolidayReader(HolidayReader reader) { m_holidayReader = std::move(reader); }

    // Runs the free-minute clock for the current tariff (may be null),
    // evaluates every rule for now and ranks; flags as CTarifList::Recalculate.
    const CTarifListSorted& Recalculate(int& flags, CTarif* current);
    // The same for a given moment (tools, and the clock read once by Recalculate).
    const CTarifListSorted& RecalculateAt(const COleDateTime& now, int& flags, CTarif* current);
    // Brings one tariff's prices up to now, leaving the ranking as it was
    // (a fall in the ranking is still found by the next recalculation).
    void UpdatePrices(CTarif& tarif) const;
    // The first moment after `after` (seconds since 1970) at which a rule of
    // a listed tariff may give other values while no line is up: where a
    // condition on the hour or minute of the day or on the minutes since
    // a registration can turn, or a new day begins (or the clock skips
    // minutes, as summer time does). Calls and minutes online move only
    // while a line is up.
    std::time_t NextRuleChange(std::time_t after) const;
    // Reloads the tariff file completely and recalculates; true.
    bool ReloadAndRecalculate();
    // Reloads keeping the connection's provider, recalculates, and tells the
    // host when the connected tariff became dearer. The reload's result.
    bool ReloadAndCheckPrice();
    // A downloaded tariff file: 0 fine, 1 readable but without the
    // connected provider, 2 unreadable.
    int ValidateTariffFile(const std::filesystem::path& file) const;

    // Hooks of the dial controller.
    void BeginConnection(CTarif* tarif);
    void CountCall(CTarif* tarif);
    void EndConnection(CTarif* tarif);
    // The same for a line that ended at endedMs (platform::clock::MonotonicMs)
    // and whose hang-up took a while: its waits are no time online.
    void EndConnection(CTarif* tarif, int64_t endedMs);

    CTarif* FindTarif(const std::string& id) const { return m_tarifList.Lookup(id); }
    const std::vector<CTarif*>& GetUsableList() const { return m_tarifList.GetUsableList(); }
    const std::vector<CTarif*>& GetListByName() const { return m_tarifList.GetListByName(); }
    int IndexOfUsable(const CTarif* tarif) const { return m_tarifList.IndexOfUsable(tarif); }
    bool AllExpired(int mode) const { return m_tarifList.AllExpired(mode); }
    const std::vector<CTarif*>& BuildFilterLists(int mode) { return m_tarifList.BuildFilterLists(mode); }
    // Whether the user's provider filter hides the tariff, by the settings as they are now.
    bool IsFiltered(const CTarif& tarif) const;
    // The filter settings read once.
    TarifFilterView FilterView() const;

    CTarifProtocolMap& GetProtocolMap() { return m_freeMinuteLog; }
    bool ExportFreeLog(const std::filesystem::path& folder);
    enum class FreeLogImport { Done, Unreadable, NotSaved };
    // Merges the folder's "free.log" into the live log and saves it. When
    // the live log cannot be saved, it is left as it was before the import.
    FreeLogImport ImportFreeLog(const std::filesystem::path& folder);

    CTarifList& GetTarifList() { return m_tarifList; }
    const CHolidayList& GetHolidays() const { return m_holidays; }
    TarifSettings* GetSettings() const { return m_pSettings; }
    TarifHost* GetHost() const { return m_pHost; }
    // Binds the module to a host without loading anything (tools, tests
    // that hand the list its tariffs).
    void Attach(TarifHost* host);

private:
    void RunFreeMinuteClock(CTarif* current);
    // What the rules are evaluated at: the moment, and whether its day is a holiday.
    CTarifRuleParam RuleParamAt(const COleDateTime& now) const;
    // Whole seconds from the last reading of the free-minute clock to nowMs,
    // by which the clock moves on (the rest of a second is kept).
    int64_t TakeFreeClockSeconds(int64_t nowMs);

    TarifSettings* m_pSettings = nullptr;
    int32_t m_carrySeconds = 0;
    TarifHost* m_pHost = nullptr;
    // The free-minute clock counts the time online as the line does, on
    // the monotonic count (ms), which no change of the clock moves; it runs
    // only between BeginConnection and EndConnection.
    bool m_freeClockRunning = false;
    int64_t m_lastTickMs = 0;
    CTarifList m_tarifList;
    CHolidayList m_holidays;
    HolidayReader m_holidayReader;
    CTarifProtocolMap m_freeMinuteLog;
    CTarifSortParam m_sortParam;  // the ranking keeps a pointer to it
};
