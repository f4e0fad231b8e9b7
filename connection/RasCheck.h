#pragma once

#include <string>
#include <vector>

#include "brindlcomm/ModemInfo.h"
#include "connection/ProcessKiller.h"
#include "platform/WinTypes.h"

class CSettings;
class CUT_RAS;
class DeviceCheckPage;
class RasEntryOperations;

// The check dial of the setup wizard: dials the maker's free account
// through one device and reports each step to the page (messages 1237 to
// 1239, timer 10). The connection it makes stays up for the page's
// download; the page hangs it up.
class RasCheck {
public:
    RasCheck(CUT_RAS* ras, RasEntryOperations* rasEntry);
    ~RasCheck();
    RasCheck(const RasCheck&) = delete;
    RasCheck& operator=(const RasCheck&) = delete;

    // Also takes the free account from the settings.
    void Init(CSettings* settings, const std::string& entryName);
    // The prefix of the next dial, and its saved copy.
    void SetDialPrefix(const std::string& prefix);
    void SetFreeAccount(const std::string& number, const std::string& userName, const std::string& password);

    // 0 when the dial runs; its end comes as messages. 92 without dialing
    // or entry object; else why it did not start.
    int StartCheck(DeviceCheckPage* page, const std::string& deviceName, const std::string& deviceType, int family,
                   int attemptCount, int retryDelayMs);
    // One dial message of the check (state word, user value = family).
    int RasMsgCheck(DeviceCheckPage* page, platform::DWORD stateWord, int userValue);
    void HangUp();
    // Puts back the modem's user init string the check changed; 1 when it
    // did, else 0.
    int RestoreUserInitString();

    const std::string& GetDeviceName() const { return m_deviceName; }
    const std::string& GetDeviceType() const { return m_deviceType; }
    // The prefix the last dial started with.
    const std::string& GetDialPrefix() const { return m_savedDialPrefix; }
    // The prefix the next dial will use.
    const std::string& GetNextDialPrefix() const { return m_dialPrefix; }
    int GetFamily() const { return m_family; }
    int GetLastError() const { return m_lastRasError; }
    int GetAttemptCount() const { return m_attemptCount; }

private:
    void ChangeUserInitString(const std::string& deviceName);

    CProcessKiller m_processKiller;
    CUT_RAS* m_pRas;
    RasEntryOperations* m_pRasEntry;
    CSettings* m_pSettings = nullptr;
    std::string m_entryName;
    std::string m_dialPrefix;
    std::string m_savedDialPrefix;
    std::string m_savedUserInit;
    // The modem whose init string was changed and not put back yet.
    std::string m_changedModem;
    CModemInfo m_modemInfo;
    std::vector<std::string> m_modemNames;
    std::string m_deviceName;
    std::string m_deviceType = "modem";
    std::string m_number;
    std::string m_userName;
    std::string m_password;
    int m_attemptCount = 0;
    int m_retryDelayMs = 0;
    int m_family = 0;
    int m_lastRasError = 0;
    bool m_dialed = false;
};
