#include "foundation/Settings.h"

#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

#include "foundation/Trace.h"
#include "foundation/UrlEncode.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/Text.h"

namespace {

// Each flag's byte position, in the order of the characters of the stored text.
constexpr bool TarifFilter::* kFilterOrder[6] = {
    &TarifFilter::m_onlyRegistration, &TarifFilter::m_onlyUsable, &TarifFilter::m_noDialInFee,
    &TarifFilter::m_noBasicFee,       &TarifFilter::m_pulse1,     &TarifFilter::m_pulse60,
};

}  // namespace

std::string ForceHttps(const std::string& url)
{
    // The scheme in any letter case: "HTTP://" is as plain a line.
    constexpr std::string_view kPlain = "http://";
    if (platform::StartsWithNoCase(url, kPlain))
        return "https://" + url.substr(kPlain.size());
    return url;
}

std::string GetTimestampText()
{
    std::tm now = platform::clock::LocalNow();
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.tm_year + 1900, now.tm_mon + 1,
                  now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    return text;
}

FallbackTarifValues GetFallbackTarifValues(const KelpoConfig& config)
{
    FallbackTarifValues values;
    values.id = "id-10034";
    values.phoneNumber = "2429597";
    values.name = config.GetSecret("FallbackTarif", "Name");
    values.price = 1.48f;
    values.userName = config.GetSecret("FallbackTarif", "Login");
    values.password = values.userName;
    return values;
}

CSettings::CSettings()
{
    m_defaultTarif = GetFallbackTarifValues(GetConfig());
    m_keyText = GetConfig().GetKeyText();
    LoadAutostartWhitelist();
    m_connCounter = ReadNumber("ConnCounter", 0);
    // Counted up from 0 only: a count below is damage in the hive.
    if (m_connCounter < 0) {
        TraceMessage("ConnCounter %d is damaged; counting from 0", m_connCounter);
        m_connCounter = 0;
    }
    m_connIdChannel0 = m_connCounter;
    m_connIdChannel1 = m_connCounter;
}

std::string CSettings::ReadText(std::string_view name, const std::string& defaultValue)
{
    m_lastReadSucceeded = ReadUserString(name);
    return m_lastReadSucceeded ? GetLastValue() : defaultValue;
}

int CSettings::ReadNumber(std::string_view name, int defaultValue)
{
    m_lastReadSucceeded = ReadUserString(name);
    return m_lastReadSucceeded ? platform::LeadingInt(GetLastValue()) : defaultValue;
}

void CSettings::WriteNumber(std::string_view name, int value) { WriteUserString(name, std::to_string(value)); }

std::string CSettings::GetDefaultDFUDeviceName()
{
    return m_defaultDFUDeviceName = ReadText("DefaultDFUDeviceName", "DEFAULT");
}
void CSettings::SetDefaultDFUDeviceName(const std::string& name) { WriteUserString("DefaultDFUDeviceName", name); }
std::string CSettings::GetDefaultDFUDeviceTyp()
{
    return m_defaultDFUDeviceTyp = ReadText("DefaultDFUDeviceTyp", "modem");
}
void CSettings::SetDefaultDFUDeviceTyp(const std::string& type) { WriteUserString("DefaultDFUDeviceTyp", type); }
std::string CSettings::GetDefaultDialString() { return m_defaultDialString = ReadText("DefaultDialString", ""); }
void CSettings::SetDefaultDialString(const std::string& dialString)
{
    WriteUserString("DefaultDialString", dialString);
}
std::string CSettings::GetCurrentTarif() { return ReadText("CurrentTarif", ""); }
void CSettings::SetCurrentTarif(const std::string& date) { WriteUserString("CurrentTarif", date); }
std::string CSettings::GetCheckTarif() { return ReadText("CheckTarif", ""); }
void CSettings::SetCheckTarif(const std::string& date) { WriteUserString("CheckTarif", date); }
std::string CSettings::GetCurrentDialer() { return ReadText("CurrentDialer", ""); }
std::string CSettings::GetMessageOfDay() { return ReadText("MessageOfDay", ""); }
void CSettings::SetMessageOfDay(const std::string& date) { WriteUserString("MessageOfDay", date); }
std::string CSettings::GetDefaultConnection() { return ReadText("DefaultConnection", ""); }
void CSettings::SetDefaultConnection(const std::string& id) { WriteUserString("DefaultConnection", id); }
std::string CSettings::GetAutomatic() { return ReadText("Automatic", "0"); }
void CSettings::SetAutomatic(const std::string& automatic) { WriteUserString("Automatic", automatic); }

bool CSettings::GetFilter(TarifFilter& filter)
{
    filter = TarifFilter{};
    const std::string text = ReadText("Filter", "");
    if (!m_lastReadSucceeded)
        return false;
    // A short text is no filter anyone wrote; reading it as none keeps the
    // provider list usable.
    if (text.size() < 5) {
        TraceMessage("Filter value too short, ignored: %s", text.c_str());
        m_lastReadSucceeded = false;
        return false;
    }
    for (size_t i = 0; i < 6 && i < text.size(); ++i)
        filter.*kFilterOrder[i] = text[i] == '1';
    return true;
}

void CSettings::SetFilter(const TarifFilter& filter)
{
    std::string text;
    for (bool TarifFilter::* flag : kFilterOrder)
        text += filter.*flag ? '1' : '0';
    WriteUserString("Filter", text);
}

std::string CSettings::GetFilterProvider() { return ReadText("FilterProvider", ""); }
void CSettings::SetFilterProvider(const std::string& ids) { WriteUserString("FilterProvider", ids); }
std::string CSettings::GetNotInFilterProvider() { return ReadText("NotInFilterProvider", ""); }
void CSettings::SetNotInFilterProvider(const std::string& ids) { WriteUserString("NotInFilterProvider", ids); }

std::string CSettings::GetPOP3()
{
    const std::string mode = ReadText("POP3", "0");
    if (GetConfig().GetPopEnabled() == 0)
        return "0";
    if (GetConfig().GetMailRequestEnabled() == 0 && platform::LeadingInt(mode) > 1)
        return "1";
    return mode;
}
void CSettings::SetPOP3(const std::string& mode) { WriteUserString("POP3", mode); }

int CSettings::GetSSLLogin()
{
    const int ssl = ReadNumber("SSLLogin", 1);
    return GetConfig().GetPopSslEnabled() == 0 ? 0 : ssl;
}
void CSettings::SetSSLLogin(int ssl) { WriteNumber("SSLLogin", ssl); }
std::string CSettings::GetPOP3Postfach() { return ReadText("POP3Postfach", ""); }
void CSettings::SetPOP3Postfach(const std::string& user) { WriteUserString("POP3Postfach", user); }
std::string CSettings::GetPOPSpeichern() { return ReadText("POPSpeichern", ""); }
void CSettings::SetPOPSpeichern(const std::string& store) { WriteUserString("POPSpeichern", store); }

std::string CSettings::GetDefaultBit()
{
    std::string bytes;
    m_lastReadSucceeded = ReadUserBinary(bytes, "DefaultBit");
    std::string password;
    if (!m_lastReadSucceeded || !DecryptSecret(bytes, password))
        return {};
    return password;
}

bool CSettings::SetDefaultBit(const std::string& password)
{
    std::string bytes;
    if (!EncryptSecret(password, bytes)) {
        TraceMessage("SetDefaultBit: password not stored (too long or not storable)");
        return false;
    }
    return WriteUserBinary(bytes, "DefaultBit");
}

int CSettings::GetMaxDialAttempts() { return ReadNumber("MaxDialAttempts", 2); }
void CSettings::SetMaxDialAttempts(int attempts) { WriteNumber("MaxDialAttempts", attempts); }
int CSettings::GetWaitingTimeForDialAttempts() { return ReadNumber("WaitingTimeForDialAttempts", 1); }
void CSettings::SetWaitingTimeForDialAttempts(int seconds) { WriteNumber("WaitingTimeForDialAttempts", seconds); }
std::string CSettings::GetBannerTime() { return ReadText("BannerTime", ""); }
void CSettings::SetBannerTime(const std::string& date) { WriteUserString("BannerTime", date); }

int CSettings::GetProviderCheck()
{
    const std::string mode = ReadText("ProviderCheck", "");
    if (mode == "1")
        return 1;
    if (mode == "2")
        return 2;
    if (mode == "X")
        return -1;
    return 0;
}

void CSettings::SetProviderCheck(int mode)
{
    WriteUserString("ProviderCheck", mode == 1 ? "1" : mode == 2 ? "2" : "0");
}

std::string CSettings::GetRechnungsTyp() { return ReadText("RechnungsTyp", "0"); }
void CSettings::SetRechnungsTyp(const std::string& type) { WriteUserString("RechnungsTyp", type); }

void CSettings::GetProviderGroesse(SettingsRect& rect)
{
    rect = SettingsRect{};
    const std::string stored = ReadText("ProviderGroesse", "");
    std::string_view text = stored;
    int* fields[4] = {&rect.bottom, &rect.left, &rect.right, &rect.top};
    for (int* field : fields) {
        if (text.empty())
            break;
        size_t comma = text.find(',');
        *field = platform::LeadingInt(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
}

void CSettings::SetProviderGroesse(const SettingsRect& rect)
{
    WriteUserString("ProviderGroesse", std::to_string(rect.bottom) + "," + std::to_string(rect.left) + "," +
                                           std::to_string(rect.right) + "," + std::to_string(rect.top));
}

bool CSettings::GetShowQuickTestInfo() { return ReadText("ShowQuickTestInfo", "1") == "1"; }
void CSettings::SetShowQuickTestInfo(bool show) { WriteUserString("ShowQuickTestInfo", show ? "1" : "0"); }
bool CSettings::GetProviderTyp() { return ReadText("ProviderTyp", "1") == "1"; }
void CSettings::SetProviderTyp(bool on) { WriteUserString("ProviderTyp", on ? "1" : "0"); }
int CSettings::GetBalloonHelpTime() { return ReadNumber("BalloonHelpTime", 0); }
void CSettings::SetBalloonHelpTime()
{
    WriteUserString("BalloonHelpTime", std::to_string(platform::clock::NowSeconds()));
}
int CSettings::GetBalloonHelpRetries() { return ReadNumber("BalloonHelpRetries", 0); }
void CSettings::SetBalloonHelpRetries(int retries) { WriteNumber("BalloonHelpRetries", retries); }
bool CSettings::GetChannelBundling() { return ReadNumber("ChannelBundling", 0) != 0; }
void CSettings::SetChannelBundling(bool on) { WriteNumber("ChannelBundling", on ? 1 : 0); }
bool CSettings::GetChannelBundlingTip() { return ReadNumber("ChannelBundlingTip", 0) != 0; }
void CSettings::SetChannelBundlingTip(bool shown) { WriteNumber("ChannelBundlingTip", shown ? 1 : 0); }

bool CSettings::HasChannelBundlingTip()
{
    ReadText("ChannelBundlingTip", "");
    return m_lastReadSucceeded;
}

bool CSettings::GetLastVorlandoSession(COleDateTime& date)
{
    const std::string text = ReadText("LastVorlandoSession", "");
    if (!m_lastReadSucceeded)
        return false;
    COleDateTime parsed;
    if (!parsed.ParseDateTime(text))
        return false;
    date = parsed;
    return true;
}

void CSettings::SetLastVorlandoSession() { WriteUserString("LastVorlandoSession", GetTimestampText()); }
int CSettings::GetModemTimeout() { return ReadNumber("ModemTimeout", 5000); }

std::string CSettings::GetFreeAccountNumber()
{
    return ReadText("FreeAccountNumber", GetConfig().GetSecret("FreeAccount", "Number"));
}

std::string CSettings::GetFreeAccountPassword()
{
    return ReadText("FreeAccountPassword", GetConfig().GetSecret("FreeAccount", "Password"));
}

// The version without its last part and without separators, in the
// account's pattern.
std::string CSettings::GetFreeAccountUserName() const
{
    const std::string version = GetProductVersion(false);
    std::string head = version.substr(0, std::min(version.rfind('.'), version.size()));
    std::erase_if(head, [](char c) { return c == '.' || c == ','; });
    return "vorlando" + head;
}
std::string CSettings::GetPreinitActual(int index) { return ReadText("PreinitActual_" + std::to_string(index), ""); }
std::string CSettings::GetPreinitDefault() { return ReadText("PreinitDefault", ""); }
void CSettings::SetValue(const std::string& name, const std::string& text) { WriteUserString(name, text); }

std::string CSettings::GetDownloadDate(bool encode)
{
    m_lastReadSucceeded = ReadMachineString("DownloadDate");
    const std::string date = m_lastReadSucceeded ? GetLastValue() : std::string();
    return encode ? PercentEncode(date) : date;
}

void CSettings::AssignConnId(int channel)
{
    if (channel == 0)
        m_connIdChannel0 = m_connCounter;
    else if (channel == 1)
        m_connIdChannel1 = m_connCounter;
    // After the last id the count starts again (a damaged hive may hold it).
    m_connCounter = m_connCounter == std::numeric_limits<int>::max() ? 0 : m_connCounter + 1;
    WriteNumber("ConnCounter", m_connCounter);
}

int CSettings::GetChannelConnId(int channel) const
{
    if (channel == 0)
        return m_connIdChannel0;
    if (channel == 1)
        return m_connIdChannel1;
    return 0;
}

void CSettings::LoadAutostartWhitelist()
{
    m_autostartWhitelist = {
        "Synchronization Manager", "internat.exe",   "ScanRegistry",  "TaskMonitor",
        "SystemTray",              "LoadPowerProfile", "SchedulingAgent", "Vorlando",
        "Vorlando Plus",           "Vorlando Light",   "Vorlando Pro",  "CTFMON.EXE",
    };
    // No stream, for the reason the clock has (platform/Clock.cpp).
    const std::optional<std::string> text =
        platform::ReadWholeFile(std::filesystem::path(GetProgramFolder()) / "autorun.dat");
    if (!text)
        return;
    m_autostartWhitelist.clear();
    for (std::string_view rest = *text; !rest.empty();) {
        const size_t end = rest.find('\n');
        const std::string_view name = platform::TrimBlanks(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!name.empty())
            m_autostartWhitelist.emplace_back(name);
    }
}

bool CSettings::IsAutostartWhitelisted(const std::string& name) const
{
    for (const std::string& entry : m_autostartWhitelist)
        if (entry == name)
            return true;
    return false;
}

void CSettings::SetUrlTarifeUpdate(const std::string& url) { m_sUrlTarifeUpdate = ForceHttps(url); }
void CSettings::SetUrlDialer(const std::string& url) { m_sUrlDialer = ForceHttps(url); }
void CSettings::SetUrlAutoUpdate(const std::string& url) { m_sUrlAutoUpdate = ForceHttps(url); }
void CSettings::SetUrlReporting(const std::string& url) { m_sUrlReporting = ForceHttps(url); }
void CSettings::SetUrlBanner(const std::string& url) { m_sUrlBanner = ForceHttps(url); }

// Recommendations carry names and e-mail addresses of people: never in the
// clear, like the reports.
void CSettings::SetUrlRecommendation(const std::string& url) { m_sUrlRecommendation = ForceHttps(url); }

// Servers of the old 2.3 format still announce its file; this version reads
// "tarif-3.2.xml" from the same folder.
std::string CSettings::GetUrlTarifeUpdate()
{
    const size_t old = m_sUrlTarifeUpdate.find("-2.3.xml");
    if (old != std::string::npos) {
        const size_t slash = m_sUrlTarifeUpdate.rfind('/', old);
        if (slash != std::string::npos)
            m_sUrlTarifeUpdate = m_sUrlTarifeUpdate.substr(0, slash + 1) + "tarif-3.2.xml";
    }
    TraceMessage("m_sUrlTarifeUpdate = %s", m_sUrlTarifeUpdate.c_str());
    return m_sUrlTarifeUpdate;
}

std::string CSettings::GetUrlAutoUpdate()
{
    if (!m_sUrlAutoUpdate.empty() && m_sUrlAutoUpdate.back() == '/')
        m_sUrlAutoUpdate.pop_back();
    return m_sUrlAutoUpdate;
}

std::string CSettings::GetUrlReporting()
{
    if (!m_sUrlReporting.empty() && m_sUrlReporting.back() != '/')
        m_sUrlReporting += '/';
    return m_sUrlReporting;
}

void CSettings::SetPreinitDefaultUrl(const std::string& url)
{
    TraceMessage("SetPreinitDefaultUrl: %s", url.c_str());
    m_preinitDefaultUrl = url;
}

void CSettings::SetPreinitField(int index, std::string PreinitActual::*field, const std::string& value)
{
    if (index < 0)
        return;
    if (static_cast<size_t>(index) >= m_preinitActual.size())
        m_preinitActual.resize(static_cast<size_t>(index) + 1);
    m_preinitActual[static_cast<size_t>(index)].*field = value;
}

std::string CSettings::PreinitField(int index, std::string PreinitActual::*field) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_preinitActual.size())
        return {};
    return m_preinitActual[static_cast<size_t>(index)].*field;
}

void CSettings::SetPreinitActualUrl(int index, const std::string& url)
{
    TraceMessage("SetPreinitActualUrl: %s", url.c_str());
    SetPreinitField(index, &PreinitActual::url, url);
}

int CSettings::GetActivePreinitTimeout() const
{
    return m_activePreinitTimeout.empty() ? 200 : platform::LeadingInt(m_activePreinitTimeout);
}

void CSettings::ClearPreinitValues()
{
    m_preinitDefaultUrl.clear();
    m_preinitDefaultHash.clear();
    m_preinitDefaultDate.clear();
    m_preinitActual.clear();
    m_activePreinitIndex = -1;
    m_activePreinitModulo.clear();
    m_activePreinitTimeout.clear();
}
