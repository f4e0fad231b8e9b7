// The main window's timers, the online display, the billing pulse and the
// clock watch.
#include "ui/OnlineDisplay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "connection/ActiveProvider.h"
#include "connection/ConnectionReport.h"
#include "connection/LineBilling.h"
#include "foundation/Settings.h"
#include "foundation/SystemTime.h"
#include "foundation/Trace.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/MessageTarget.h"
#include "platform/Text.h"
#include "tariff/Tarif.h"
#include "tariff/TarifModul.h"
#include "ui/MainWindowTimers.h"
#include "ui/OnlineDisplayWindow.h"
#include "ui/TrayMainWindow.h"

namespace {

constexpr int kSecondConnectionString = 5627;
constexpr int kLineLostString = 5593;
constexpr const char* kWarningCaption = "Warnung";
// The dial-status text of the mailbox check.
constexpr platform::WPARAM kMailCheckStatus = 1028;

// A clock change is put down to the clock, not to a late timer, only beyond this.
constexpr double kClockJumpSeconds = 10;
// Connection times follow a clock change only beyond this.
constexpr double kClockShiftSeconds = 30;
// A price change that opens a new segment. Prices are 32-bit floats: 6.001
// reads back a little below 6 + 0.001, so the step gets the float's slack.
constexpr double kPriceStep = 0.001 - 1e-5;
// The price-change timer comes this much after its moment, so that the
// clock reads the new minute; and waits at most a day, then looks again.
constexpr std::chrono::milliseconds kPriceChangeLateMs{20};
constexpr int64_t kPriceChangeLongestMs = 24LL * 3600 * 1000;
constexpr double kSecondsPerDay = 86400.0;
// How long a jump that the clock tick saw waits for its clock change.
constexpr uint64_t kPendingJumpLifeMs = 10000;

// printf's "%Wd" and "%W.Nf" under the C locale.
std::string PadLeft(std::string text, size_t width)
{
    if (text.size() < width)
        text.insert(0, width - text.size(), ' ');
    return text;
}

}  // namespace

OnlineDisplay::OnlineDisplay(OnlineDisplayWindow& window, CSettings& settings, CTarifModul& tarifModul)
    : m_window(window), m_settings(settings), m_tarifModul(tarifModul)
{
    // The first tick must not take the start of the program for a jump.
    m_state.lastClockTick = m_state.previousClockTick = COleDateTime::GetCurrentTime();
}

bool OnlineDisplay::IsConnected() { return m_pProvider && m_pProvider->GetConnectionState(-1) == 1; }

std::string OnlineDisplay::String(int id) const { return m_settings.GetStrings().GetString(id); }

// Timers ----------------------------------------------------------------------

bool OnlineDisplay::OnTimer(platform::UINT_PTR id)
{
    using namespace mainwnd;
    platform::MessageTarget& target = m_window.Target();
    if (id >= TIMER_POSTCONNECT_PAGE && id <= TIMER_POSTCONNECT_PAGE_LAST) {
        target.KillTimer(id);
        m_window.ShowPostConnectPage(static_cast<int>(id - TIMER_POSTCONNECT_PAGE));
        return true;
    }
    switch (id) {
    case TIMER_LIST_REFRESH:
        OnListRefreshTimer();
        break;
    case TIMER_AUTOCONNECT:
        target.KillTimer(id);
        AutoConnect();
        break;
    case TIMER_ONLINE:
        OnOnlineTimer();
        break;
    case TIMER_PULSE:
        OnPulse();
        break;
    case TIMER_MAIL_CHECK:
        OnMailCheckTimer();
        break;
    case TIMER_WEBMAIL:
        target.KillTimer(id);
        m_window.OpenWebMail();
        break;
    case TIMER_SECOND_CONNECTION:
        OnSecondConnectionTimer();
        break;
    case TIMER_CREATE:
        target.KillTimer(id);
        break;
    case TIMER_UPDATER:
        target.KillTimer(id);
        m_window.StartUpdater();
        break;
    case TIMER_HIDE_TO_TRAY:
        target.KillTimer(id);
        m_window.CreateTrayIcon();
        break;
    case TIMER_CONNECTION_WATCH:
        m_window.DoConnectionWatch();
        return false;
    case TIMER_ENTRY_WATCH:
        target.KillTimer(id);
        m_window.DoRasEntryWatch();
        target.SetTimer(id, kEntryWatchMs);
        return false;
    case TIMER_AUTOSTART_WATCH:
        target.KillTimer(id);
        m_window.DoAutostartWatch();
        target.SetTimer(id, kAutostartWatchMs);
        return false;
    case TIMER_CHEAPER_TARIF:
        OnCheaperTarifTimer();
        break;
    case TIMER_START_TIMES:
        target.KillTimer(id);
        m_window.CheckStartTimes();
        break;
    case TIMER_CLOCK:
        OnClockTick();
        break;
    case TIMER_SURVEY:
        target.KillTimer(id);
        ShowSurveyBalloon();
        target.SetTimer(id, kSurveyMs);
        break;
    case TIMER_FREE_UPDATE_OFFER:
        target.KillTimer(id);
        m_window.OfferFreeTariffUpdate();
        break;
    case TIMER_BANNER:
        target.KillTimer(id);
        m_window.NextBannerJob();
        break;
    case TIMER_PRICE_CHANGE:
        OnPriceChangeTimer();
        break;
    default:
        break;
    }
    return true;
}

void OnlineDisplay::OnListRefreshTimer()
{
    if (platform::clock::LocalNow().tm_min % 10 != 0)
        return;
    TraceMessage("WM_REFRESHLISTCTRL");
    m_window.Target().SendMessage(mainwnd::WM_REFRESHLISTCTRL, 0, 0);
}

void OnlineDisplay::ArmPriceChangeTimer()
{
    using namespace std::chrono;
    m_state.nextPriceChange = m_tarifModul.NextRuleChange(platform::clock::NowSeconds());
    const auto due = platform::clock::WallClock::from_time_t(m_state.nextPriceChange) + kPriceChangeLateMs;
    const auto wait = duration_cast<milliseconds>(due - platform::clock::Now()).count();
    m_window.Target().SetTimer(mainwnd::TIMER_PRICE_CHANGE,
                               static_cast<platform::UINT>(std::clamp<int64_t>(wait, 1, kPriceChangeLongestMs)));
}

void OnlineDisplay::OnPriceChangeTimer()
{
    m_window.Target().KillTimer(mainwnd::TIMER_PRICE_CHANGE);
    // Online the ranking follows every full minute anyway. A timer that
    // came before its moment (the clock was set back) waits on.
    if (!IsConnected() && platform::clock::NowSeconds() >= m_state.nextPriceChange) {
        TraceMessage("WM_REFRESHLISTCTRL");
        m_window.Target().SendMessage(mainwnd::WM_REFRESHLISTCTRL, 0, 0);
    }
    ArmPriceChangeTimer();
}

void OnlineDisplay::OnMailCheckTimer()
{
    m_window.Target().SendMessage(mainwnd::WM_DIALSTATUS_LINE0, kMailCheckStatus, 0);
    m_window.CheckMail();
    m_window.SetControlText(kStatusLine, "");
    // Hidden and shown again: the label is drawn anew.
    m_window.ShowControl(kMailLabel, false);
    m_window.ShowControl(kMailLabel, true);
}

void OnlineDisplay::OnSecondConnectionTimer()
{
    if (!m_pProvider || !m_pProvider->HasSecondConnection())
        return;
    m_window.Target().KillTimer(mainwnd::TIMER_SECOND_CONNECTION);
    m_window.ShowBox(String(kSecondConnectionString), kWarningCaption,
                     platform::MB_OK | platform::MB_ICONWARNING | platform::MB_SYSTEMMODAL);
}

void OnlineDisplay::OnCheaperTarifTimer()
{
    if (!m_pProvider || m_pProvider->IsPulseBillingHeld() || !m_window.IsPostConnectDone())
        return;
    m_window.Target().KillTimer(mainwnd::TIMER_CHEAPER_TARIF);
    OfferCheaperTarifAfterPriceRise();
}

// Online display ----------------------------------------------------------------

void OnlineDisplay::OnOnlineTimer()
{
    if (!m_pProvider || m_pProvider->IsPulseBillingHeld())
        return;
    if (!IsConnected()) {
        OnLineLost();
        return;
    }
    CActiveConnection& connection = m_pProvider->GetActiveConnection();
    if (CTarif* tarif = connection.GetTarif())
        ShowRunningCosts(connection, *tarif);
}

void OnlineDisplay::ShowRunningCosts(CActiveConnection& connection, CTarif& tarif)
{
    // The cost shown is what the records would say if the line ended now,
    // not what the last pulse had reached.
    UpdateBilling(connection, tarif);
    FillOnlineValues(connection, tarif);
    // Online, the ranking is refreshed every full minute instead.
    m_window.Target().KillTimer(mainwnd::TIMER_LIST_REFRESH);
    if (platform::clock::LocalNow().tm_sec == 0)
        m_window.Target().SendMessage(mainwnd::WM_REFRESHLISTCTRL, 0, 0);
}

void OnlineDisplay::FillOnlineValues(CActiveConnection& connection, CTarif& tarif)
{
    COleDateTimeSpan span;
    const double cost = GetOnlineCosts(span);
    const std::string spanText = CSystemTime::FormatSpan(span);
    const std::string costText = PadLeft(platform::FormatDouble(cost / 100, 3), 3);
    m_window.SetControlText(kOnlineSpan, spanText);
    m_window.SetControlText(kOnlinePrice, platform::FormatDouble(tarif.GetPrice(), 2) + " Ct");
    m_window.SetControlText(kOnlineCost, costText);
    m_window.SetControlText(kOnlineInterval, PadLeft(std::to_string(tarif.GetPulse()), 3));
    m_window.SetControlText(kOnlineDialInFee, platform::FormatDouble(tarif.GetDialInFee(), 2) + " Ct");
    // The tariff of the line may have been replaced by a reload meanwhile.
    if (CTarif* shown = connection.GetTarif())
        traywindow::SetCostTip(m_window.Tray(), spanText, costText, shown->GetName());
}

void OnlineDisplay::OnLineLost()
{
    m_window.Target().SetTimer(mainwnd::TIMER_CONNECTION_WATCH, mainwnd::kConnectionWatchFastMs);
    if (m_state.userHangUp)
        return;
    m_window.AbortBannerDownload();
    m_pProvider->SetConnectionLost(true);
    m_window.OnTrennen();
    if (m_settings.GetProviderTyp()) {
        m_window.ShowBox(String(kLineLostString), kWarningCaption,
                         platform::MB_OK | platform::MB_ICONWARNING | platform::MB_SYSTEMMODAL);
    }
    m_window.StopTrafficMeters();
    UpdateTarifValidity();
}

double OnlineDisplay::GetOnlineCosts(COleDateTimeSpan& longest)
{
    longest = COleDateTimeSpan();
    if (!m_pProvider)
        return 0;
    CActiveConnection& connection = m_pProvider->GetActiveConnection();
    const LineMoment now = LineMoment::Now();
    for (int line = 0; line < LineBilling::kLines; ++line) {
        if (!connection.GetDialSuccess(line))
            continue;
        if (connection.IsConnected(line) == 1) {
            const COleDateTimeSpan span = connection.GetOnlineSpan(now, line);
            if (span > longest)
                longest = span;
            continue;
        }
        // One ISDN channel dropped while the other carries on: its part of
        // the connection is over and billed now.
        TraceMessage("GetOnlineCosts");
        m_pProvider->WriteBillRecord(true, line);
        if (m_pReport) {
            m_pReport->SendConnectionData(line, false);
            m_pReport->ResetLine(line);
        }
        connection.SetDialSuccess(line, false);
        // A dialer killed before the next pulse must not bill the
        // channel again at its next start.
        m_pProvider->SaveCheckpoint();
    }
    double cost = 0;
    for (int line = 0; line < LineBilling::kLines; ++line)
        cost += connection.GetCost(line);
    return cost;
}

void OnlineDisplay::ShowOnlineDisplay(int showCommand)
{
    // Until the first tick the controls would show their template texts.
    if (showCommand != 0 && IsConnected()) {
        CActiveConnection& connection = m_pProvider->GetActiveConnection();
        if (CTarif* tarif = connection.GetTarif())
            FillOnlineValues(connection, *tarif);
    }
    for (int id : kOnlineDisplayIds)
        m_window.ShowControl(id, showCommand != 0);
    m_window.SetControlText(kStatusLine, "");
    // A jump of the clock before this connection says nothing about its times.
    if (showCommand != 0)
        m_state.pendingClockJump = COleDateTimeSpan();
}

// Billing pulse -------------------------------------------------------------------

void OnlineDisplay::OnPulse()
{
    if (!IsConnected())
        return;
    if (m_pProvider->IsPulseBillingHeld()) {
        m_pProvider->CountPendingPulse();
        return;
    }
    CActiveConnection& connection = m_pProvider->GetActiveConnection();
    if (CTarif* tarif = connection.GetTarif()) {
        UpdateBilling(connection, *tarif);
        // A kill from now on loses at most this interval's billing.
        m_pProvider->SaveCheckpoint();
    }
}

void OnlineDisplay::UpdateBilling(CActiveConnection& connection, const CTarif& tarif)
{
    // A new interval is a new rate as much as a new price is. The new rate
    // begins where the interval paid at the old one ends, so that no second
    // is paid twice; at once when the old rate cost nothing (free minutes
    // used up: the pulse at once is the first paid interval).
    const int pulse = tarif.GetPulse() > 0 ? tarif.GetPulse() : 1;
    if (std::fabs(connection.GetPrice() - tarif.GetPrice()) >= kPriceStep ||
        pulse != connection.GetSegmentPulse()) {
        const bool wasFree = std::fabs(connection.GetPrice()) < kPriceStep;
        int first = 0;
        while (first < LineBilling::kLines &&
               !(connection.GetDialSuccess(first) && connection.IsConnected(first) == 1))
            ++first;
        if (wasFree || first == LineBilling::kLines || !connection.PaidIntervalRuns(first, LineMoment::Now())) {
            StartNewRateSegment(connection, tarif);
            connection.SetRateChanged(true);
            connection.SetPrice(tarif.GetPrice());
            connection.SetSegmentPulse(pulse);
            // The report bills the new part at the new rate.
            if (m_pReport)
                m_pReport->AddRate();
            // The records just written are not the checkpoint's to bill again.
            m_pProvider->SaveCheckpoint();
            // The pulses follow the intervals of the new segment.
            m_window.Target().SetTimer(mainwnd::TIMER_PULSE, static_cast<platform::UINT>(pulse) * 1000);
        }
    }
    AddPulseCosts(connection);
}

double OnlineDisplay::AddPulseCosts(CActiveConnection& connection)
{
    const LineMoment now = LineMoment::Now();
    double sum = 0;
    for (int line = 0; line < LineBilling::kLines; ++line) {
        if (connection.GetDialSuccess(line) && connection.IsConnected(line) == 1) {
            connection.BillDueIntervals(line, now);
            sum += connection.GetCost(line);
        }
    }
    return sum;
}

void OnlineDisplay::StartNewRateSegment(CActiveConnection& connection, const CTarif& tarif)
{
    for (int line = 0; line < LineBilling::kLines; ++line) {
        if (!connection.GetDialSuccess(line) || connection.IsConnected(line) != 1)
            continue;
        const LineMoment end = connection.CloseSegment(line, LineMoment::Now());
        if (m_pReport)
            m_pReport->SetEndTime(line, end.local);
        connection.SetEnd(line, end);
        m_pProvider->GetRechnungsprotokoll().AddEintrag(tarif.GetId(), connection.GetBilledLine(line),
                                                        connection.GetBillCode(), &tarif,
                                                        connection.IsRateChanged());
        connection.StartSegment(line, end);
    }
}

// Clock -------------------------------------------------------------------------

void OnlineDisplay::OnClockTick()
{
    m_state.previousClockTick = m_state.lastClockTick;
    m_state.lastClockTick = COleDateTime::GetCurrentTime();
    // By the zone: the wall clock's hour of a change of summer time is no jump.
    const double difference = LineMoment::SecondsBetween(m_state.previousClockTick, m_state.lastClockTick);
    if (std::fabs(difference) > kClockJumpSeconds) {
        m_state.pendingClockJump = COleDateTimeSpan(difference / kSecondsPerDay);
        m_state.pendingClockJumpTick = platform::clock::TickCount64();
    }
}

platform::LRESULT OnlineDisplay::OnTimeChange()
{
    TraceMessage("TIMECHANGED");
    // The next price change is as far off as the clock now says.
    ArmPriceChangeTimer();
    if (!m_pProvider)
        return 0;
    m_pProvider->SetClockChanged();
    if (!IsConnected() || m_pProvider->IsPulseBillingHeld())
        return 0;
    m_pProvider->HoldPulseBilling();

    const COleDateTime now = COleDateTime::GetCurrentTime();
    COleDateTimeSpan offset(LineMoment::SecondsBetween(m_state.lastClockTick, now) / kSecondsPerDay);
    // A jump that the clock tick saw long ago belongs to an earlier change
    // of the clock, which has had its correction or came before this line.
    const bool jumpIsRecent =
        platform::clock::TickCount64() - m_state.pendingClockJumpTick <= kPendingJumpLifeMs;
    if (std::fabs(offset.GetTotalSeconds()) <= kClockJumpSeconds) {
        if (jumpIsRecent && std::fabs(m_state.pendingClockJump.GetTotalSeconds()) > kClockJumpSeconds)
            offset = m_state.pendingClockJump;
        else
            offset = COleDateTimeSpan();
    }
    m_state.lastClockTick = m_state.previousClockTick = now;
    m_state.pendingClockJump = COleDateTimeSpan();

    const double seconds = offset.GetTotalSeconds();
    if (std::fabs(seconds) > kClockShiftSeconds) {
        TraceMessage("seconds = %s\r\n", platform::FormatDouble(seconds, 6).c_str());
        m_pProvider->OnTimeChanged(offset);
    }
    m_pProvider->BillPendingPulses();
    return 0;
}

void OnlineDisplay::OnConnectionTimeShifted(const COleDateTime& time)
{
    m_state.lastClockTick = m_state.previousClockTick = time;
    m_state.pendingClockJump = COleDateTimeSpan();
}
