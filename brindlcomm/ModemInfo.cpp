#include "brindlcomm/ModemInfo.h"

#include <cstring>
#include <filesystem>
#include <optional>

#include "brindlcomm/CommTrace.h"
#include "platform/Env.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "platform/WinError.h"

namespace {

std::filesystem::path ModemFile() { return platform::PlatformRoot() / "comm" / "modems"; }

void CopyOut(const std::string& text, char* out, int size)
{
    if (!out || size <= 0)
        return;
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

std::optional<CModemInfo::Modem> ParseLine(std::string_view line)
{
    line = platform::TrimBlanks(line);
    if (line.empty() || line[0] == '#' || line[0] == ';')
        return std::nullopt;
    std::string fields[4];
    for (auto& field : fields) {
        const size_t semicolon = line.find(';');
        if (semicolon == std::string_view::npos)
            return std::nullopt;
        field = std::string(line.substr(0, semicolon));
        line.remove_prefix(semicolon + 1);
    }
    CModemInfo::Modem modem;
    modem.name = fields[0];
    modem.port = fields[1];
    modem.bps = static_cast<int>(platform::LeadingInt(fields[2]));
    const std::string& options = fields[3];
    if (options.size() > 2 && options[0] == '0' && (options[1] == 'x' || options[1] == 'X'))
        modem.dialOptions = static_cast<unsigned>(std::strtoul(options.c_str() + 2, nullptr, 16));
    else
        modem.dialOptions = static_cast<unsigned>(platform::LeadingLongLong(options));
    modem.userInit = std::string(line);
    if (modem.name.empty())
        return std::nullopt;
    return modem;
}

std::optional<CModemInfo::Modem> FindModem(const char* name)
{
    if (!name)
        return std::nullopt;
    for (const CModemInfo::Modem& modem : CModemInfo::ReadModems())
        if (modem.name == name)
            return modem;
    return std::nullopt;
}

}  // namespace

std::vector<CModemInfo::Modem> CModemInfo::ReadModems()
{
    std::vector<Modem> modems;
    const std::optional<std::string> text = platform::ReadWholeFile(ModemFile());
    if (!text)
        return modems;
    size_t start = 0;
    while (start < text->size()) {
        size_t end = text->find('\n', start);
        if (end == std::string::npos)
            end = text->size();
        if (std::optional<Modem> modem = ParseLine(std::string_view(*text).substr(start, end - start)))
            modems.push_back(*modem);
        start = end + 1;
    }
    return modems;
}

bool CModemInfo::WriteModems(const std::vector<Modem>& modems)
{
    std::string text = "# NAME;PORT;BPS;DIALOPTIONS;USERINIT\n";
    for (const Modem& modem : modems) {
        char options[16];
        std::snprintf(options, sizeof options, "0x%x", modem.dialOptions);
        text += modem.name + ";" + modem.port + ";" + std::to_string(modem.bps) + ";" + options + ";" +
                modem.userInit + "\n";
    }
    std::error_code error;
    std::filesystem::create_directories(ModemFile().parent_path(), error);
    return platform::WriteFileAtomically(ModemFile(), text, 0600);
}

void CModemInfo::GetModemNameExt(int index, char* name, int size)
{
    const std::vector<Modem> modems = ReadModems();
    CopyOut(index >= 0 && static_cast<size_t>(index) < modems.size() ? modems[index].name : std::string(), name,
            size);
}

void CModemInfo::GetModemComPort(const char* name, char* port, int size)
{
    const std::optional<Modem> modem = FindModem(name);
    CopyOut(modem ? modem->port : std::string(), port, size);
}

int CModemInfo::GetModemBps(const char* name)
{
    const std::optional<Modem> modem = FindModem(name);
    return modem ? modem->bps : 0;
}

int CModemInfo::GetModemProperties(const char* name, unsigned char* properties, int size)
{
    if (!properties || size < 4)
        return platform::ERROR_INVALID_PARAMETER;
    const std::optional<Modem> modem = FindModem(name);
    if (!modem)
        return platform::ERROR_FILE_NOT_FOUND;
    std::memset(properties, 0, static_cast<size_t>(size));
    const uint32_t options = modem->dialOptions;
    std::memcpy(properties, &options, sizeof options);
    return 0;
}

void CModemInfo::GetModemUserInit(const char* name, char* userInit, int size)
{
    const std::optional<Modem> modem = FindModem(name);
    CopyOut(modem ? modem->userInit : std::string(), userInit, size);
}

int CModemInfo::SetModemUserInit(const char* name, const char* userInit)
{
    std::vector<Modem> modems = ReadModems();
    for (Modem& modem : modems) {
        if (name && modem.name == name) {
            // A line end would split the modem's line in two.
            std::string text = userInit ? userInit : "";
            std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
            modem.userInit = text;
            brindlcomm::Trace("SetModemUserInit %s: %s", name, text.c_str());
            return WriteModems(modems) ? 0 : platform::ERROR_ACCESS_DENIED;
        }
    }
    return platform::ERROR_FILE_NOT_FOUND;
}
