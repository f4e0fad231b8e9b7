/*
 * Fetches the server's message file or rereads the installed copy, parses it into a list of
 * element, typ and text, and sorts that list into the settings object. The list is complete before
 * the first setting is touched, so a broken file leaves the settings as they were. A download
 * lands in a file of its own and replaces the installed copy only once it has parsed; if any step
 * fails, the installed copy is read instead. The banner comes last, because whether it is due
 * depends on the date the message file has just delivered.
 */
#include "online/ServerInfo.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <strings.h>

#include <expat.h>

#include "foundation/KelpoConfig.h"
#include "foundation/Settings.h"
#include "foundation/SystemTime.h"
#include "foundation/Trace.h"
#include "online/InstallFile.h"
#include "online/OnlineHost.h"
#include "online/TarifUpdate.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "tariff/DataFile.h"
#include "tariff/DataFileScramble.h"
#include "tariff/Tarif.h"
#include "tariff/XmlParse.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDownloadFile = "ServerInfo.sic";
constexpr const char* kInstalledFile = "ServerInfo.dat";
constexpr const char* kBannerDownload = "banner.gif";
constexpr const char* kBannerInUse = "rechnung.gif";
// Looked for anywhere in a typ, so text in front of it does not matter.
constexpr const char* kPreIntroMarker = "ActualPreIntro_";
// The code that steps over this separator adds a literal 4, its length; the two change together.
constexpr const char* kSplit = "*##*";
// Banner sets beyond this index are a broken file, not a plan.
constexpr int kMaxPreinitIndex = 999;

std::string TrimBlanks(const std::string& text)
{
    const char* ws = " \t\r\n";
    size_t begin = text.find_first_not_of(ws);
    // Text of blanks only ends here; substr with npos as its start would throw.
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(ws) - begin + 1);
}

// The element being read: the typ it goes by and its text so far.
struct OpenElement {
    std::string name, typ, text;
};

// User data of the expat callbacks, alive for one parse. The back of open is the innermost
// element; values is borrowed from the caller.
struct ParseState {
    std::vector<OpenElement> open;
    std::string currentTyp;  // an element without "typ" goes by the last one seen
    std::vector<CServerInfo::Value>* values;
};

// A url element with typ "tarif" followed by a date element without a typ: the date takes "tarif"
// as well and ends up as the tariff date.
void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* state = static_cast<ParseState*>(data);
    // Expat passes names and values in turn and ends the list with a null pointer, hence the step
    // of two.
    for (int i = 0; attributes[i]; i += 2)
        if (std::string(attributes[i]) == "typ")
            state->currentTyp = attributes[i + 1];
    state->open.push_back({name, state->currentTyp, {}});
}

// One text may come in several calls, and a parent's text is interrupted by its children, so each
// piece is appended.
void XMLCALL OnText(void* data, const XML_Char* text, int length)
{
    auto* state = static_cast<ParseState*>(data);
    // Text belongs to the innermost open element only: the line breaks
    // between elements are nobody's value.
    if (!state->open.empty())
        state->open.back().text.append(text, static_cast<size_t>(length));
}

// A value is added when its element closes, so a nested element stands before its parent in the
// list.
void XMLCALL OnEnd(void* data, const XML_Char*)
{
    auto* state = static_cast<ParseState*>(data);
    if (state->open.empty())
        return;
    OpenElement element = std::move(state->open.back());
    state->open.pop_back();
    // Folded on the whole text: expat may cut a two-byte umlaut into chunks.
    // The umlauts stay UTF-8, the program's own text: the windows that show
    // the tips take nothing else.
    FoldUtf8UmlautsKeepUtf8(element.text);
    // A tip keeps its blanks and line breaks and is passed on even when empty, so that an empty
    // tip still reaches its setter. Other elements count only if text is left after trimming,
    // which drops mere containers.
    if (element.name != "tip")
        element.text = TrimBlanks(element.text);
    if (element.name == "tip" || !element.text.empty())
        state->values->push_back({element.name, element.typ, element.text});
}

// The unsigned char matters: tolower is undefined for the negative values that UTF-8 bytes have as
// plain char.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// "URL *##* name=MD5" into its URL and MD5, both trimmed; no "*##*" leaves both empty.
void SplitPreIntro(const std::string& text, std::string& url, std::string& hash)
{
    url.clear();
    hash.clear();
    size_t split = text.find(kSplit);
    if (split == std::string::npos)
        return;
    url = TrimBlanks(text.substr(0, split));
    std::string rest = text.substr(split + 4);
    // What stands before the first "=" is dropped: "x.gif = AB12" leaves "AB12". Without a "=" the
    // URL is kept and the hash stays empty.
    size_t equals = rest.find('=');
    if (equals != std::string::npos)
        hash = TrimBlanks(rest.substr(equals + 1));
}

// The n of "...ActualPreIntro_n": the number after the last "_"; -1 for none.
int PreIntroIndex(const std::string& typ)
{
    size_t underscore = typ.rfind('_');
    if (underscore == std::string::npos)
        return -1;
    int index = platform::LeadingInt(typ.substr(underscore + 1));
    // 999 passes and 1000 becomes -1. Callers store nothing for a negative index.
    return index <= kMaxPreinitIndex ? index : -1;
}

// Addresses that reach the browser or a command line.
bool IsLaunchedUrlTyp(const std::string& typ)
{
    // StoreUrl checks these typs with IsSafeLaunchUrl before it stores them; a new typ whose URL
    // is launched belongs in this list.
    return typ == "urlofday" || typ == "autoupdate" || typ == "dialer" || typ == "Recommendation";
}

bool FileHasBytes(const fs::path& file)
{
    std::error_code ec;
    // ec has to be tested last: file_size returns the largest possible number on an error, which
    // would pass as "more than 0".
    return fs::is_regular_file(file, ec) && fs::file_size(file, ec) > 0 && !ec;
}

}  // namespace

bool CServerInfo::UpdateNecessary()
{
    CSettings settings;
    const std::string last = settings.GetMessageOfDay();
    // Day at 0, month at 3, year at 6, as in "07.03.2024". A value of any other length, an empty
    // one included, counts as due.
    if (last.size() == 10) {
        const int day = platform::LeadingInt(last.substr(0, 2));
        const int month = platform::LeadingInt(last.substr(3, 2));
        const int year = platform::LeadingInt(last.substr(6, 4));
        const CSystemTime now = CSystemTime::GetNow();
        // The stored date gets the present time of day, so the difference is in whole days:
        // "07.03.2024" looked at on 08.03.2024 at 09:00 gives 1.0 and is due, whatever the hour of
        // the earlier check.
        const COleDateTime then(year, month, day, now.GetHour(), now.GetMinute(), now.GetSecond());
        // A day in the future (the clock was set back) is due as well.
        if (then.GetStatus() == COleDateTime::valid) {
            const double days = (now - then).GetTotalDays();
            // The small tolerance keeps a full day that floating point puts just below 1.0 from
            // counting as the same day.
            if (days >= 0 && days < 1.0 - 1e-9)
                return false;
        }
    }
    // Marked before anything is fetched: a download that fails afterwards does not make the same
    // day due again.
    settings.SetMessageOfDay(CSystemTime::GetTodayText());
    return true;
}

// The bytes are taken by value because descrambling rewrites them in place. After a failure the
// list may hold the values read before the error, so callers use it only when the result is true.
bool CServerInfo::ParseBuffer(std::string bytes, std::vector<Value>& values)
{
    DescrambleDataFile(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser)
        return false;
    ParseState state;
    state.values = &values;
    // The parser keeps a pointer to this local state, so it must be freed before the function
    // returns, on success and on failure alike.
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);
    std::string error;
    const bool ok = tariff::ParseWholeDocument(parser, bytes, error);
    XML_ParserFree(parser);
    if (!ok)
        TraceMessage("ServerInfo fehlerhaft: %s", error.c_str());
    return ok;
}

bool CServerInfo::ParseFile(const std::string& path, std::vector<Value>& values)
{
    std::string bytes, error;
    if (!tariff::ReadWholeFile(path, bytes, error))
        return false;
    return ParseBuffer(std::move(bytes), values);
}

bool CServerInfo::ReadServerInfo(const std::string& path)
{
    if (!m_pSettings)
        return false;
    std::vector<Value> values;
    if (!ParseFile(path, values))
        return false;
    // The sets are stored one by one under their index; without clearing, a set the new file no
    // longer names would stay. It waits until the parse has succeeded, so a bad file costs
    // nothing.
    m_pSettings->ClearPreinitValues();
    m_serverBannerDate.clear();
    for (const Value& value : values)
        Store(value);
    return true;
}

// Chooses by element first, then by typ. A pair that no branch knows is ignored without a trace.
// m_pSettings must be set, which both callers see to.
void CServerInfo::Store(const Value& v)
{
    CSettings& s = *m_pSettings;
    const std::string& typ = v.typ;
    const bool preIntro = typ.find(kPreIntroMarker) != std::string::npos;
    if (v.element == "tip") {
        if (typ == "daily")
            s.SetDailyTip(v.text);
        else if (typ == "tarifupdate")
            s.SetTarifUpdateTip(v.text);
    } else if (v.element == "url") {
        StoreUrl(typ, v.text);
    } else if (v.element == "days") {
        const int days = platform::LeadingInt(v.text);
        if (typ == "TariffThreshold")
            s.SetTariffThreshold(days);
        else if (typ == "IdleSurveyThreshold")
            s.SetIdleSurveyThreshold(days);
        else if (typ == "FreeTariffUpdateThreshold")
            s.SetFreeTariffUpdateThreshold(days);
    } else if (v.element == "date") {
        // The banner's date stays in this object and not in the settings: it goes there only when
        // that banner has been installed.
        if (typ == "tarif")
            s.SetTarifDate(v.text);
        else if (typ == "dialer")
            s.SetDialerDate(v.text);
        else if (typ == "banner")
            m_serverBannerDate = v.text;
        else if (typ == "DefaultPreIntro")
            s.SetPreinitDefaultDate(v.text);
        else if (preIntro && PreIntroIndex(typ) >= 0)
            s.SetPreinitActualDate(PreIntroIndex(typ), v.text);
    } else if (v.element == "duedate") {
        // A due date without a usable set number is dropped, as is a set's date above.
        if (preIntro && PreIntroIndex(typ) >= 0)
            s.SetPreinitActualDueDate(PreIntroIndex(typ), v.text);
    } else if (v.element == "index") {
        if (typ == "ActiveActualPreIntro")
            StoreActiveIndex(v.text);
    } else if (v.element == "reporting") {
        if (typ == "send")
            s.SetReportingSend(v.text);
    } else if (v.element == "tracking") {
        // "J" or "j" turns tracking on, any other text turns it off. An empty element never gets
        // here, so it leaves the setting alone.
        if (typ == "id")
            s.SetTracking(::strcasecmp(v.text.c_str(), "J") == 0);
    }
}

void CServerInfo::StoreUrl(const std::string& typ, const std::string& text)
{
    CSettings& s = *m_pSettings;
    // A refused address leaves the setting at its previous value.
    if (IsLaunchedUrlTyp(typ) && !platform::IsSafeLaunchUrl(text)) {
        TraceMessage("ServerInfo: unzulässige Adresse für %s verworfen", typ.c_str());
        return;
    }
    std::string url, hash;
    if (typ == "Recommendation")
        s.SetUrlRecommendation(text);
    else if (typ == "urlofday")
        s.SetUrlOfDay(text);
    else if (typ == "DefaultPreIntro") {
        // Text without the separator yields two empty strings, and both are stored.
        SplitPreIntro(text, url, hash);
        s.SetPreinitDefaultUrl(url);
        s.SetPreinitDefaultHash(hash);
    } else if (typ.find(kPreIntroMarker) != std::string::npos) {
        const int index = PreIntroIndex(typ);
        if (index < 0)
            return;
        SplitPreIntro(text, url, hash);
        s.SetPreinitActualUrl(index, url);
        s.SetPreinitActualHash(index, hash);
    } else if (typ == "tarif")
        s.SetUrlTarifeUpdate(text);
    else if (typ == "dialer")
        s.SetUrlDialer(text);
    else if (typ == "autoupdate")
        s.SetUrlAutoUpdate(text);
    else if (typ == "reporting")
        s.SetUrlReporting(text);
    else if (typ == "banner")
        s.SetUrlBanner(text);
    else if (typ == "providercheck")
        s.SetUrlProviderCheck(text);
    else if (typ == "tarifmirror")
        s.SetUrlTarifMirror(text);
}

// Takes the parts in any order. "Timeout=30 *##* Modulo = 4 *##* ActualPreIntro_3" gives timeout
// "30", modulo "4" and index 2.
void CServerInfo::StoreActiveIndex(const std::string& text)
{
    std::string timeout, modulo;
    int index = -1;
    size_t begin = 0;
    for (;;) {
        size_t end = text.find(kSplit, begin);
        // Case and inner blanks are removed first, so "Modulo = 4" matches the prefix "modulo=".
        // The last part has no separator behind it and runs to the end of the text.
        std::string item = Lower(TrimBlanks(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin)));
        item.erase(std::remove(item.begin(), item.end(), ' '), item.end());
        if (item.rfind("timeout=", 0) == 0)
            timeout = TrimBlanks(item.substr(8));
        else if (item.rfind("modulo=", 0) == 0)
            modulo = TrimBlanks(item.substr(7));
        else if (size_t underscore = item.find('_'); underscore != std::string::npos) {
            // The file counts from 1; 0 and below are no set.
            const int number = platform::LeadingInt(item.substr(underscore + 1));
            index = number > 0 ? number - 1 : -1;
        }
        if (end == std::string::npos)
            break;
        begin = end + 4;
    }
    // All three are set on every call: a part the text does not name is reset to empty, or to -1
    // for the index.
    m_pSettings->SetActivePreinitTimeout(timeout);
    m_pSettings->SetActivePreinitModulo(modulo);
    m_pSettings->SetActivePreinitIndex(index < 0 ? -1 : index);
}

bool CServerInfo::UpdateServerInfo(OnlineHost* controller, bool download, bool checkBanner,
                                   ProgressControl* progress)
{
    if (!controller || !controller->GetSettings())
        return false;
    // Replaces the settings given to the constructor, and stays in force for later calls on this
    // object.
    m_pSettings = controller->GetSettings();
    CSettings& settings = *m_pSettings;
    // The file names the tariff server and the update server: fetched in
    // the clear, anyone on the line (the dial-in provider among them) could
    // name their own, and the updater would install what that one serves.
    std::string url = ForceHttps(settings.GetConfig().GetMsgUrl());
    // The test for empty comes first, since back() on an empty string is undefined.
    if (url.empty() || url.back() != '/')
        url += "/";
    url += settings.GetMsgFileName();
    settings.BuildReportQuery(url, 0);

    CTarifUpdate transfer(controller);
    const std::string installed = settings.GetDataFilePath(kInstalledFile);
    if (!download) {
        TraceMessage("ServerInfo1: %s", installed.c_str());
        return ReadServerInfo(installed);
    }

    const fs::path sic = settings.GetDataFolderFilePath(kDownloadFile);
    std::error_code ec;
    // A leftover from an earlier attempt must not be taken for the new download. A missing file is
    // no error here.
    fs::remove(sic, ec);
    TraceMessage("ServerInfo: %s -> %s", url.c_str(), sic.c_str());
    bool downloaded = false;
    try {
        downloaded = transfer.DownloadFile(url, sic.string(), 0, progress);
    } catch (const CHttpTransferException&) {
        downloaded = false;
    }

    std::vector<Value> values;
    // The order counts: each test runs only if the one before it held, so the installed copy is
    // touched last, by a file already known to parse.
    if (downloaded && FileHasBytes(sic) && ParseFile(sic.string(), values)
        && InstallDownloadedFile(sic, settings.GetDataFolderFilePath(kInstalledFile))) {
        settings.ClearPreinitValues();
        m_serverBannerDate.clear();
        for (const Value& value : values)
            Store(value);
        TraceMessage("Download der MSG.XML erfolgreich");
        if (checkBanner) {
            TraceMessage("Versuch Bannerdownload");
            // Only meaningful after the Store loop, which has set the server's banner date. The
            // banner's outcome does not change the result.
            if (IsBannerUpdateDue()) {
                TraceMessage("Bannerdownload notwendig");
                UpdateBanner(transfer, progress);
            }
        }
        return true;
    }
    TraceMessage("Download der MSG.XML fehlgeschlagen");
    // Its result is dropped on purpose: true is kept for a freshly downloaded file.
    ReadServerInfo(settings.GetDataFilePath(kInstalledFile));
    return false;
}

// Any difference counts, not only a newer date, so a server that goes back to an older banner is
// followed too. Without settings at hand a temporary object is read.
bool CServerInfo::IsBannerUpdateDue()
{
    CSettings own;
    const std::string stored = (m_pSettings ? *m_pSettings : own).GetBannerTime();
    return stored.empty() || stored != m_serverBannerDate;
}

void CServerInfo::UpdateBanner(CHttpTransfer& transfer, ProgressControl* progress)
{
    CSettings* settings = transfer.GetSettings();
    if (!settings)
        return;
    std::string url = settings->GetUrlBanner();
    if (settings->GetTracking())
        CSettings::AppendQueryParam(url, settings->GetDefaultKey());
    const fs::path banner = settings->GetDataFolderFilePath(kBannerDownload);
    std::error_code ec;
    fs::remove(banner, ec);
    TraceMessage("BannerUpdate: %s -> %s", url.c_str(), banner.c_str());
    bool downloaded = false;
    try {
        downloaded = transfer.DownloadFile(url, banner.string(), 0, progress);
    } catch (const CHttpTransferException&) {
        downloaded = false;
    }
    // The date is recorded last; after a failed download or install the old one stays and the
    // banner remains due.
    if (downloaded && FileHasBytes(banner)
        && InstallDownloadedFile(banner, settings->GetDataFolderFilePath(kBannerInUse)))
        settings->SetBannerTime(m_serverBannerDate);
}
