#pragma once

#include <string>
#include <vector>

#include "brindlcomm/BrindlCommExport.h"

// The modems the machine knows, in the order of its modem list: the file
// "comm/modems" under PLATFORM_ROOT, one modem a line,
//   NAME;PORT;BPS;DIALOPTIONS;USERINIT
// (dial options decimal or 0x hex; the user init string is the rest of the
// line). Every call reads the file again, so a change by another process is
// seen; SetModemUserInit rewrites it whole.
class BRINDLCOMM_API CModemInfo {
public:
    // Dial-option bit: the modem can wait for the dial tone.
    static constexpr unsigned kDialOptionWaitForDialTone = 0x100;
    // Properties: the dial options as the first 32-bit word, then zeroes.
    static constexpr int kPropertiesSize = 32;

    CModemInfo() = default;
    virtual ~CModemInfo() = default;

    // The name of modem `index` (0 the first); empty when there is none.
    void GetModemNameExt(int index, char* name, int size);
    // The modem's port ("COM1", or a device path); empty for an unknown modem.
    void GetModemComPort(const char* name, char* port, int size);
    // Bits per second; 0 for an unknown modem.
    int GetModemBps(const char* name);
    // 0 on success; 2 for an unknown modem, 87 for a buffer under 4 bytes.
    int GetModemProperties(const char* name, unsigned char* properties, int size);
    void GetModemUserInit(const char* name, char* userInit, int size);
    // 0 on success; 2 for an unknown modem, 5 when the list cannot be written.
    int SetModemUserInit(const char* name, const char* userInit);

    struct Modem {
        std::string name;
        std::string port;
        int bps = 0;
        unsigned dialOptions = 0;
        std::string userInit;
    };
    // The list as it stands in the file (for tools and tests).
    static std::vector<Modem> ReadModems();
    static bool WriteModems(const std::vector<Modem>& modems);
};
