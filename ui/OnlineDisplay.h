#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/OleDateTime.h"
#include "platform/WinTypes.h"

class CActiveConnection;
class CActiveProvider;
class CSettings;
class CTarif;
class CTarifModul;
class ConnectionReport;
class OnlineDisplayWindow;

// What the main window keeps for its timers and offers.
struct OnlineDisplayState {
    COleDateTime lastClockTick;
    COleDateTime previousClockTick;
    // A jump of the clock that the clock tick saw, and when it saw it
    // (program ticks): a clock change soon after it corrects the connection.
    COleDateTimeSpan pendingClockJump;
    uint64_t pendingClockJumpTick = 0;
    // When the price-change timer is due (seconds since 1970).
    std::time_t nextPriceChange = 0;
    // The last end of a connection was asked for (hang-up, quit); the
    // connect command clears it.
    int userHangUp = 0;
    bool tarifsCurrent = true;
    // An offer box is open; the timers keep running under it.
    bool offerOpen = false;
    std::string priceRiseTarifId;
    double oldPrice = 0;
    double oldFee = 0;
};

// The main window's timers and what they show and decide while a line is
// up or idle: the running time and cost, the billing pulse with its price
// segments, a line dropped from outside, clock jumps, the offers of a
// cheaper tariff, the tariff-validity notice, the provider-test state and
// the survey balloon. The window calls in from its handlers and is reached
// back through OnlineDisplayWindow. User-interface thread only.
class OnlineDisplay {
public:
    // Controls of the main window it writes.
    static constexpr int kStatusLine = 1051;
    static constexpr int kInfoField = 1053;
    static constexpr int kConnectionGroup = 1071;
    static constexpr int kProviderTestButton = 1146;
    static constexpr int kQuickTest = 1156;
    static constexpr int kNotCurrentNotice = 1208;
    static constexpr int kMailLabel = 1125;
    static constexpr int kOnlineSpan = 1128;
    static constexpr int kOnlinePrice = 1130;
    static constexpr int kOnlineCost = 1126;
    static constexpr int kOnlineInterval = 1124;
    static constexpr int kOnlineDialInFee = 1123;
    // Everything the online display shows or hides ("Stunden", 1131, stays hidden).
    static constexpr int kOnlineDisplayIds[] = {1126, 1124, 1130, 1128, 1123, 1125, 1121, 1122, 1127, 1132, 1129};

    // Sub-code of WM_TARIFF_PRICE_CHANGED that asks for the offer.
    static constexpr platform::WPARAM kPriceChangedOffer = 1043;
    // The tariff that option btx dials.
    static constexpr const char* kCommandLineTarifId = "id-10052";

    OnlineDisplay(OnlineDisplayWindow& window, CSettings& settings, CTarifModul& tarifModul);

    // The dial controller once it exists; null when its start-up failed.
    void SetActiveProvider(CActiveProvider* provider) { m_pProvider = provider; }
    CActiveProvider* GetActiveProvider() const { return m_pProvider; }
    // The usage report, told about channels that end on their own; may be null.
    void SetReport(ConnectionReport* report) { m_pReport = report; }
    OnlineDisplayState& State() { return m_state; }

    // WM_TIMER. False for the watches, which skip the class library's default handling.
    bool OnTimer(platform::UINT_PTR id);
    // WM_TIMECHANGE; its answer.
    platform::LRESULT OnTimeChange();
    // WM_CONNECTION_TIME_SHIFTED: the time check set the clock to this.
    void OnConnectionTimeShifted(const COleDateTime& time);
    // WM_TARIFF_PRICE_CHANGED.
    void OnTariffPriceChanged(platform::WPARAM wParam);
    // WM_APP_NOTIFY 1243: a click into the survey balloon.
    void OnSurveyBalloonClicked();

    // The running cost in cents; longest is the longest online span of the lines.
    double GetOnlineCosts(COleDateTimeSpan& longest);
    double AddPulseCosts(CActiveConnection& connection);
    // Ends the price segment of every line that is up with its bill record.
    void StartNewRateSegment(CActiveConnection& connection, const CTarif& tarif);
    // 5 shows (filled from the connection first), 0 hides.
    void ShowOnlineDisplay(int showCommand);

    // The tariff module after a reload: the connected tariff became dearer.
    void OnCurrentTarifPriceRose(double oldPrice, double oldFee, const std::string& tarifId);
    // 1: the free minutes are used up; 2: offer the cheapest tariff; 3: both.
    void CheckCheaperTarif(int kind);
    void OfferCheaperTarifAfterPriceRise();
    // True when the user switched to another tariff.
    bool OfferTarifForExpired();
    void UpdateTarifValidity();
    // The idle list is ranked again at the next moment a price of it may
    // change, not at its next ten-minute refresh: the order, the tray and
    // what a connect dials follow the price of the moment.
    void ArmPriceChangeTimer();
    void ShowProviderTestState();
    void ShowSurveyBalloon();
    void AutoConnect();

private:
    bool IsConnected();
    bool IsOfferAllowed();
    void OnOnlineTimer();
    void ShowRunningCosts(CActiveConnection& connection, CTarif& tarif);
    // Time, price, cost, interval, fee and the tray tip of the connection.
    void FillOnlineValues(CActiveConnection& connection, CTarif& tarif);
    void OnLineLost();
    void OnPulse();
    // Starts the segment of a new rate when it is due and bills what is due.
    void UpdateBilling(CActiveConnection& connection, const CTarif& tarif);
    void OnClockTick();
    void OnListRefreshTimer();
    void OnPriceChangeTimer();
    void OnMailCheckTimer();
    void OnSecondConnectionTimer();
    void OnCheaperTarifTimer();
    // Hangs up, waits for the line to settle, and dials the tariff of the id.
    void SwitchTarif(const std::string& tarifId);
    int ShowProgramBox(const std::string& text, uint32_t flags);
    std::string String(int id) const;

    OnlineDisplayWindow& m_window;
    CSettings& m_settings;
    CTarifModul& m_tarifModul;
    CActiveProvider* m_pProvider = nullptr;
    ConnectionReport* m_pReport = nullptr;
    OnlineDisplayState m_state;
};
