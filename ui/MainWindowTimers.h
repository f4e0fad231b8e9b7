#pragma once

#include "connection/MainWindowIds.h"
#include "platform/WinTypes.h"

// Every timer of the main window with its period. Other parts of the
// program set and kill these ids and define none of their own; the dial
// controller's ids come from its own header, under the same names here.
namespace mainwnd {

// Ids 1 to 10: the post-connect page, id = transfer error + 1.
inline constexpr platform::UINT_PTR TIMER_POSTCONNECT_PAGE = 1;
inline constexpr platform::UINT_PTR TIMER_POSTCONNECT_PAGE_LAST = 10;
inline constexpr platform::UINT_PTR TIMER_LIST_REFRESH = kTimerListRefresh;
inline constexpr platform::UINT_PTR TIMER_AUTOCONNECT = 21;
inline constexpr platform::UINT_PTR TIMER_ONLINE = kTimerOnlineDisplay;
inline constexpr platform::UINT_PTR TIMER_PULSE = kTimerPulse;
inline constexpr platform::UINT_PTR TIMER_MAIL_CHECK = kTimerMailCheck;
inline constexpr platform::UINT_PTR TIMER_WEBMAIL = 25;
inline constexpr platform::UINT_PTR TIMER_SECOND_CONNECTION = kTimerSecondConnection;
inline constexpr platform::UINT_PTR TIMER_CREATE = 27;
inline constexpr platform::UINT_PTR TIMER_UPDATER = kTimerUpdaterStart;
inline constexpr platform::UINT_PTR TIMER_HIDE_TO_TRAY = kTimerHideToTray;
inline constexpr platform::UINT_PTR TIMER_CONNECTION_WATCH = 30;
inline constexpr platform::UINT_PTR TIMER_ENTRY_WATCH = 31;
inline constexpr platform::UINT_PTR TIMER_AUTOSTART_WATCH = 32;
inline constexpr platform::UINT_PTR TIMER_CHEAPER_TARIF = 33;
inline constexpr platform::UINT_PTR TIMER_START_TIMES = kTimerStartCheck;
inline constexpr platform::UINT_PTR TIMER_CLOCK = 35;
inline constexpr platform::UINT_PTR TIMER_SURVEY = 36;
inline constexpr platform::UINT_PTR TIMER_FREE_UPDATE_OFFER = 37;
inline constexpr platform::UINT_PTR TIMER_END_SWEEP = 38;
// Once, at the next moment a price of the idle list may change.
inline constexpr platform::UINT_PTR TIMER_PRICE_CHANGE = 39;
inline constexpr platform::UINT_PTR TIMER_BANNER = 1127;

// Periods in milliseconds (the post-connect page and mailbox periods come
// with the dial controller's ids). The pulse timer runs at the tariff's billing
// interval (CActiveConnection::GetPulseSeconds() * 1000).
inline constexpr platform::UINT kAutoConnectMs = 100;
inline constexpr platform::UINT kWebMailMs = 10000;
inline constexpr platform::UINT kCreateMs = 2000;
inline constexpr platform::UINT kUpdaterMs = kUpdaterStartMs;
// At start with option m and on the minimise command (after a connect:
// kHideToTrayAfterConnectMs of the dial controller).
inline constexpr platform::UINT kHideToTrayMs = 100;
// The connection watch chooses one of three; the online display re-arms it
// with the shortest once the line is gone.
inline constexpr platform::UINT kConnectionWatchFastMs = 100;
inline constexpr platform::UINT kConnectionWatchMs = 500;
inline constexpr platform::UINT kConnectionWatchSlowMs = 5000;
// The two watches run 100 ms after start, then at their long period.
inline constexpr platform::UINT kWatchFirstMs = 100;
inline constexpr platform::UINT kEntryWatchMs = 300000;
inline constexpr platform::UINT kAutostartWatchMs = 240000;
inline constexpr platform::UINT kCheaperTarifMs = 5000;
inline constexpr platform::UINT kStartTimesMs = kStartCheckMs;
inline constexpr platform::UINT kClockMs = 1000;
inline constexpr platform::UINT kSurveyFirstMs = 5000;
inline constexpr platform::UINT kSurveyMs = 1800000;
inline constexpr platform::UINT kFreeUpdateOfferMs = 100;
inline constexpr platform::UINT kBannerFirstMs = 70000;
inline constexpr platform::UINT kBannerMs = 1000;
// Once the program is to end: how often the dialogs that opened since are
// cancelled, until the window's loop has ended.
inline constexpr platform::UINT kEndSweepMs = 250;

}  // namespace mainwnd
