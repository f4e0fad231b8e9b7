// The offers of a cheaper tariff, the tariff-validity notice, the
// provider-test state, the automatic dial and the survey balloon.
#include "ui/OnlineDisplay.h"

#include <initializer_list>

#include "connection/ActiveProvider.h"
#include "foundation/Settings.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/MessageTarget.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "tariff/Tarif.h"
#include "tariff/TarifModul.h"
#include "ui/MainWindowTimers.h"
#include "ui/OnlineDisplayWindow.h"

namespace {

constexpr int kProgramTitleString = 138;
constexpr int kFreeMinutesUsedString = 5124;
constexpr int kCheaperTarifString = 5548;
constexpr int kExpiredTarifString = 5662;
constexpr int kPriceRoseString = 5664;
constexpr int kNotCurrentString = 5665;
constexpr int kStillCheapestString = 5666;
constexpr int kSurveyLinkString = 5744;
constexpr int kSurveyTitleString = 5745;
// What the line needs after a hang-up before the next dial.
constexpr uint32_t kRedialPauseMs = 3000;

// The prices of the offers: two decimals with a comma.
std::string OfferNumber(double value)
{
    std::string text = platform::FormatDouble(value, 2);
    for (char& c : text) {
        if (c == '.')
            c = ',';
    }
    return text;
}

// Each "%s" of the string-table text in turn becomes the next value. Only
// "%s" is read, so a text from a language file can never make a value be
// read as something it is not, and what a value holds is not read again.
std::string FillIn(std::string text, std::initializer_list<std::string> values)
{
    size_t from = 0;
    for (const std::string& value : values) {
        const size_t at = text.find("%s", from);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

}  // namespace

int OnlineDisplay::ShowProgramBox(const std::string& text, uint32_t flags)
{
    return m_window.ShowBox(text, String(kProgramTitleString), flags);
}

bool OnlineDisplay::IsOfferAllowed() { return IsConnected() && !m_pProvider->IsTemporaryConnection(); }

void OnlineDisplay::SwitchTarif(const std::string& tarifId)
{
    m_window.OnTrennen();
    platform::clock::Sleep(kRedialPauseMs);
    // The hang-up refreshed the ranking; the tariff is taken by its id in case
    // the list was reloaded meanwhile.
    if (m_pProvider) {
        if (CTarif* tarif = m_tarifModul.FindTarif(tarifId))
            m_pProvider->SetCurrentTarif(tarif);
    }
    m_window.OnVerbinden();
}

void OnlineDisplay::OnTariffPriceChanged(platform::WPARAM wParam)
{
    if (wParam == kPriceChangedOffer)
        CheckCheaperTarif(2);
}

void OnlineDisplay::OnCurrentTarifPriceRose(double oldPrice, double oldFee, const std::string& tarifId)
{
    if (!IsOfferAllowed())
        return;
    m_state.priceRiseTarifId = tarifId;
    m_state.oldPrice = oldPrice;
    m_state.oldFee = oldFee;
    m_window.Target().SetTimer(mainwnd::TIMER_CHEAPER_TARIF, mainwnd::kCheaperTarifMs);
}

void OnlineDisplay::CheckCheaperTarif(int kind)
{
    if (kind < 1 || kind > 3 || !IsOfferAllowed())
        return;
    if (kind == 1 || kind == 3) {
        m_window.Target().SendMessage(platform::WM_TIMER, mainwnd::TIMER_PULSE, 0);
        ShowProgramBox(String(kFreeMinutesUsedString),
                       platform::MB_OK | platform::MB_ICONINFORMATION | platform::MB_SYSTEMMODAL);
        if (kind == 1)
            return;
    }
    // The box above pumps messages: the line may be gone by now.
    if (!IsConnected())
        return;
    const std::vector<CTarif*>& usable = m_tarifModul.GetUsableList();
    if (usable.empty() || !usable.front())
        return;
    const CTarif* proposal = usable.front();
    const CTarif* current = m_pProvider->GetActiveConnection().GetTarif();
    // Already on the cheapest one: nothing to offer.
    if (!current || current->GetId() == proposal->GetId())
        return;
    // Everything the box shows and needs afterwards is copied first: the
    // tariffs may be replaced while it is open.
    const std::string text =
        FillIn(String(kCheaperTarifString),
               {current->GetName(), OfferNumber(current->GetPrice()), OfferNumber(current->GetDialInFee()),
                proposal->GetName(), OfferNumber(proposal->GetPrice()), OfferNumber(proposal->GetDialInFee())});
    const std::string proposalId = proposal->GetId();
    m_window.Target().KillTimer(mainwnd::TIMER_CHEAPER_TARIF);
    if (m_state.offerOpen)
        return;
    m_state.offerOpen = true;
    if (ShowProgramBox(text, platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_SYSTEMMODAL) ==
        platform::IDYES)
        SwitchTarif(proposalId);
    m_state.offerOpen = false;
}

void OnlineDisplay::OfferCheaperTarifAfterPriceRise()
{
    if (!IsOfferAllowed() || !m_window.IsPostConnectDone())
        return;
    const std::vector<CTarif*>& usable = m_tarifModul.GetUsableList();
    if (usable.empty() || !usable.front())
        return;
    const CTarif* proposal = usable.front();
    const CTarif* current = m_tarifModul.FindTarif(m_state.priceRiseTarifId);
    if (!current || m_state.offerOpen)
        return;
    m_state.offerOpen = true;
    const std::string currentPrice = OfferNumber(current->GetPrice());
    const std::string currentFee = OfferNumber(current->GetDialInFee());
    if (m_tarifModul.IndexOfUsable(current) != 0) {
        const std::string text =
            FillIn(String(kPriceRoseString), {current->GetName(), currentPrice, currentFee, proposal->GetName(),
                                              OfferNumber(proposal->GetPrice()), OfferNumber(proposal->GetDialInFee())});
        const std::string proposalId = proposal->GetId();
        if (ShowProgramBox(text, platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_SYSTEMMODAL) ==
                platform::IDYES &&
            m_window.IsPostConnectDone())
            SwitchTarif(proposalId);
    } else {
        ShowProgramBox(FillIn(String(kStillCheapestString), {current->GetName(), currentPrice, currentFee}),
                       platform::MB_OK | platform::MB_ICONINFORMATION | platform::MB_SYSTEMMODAL);
    }
    m_state.offerOpen = false;
}

bool OnlineDisplay::OfferTarifForExpired()
{
    if (!IsOfferAllowed())
        return false;
    CTarif* current = m_pProvider->GetActiveConnection().GetTarif();
    if (!current || current->IsValid() || current->GetExpiredNoticeShown() || m_tarifModul.AllExpired(0))
        return false;
    current->SetExpiredNoticeShown(true);
    const std::vector<CTarif*>& usable = m_tarifModul.GetUsableList();
    if (usable.empty() || !usable.front())
        return false;
    const CTarif* proposal = usable.front();
    if (proposal->GetId() == current->GetId())
        return false;
    const std::string text =
        FillIn(String(kExpiredTarifString), {current->GetName(), proposal->GetName(),
                                             OfferNumber(proposal->GetPrice()), OfferNumber(proposal->GetDialInFee())});
    const std::string proposalId = proposal->GetId();
    if (ShowProgramBox(text, platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_SYSTEMMODAL) !=
        platform::IDYES)
        return false;
    SwitchTarif(proposalId);
    return true;
}

void OnlineDisplay::UpdateTarifValidity()
{
    if (IsConnected())
        return;
    TarifFilter filter;
    m_settings.GetFilter(filter);
    const int mode = filter.m_onlyRegistration && !filter.m_onlyUsable ? 1 : 0;
    m_state.tarifsCurrent = !m_tarifModul.AllExpired(mode);
    if (m_state.tarifsCurrent) {
        m_window.ShowControl(kInfoField, true);
        m_window.ShowControl(kNotCurrentNotice, false);
        ShowProviderTestState();
        m_window.SetControlText(kNotCurrentNotice, "");
    } else {
        // The list stays, so that the user can still dial and fetch new tariffs.
        m_window.ShowControl(kInfoField, false);
        m_window.ShowControl(kProviderTestButton, false);
        m_window.ShowControl(kNotCurrentNotice, true);
        m_window.SetControlText(kNotCurrentNotice, String(kNotCurrentString));
    }
}

void OnlineDisplay::ShowProviderTestState()
{
    if (IsConnected())
        return;
    if (m_settings.GetProviderCheck() != 0) {
        m_window.SetControlText(kInfoField, "Anbieter-Test aktiviert");
        m_window.SetControlText(kProviderTestButton, "A&nzeigen");
    } else {
        m_window.SetControlText(kInfoField, "Achtung - Anbieter-Test nicht aktiviert");
        m_window.SetControlText(kProviderTestButton, "A&ktivieren");
    }
    m_window.EnableControl(kProviderTestButton, true);
    m_window.SetControlText(kConnectionGroup, "");
    m_window.ShowControl(kProviderTestButton, false);
    if (m_state.tarifsCurrent)
        m_window.ShowControl(kProviderTestButton, true);
    m_window.EnableControl(kQuickTest, true);
}

void OnlineDisplay::AutoConnect()
{
    // The timer falls due inside the message pump of a connect that a
    // caller's command started meanwhile: that connect is the one this was
    // to make, and a second would run nested in its dial, switch the
    // provider under it and end it.
    if (!m_pProvider || m_window.IsConnecting() || m_pProvider->GetConnectionState(-1) == 1)
        return;
    CTarif* tarif = m_tarifModul.FindTarif(m_settings.GetDefaultConnection());
    if (!tarif) {
        const std::vector<CTarif*>& usable = m_tarifModul.GetUsableList();
        if (!usable.empty())
            tarif = usable.front();
    }
    if (tarif)
        m_pProvider->SetCurrentTarif(tarif);
    if (m_window.DialsCommandLineEntry()) {
        CTarif* entryTarif = m_tarifModul.FindTarif(kCommandLineTarifId);
        if (!entryTarif)
            return;
        m_pProvider->SetCurrentTarif(entryTarif);
    } else if (!tarif) {
        return;
    }
    m_window.OnVerbinden();
}

void OnlineDisplay::ShowSurveyBalloon()
{
    COleDateTime lastUse;
    if (!m_settings.GetLastVorlandoSession(lastUse))
        return;
    const COleDateTimeSpan idle = COleDateTime::GetCurrentTime() - lastUse;
    if (idle.GetDays() < m_settings.GetIdleSurveyThreshold())
        return;
    m_window.ShowTrayBalloon(String(kSurveyTitleString), "", String(kSurveyLinkString));
}

void OnlineDisplay::OnSurveyBalloonClicked()
{
    if (!m_pProvider)
        return;
    platform::ShellOpen(m_settings.GetProgramFolder() + "/unbenutzt.html");
    // The balloon rests until the user has been away long enough again.
    m_settings.SetLastVorlandoSession();
}
