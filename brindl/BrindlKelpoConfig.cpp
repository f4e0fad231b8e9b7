#include "brindl/BrindlKelpoConfig.h"

#include <optional>

#include "brindl/BrindlApp.h"
#include "foundation/Rc4.h"
#include "foundation/Trace.h"
#include "platform/Folders.h"
#include "platform/Ini.h"
#include "platform/Registry.h"

namespace {

constexpr size_t kConfigStringBuffer = 2048;
constexpr size_t kTraceFileLength = 512;

uint32_t RegistryDword(platform::HKEY root, const std::string& key, const char* name)
{
    uint32_t value = 0;
    return platform::registry::ReadDword(root, key, name, value) == platform::ERROR_SUCCESS ? value : 0;
}

std::string RegistryString(platform::HKEY root, const std::string& key, const char* name, size_t maxLength)
{
    std::string value;
    if (platform::registry::ReadString(root, key, name, value) != platform::ERROR_SUCCESS)
        return {};
    if (value.size() > maxLength)
        value.resize(maxLength);
    return value;
}

// The key text is shared by every deliverable and lives beside them in
// "secrets.ini" rather than in the code.
std::string KeyText(const std::filesystem::path& folder)
{
    return platform::IniFile::FromFile(folder / "secrets.ini").getString("Cipher", "KeyText", "");
}

}  // namespace

BrindlKelpoConfig::BrindlKelpoConfig(std::string moduleName) : m_moduleName(std::move(moduleName))
{
    brindl::Values().libraryFolder = brindl::LibraryFile().parent_path().string();
    m_keyText = KeyText(brindl::Values().libraryFolder);
    if (!LoadConfig("config.dat"))
        LoadConfig("kelpo.dll");
}

bool BrindlKelpoConfig::LoadConfig(const std::string& fileName)
{
    brindl::LibraryValues& values = brindl::Values();
    const std::filesystem::path source = std::filesystem::path(values.libraryFolder) / fileName;
    std::optional<std::string> bytes = platform::ReadWholeFile(source);
    if (!bytes || bytes->empty() || m_keyText.empty()) {
        TraceMessage("decrypt config file failed: fromFile=%s", source.c_str());
        return false;
    }
    auto* data = reinterpret_cast<unsigned char*>(bytes->data());
    Rc4Crypt(data, data, bytes->size(), m_keyText);
    const platform::IniFile config = platform::IniFile::FromBuffer(*bytes);
    std::fill(bytes->begin(), bytes->end(), '\0');

    // A file without the entry name is no configuration of ours: the
    // defaults stay, the entry name included.
    const std::string entryName = config.getString("RAS", "EntryName", "-1", kConfigStringBuffer);
    if (entryName == "-1")
        return false;
    values.entryName = entryName;
    values.regHklm = config.getString("Registry", "RegHKLM", values.regHklm, kConfigStringBuffer);
    values.regHkcu = config.getString("Registry", "RegHKCU", values.regHkcu, kConfigStringBuffer);
    values.traceSwitch = RegistryDword(platform::HKEY_LOCAL_MACHINE, values.regHklm, "Trace");
    if (values.traceSwitch == 0)
        values.traceSwitch = RegistryDword(platform::HKEY_CURRENT_USER, values.regHkcu, "Trace");
    values.traceFile = RegistryString(platform::HKEY_LOCAL_MACHINE, values.regHklm, "TraceFile", kTraceFileLength);
    if (values.traceFile.empty())
        values.traceFile = RegistryString(platform::HKEY_CURRENT_USER, values.regHkcu, "TraceFile", kTraceFileLength);
    values.partnerId = config.getString("Version", "partnerID", "0", kConfigStringBuffer);
    brindl::ApplyTraceSettings();
    return true;
}
