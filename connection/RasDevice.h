#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

class CSettings;
class CUT_RAS;
class DeviceCheckPage;
class RasEntryOperations;

// Tries every dial-up device in turn with a device check dial (the number
// "0" through the check entry): a device whose dial reaches the line is
// usable. Driven by the page: its timers 3, 6 and 9 and the library's dial
// message come back here; the page gets status codes 1 to 6 and, when no
// device is left, message 1233 with 1236.
class RasDevice {
public:
    RasDevice(CUT_RAS* ras, RasEntryOperations* rasEntry);
    ~RasDevice();
    RasDevice(const RasDevice&) = delete;
    RasDevice& operator=(const RasDevice&) = delete;

    // Deletes an existing check entry; 92 without dialing or entry object.
    int Init(CSettings* settings, const std::string& entryName);
    // ISDN devices first, then the modems.
    int StartCheck(DeviceCheckPage* page, const std::vector<std::string>& isdnDevices,
                   const std::vector<std::string>& modemDevices);
    int CheckNext(DeviceCheckPage* page);
    int RasMsg(DeviceCheckPage* page, platform::DWORD stateWord);
    void OnCheckTimer(DeviceCheckPage* page);
    void OnDialTimer(DeviceCheckPage* page);
    bool GetDeviceType(const std::string& name, std::string& type) const;
    void HangUp();

    // The device checked last (the one a usable answer is about).
    const std::string& GetCurrentDevice() const { return m_deviceName; }

private:
    int CheckCurrent(DeviceCheckPage* page);
    int PrepareCheckEntry(const std::string& type);
    void ReportFailure(DeviceCheckPage* page, int code);

    std::vector<std::string> m_devices;
    std::map<std::string, std::string> m_types;
    size_t m_position = 0;
    size_t m_lastPosition = static_cast<size_t>(-1);
    int m_retryCounter = 0;
    CSettings* m_pSettings = nullptr;
    CUT_RAS* m_pRas;
    RasEntryOperations* m_pRasEntry;
    std::string m_deviceName;
    std::string m_entryName;
    bool m_dialed = false;
};
