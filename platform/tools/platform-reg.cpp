// platform-reg: looks into and changes the registry hives of the stand-in
// machine (the one PLATFORM_ROOT names), for tests and for people.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/RegistryExport.h"

namespace {

using namespace platform;

// Exit codes, as main and the commands return them: 0 for success, 1 when the registry refuses, 2
// when the command line can't be understood.
const char kUsage[] =
    "usage: platform-reg dump KEY\n"
    "       platform-reg get KEY NAME\n"
    "       platform-reg set KEY NAME TYPE VALUE...\n"
    "       platform-reg delete KEY [NAME]   (without NAME: the key and everything below it)\n"
    "KEY   HKCU\\..., HKLM\\..., HKCR\\... (or HKEY_CURRENT_USER\\... and so on)\n"
    "NAME  the value's name; \"\" or @ for the default value; hex:00ff... for a name of any bytes\n"
    "TYPE  sz, expand_sz, multi_sz (one VALUE per string), dword (decimal or 0x...), binary (hex digits)\n";

// Blanks, commas and colons are skipped wherever they stand, even between the two digits of a
// byte: "00,fF" gives the bytes 00 and FF. Empty text succeeds with no bytes. After a failure
// bytes may hold the part read so far, so callers must not use it.
bool FromHex(const std::string& text, std::string& bytes)
{
    bytes.clear();
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == ',' || c == ':')
            continue;
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0)
            return false;
        // high keeps the first digit of a pair and is -1 between pairs: '4' then '1' gives 4 << 4
        // | 1, the byte 41.
        if (high < 0) {
            high = v;
        } else {
            bytes += static_cast<char>(high << 4 | v);
            high = -1;
        }
    }
    // A digit still waiting for its partner means an odd count, which is refused instead of being
    // padded.
    return high < 0;
}

// A value really named "@", or one whose name begins with "hex:", can be reached only through the
// hex form, "hex:40" for the first.
bool ParseName(const std::string& arg, std::string& name)
{
    if (arg == "@") {
        name.clear();
        return true;
    }
    if (arg.rfind("hex:", 0) == 0)
        return FromHex(arg.substr(4), name);
    name = arg;
    return true;
}

// Returns the exit code, so that a command can report and leave in one statement.
int Fail(const std::string& what, int32_t status)
{
    std::cerr << "platform-reg: " << what << " (error " << status << ")\n";
    return 1;
}

// What could be read goes to standard output even when some subkeys could not be opened; those are
// named on standard error, so redirected output stays a clean export, and the exit code 1 tells
// that it is incomplete.
int Dump(HKEY root, const std::string& subKey)
{
    registry::KeyExport exported;
    if (int32_t status = registry::ExportKey(root, subKey, exported); status != ERROR_SUCCESS)
        return Fail("cannot open the key", status);
    std::cout << exported.text;
    for (const std::string& path : exported.unreadable)
        std::cerr << "platform-reg: cannot open " << path << "\n";
    return exported.unreadable.empty() ? 0 : 1;
}

int Get(HKEY root, const std::string& subKey, const std::string& name)
{
    registry::Value v;
    int32_t status = registry::ReadValue(root, subKey, name, v);
    if (status != ERROR_SUCCESS)
        return Fail("cannot read " + registry::NameText(name), status);
    switch (v.type) {
    case REG_SZ:
    // Stored text may or may not carry its terminating NUL; without one find gives npos and substr
    // keeps everything.
    case REG_EXPAND_SZ: std::cout << v.data.substr(0, v.data.find('\0')) << "\n"; break;
    case REG_MULTI_SZ:
        for (const std::string& item : registry::SplitMulti(v.data))
            std::cout << item << "\n";
        break;
    case REG_DWORD:
        // A DWORD of any other size has no number to show, so it falls through and is printed as
        // raw hex like the types not listed here.
        if (v.data.size() == 4) {
            std::cout << registry::DwordOf(v.data) << "\n";
            break;
        }
        [[fallthrough]];
    default: std::cout << registry::HexText(v.data) << "\n"; break;
    }
    return 0;
}

// Only a lower-case "0x" selects base 16; everything else is read as decimal, so "010" is ten and
// not octal eight. out is written only on success.
bool ParseDword(const std::string& text, uint32_t& out)
{
    if (text.empty())
        return false;
    size_t used = 0;
    try {
        unsigned long long v = std::stoull(text, &used, text.rfind("0x", 0) == 0 ? 16 : 10);
        // stoull stops quietly at the first character it can't use, so used shows leftovers:
        // "12ab" stops at 2 of 4 and is refused. The second test refuses 4294967296, which the
        // cast would turn into 0.
        if (used != text.size() || v > 0xFFFFFFFFull)
            return false;
        out = static_cast<uint32_t>(v);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Turns the words of the command line into the bytes the registry keeps for the type. Input that
// doesn't fit returns 2 before anything is written.
int Set(HKEY root, const std::string& subKey, const std::string& name, const std::string& type,
        const std::vector<std::string>& values)
{
    uint32_t regType = REG_NONE;
    std::string data;
    if ((type == "sz" || type == "expand_sz") && values.size() == 1) {
        regType = type == "sz" ? REG_SZ : REG_EXPAND_SZ;
        data = values[0];
    } else if (type == "multi_sz") {
        regType = REG_MULTI_SZ;
        // Each string ends with a NUL and one more NUL ends the list: "a" and "b" become a, 0, b,
        // 0, 0.
        for (const std::string& item : values)
            data += item + '\0';
        data += '\0';
    } else if (type == "dword" && values.size() == 1) {
        uint32_t v = 0;
        if (!ParseDword(values[0], v)) {
            std::cerr << "platform-reg: not a DWORD: " << values[0] << "\n";
            return 2;
        }
        regType = REG_DWORD;
        // Lowest byte first, whatever the byte order of the machine: 300 (0x12C) becomes 2C 01 00
        // 00.
        for (int i = 0; i < 4; ++i)
            data += static_cast<char>((v >> (8 * i)) & 0xFF);
    } else if (type == "binary" && values.size() == 1) {
        regType = REG_BINARY;
        if (!FromHex(values[0], data)) {
            std::cerr << "platform-reg: not hex digits: " << values[0] << "\n";
            return 2;
        }
    } else {
        std::cerr << kUsage;
        return 2;
    }
    int32_t status = registry::WriteValue(root, subKey, name, regType, data);
    return status == ERROR_SUCCESS ? 0 : Fail("cannot write " + registry::NameText(name), status);
}

// A null name deletes the key with everything below it; an empty name is a real name, that of the
// default value. The two must not be mixed up.
int Delete(HKEY root, const std::string& subKey, const std::string* name)
{
    if (!name) {
        int32_t status = RegDeleteTree(root, subKey);
        return status == ERROR_SUCCESS ? 0 : Fail("cannot delete the key", status);
    }
    HKEY key = nullptr;
    int32_t status = RegOpenKeyEx(root, subKey, 0, KEY_SET_VALUE, &key);
    if (status == ERROR_SUCCESS) {
        status = RegDeleteValue(key, *name);
        RegCloseKey(key);
    }
    return status == ERROR_SUCCESS ? 0 : Fail("cannot delete " + registry::NameText(*name), status);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2) {
        std::cerr << kUsage;
        return 2;
    }
    HKEY root = nullptr;
    std::string subKey;
    if (!registry::SplitPath(args[1], root, subKey)) {
        std::cerr << "platform-reg: unknown root in " << args[1] << "\n" << kUsage;
        return 2;
    }
    std::string name;
    // Done for whichever command has a third argument, before the command itself is looked at, so
    // a bad hex name is reported first.
    if (args.size() >= 3 && !ParseName(args[2], name)) {
        std::cerr << "platform-reg: bad hex name: " << args[2] << "\n";
        return 2;
    }
    const std::string& command = args[0];
    if (command == "dump" && args.size() == 2)
        return Dump(root, subKey);
    if (command == "get" && args.size() == 3)
        return Get(root, subKey, name);
    // Five arguments mean at least one VALUE, so a multi_sz always gets at least one string here.
    if (command == "set" && args.size() >= 5)
        return Set(root, subKey, name, args[3], std::vector<std::string>(args.begin() + 4, args.end()));
    // The count of arguments decides, not whether name is empty: delete KEY "" must remove the
    // default value and not the whole key.
    if (command == "delete" && (args.size() == 2 || args.size() == 3))
        return Delete(root, subKey, args.size() == 3 ? &name : nullptr);
    std::cerr << kUsage;
    return 2;
}
