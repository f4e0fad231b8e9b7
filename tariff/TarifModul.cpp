#include "tariff/TarifModul.h"

#include <bitset>
#include <cstring>

#include <expat.h>

#include "foundation/KelpoStrings.h"
#include "foundation/Trace.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "tariff/DataFile.h"
#include "tariff/DataFileScramble.h"
#include "tariff/Numbers.h"
#include "tariff/RuleCondition.h"
#include "tariff/RuleList.h"
#include "tariff/Tarif.h"
#include "tariff/TarifFileReader.h"
#include "tariff/TarifHost.h"
#include "tariff/TarifSettings.h"
#include "tariff/XmlParse.h"

namespace {

constexpr int kHolidayLoadFailed = 5117;

struct ValidationState {
    std::string wantedId;
    bool found = false;
};

void XMLCALL OnValidateStart(void* userData, const XML_Char* name, const XML_Char** atts)
{
    auto* state = static_cast<ValidationState*>(userData);
    if (std::strcmp(name, "Provider") != 0)
        return;
    for (int i = 0; atts[i] && atts[i + 1]; i += 2) {
        if (std::strcmp(atts[i], "id") != 0)
            continue;
        // Ids are kept folded, as the reader stores them.
        std::string id = atts[i + 1];
        FoldUtf8UmlautsKeepUtf8(id);
        if (id == state->wantedId)
            state->found = true;
    }
}

constexpr int kMinutesPerDay = 24 * 60;
using MinutesOfDay = std::bitset<kMinutesPerDay>;

int MinuteOfDay(int64_t minutes) { return static_cast<int>(((minutes % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay); }

// The minutes of the day at which a comparison of the step may turn: where
// its variable reaches an operand or goes past it, as far as that changes
// what the comparison says. The whole minutes since the registration turn
// at its time of day (`registered`, its minute of the day, -1 for none):
// one that has seconds is seen a minute later. A variable of the day or of
// the registration date turns at midnight alone.
void MarkTurns(const CRuleList::Step& step, int registered, MinutesOfDay& turns)
{
    if (step.variable == RuleVariable::RegisteredFor) {
        if (registered < 0)
            return;
        for (int64_t operand : {step.operand1, step.operand2})
            for (int64_t late = 0; late <= 2; ++late)
                turns.set(static_cast<size_t>(MinuteOfDay(registered + operand + late)));
        return;
    }
    int64_t perUnit = 0;
    switch (step.variable) {
    case RuleVariable::MinuteOfDay:
    case RuleVariable::MinuteOfWeek:
    case RuleVariable::MinuteOfMonth:
        perUnit = 1;
        break;
    case RuleVariable::HourOfDay:
    case RuleVariable::HourOfWeek:
    case RuleVariable::HourOfMonth:
        perUnit = 60;
        break;
    default:
        return;
    }
    // Which signs of (value - operand) hold, bit (sign + 1).
    auto mark = [&](uint8_t signs, int64_t operand) {
        const bool below = signs & 1, at = signs & 2, above = signs & 4;
        if (below != at)
            turns.set(static_cast<size_t>(MinuteOfDay(operand * perUnit)));
        if (at != above)
            turns.set(static_cast<size_t>(MinuteOfDay((operand + 1) * perUnit)));
    };
    if (step.kind == CRuleList::kPlainQuery) {
        mark(step.code, step.operand1);
        mark(step.signsHigh, step.operand2);
    } else {
        mark(0b010, step.operand1);
        mark(0b010, step.operand2);
    }
}

}  // namespace

void ShowTariffEngineError(int stringId)
{
    KelpoStrings strings;
    platform::MessageBox(nullptr, strings.GetString(stringId), strings.GetString(138),
                         platform::MB_OK | platform::MB_ICONERROR);
}

CTarifModul::CTarifModul() = default;

CTarifModul::~CTarifModul() = default;

void CTarifModul::Attach(TarifHost* host)
{
    m_pHost = host;
    m_pSettings = host ? &host->GetSettings() : nullptr;
    m_freeMinuteLog.SetSettings(m_pSettings);
    m_freeMinuteLog.SetOwner(this);
    m_tarifList.Attach(this, host);
}

void CTarifModul::Init(TarifHost* host)
{
    Attach(host);
    m_freeMinuteLog.Load(this);
    std::filesystem::path holidays = (m_pSettings ? m_pSettings->GetProgramFolder() : std::filesystem::path()) /
                                     "Feiertags.dat";
    bool loaded = false;
    if (!(m_holidayReader && m_holidayReader(holidays, m_holidays, loaded)))
        loaded = m_holidays.Load(holidays);
    if (!loaded) {
        TraceMessage("Feiertagsliste nicht gelesen: %s", m_holidays.GetError().c_str());
        ShowTariffEngineError(kHolidayLoadFailed);
    }
    m_tarifList.Init(this, host);
}

TarifFilterView CTarifModul::FilterView() const
{
    return m_pSettings ? TarifFilterView(*m_pSettings) : TarifFilterView();
}

bool CTarifModul::IsFiltered(const CTarif& tarif) const
{
    return FilterView().Hides(tarif);
}

const CTarifListSorted& CTarifModul::Recalculate(int& flags, CTarif* current)
{
    return RecalculateAt(COleDateTime::GetCurrentTime(), flags, current);
}

int64_t CTarifModul::TakeFreeClockSeconds(int64_t nowMs)
{
    const int64_t seconds = nowMs > m_lastTickMs ? (nowMs - m_lastTickMs) / 1000 : 0;
    m_lastTickMs += seconds * 1000;
    return seconds;
}

void CTarifModul::RunFreeMinuteClock(CTarif* current)
{
    if (!m_freeClockRunning || !current || !current->HasFreeMinutes())
        return;
    CTarifProtocol* record = m_freeMinuteLog.Lookup(current->GetId());
    if (!record)
        return;
    // Neither a pause of the recalculations nor a change of the clock
    // moves this count away from the line's time online.
    int64_t t = TakeFreeClockSeconds(platform::clock::MonotonicMs()) + m_carrySeconds;
    record->SetMinutes(tariff::Saturate32(record->GetMinutes() + t / 60));
    m_carrySeconds = static_cast<int32_t>(t % 60);
    m_freeMinuteLog.Save();
}

CTarifRuleParam CTarifModul::RuleParamAt(const COleDateTime& now) const
{
    return CTarifRuleParam(now, m_holidays.IsHoliday(COleDateTime(now.GetYear(), now.GetMonth(), now.GetDay(), 0, 0, 0)));
}

const CTarifListSorted& CTarifModul::RecalculateAt(const COleDateTime& now, int& flags, CTarif* current)
{
    RunFreeMinuteClock(current);
    return m_tarifList.Recalculate(&m_sortParam, RuleParamAt(now), flags, current);
}

void CTarifModul::UpdatePrices(CTarif& tarif) const { tarif.ApplyValues(RuleParamAt(COleDateTime::GetCurrentTime())); }

std::time_t CTarifModul::NextRuleChange(std::time_t after) const
{
    MinutesOfDay turns;
    turns.set(0);
    for (const CTarif* tarif : m_tarifList.GetListByName()) {
        const CRuleList* rules = tarif->GetRules();
        if (!rules)
            continue;
        if (!rules->IsCompiled()) {
            // Rules made as trees only (tools, tests): any minute may turn.
            turns.set();
            break;
        }
        const COleDateTime& registration = tarif->GetRegistrationDate();
        const int registered = registration.m_dt != 0.0 && registration.GetStatus() == COleDateTime::valid
                                   ? registration.GetHour() * 60 + registration.GetMinute()
                                   : -1;
        for (const CRuleList::Step& step : rules->GetSteps())
            if (step.kind != CRuleList::kNode)
                MarkTurns(step, registered, turns);
    }
    // Minute by minute on the local clock: a zone's offsets are whole
    // minutes, so every local minute begins at a whole minute since 1970.
    std::time_t at = after - after % 60 + 60;
    const std::tm before = platform::clock::ToLocal(at - 60);
    int previous = before.tm_hour * 60 + before.tm_min;
    // Mostly the zone's offset stays until the turn: counted without asking
    // the zone for every minute, and taken when the offset is still the same.
    for (int step = 1; step <= kMinutesPerDay; ++step) {
        if (!turns.test(static_cast<size_t>((previous + step) % kMinutesPerDay)))
            continue;
        const std::time_t turn = at + static_cast<std::time_t>(step - 1) * 60;
        if (platform::clock::ToLocal(turn).tm_gmtoff == before.tm_gmtoff)
            return turn;
        break;
    }
    for (int step = 0; step <= kMinutesPerDay; ++step, at += 60) {
        const std::tm local = platform::clock::ToLocal(at);
        const int minute = local.tm_hour * 60 + local.tm_min;
        if (turns.test(static_cast<size_t>(minute)) || minute != (previous + 1) % kMinutesPerDay)
            return at;
        previous = minute;
    }
    return at;
}

bool CTarifModul::ReloadAndRecalculate()
{
    m_tarifList.ReloadAll();
    int flags = 0;
    Recalculate(flags, nullptr);
    return true;
}

bool CTarifModul::ReloadAndCheckPrice()
{
    TarifConnection* connection = m_pHost ? m_pHost->GetConnection() : nullptr;
    double oldPrice = 0;
    double oldDialInFee = 0;
    if (connection) {
        oldPrice = connection->GetRunningPrice();
        if (CTarif* tarif = connection->GetTarif())
            oldDialInFee = tarif->GetDialInFee();
    }
    bool result = m_tarifList.ReloadTariffs();
    int flags = 0;
    Recalculate(flags, nullptr);
    if (connection) {
        if (CTarif* tarif = connection->GetTarif()) {
            std::string id = tarif->GetId();
            CTarif* now = FindTarif(id);
            if (now && now->GetPrice() > oldPrice)
                m_pHost->OnCurrentTarifPriceRose(oldPrice, oldDialInFee, id);
        }
    }
    return result;
}

int CTarifModul::ValidateTariffFile(const std::filesystem::path& file) const
{
    ValidationState state;
    TarifConnection* connection = m_pHost ? m_pHost->GetConnection() : nullptr;
    CTarif* tarif = connection ? connection->GetTarif() : nullptr;
    if (tarif)
        state.wantedId = tarif->GetId();
    else
        state.found = true;  // nothing to look for

    std::string bytes;
    std::string error;
    if (!tariff::ReadWholeFile(file, bytes, error)) {
        TraceMessage("Tarifdatei nicht geprueft: %s", error.c_str());
        return 2;
    }
    DescrambleDataFile(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser)
        return 2;
    XML_SetUserData(parser, &state);
    XML_SetStartElementHandler(parser, OnValidateStart);
    bool ok = tariff::ParseWholeDocument(parser, bytes, error);
    XML_ParserFree(parser);
    if (!ok) {
        TraceMessage("Tarifdatei fehlerhaft: %s", error.c_str());
        return 2;
    }
    // Well-formed is not enough: a file the reader refuses would replace
    // the working one and leave the list with the fallback alone.
    CTarifFileReader reader;
    if (!reader.Parse(bytes)) {
        TraceMessage("Tarifdatei fehlerhaft: %s", reader.GetError().c_str());
        return 2;
    }
    return state.found ? 0 : 1;
}

void CTarifModul::BeginConnection(CTarif* tarif)
{
    if (!tarif || !tarif->HasFreeMinutes())
        return;
    m_freeClockRunning = true;
    m_lastTickMs = platform::clock::MonotonicMs();
    m_carrySeconds = 0;
}

void CTarifModul::CountCall(CTarif* tarif)
{
    if (!tarif)
        return;
    if (CTarifProtocol* record = m_freeMinuteLog.Lookup(tarif->GetId()))
        record->SetCalls(tariff::Saturate32(int64_t{record->GetCalls()} + 1));
    m_freeMinuteLog.Save();
}

void CTarifModul::EndConnection(CTarif* tarif)
{
    EndConnection(tarif, platform::clock::MonotonicMs());
}

void CTarifModul::EndConnection(CTarif* tarif, int64_t endedMs)
{
    CTarifProtocol* record = tarif && tarif->HasFreeMinutes() ? m_freeMinuteLog.Lookup(tarif->GetId()) : nullptr;
    if (record) {
        const int64_t elapsed = m_freeClockRunning ? TakeFreeClockSeconds(endedMs) : 0;
        int64_t s = elapsed + m_carrySeconds;
        int64_t minutes = s / 60 + (s % 60 > 0 ? 1 : 0);
        record->SetMinutes(tariff::Saturate32(record->GetMinutes() + minutes));
        m_freeMinuteLog.Save();
    }
    // The connection is over whatever tariff it ended with: one that a
    // reload moved to a tariff without free minutes must not leave the
    // clock counting the time offline for the next tariff with them.
    m_carrySeconds = 0;
    m_freeClockRunning = false;
}

bool CTarifModul::ExportFreeLog(const std::filesystem::path& folder)
{
    return m_freeMinuteLog.Export(folder);
}

CTarifModul::FreeLogImport CTarifModul::ImportFreeLog(const std::filesystem::path& folder)
{
    CTarifProtocolMap imported;
    imported.SetSettings(m_pSettings);
    // A saved log without records was read all the same; only a missing or
    // damaged one is a failure.
    std::error_code ec;
    if (!imported.Load(this, folder) &&
        (!imported.GetError().empty() || !std::filesystem::exists(CTarifProtocolMap::FileIn(folder), ec)))
        return FreeLogImport::Unreadable;
    // An import the file does not keep would pass for done and still come
    // back with the next save of the log: it is all or nothing.
    const auto before = m_freeMinuteLog.Values();
    for (const auto& [id, record] : imported.GetRecords()) {
        if (CTarifProtocol* live = m_freeMinuteLog.Lookup(id)) {
            live->SetResetDay(record->GetResetDay());
            live->SetCalls(record->GetCalls());
            live->SetPeriodEnd(record->GetPeriodEnd());
            live->SetMinutes(record->GetMinutes());
        } else {
            m_freeMinuteLog.SetAndSave(id, *record);
        }
    }
    if (m_freeMinuteLog.Save())
        return FreeLogImport::Done;
    m_freeMinuteLog.Restore(before);
    // A save in between may have gone through: the file goes back as well.
    m_freeMinuteLog.Save();
    return FreeLogImport::NotSaved;
}
