#pragma once

#include <string>

#include "platform/MessageTarget.h"

class CSettings;

// The setup wizard's page as the line and device checks see it: a window
// they post their messages to and set their timers on, with a status line.
// The checks run on the page's thread; the page routes the messages and
// timers back into them.
class DeviceCheckPage : public platform::MessageTarget {
public:
    using platform::MessageTarget::MessageTarget;

    // The status line (control 1222).
    virtual void SetStatusLine(const std::string& text) = 0;
};

namespace devicecheck {

// Messages posted to the page.
enum : platform::UINT {
    WM_CHECK_FINISHED = 1233,
    MYWM_ERRORHANDLING = 1237,
    WM_CHECK_CONNECTED = 1238,
    WM_CHECK_PROGRESS = 1239,
};
// wParam of WM_CHECK_FINISHED: the device family that is exhausted.
enum : platform::WPARAM {
    ALL_MODEMS_CHECKED = 1234,
    ALL_TAPI_DEVICES_CHECKED = 1235,
    ALL_RAS_DEVICES_CHECKED = 1236,
};
// The page's timers.
enum : platform::UINT_PTR {
    TIMER_SERIAL = 1,
    TIMER_TAPI = 2,
    TIMER_RAS = 3,
    TIMER_DIAL = 4,
    TIMER_DIAL_TAPI = 5,
    TIMER_DIAL_RAS = 6,
    TIMER_PROGRESS = 7,
    TIMER_START_DETECTION = 8,
    TIMER_RAS_RETRY = 9,
    TIMER_RASCHECK = 10,
    TIMER_ERRORHANDLING = 1237,
};
// Device families of the check dial.
enum : int { kFamilyRas = 1, kFamilySerial = 2, kFamilyTapi = 3 };

// DeviceCheckResult codes.
enum : int {
    kRasErrorWithoutText = 127,
    kNoPage = 99999987,
    kNoDevice = 99999988,
    kModemAnswered = 99999989,
    kRasCheckCancelled = 99999990,
    kRasTimeout = 99999991,
    kTapiTimeout = 99999992,
    kTapiError = 99999993,
    kTapiCallEnded = 99999994,
    kNoLineLeft = 99999995,
    kModemNoAnswer = 99999996,
    kModemError = 99999997,
    kModemTimeout = 99999998,
    kNoModemLeft = 99999999,
};

// The RAS errors that prove a device usable: it dialed and reached the line
// or the far end.
bool IsUsableDeviceError(int rasError);

// The text of a check result: the codes' own texts, else the system's text
// of the error.
std::string ResultText(CSettings* settings, int code);

}  // namespace devicecheck

// The page's status line for a status code of a check, with the device
// name; codes without a text empty it. Nothing without settings.
void SetCheckStatusText(DeviceCheckPage* page, CSettings* settings, const std::string& deviceName, int code);
