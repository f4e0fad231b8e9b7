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

inline constexpr platform::UINT_PTR kTimerListRefresh = 20;      // 60000 ms
inline constexpr platform::UINT_PTR kTimerOnlineDisplay = 22;    // 1000 ms
inline constexpr platform::UINT_PTR kTimerPulse = 23;            // one billing interval
inline constexpr platform::UINT_PTR kTimerMailCheck = 24;
inline constexpr platform::UINT_PTR kTimerSecondConnection = 26; // 120000 ms
inline constexpr platform::UINT_PTR kTimerHideToTray = 29;
inline constexpr platform::UINT_PTR kTimerStartCheck = 34;

inline constexpr platform::UINT kListRefreshMs = 60000;
inline constexpr platform::UINT kOnlineDisplayMs = 1000;
inline constexpr platform::UINT kSecondConnectionMs = 120000;
inline constexpr platform::UINT kHideToTrayAfterConnectMs = 1000;

}  // namespace mainwnd
