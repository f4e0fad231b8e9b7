#pragma once

#include "platform/WinTypes.h"

// The main window's private messages and timers that the dial controller
// sends and sets; the main window handles them.
namespace mainwnd {

inline constexpr platform::UINT WM_DIALSTATUS_LINE0 = 1044;
inline constexpr platform::UINT WM_DIALSTATUS_LINE1 = 1045;
inline constexpr platform::UINT WM_REFRESHLISTCTRL = 1027;
inline constexpr platform::UINT WM_PRICE_ROSE = 1042;
inline constexpr platform::WPARAM kPriceRose = 1043;
inline constexpr platform::UINT WM_TIMESERVER_RESULT = 1036;
inline constexpr platform::UINT WM_CONNECTION_TIME_SHIFTED = 1041;
inline constexpr platform::UINT WM_INIT_BANNER_DOWNLOAD = 1126;
inline constexpr platform::WPARAM kInitBannerDownload = 1127;
inline constexpr platform::UINT WM_SHOW_BANNER = 1240;
inline constexpr platform::WPARAM kStatusPop3Request = 1028;

// Results of the time check.
inline constexpr int kTimeCheckSynchronised = 1038;
inline constexpr int kTimeCheckFailed = 1039;
inline constexpr int kTimeCheckRight = 1040;

inline constexpr platform::UINT_PTR kTimerListRefresh = 20;      // 60000 ms
inline constexpr platform::UINT_PTR kTimerOnlineDisplay = 22;    // 1000 ms
inline constexpr platform::UINT_PTR kTimerPulse = 23;            // one billing interval
inline constexpr platform::UINT_PTR kTimerMailCheck = 24;
inline constexpr platform::UINT_PTR kTimerSecondConnection = 26; // 120000 ms
inline constexpr platform::UINT_PTR kTimerUpdaterStart = 28;  // 60000 ms
inline constexpr platform::UINT_PTR kTimerHideToTray = 29;
inline constexpr platform::UINT_PTR kTimerStartCheck = 34;

inline constexpr platform::UINT kListRefreshMs = 60000;
inline constexpr platform::UINT kOnlineDisplayMs = 1000;
inline constexpr platform::UINT kSecondConnectionMs = 120000;
inline constexpr platform::UINT kHideToTrayAfterConnectMs = 1000;
inline constexpr platform::UINT kStartCheckMs = 5000;
inline constexpr platform::UINT kUpdaterStartMs = 60000;
inline constexpr platform::UINT kMailCheckMs = 1200000;
// The post-connect page timers 1 to 10 (transfer error + 1).
inline constexpr platform::UINT kPostConnectPageMs = 100;

}  // namespace mainwnd
