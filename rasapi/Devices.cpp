/*
 * Reads the device list from a semicolon-separated text file, with a built-in list when there is
 * no file, and looks up devices in such a list without regard to case.
 */
#include "rasapi/Devices.h"

#include <cstdlib>

#include "rasapi/Machine.h"
#include "rasapi/TextFile.h"

namespace rasapi {

std::vector<Device> LoadDevices()
{
    auto text = ReadWholeFile(DevicesFile());
    // Only an unreadable file brings the defaults; an empty one means no devices.
    if (!text) {
        return {
            {"modem", "Standardmodem", "COM1", false},
            {"isdn", "ISDN-Adapter", "ISDN1-1", false},
            {"isdn", "ISDN-Adapter", "ISDN1-2", false},
            {"vpn", "WAN Miniport (PPTP)", "VPN1-1", false},
            {"PPPoE", "WAN Miniport (PPPOE)", "PPPoE1-1", false},
        };
    }
    std::vector<Device> devices;
    for (const std::string& raw : Split(*text, '\n')) {
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f = Split(line, ';');
        if (f.size() < 2 || Trim(f[1]).empty())
            continue;
        Device d;
        d.type = Trim(f[0]);
        d.name = Trim(f[1]);
        // Without a port field the name doubles as the port.
        d.port = f.size() > 2 ? Trim(f[2]) : d.name;
        const std::string flag = f.size() > 3 ? Trim(f[3]) : std::string();
        d.refuses = IEquals(flag.substr(0, 6), "refuse");
        // "refuse=633" has its digits from index 7 and gives 633; plain "refuse" gives 0, as does
        // text that atoi cannot read.
        if (d.refuses)
            d.refuseError = flag.size() > 7 && flag[6] == '=' ? static_cast<unsigned>(std::atoi(flag.c_str() + 7)) : 0;
        devices.push_back(d);
    }
    return devices;
}

bool DeviceKnown(const std::vector<Device>& devices, const std::string& type, const std::string& name)
{
    for (const Device& d : devices) {
        if (IEquals(d.name, name) && (type.empty() || IEquals(d.type, type)))
            return true;
    }
    return false;
}

}  // namespace rasapi
