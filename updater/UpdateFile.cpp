/*
 * Decides whether a catalogue component needs an update, and builds the paths and names it has on
 * the machine. The setters strip blanks from version texts; IsNewer then compares them number by
 * number, or by times when neither has a separator, so versions, times and OS mask must be set
 * before it is called. The free functions at the end translate and check names.
 */
#include "updater/UpdateFile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <strings.h>

#include "updater/UpdaterLog.h"

namespace {

std::string WithoutBlanks(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

struct Separators {
    int dots = 0;
    int commas = 0;
};

Separators CountSeparators(const std::string& text)
{
    Separators s;
    for (char c : text) {
        if (c == '.')
            ++s.dots;
        else if (c == ',')
            ++s.commas;
    }
    return s;
}

}  // namespace

// Assigning a fresh object takes the defaults from the header, so a new member needs no line here.
// m_winver returns to 7 (1+2+4), which passes the mask test of IsNewer for each OS class.
void CUpdateFile::Reset() { *this = CUpdateFile(); }

// An empty text, or one that starts with a separator, gives 0, so an empty field compares as 0:
// "3..1" is read as 3, 0, 1.
long NextVersionNumber(const std::string& text)
{
    const size_t separator = text.find_first_of(".,");
    const std::string part = separator == std::string::npos || separator == 0 ? text : text.substr(0, separator);
    // The leading run of digits and separators, converted as a number: the
    // conversion stops at the first separator.
    return std::strtol(part.c_str(), nullptr, 10);
}

bool CUpdateFile::IsNewer(int osClass) const
{
    // Every bit of osClass must be in the mask: m_winver 3 refuses class 4 whatever the versions
    // say.
    if ((m_winver & osClass) != osClass)
        return false;
    const Separators local = CountSeparators(m_localVersion);
    const Separators remote = CountSeparators(m_remoteVersion);
    std::string localText = m_localVersion, remoteText = m_remoteVersion;
    std::replace(localText.begin(), localText.end(), ',', '.');
    std::replace(remoteText.begin(), remoteText.end(), ',', '.');

    const bool localPlain = local.dots == 0 && local.commas == 0;
    const bool remotePlain = remote.dots == 0 && remote.commas == 0;
    // Version texts without separators are not compared at all, only the times: a difference of
    // 86399 is no update, 86400 is.
    if (localPlain && remotePlain)
        return m_remoteTime - m_localTime >= 86400;

    const bool sameDots = local.commas == 0 && remote.commas == 0 && local.dots == remote.dots;
    const bool sameCommas = local.dots == 0 && remote.dots == 0 && local.commas == remote.commas;
    if (!sameDots && !sameCommas)
        return true;

    const int numbers = (sameDots ? local.dots : local.commas) + 1;
    for (int i = 0; i < numbers; ++i) {
        const long l = NextVersionNumber(localText);
        const long r = NextVersionNumber(remoteText);
        if (r > l)
            return true;
        if (r < l)
            return false;
        const size_t ld = localText.find('.');
        const size_t rd = remoteText.find('.');
        localText = ld == std::string::npos ? std::string() : localText.substr(ld + 1);
        remoteText = rd == std::string::npos ? std::string() : remoteText.substr(rd + 1);
    }
    return false;
}

bool CUpdateFile::EndsWith(const std::string& text) const
{
    // The length test comes first because the unsigned subtraction would wrap for a text longer
    // than the name.
    return m_name.size() >= text.size() &&
           strcasecmp(m_name.c_str() + (m_name.size() - text.size()), text.c_str()) == 0;
}

bool CUpdateFile::GetLink(size_t index, CShellLink& link) const
{
    if (index >= m_links.size())
        return false;
    link = m_links[index];
    return true;
}

std::string CUpdateFile::GetLocalFolder() const { return m_subpath.empty() ? m_path : m_path + "/" + m_subpath; }
std::string CUpdateFile::GetLocalPath() const { return GetLocalFolder() + "/" + m_name; }
std::string CUpdateFile::GetInstallPath() const { return GetLocalFolder() + "/" + m_rename; }

std::string CUpdateFile::GetKeyName() const
{
    const size_t dot = m_name.rfind('.');
    return dot == std::string::npos ? m_name : m_name.substr(0, dot);
}

void CUpdateFile::SetLocalVersion(const std::string& version, int64_t localTime)
{
    m_localVersion = WithoutBlanks(version);
    m_localTime = localTime;
    LogLine(LOG_INFO, "%s: Locale Version: %s", m_name.c_str(), m_localVersion.c_str());
}

void CUpdateFile::SetRemoteVersion(const std::string& version) { m_remoteVersion = WithoutBlanks(version); }

void CUpdateFile::SetPid(const std::string& pidText)
{
    m_pid = static_cast<uint32_t>(std::strtoull(pidText.c_str(), nullptr, 10));
    LogLine(LOG_INFO, "SetPid Str: %s, m_pid: %u", pidText.c_str(), m_pid);
}

std::string LocalFileName(const std::string& name)
{
    static const std::pair<const char*, const char*> kNames[] = {
        {"Vorlando.exe", "vorlando"},
        {"Brindl.dll", "libbrindl.so"},
        {"KelpoUpd.exe", "kelpoupd"},
    };
    for (const auto& [windows, local] : kNames) {
        if (strcasecmp(name.c_str(), windows) == 0)
            return local;
    }
    return name;
}

bool IsSafeFileName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

bool IsSafeSubpath(const std::string& subpath)
{
    if (subpath.empty())
        return true;
    if (subpath.find('\0') != std::string::npos || subpath[0] == '/' || subpath[0] == '\\' ||
        (subpath.size() > 1 && subpath[1] == ':'))
        return false;
    size_t start = 0;
    // The "<=" admits a trailing separator: "a/" leaves start at 2, the size, where substr still
    // gives an empty segment. Only a whole ".." segment is refused, so "a..b/c" passes and
    // "a/../b" does not.
    while (start <= subpath.size()) {
        const size_t end = subpath.find_first_of("/\\", start);
        const std::string segment = subpath.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (segment == "..")
            return false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return true;
}
