/*
 * Renders a registry key and its whole subtree as text. ExportKey opens the starting key and hands
 * it to ExportOpenKey, which appends to the one KeyExport passed down and calls itself for each
 * subkey it can open. NameText and ValueText format the two halves of a value line and can be used
 * alone.
 */
#include "platform/RegistryExport.h"

#include <cstdio>

#include <QUtf8StringView>

namespace platform::registry {
namespace {

const char kHexDigits[] = "0123456789abcdef";

// Text a terminal shows as it is: UTF-8 without control characters.
bool Printable(const std::string& s)
{
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    // Bytes from 0x80 up pass the loop, so the UTF-8 check is what rejects stray ones.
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
            // Two digits for each escaped byte: a newline becomes \x0a.
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Without a NUL, find gives npos and substr keeps the whole data.
std::string StoredText(const std::string& data) { return data.substr(0, data.find('\0')); }

void ExportOpenKey(HKEY key, const std::string& path, KeyExport& out,
                   const std::function<bool(const std::string& name)>& keep)
{
    out.text += "[" + path + "]\n";
    std::string name;
    Value value;
    // The index counts values that keep turns down as well, so filtering never shifts the
    // enumeration.
    for (uint32_t i = 0; EnumValue(key, i, name, &value) == ERROR_SUCCESS; ++i)
        if (!keep || keep(name))
            out.text += NameText(name) + "=" + ValueText(value) + "\n";
    for (uint32_t i = 0; EnumKey(key, i, name) == ERROR_SUCCESS; ++i) {
        HKEY sub = nullptr;
        if (RegOpenKeyEx(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) {
            // A subkey that fails to open is only recorded; its siblings are still exported.
            out.unreadable.push_back(path + "\\" + name);
            continue;
        }
        out.text += "\n";
        // The parent's handle stays open during the recursion, so one handle is held per level.
        ExportOpenKey(sub, path + "\\" + name, out, keep);
        RegCloseKey(sub);
    }
}

}  // namespace

std::string HexText(std::string_view bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        out += kHexDigits[c >> 4];
        out += kHexDigits[c & 0xF];
    }
    return out;
}

std::string NameText(const std::string& name)
{
    // Unquoted, so a value really named @ stays distinct: it prints with quotes.
    if (name.empty())
        return "@";
    // One unprintable byte turns the whole name to hex: a lone tab gives hex:09.
    return Printable(name) ? Quoted(name) : "hex:" + HexText(name);
}

std::vector<std::string> SplitMulti(const std::string& data)
{
    std::vector<std::string> items;
    size_t start = 0;
    // For "a\0b\0\0" this yields a and b, then stops at the NUL at index 4.
    while (start < data.size() && data[start] != '\0') {
        size_t end = data.find('\0', start);
        if (end == std::string::npos)
            end = data.size();
        items.push_back(data.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

uint32_t DwordOf(const std::string& data)
{
    uint32_t v = 0;
    // Bytes 10 27 00 00 give 0x2710, that is 10000; missing high bytes count as zero.
    for (size_t i = 0; i < 4 && i < data.size(); ++i)
        v |= uint32_t{static_cast<unsigned char>(data[i])} << (8 * i);
    return v;
}

std::string ValueText(const Value& v)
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
        // Any other size falls through to raw hex, so three bytes 01 02 03 print as type4:010203.
        if (v.data.size() == 4) {
            char buf[32];
            // The longest result, for 0xffffffff, is 29 characters and fits.
            std::snprintf(buf, sizeof buf, "dword:%u (0x%08x)", DwordOf(v.data), DwordOf(v.data));
            return buf;
        }
        break;
    case REG_BINARY: return "binary:" + HexText(v.data);
    default: break;
    }
    return "type" + std::to_string(v.type) + ":" + HexText(v.data);
}

int32_t ExportKey(HKEY root, const std::string& subKey, KeyExport& out,
                  const std::function<bool(const std::string& name)>& keep)
{
    HKEY key = nullptr;
    const int32_t status = RegOpenKeyEx(root, subKey, 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS)
        return status;
    // An empty subKey adds no backslash, leaving just the root's name.
    ExportOpenKey(key, RootName(root) + (subKey.empty() ? "" : "\\" + subKey), out, keep);
    RegCloseKey(key);
    return ERROR_SUCCESS;
}

}  // namespace platform::registry
