#pragma once

#include <string>
#include <vector>

#include "brindlcomm/ModemInfo.h"
#include "brindlcomm/SerialMFC.h"
#include "connection/ProcessKiller.h"
#include "platform/WinTypes.h"

class CSettings;
class DeviceCheckPage;

// The setup wizard's probe of the modems on serial ports: opens each
// modem's port, sends ATE0, ATM0 and ATX3 one after another and reads the
// answers. A modem that answers all three is reported usable (status 11)
// after a wait; the page's timers 1 and 4 and the port's message come back
// here. Status codes 7 to 12; message 1233 with 1234 when no modem is left.
class SerialModem {
public:
    // What the receive buffer keeps of a line that does not end: a device
    // that streams without line ends cannot grow it further.
    static constexpr size_t kMaxReceiveBuffer = 1024;

    SerialModem();
    ~SerialModem();
    SerialModem(const SerialModem&) = delete;
    SerialModem& operator=(const SerialModem&) = delete;

    void SetSettings(CSettings* settings);
    // Moves the candidates that are modems of the machine into the probe
    // list and appends them to result.
    void CollectSerialModems(std::vector<std::string>& candidates, std::vector<std::string>& result);
    int StartCheck(DeviceCheckPage* page);
    int CheckNext(DeviceCheckPage* page);
    void OnSerialEvent(DeviceCheckPage* page, platform::DWORD eventFlags);
    void OnReplyTimer(DeviceCheckPage* page);
    void OnDialTimer(DeviceCheckPage* page);

    const std::string& GetCurrentModem() const { return m_modemName; }
    // The dial prefix the probe found for the modem: none.
    std::string GetDialString() const { return {}; }
    // The wait before a modem is reported usable, in ms.
    int GetWaitTime() const { return m_waitMs; }
    int ComputeWaitTime(const std::string& modemName) const;
    const std::vector<std::string>& GetSlowModems() const { return m_slowModems; }
    size_t GetReceiveBufferSize() const { return m_receiveBuffer.size(); }

private:
    int CheckCurrent(DeviceCheckPage* page);
    int SetupPort();
    int SendStep(DeviceCheckPage* page, int step);
    int SendToModem(const char* command);
    void HandleAnswer(DeviceCheckPage* page, const std::string& line);
    void ReportFailure(DeviceCheckPage* page, int code);
    void ClosePort();
    void LoadSlowModems();
    void DisplayEvent(const char* text);
    void DisplayEventSetting(const char* text, const char* name, bool on);
    void DisplayData(const std::string& text);

    CProcessKiller m_processKiller;
    std::vector<std::string> m_modems;
    CModemInfo m_modemInfo;
    CSerialMFC m_serial;
    bool m_open = false;
    size_t m_position = 0;
    std::string m_modemName;
    int m_step = 0;
    std::string m_receiveBuffer;
    std::string m_lastCommand;
    int m_waitMs = 5000;
    std::vector<std::string> m_slowModems;
    CSettings* m_pSettings = nullptr;
    // Counts the ports opened, so an answer handler sees that the port it
    // read from has gone.
    unsigned m_portGeneration = 0;
};
