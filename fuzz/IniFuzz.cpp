// INI files (config, secrets, device and network files of the stand-ins):
// whatever the bytes, a key written and the text saved must read back with
// every other value as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <strings.h>

#include "platform/Ini.h"

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

// Every value the text means, section by section.
std::string Meaning(const platform::IniFile& ini)
{
    std::string all;
    for (const std::string& section : ini.sectionNames()) {
        all += "[" + section + "]\n";
        for (const std::string& key : ini.keyNames(section))
            all += key + "=" + ini.getString(section, key, "\x01") + "\n";
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    platform::IniFile ini = platform::IniFile::FromBuffer(bytes);
    const std::string meaning = Meaning(ini);
    const platform::IniFile saved = platform::IniFile::FromBuffer(ini.toText());
    Check(Meaning(saved) == meaning);

    // The first section's first key gets a new value; nothing else moves.
    const auto sections = ini.sectionNames();
    const std::string section = sections.empty() ? "Neu" : sections.front();
    const auto keys = ini.keyNames(section);
    const std::string key = keys.empty() ? "Wert" : keys.front();
    if (!ini.setString(section, key, "fuzz value"))
        return 0;
    const platform::IniFile written = platform::IniFile::FromBuffer(ini.toText());
    Check(written.getString(section, key, "") == "fuzz value");
    for (const std::string& s : saved.sectionNames())
        for (const std::string& k : saved.keyNames(s))
            if (strcasecmp(s.c_str(), section.c_str()) != 0 || strcasecmp(k.c_str(), key.c_str()) != 0)
                Check(written.getString(s, k, "\x01") == saved.getString(s, k, "\x01"));
    return 0;
}
