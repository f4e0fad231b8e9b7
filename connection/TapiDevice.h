#pragma once

#include <string>
#include <vector>

#include "brindlcomm/TapiComm.h"
#include "platform/WinTypes.h"

class CSettings;
class DeviceCheckPage;

// The setup wizard's probe of telephony lines: opens each line and places
// a test call to "0"; a line whose call makes progress is reported usable
// (status 16) after 3 s. The page's timers 2 and 5 and the library's call
// events come back here. Status codes 13 to 17; message 1233 with 1235
// when no line is left.
class TapiDevice {
public:
    TapiDevice() = default;
    ~TapiDevice();
    TapiDevice(const TapiDevice&) = delete;
    TapiDevice& operator=(const TapiDevice&) = delete;

    void SetSettings(CSettings* settings) { m_pSettings = settings; }
    // Moves the lines that are candidates, not to be skipped, and open into
    // the probe list.
    void CollectTapiDevices(std::vector<std::string>& candidates, const std::vector<std::string>& skip);
    int StartCheck(DeviceCheckPage* page);
    int CheckNext(DeviceCheckPage* page);
    void OnTapiMessage(DeviceCheckPage* page, platform::WPARAM event);
    void OnCallTimer(DeviceCheckPage* page);
    void OnDialTimer(DeviceCheckPage* page);

    const std::string& GetCurrentLine() const { return m_lineName; }
    const std::vector<std::string>& GetLines() const { return m_lines; }

private:
    int CheckCurrent(DeviceCheckPage* page);
    void ReportFailure(DeviceCheckPage* page, int code);

    TapiComm m_tapi;
    std::vector<std::string> m_lines;
    size_t m_position = 0;
    std::string m_lineName;
    CSettings* m_pSettings = nullptr;
};
