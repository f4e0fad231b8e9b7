#include "foundation/Vorlando2xApp.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>

#include "foundation/InternetLibraries.h"
#include "foundation/KelpoConfig.h"
#include "foundation/KelpoStrings.h"
#include "foundation/Md5.h"
#include "foundation/Trace.h"
#include "foundation/UnitTest.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/OsVersion.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace {

constexpr const char* kDialingLibraryArgument = "AfterDll";

bool IsOption(const std::string& argument)
{
    return !argument.empty() && (argument.front() == '-' || argument.front() == '/');
}

bool EqualsNoCase(const std::string& a, const char* b)
{
    size_t n = 0;
    for (; n < a.size() && b[n]; ++n) {
        char x = a[n] >= 'A' && a[n] <= 'Z' ? static_cast<char>(a[n] - 'A' + 'a') : a[n];
        if (x != b[n])
            return false;
    }
    return n == a.size() && !b[n];
}

bool IsDialingLibraryArgument(const std::string& value) { return value.rfind(kDialingLibraryArgument, 0) == 0; }

// The decimal number at pos; stops at the first non-digit.
int NumberAt(const std::string& text, size_t pos)
{
    int value = 0;
    for (size_t i = pos; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// The moment a local time stands for under the given daylight-saving
// flag, when that reading exists: mktime moves a time the flag does not
// fit, so a reading that comes back changed is not one of this day's.
std::optional<std::time_t> LocalReading(const std::tm& fields, int isDst)
{
    std::tm tm = fields;
    tm.tm_isdst = isDst;
    const std::time_t when = std::mktime(&tm);
    if (when == static_cast<std::time_t>(-1))
        return std::nullopt;
    if (tm.tm_year != fields.tm_year || tm.tm_mon != fields.tm_mon || tm.tm_mday != fields.tm_mday ||
        tm.tm_hour != fields.tm_hour || tm.tm_min != fields.tm_min || tm.tm_sec != fields.tm_sec)
        return std::nullopt;
    return when;
}

bool WithinMinute(std::time_t when, std::time_t now)
{
    const long long difference = static_cast<long long>(when) - static_cast<long long>(now);
    return difference >= -60 && difference <= 60;
}

// In the hour that repeats when summer time ends, a local stamp stands for
// two moments; the caller stamped one of them, and we cannot know which.
bool WithinSignatureWindow(const std::tm& fields, std::time_t now)
{
    bool anyReading = false;
    for (int isDst : {0, 1}) {
        if (const std::optional<std::time_t> when = LocalReading(fields, isDst)) {
            anyReading = true;
            if (WithinMinute(*when, now))
                return true;
        }
    }
    if (anyReading)
        return false;
    // No reading fits the fields as written (a day past the month's end, the
    // hour skipped in spring): the system's own normalisation decides.
    std::tm tm = fields;
    tm.tm_isdst = -1;
    const std::time_t when = std::mktime(&tm);
    return when != static_cast<std::time_t>(-1) && WithinMinute(when, now);
}

}  // namespace

CVorlando2xApp::CVorlando2xApp(std::vector<std::string> arguments) : m_arguments(std::move(arguments))
{
    for (size_t n = 1; n < m_arguments.size(); ++n) {
        if (!IsOption(m_arguments[n])) {
            m_fileArgument = m_arguments[n];
            break;
        }
    }
}

CVorlando2xApp::~CVorlando2xApp() = default;

int CVorlando2xApp::HashString(const std::string& text, std::string& digest)
{
    digest = Md5UpperHex(platform::Utf8ToCp1252(text));
    return 0;
}

bool CVorlando2xApp::StartedByDialingLibrary() const
{
    return m_arguments.size() == 2 && IsDialingLibraryArgument(m_arguments[1]);
}

int CVorlando2xApp::CheckCommandLine()
{
    enum class Pending { None, Connect, Btx, Sig, Cut, Ras, Exit };
    Pending pending = Pending::None;
    bool signatureAccepted = false;
    const size_t argumentCount = m_arguments.empty() ? 0 : m_arguments.size() - 1;

    for (size_t n = 1; n < m_arguments.size(); ++n) {
        const std::string& argument = m_arguments[n];
        if (IsOption(argument)) {
            std::string name = argument.substr(1);
            if (EqualsNoCase(name, "connect")) {
                m_connect = true;
                pending = Pending::Connect;
            } else if (EqualsNoCase(name, "btx")) {
                m_btx = true;
                pending = Pending::Btx;
            } else if (EqualsNoCase(name, "sig")) {
                pending = Pending::Sig;
            } else if (EqualsNoCase(name, "cut")) {
                m_cut = true;
                pending = Pending::Cut;
            } else if (EqualsNoCase(name, "ras")) {
                pending = Pending::Ras;
            } else if (EqualsNoCase(name, "exit")) {
                m_exit = true;
                pending = Pending::Exit;
            } else if (EqualsNoCase(name, "m")) {
                m_minimized = true;
            } else if (EqualsNoCase(name, "qfa")) {
                m_qfa = true;
            } else if (EqualsNoCase(name, "ut") || EqualsNoCase(name, "unittest")) {
                m_ut = true;
            } else {
                m_errorText = "Unbekannte Option: " + name;
                return 0;
            }
            continue;
        }
        switch (pending) {
        case Pending::Connect: m_errorText = "Option connect hat keine Parameter."; return 0;
        case Pending::Btx: m_errorText = "Option btx hat keine Parameter."; return 0;
        case Pending::Cut: m_errorText = "Option cut hat keine Parameter."; return 0;
        case Pending::Exit: m_errorText = "Option exit hat keine Parameter."; return 0;
        case Pending::Sig:
            if (!VerifyCallerSignature(argument)) {
                m_errorText = "Signatur ist nicht korrekt.";
                return 0;
            }
            signatureAccepted = true;
            pending = Pending::None;
            break;
        case Pending::Ras:
            m_rasEntry = argument;
            pending = Pending::None;
            break;
        case Pending::None:
            if (!IsDialingLibraryArgument(argument)) {
                m_errorText = argument + " ist keine gültige Option.";
                return 0;
            }
            // The dialing library starts us with exactly this one argument;
            // beside other arguments it vouches for nothing.
            if (argumentCount == 1)
                signatureAccepted = true;
            break;
        }
    }

    // Connecting costs the user money: m and qfa waive the signature only
    // for lines that do not ask for a connection.
    const bool asksToDial = m_connect || m_btx || !m_rasEntry.empty();
    if (m_ut || ((m_minimized || m_qfa) && !asksToDial))
        return 1;
    if (m_btx && m_rasEntry.empty()) {
        m_errorText = "Option btx erfordert auch option ras.";
        return 0;
    }
    if (!signatureAccepted && argumentCount > 0) {
        m_errorText = "Signatur ist nicht korrekt.";
        return 0;
    }
    return 1;
}

int CVorlando2xApp::VerifyCallerSignature(const std::string& value)
{
    if (value.size() < 21)
        return 0;
    // The seconds must not run on into the digest behind the time stamp.
    const std::string stamp = value.substr(0, 19);
    std::tm tm{};
    tm.tm_mday = NumberAt(stamp, 0);
    tm.tm_mon = NumberAt(stamp, 3);
    tm.tm_year = NumberAt(stamp, 6);
    tm.tm_hour = NumberAt(stamp, 11);
    tm.tm_min = NumberAt(stamp, 14);
    tm.tm_sec = NumberAt(stamp, 17);
    if (tm.tm_year < 1900 || tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 || tm.tm_mday > 31 ||
        tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59)
        return 0;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    if (!WithinSignatureWindow(tm, platform::clock::NowSeconds()))
        return 0;
    std::string digest;
    HashString(stamp, digest);
    return value.compare(19, std::string::npos, digest) == 0 ? 1 : 0;
}

bool CVorlando2xApp::LoadInternetLibraries() { return internet_libraries::Load(); }

void CVorlando2xApp::FreeInternetLibraries() { internet_libraries::Free(); }

int CVorlando2xApp::InitInstance()
{
    KelpoStrings strings;
    const std::string version = strings.GetString(116) + strings.GetString(117);
    const std::string title = strings.GetString(138);

    CreateCrashReporter(strings.MakeFilePath("\\"), version, title);

    m_richEdit20 = m_richEditProbe && m_richEditProbe();
    TraceMessage("bRichEdit = %d", m_richEdit20 ? 1 : 0);

    if (m_skinKit.initialize)
        m_skinKit.initialize();

    if (CheckCommandLine() != 1) {
        platform::MessageBox(nullptr, "Fehlerhafter Aufruf von Vorlando:\n" + m_errorText, title, platform::MB_OK);
        return 0;
    }

    if (m_ut) {
        m_exitCode = RunSelfTests();
        return 0;
    }

    const bool nt = platform::GetOsVersion().platformId == platform::kPlatformWin32NT;
    if (!LoadInternetLibraries()) {
        platform::MessageBox(nullptr, strings.GetString(nt ? 5513 : 144), title,
                             platform::MB_OK | platform::MB_ICONWARNING);
        return 0;
    }

    if (!m_mainWindowFactory)
        return 0;
    std::unique_ptr<MainWindow> mainWindow = m_mainWindowFactory(*this);
    if (!mainWindow || !mainWindow->SettleSingleInstance())
        return 0;
    // Only the instance that stays tells of a damaged installation: a second
    // start hands its command to the first one and ends. Nor does a start by
    // the dialing library: its caller waits for the line, which a box would
    // keep waiting until it gives up. The user hears of the damage at the
    // next start of their own.
    if (!StartedByDialingLibrary()) {
        ReportSetAsideHives(title);
        ReportUnreadableConfiguration(title);
    }
    mainWindow->SetStartedByDialingLibrary(StartedByDialingLibrary());
    mainWindow->RunModal();
    return 0;
}

void CVorlando2xApp::ReportSetAsideHives(const std::string& title)
{
    // Without this the user would only see the setup wizard come back and
    // every setting go missing, with no word of why.
    for (const std::filesystem::path& file : platform::TakeSetAsideHives()) {
        std::string hive = file.filename().string();
        hive = hive.substr(0, hive.find(".damaged"));
        TraceMessage("damaged hive %s set aside as %s", hive.c_str(), file.c_str());
        platform::MessageBox(nullptr,
                             "Die Registrierungsdatei " + hive +
                                 " war beschädigt und konnte nicht gelesen werden.\nSie wurde als\n" +
                                 file.string() +
                                 "\naufbewahrt. Die darin gespeicherten Einstellungen müssen neu "
                                 "vorgenommen werden.",
                             title, platform::MB_OK | platform::MB_ICONWARNING);
    }
    // Only an administrator may replace the machine's hive: said at every
    // start until it is done.
    for (const std::filesystem::path& file : platform::UnreadableHives()) {
        TraceMessage("damaged hive %s kept in place", file.c_str());
        platform::MessageBox(nullptr,
                             "Die Registrierungsdatei\n" + file.string() +
                                 "\nist beschädigt und kann nicht gelesen werden. Die darin gespeicherten "
                                 "Einstellungen stehen nicht zur Verfügung.\nBitte lassen Sie die Datei von "
                                 "Ihrem Administrator ersetzen.",
                             title, platform::MB_OK | platform::MB_ICONERROR);
    }
}

void CVorlando2xApp::ReportUnreadableConfiguration(const std::string& title)
{
    // On the built-in values the program would look for another
    // distribution's entry and keys: its own entry would then come up as an
    // unknown one, offered for deletion, with no word of why.
    const KelpoConfig config;
    if (config.IsLoaded())
        return;
    // Without the key text no configuration file can be deciphered: the
    // file that holds it is the one to name.
    const std::string file = config.GetKeyText().empty() ? SecretsFile(config.GetModuleFolder()).string()
                                                         : config.GetModuleFolder() + "/config.dat";
    TraceMessage("configuration %s unreadable; running on the built-in values", file.c_str());
    platform::MessageBox(nullptr,
                         "Die Konfigurationsdatei\n" + file +
                             "\nfehlt oder ist beschädigt. Vorlando arbeitet mit den Standardeinstellungen weiter; "
                             "Einstellungen und Verbindungen dieser Installation können dabei fehlen.\nBitte "
                             "installieren Sie Vorlando neu.",
                         title, platform::MB_OK | platform::MB_ICONWARNING);
}

int CVorlando2xApp::ExitInstance()
{
    FreeInternetLibraries();
    if (m_skinKit.exit)
        m_skinKit.exit();
    return m_exitCode;
}

void CVorlando2xApp::CreateCrashReporter(const std::string& folder, const std::string& version,
                                         const std::string& title)
{
    m_crashReporter = std::make_unique<QFA>(folder, version, title);
}

int CVorlando2xApp::RunSelfTests()
{
    ns_ut::TraceListener listener;
    ns_ut::IUnitTest* root = UnitTestFunction();
    ns_ut::DllUnitTest communication("BrindlComm.dll");
    auto* suites = static_cast<ns_ut::CompositeUnitTest*>(root);
    suites->AddTest(&communication);
    root->Init();
    root->SetListener(&listener);
    root->Run();
    root->Exit();
    root->SetListener(nullptr);
    suites->RemoveTest(&communication);
    return listener.Failures() != 0 ? 1 : 0;
}
