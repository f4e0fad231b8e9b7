#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/KelpoStrings.h"
#include "foundation/RegistryDeprecated.h"
#include "foundation/SettingsTypes.h"
#include "platform/OleDateTime.h"

// Typed access to every per-user setting of the dialer. Each value is a
// string under HKEY_CURRENT_USER\<settings key> (blank-means-empty rule),
// and every getter answers its default when the value is missing. The
// object also keeps what the server message file delivers for the run, the
// lists of the dialer protection, the autostart whitelist and the
// connection counter; and it names the program's folders and builds the
// report query.
//
// Objects are cheap and short-lived: each one loads the configuration and
// the connection counter again; the registry is the only thing they share.
class CSettings : public CRegistryDeprecated {
    // One actual pre-init banner of the message file.
    struct PreinitActual {
        std::string url, hash, dueDate, date;
    };

public:
    CSettings();
    ~CSettings() override = default;

    KelpoStrings& GetStrings() { return m_strings; }
    // Whether the last getter found its value in the registry.
    bool GetLastReadSucceeded() const { return m_lastReadSucceeded; }

    // Registry values.
    std::string GetDefaultDFUDeviceName();
    void SetDefaultDFUDeviceName(const std::string& name);
    std::string GetDefaultDFUDeviceTyp();
    void SetDefaultDFUDeviceTyp(const std::string& type);
    std::string GetDefaultDialString();
    void SetDefaultDialString(const std::string& dialString);
    std::string GetCurrentTarif();
    void SetCurrentTarif(const std::string& date);
    std::string GetCheckTarif();
    void SetCheckTarif(const std::string& date);
    std::string GetCurrentDialer();
    std::string GetMessageOfDay();
    void SetMessageOfDay(const std::string& date);
    std::string GetDefaultConnection();
    void SetDefaultConnection(const std::string& id);
    std::string GetAutomatic();
    void SetAutomatic(const std::string& automatic);
    // false, all flags off, when the value is missing or shorter than five
    // characters (the latter is traced).
    bool GetFilter(TarifFilter& filter);
    void SetFilter(const TarifFilter& filter);
    std::string GetFilterProvider();
    void SetFilterProvider(const std::string& ids);
    std::string GetNotInFilterProvider();
    void SetNotInFilterProvider(const std::string& ids);
    std::string GetPOP3();
    void SetPOP3(const std::string& mode);
    int GetSSLLogin();
    void SetSSLLogin(int ssl);
    std::string GetPOP3Postfach();
    void SetPOP3Postfach(const std::string& user);
    std::string GetPOPSpeichern();
    void SetPOPSpeichern(const std::string& store);
    // The mailbox password; empty when missing or not decipherable.
    std::string GetDefaultBit();
    // false (nothing stored) for a password EncryptSecret refuses.
    bool SetDefaultBit(const std::string& password);
    int GetMaxDialAttempts();
    void SetMaxDialAttempts(int attempts);
    int GetWaitingTimeForDialAttempts();
    void SetWaitingTimeForDialAttempts(int seconds);
    std::string GetBannerTime();
    void SetBannerTime(const std::string& date);
    // "1" -> 1, "2" -> 2, "X" -> -1, anything else 0.
    int GetProviderCheck();
    void SetProviderCheck(int mode);
    std::string GetRechnungsTyp();
    void SetRechnungsTyp(const std::string& type);
    void GetProviderGroesse(SettingsRect& rect);
    void SetProviderGroesse(const SettingsRect& rect);
    bool GetShowQuickTestInfo();
    void SetShowQuickTestInfo(bool show);
    bool GetProviderTyp();
    void SetProviderTyp(bool on);
    int GetBalloonHelpTime();
    void SetBalloonHelpTime();  // now
    int GetBalloonHelpRetries();
    void SetBalloonHelpRetries(int retries);
    bool GetChannelBundling();
    void SetChannelBundling(bool on);
    bool GetChannelBundlingTip();
    void SetChannelBundlingTip(bool shown);
    bool HasChannelBundlingTip();
    bool GetLastVorlandoSession(COleDateTime& date);
    void SetLastVorlandoSession();  // now
    int GetModemTimeout();
    // The maker's free tariff-update dial-in account: number and password
    // are settings (the distribution's values in secrets.ini by default);
    // the user name follows the product version.
    std::string GetFreeAccountNumber();
    std::string GetFreeAccountPassword();
    std::string GetFreeAccountUserName() const;
    std::string GetPreinitActual(int index);
    std::string GetPreinitDefault();
    void SetValue(const std::string& name, const std::string& text);
    std::string GetDownloadDate(bool encode);
    std::string GetUpdateFrequence() const { return "0"; }
    std::string GetMsgFileName() const { return "msg-3.2.xml"; }

    // Connection ids: the counter is read when the object is made.
    int GetConnCounter() const { return m_connCounter; }
    void AssignConnId(int channel);
    int GetChannelConnId(int channel) const;

    bool IsAutostartWhitelisted(const std::string& name) const;
    const std::vector<std::string>& GetAutostartWhitelist() const { return m_autostartWhitelist; }

    const FallbackTarifValues& GetDefaultTarifValues() const { return m_defaultTarif; }
    std::string GetKeyString() const { return m_keyText; }

    // Message-file values, kept for the run.
    void SetUrlTarifeUpdate(const std::string& url);
    std::string GetUrlTarifeUpdate();
    void SetUrlDialer(const std::string& url);
    std::string GetUrlDialer() const { return m_sUrlDialer; }
    void SetUrlAutoUpdate(const std::string& url);
    std::string GetUrlAutoUpdate();
    void SetUrlReporting(const std::string& url);
    std::string GetUrlReporting();
    void SetUrlBanner(const std::string& url);
    std::string GetUrlBanner() const { return m_sUrlBanner; }
    void SetUrlProviderCheck(const std::string& url) { m_sUrlProviderCheck = url; }
    std::string GetUrlProviderCheck() const { return m_sUrlProviderCheck; }
    void SetUrlTarifMirror(const std::string& url) { m_sUrlTarifMirror = url; }
    std::string GetUrlTarifMirror() const { return m_sUrlTarifMirror; }
    void SetUrlRecommendation(const std::string& url);
    std::string GetUrlRecommendation() const { return m_sUrlRecommendation; }
    void SetUrlOfDay(const std::string& url) { m_sUrlOfDay = url; }
    std::string GetUrlOfDay() const { return m_sUrlOfDay; }
    void SetTarifDate(const std::string& date) { m_sTarifDate = date; }
    std::string GetTarifDate() const { return m_sTarifDate; }
    void SetDialerDate(const std::string& date) { m_sDialerDate = date; }
    std::string GetDialerDate() const { return m_sDialerDate; }
    void SetDailyTip(const std::string& tip) { m_sDailyTip = tip; }
    std::string GetDailyTip() const { return m_sDailyTip; }
    void SetTarifUpdateTip(const std::string& tip) { m_sTarifUpdateTip = tip; }
    std::string GetTarifUpdateTip() const { return m_sTarifUpdateTip; }
    void SetReportingSend(const std::string& send) { m_sReportingSend = send; }
    std::string GetReportingSend() const { return m_sReportingSend; }
    void SetTracking(bool on) { m_tracking = on; }
    bool GetTracking() const { return m_tracking; }
    void SetTariffThreshold(int days) { m_tariffThreshold = days; }
    int GetTariffThreshold() const { return m_tariffThreshold; }
    void SetIdleSurveyThreshold(int days) { m_idleSurveyThreshold = days; }
    int GetIdleSurveyThreshold() const { return m_idleSurveyThreshold; }
    void SetFreeTariffUpdateThreshold(int days) { m_freeTariffUpdateThreshold = days; }
    int GetFreeTariffUpdateThreshold() const { return m_freeTariffUpdateThreshold; }

    void SetPreinitDefaultUrl(const std::string& url);
    void SetPreinitDefaultHash(const std::string& hash) { m_preinitDefaultHash = hash; }
    void SetPreinitDefaultDate(const std::string& date) { m_preinitDefaultDate = date; }
    std::string GetPreinitDefaultUrl() const { return m_preinitDefaultUrl; }
    std::string GetPreinitDefaultHash() const { return m_preinitDefaultHash; }
    std::string GetPreinitDefaultDate() const { return m_preinitDefaultDate; }
    void SetPreinitActualUrl(int index, const std::string& url);
    void SetPreinitActualHash(int index, const std::string& hash)
    {
        SetPreinitField(index, &PreinitActual::hash, hash);
    }
    void SetPreinitActualDueDate(int index, const std::string& date)
    {
        SetPreinitField(index, &PreinitActual::dueDate, date);
    }
    void SetPreinitActualDate(int index, const std::string& date)
    {
        SetPreinitField(index, &PreinitActual::date, date);
    }
    std::string GetPreinitActualUrl(int index) const { return PreinitField(index, &PreinitActual::url); }
    std::string GetPreinitActualHash(int index) const { return PreinitField(index, &PreinitActual::hash); }
    std::string GetPreinitActualDueDate(int index) const { return PreinitField(index, &PreinitActual::dueDate); }
    std::string GetPreinitActualDate(int index) const { return PreinitField(index, &PreinitActual::date); }
    void SetActivePreinitIndex(int index) { m_activePreinitIndex = index; }
    void SetActivePreinitModulo(const std::string& modulo) { m_activePreinitModulo = modulo; }
    void SetActivePreinitTimeout(const std::string& timeout) { m_activePreinitTimeout = timeout; }
    int GetActivePreinitIndex() const { return m_activePreinitIndex; }
    std::string GetActivePreinitModulo() const { return m_activePreinitModulo; }
    int GetActivePreinitTimeout() const;  // 200 when empty
    void ClearPreinitValues();

    // Dialer protection (values stored protected, see ProtectedValues.h).
    int GetConnectionWatch() const { return m_connectionWatch; }
    int GetRasEntryWatch() const { return m_rasEntryWatch; }
    int GetAutoStartWatch() const { return m_autoStartWatch; }
    const std::vector<CRasEntrySettings>& GetValidRasEntries() const { return m_validRasEntries; }
    const std::vector<CRasEntrySettings>& GetValidRasNumbers() const { return m_validRasNumbers; }
    const std::vector<std::string>& GetDialerPreselection() const { return m_dialerPreselection; }
    int GetExpertMode() const { return m_expertMode; }
    void SetExpertMode(int mode) { m_expertMode = mode; }

    void SetConnectionWatch(std::string signedText);
    void SetRasEntryWatch(std::string signedText);
    void SetAutoStartWatch(std::string signedText);
    void SetValidRasEntries(std::string signedText);
    void SetValidRasNumbers(std::string signedText);
    void SetDialerPreselection(std::string signedText);
    void WriteProtectedValue(const std::string& name, const std::string& keyText, const std::string& signedText);
    bool ReadProtectedValue(const std::string& name, const std::string& keyText, std::string& text);
    // Reads the six stored lists and levels and applies each; what is missing
    // or fails its signature keeps its default.
    void LoadDialerProtection();
    // First run: autostart on, protection on, the watch levels 3, 2 and 0.
    void InitDialerProtection(std::vector<CAutostartValues>* knownAutostarts = nullptr);
    static std::string Md5String(std::string_view text);
    static std::string SignText(std::string_view text);  // text + "*###*" + Md5String(text)
    static bool CheckSignedValue(std::string& text);

    // Folders and files.
    std::string GetProgramFolder();
    std::string GetDataFolder();
    std::string GetDataFilePath(const std::string& fileName);
    std::string GetDataFolderFilePath(const std::string& fileName);

    // The report query and its signed form.
    static void AppendQueryParam(std::string& url, const std::string& param);
    std::string BuildReportQuery(std::string& url, int transferError);
    void AppendReportHash(std::string& url, const std::string& installDate);
    std::string GetProductVersion(bool encode) const;
    std::string GetDefaultKey();  // "time=" + the installation key
    std::string GetDefaultKeyR(bool encode);
    static std::string GetDiskFreeText();

    // The autostart shortcut. Switching it on adds the program's own entry to
    // knownAutostarts (the main window's list) when the shortcut was made.
    std::string GetAutostartLinkPath();
    bool IsAutostartLinkPresent();
    void SetAutostart(bool on, std::vector<CAutostartValues>* knownAutostarts = nullptr);

private:
    static const std::pair<const char*, void (CSettings::*)(std::string)> kProtectedValues[5];

    std::string ReadText(std::string_view name, const std::string& defaultValue);
    int ReadNumber(std::string_view name, int defaultValue);
    void WriteNumber(std::string_view name, int value);
    void LoadAutostartWhitelist();
    void SetPreinitField(int index, std::string PreinitActual::*field, const std::string& value);
    std::string PreinitField(int index, std::string PreinitActual::*field) const;

    KelpoStrings m_strings;
    FallbackTarifValues m_defaultTarif;
    std::string m_defaultDialString;
    std::string m_defaultDFUDeviceTyp = "modem";
    std::string m_defaultDFUDeviceName = "Unimodem";
    bool m_lastReadSucceeded = false;

    std::string m_sUrlTarifeUpdate;
    std::string m_sUrlDialer;
    std::string m_sUrlAutoUpdate;
    std::string m_sUrlReporting;
    std::string m_sUrlBanner;
    std::string m_sUrlProviderCheck;
    std::string m_sUrlTarifMirror;
    std::string m_sUrlRecommendation;
    std::string m_sUrlOfDay = "http://www.xaldo.de/";
    std::string m_sTarifDate;
    std::string m_sDialerDate;
    std::string m_sDailyTip;
    std::string m_sTarifUpdateTip;
    std::string m_sReportingSend = "ON";
    bool m_tracking = false;
    int m_tariffThreshold = 14;
    int m_idleSurveyThreshold = 60;
    int m_freeTariffUpdateThreshold = 21;
    std::string m_preinitDefaultUrl;
    std::string m_preinitDefaultHash;
    std::string m_preinitDefaultDate;
    std::vector<PreinitActual> m_preinitActual;
    int m_activePreinitIndex = -1;
    std::string m_activePreinitModulo;
    std::string m_activePreinitTimeout;

    int m_connectionWatch = 3;
    int m_rasEntryWatch = 2;
    int m_autoStartWatch = 1;
    int m_expertMode = 0;
    std::vector<CRasEntrySettings> m_validRasEntries;
    std::vector<CRasEntrySettings> m_validRasNumbers;
    std::vector<std::string> m_dialerPreselection;

    std::string m_keyText;
    std::vector<std::string> m_autostartWhitelist;
    int m_connCounter = 0;
    int m_connIdChannel0 = 0;
    int m_connIdChannel1 = 0;
    std::string m_programFolder;
};

// "http://..." becomes "https://..."; other texts stay.
std::string ForceHttps(const std::string& url);
// The current local time as "%Y-%m-%d %H:%M:%S".
std::string GetTimestampText();
// The fallback tariff's values; its name and access come from the program's secrets.
FallbackTarifValues GetFallbackTarifValues(const KelpoConfig& config);

// The shell folders: the value, or the user's home folder (the drive root
// of the original) when the key or value is missing.
std::string GetUserShellFolder(const std::string& name);
std::string GetCommonShellFolder(const std::string& name);
