// platform-reg: looks into and changes the registry hives of the stand-in
// machine (the one PLATFORM_ROOT names), for tests and for people.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <QUtf8StringView>

#include "platform/Registry.h"

namespace {

using namespace platform;

const char kUsage[] =
    "usage: platform-reg dump KEY\n"
    "       platform-reg get KEY NAME\n"
    "       platform-reg set KEY NAME TYPE VALUE...\n"
    "       platform-reg delete KEY [NAME]   (without NAME: the key and everything below it)\n"
    "KEY   HKCU\\..., HKLM\\..., HKCR\\... (or HKEY_CURRENT_USER\\... and so on)\n"
    "NAME  the value's name; \"\" or @ for the default value; hex:00ff... for a name of any bytes\n"
    "TYPE  sz, expand_sz, multi_sz (one VALUE per string), dword (decimal or 0x...), binary (hex digits)\n";

const char kHexDigits[] = "0123456789abcdef";

std::string Hex(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        out += kHexDigits[c >> 4];
        out += kHexDigits[c & 0xF];
    }
    return out;
}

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
        if (high < 0) {
            high = v;
        } else {
            bytes += static_cast<char>(high << 4 | v);
            high = -1;
        }
    }
    return high < 0;
}

// Text a terminal shows as it is: UTF-8 without control characters.
bool Printable(const std::string& s)
{
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return QUtf8StringView(s.data(), static_cast<qsizetype>(s.size())).isValidUtf8();
}

// Text in quotes with C escapes, so any bytes show unambiguously.
std::string Quoted(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string NameText(const std::string& name)
{
    if (name.empty())
        return "@";
    return Printable(name) ? Quoted(name) : "hex:" + Hex(name);
}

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

std::vector<std::string> SplitMulti(const std::string& data)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (start < data.size() && data[start] != '\0') {
        size_t end = data.find('\0', start);
        if (end == std::string::npos)
            end = data.size();
        items.push_back(data.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

uint32_t Dword(const std::string& data)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && i < data.size(); ++i)
        v |= uint32_t{static_cast<unsigned char>(data[i])} << (8 * i);
    return v;
}

std::string StoredText(const std::string& data)
{
    return data.substr(0, data.find('\0'));
}

std::string ValueText(const registry::Value& v)
{
    switch (v.type) {
    case REG_SZ: return "sz:" + Quoted(StoredText(v.data));
    case REG_EXPAND_SZ: return "expand_sz:" + Quoted(StoredText(v.data));
    case REG_MULTI_SZ: {
        std::string out = "multi_sz:";
        bool first = true;
        for (const std::string& item : SplitMulti(v.data)) {
            out += (first ? "" : ",") + Quoted(item);
            first = false;
        }
        return out;
    }
    case REG_DWORD:
        if (v.data.size() == 4) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "dword:%u (0x%08x)", Dword(v.data), Dword(v.data));
            return buf;
        }
        break;
    case REG_BINARY: return "binary:" + Hex(v.data);
    default: break;
    }
    return "type" + std::to_string(v.type) + ":" + Hex(v.data);
}

int Fail(const std::string& what, int32_t status)
{
    std::cerr << "platform-reg: " << what << " (error " << status << ")\n";
    return 1;
}

int DumpKey(HKEY key, const std::string& path)
{
    std::cout << "[" << path << "]\n";
    std::string name;
    registry::Value value;
    for (uint32_t i = 0; registry::EnumValue(key, i, name, &value) == ERROR_SUCCESS; ++i)
        std::cout << NameText(name) << "=" << ValueText(value) << "\n";
    int rc = 0;
    for (uint32_t i = 0; registry::EnumKey(key, i, name) == ERROR_SUCCESS; ++i) {
        HKEY sub = nullptr;
        int32_t status = RegOpenKeyEx(key, name, 0, KEY_READ, &sub);
        if (status != ERROR_SUCCESS) {
            rc = Fail("cannot open " + path + "\\" + name, status);
            continue;
        }
        std::cout << "\n";
        rc |= DumpKey(sub, path + "\\" + name);
        RegCloseKey(sub);
    }
    return rc;
}

int Dump(HKEY root, const std::string& subKey)
{
    HKEY key = nullptr;
    int32_t status = RegOpenKeyEx(root, subKey, 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS)
        return Fail("cannot open the key", status);
    std::string path = registry::RootName(root) + (subKey.empty() ? "" : "\\" + subKey);
    int rc = DumpKey(key, path);
    RegCloseKey(key);
    return rc;
}

int Get(HKEY root, const std::string& subKey, const std::string& name)
{
    registry::Value v;
    int32_t status = registry::ReadValue(root, subKey, name, v);
    if (status != ERROR_SUCCESS)
        return Fail("cannot read " + NameText(name), status);
    switch (v.type) {
    case REG_SZ:
    case REG_EXPAND_SZ: std::cout << StoredText(v.data) << "\n"; break;
    case REG_MULTI_SZ:
        for (const std::string& item : SplitMulti(v.data))
            std::cout << item << "\n";
        break;
    case REG_DWORD:
        if (v.data.size() == 4) {
            std::cout << Dword(v.data) << "\n";
            break;
        }
        [[fallthrough]];
    default: std::cout << Hex(v.data) << "\n"; break;
    }
    return 0;
}

bool ParseDword(const std::string& text, uint32_t& out)
{
    if (text.empty())
        return false;
    size_t used = 0;
    try {
        unsigned long long v = std::stoull(text, &used, text.rfind("0x", 0) == 0 ? 16 : 10);
        if (used != text.size() || v > 0xFFFFFFFFull)
            return false;
        out = static_cast<uint32_t>(v);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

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
    return status == ERROR_SUCCESS ? 0 : Fail("cannot write " + NameText(name), status);
}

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
    return status == ERROR_SUCCESS ? 0 : Fail("cannot delete " + NameText(*name), status);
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
    if (args.size() >= 3 && !ParseName(args[2], name)) {
        std::cerr << "platform-reg: bad hex name: " << args[2] << "\n";
        return 2;
    }
    const std::string& command = args[0];
    if (command == "dump" && args.size() == 2)
        return Dump(root, subKey);
    if (command == "get" && args.size() == 3)
        return Get(root, subKey, name);
    if (command == "set" && args.size() >= 5)
        return Set(root, subKey, name, args[3], std::vector<std::string>(args.begin() + 4, args.end()));
    if (command == "delete" && (args.size() == 2 || args.size() == 3))
        return Delete(root, subKey, args.size() == 3 ? &name : nullptr);
    std::cerr << kUsage;
    return 2;
}
