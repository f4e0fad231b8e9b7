#pragma once

#include <string>
#include <vector>

// The dial-up devices of the machine, one per port: a modem on a serial
// port, each B channel of an ISDN adapter (both under the adapter's name),
// the WAN miniports for VPN and PPPoE. From the file "devices" under the
// RAS folder, one "TYPE;NAME;PORT[;refuse[=N]]" line each ("refuse": the
// port will not open, RasDialA answers 633, or N); a machine without the file has a
// modem, an ISDN adapter with two channels and the two miniports.
namespace rasapi {

struct Device {
    std::string type;
    std::string name;
    std::string port;
    bool refuses = false;
    unsigned refuseError = 0;  // what a dial on the refusing port answers
};

std::vector<Device> LoadDevices();
// True when a port of that name (and of that type, when one is given) exists.
bool DeviceKnown(const std::vector<Device>& devices, const std::string& type, const std::string& name);

}  // namespace rasapi
