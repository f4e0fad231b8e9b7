#include "tests/connection/ConnectionTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "connection/MainWindowIds.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/Messages.h"
#include "tariff/TarifFileReader.h"
#include "rasapi/Machine.h"
#include "rasapi/ManagerClient.h"
#include "tests/support/Programs.h"
#include "tests/support/TestRoot.h"

extern char** environ;

namespace conntest {

namespace {

void Copy(char* to, size_t size, const std::string& text)
{
    std::strncpy(to, text.c_str(), size - 1);
    to[size - 1] = '\0';
}

int StoreLogin(CUT_RAS& ras, const std::string& name, const std::string& userName, const std::string& password,
               bool savePassword)
{
    RASDIALPARAMS params{};
    params.dwSize = CUT_RAS::RasDialParamsSize();
    Copy(params.szUserName, sizeof params.szUserName, userName);
    Copy(params.szPassword, sizeof params.szPassword, password);
    return ras.SetDialEntryParams(name.c_str(), &params, savePassword ? 0 : 1);
}

}  // namespace

// DirectRasEntry ------------------------------------------------------------

bool DirectRasEntry::DoesEntryExist(CUT_RAS& ras, const std::string& name)
{
    return ras.DoesEntryExist(name.c_str()) == 0;
}

int DirectRasEntry::AddEntry(const std::string& name, CUT_RAS& ras, const std::string& number,
                             const std::string& deviceType, const std::string& deviceName, const std::string&,
                             const std::string& userName, const std::string& password, bool savePassword)
{
    RASENTRY entry{};
    entry.dwSize = CUT_RAS::RasEntrySize();
    entry.dwCountryID = 49;
    entry.dwfNetProtocols = RASNP_Ip;
    entry.dwFramingProtocol = RASFP_Ppp;
    Copy(entry.szLocalPhoneNumber, sizeof entry.szLocalPhoneNumber, number);
    Copy(entry.szDeviceType, sizeof entry.szDeviceType, deviceType.empty() ? "modem" : deviceType);
    Copy(entry.szDeviceName, sizeof entry.szDeviceName, deviceName);
    if (int result = ras.SetEntryProperties(name.c_str(), &entry, entry.dwSize); result != 0)
        return result;
    return StoreLogin(ras, name, userName, password, savePassword);
}

int DirectRasEntry::EditEntry(const std::string& name, CUT_RAS& ras, const std::string& number,
                              const std::string& deviceType, const std::string& deviceName, const std::string&,
                              const std::string& userName, const std::string& password, bool keepDevice,
                              bool savePassword, bool clearCustomDial)
{
    edits.push_back(name + ";" + number + ";" + (clearCustomDial ? "clear" : "keep"));
    if (onEdit)
        onEdit();
    DWORD size = 0;
    RASENTRY* entry = CUT_RAS::GetRasEntry(name.c_str(), &ras, nullptr, &size);
    if (!entry)
        return -1;
    Copy(entry->szLocalPhoneNumber, sizeof entry->szLocalPhoneNumber, number);
    if (!keepDevice) {
        Copy(entry->szDeviceType, sizeof entry->szDeviceType, deviceType.empty() ? "modem" : deviceType);
        Copy(entry->szDeviceName, sizeof entry->szDeviceName, deviceName);
    }
    const int result = ras.SetEntryProperties(name.c_str(), entry, size);
    std::free(entry);
    if (result != 0)
        return result;
    return StoreLogin(ras, name, userName, password, savePassword);
}

int DirectRasEntry::GetSimpleDialEntryProperties(const std::string& name, CUT_RAS& ras, std::string& userName,
                                                 std::string& password, bool& saved)
{
    char pw[50] = {};
    char user[50] = {};
    ras.GetEntryPassword(name.c_str(), pw, sizeof pw, &saved);
    const int result = ras.GetEntryUserName(name.c_str(), user, sizeof user);
    userName = user;
    password = pw;
    return result;
}

int DirectRasEntry::UpdateDialEntryProperties(const std::string& name, CUT_RAS& ras, const std::string& userName,
                                              const std::string& password, bool savePassword)
{
    return StoreLogin(ras, name, userName, password, savePassword);
}

// TestMainWindow ------------------------------------------------------------

platform::LRESULT TestMainWindow::WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam)
{
    messages.push_back(msg);
    if ((msg == mainwnd::WM_DIALSTATUS_LINE0 || msg == mainwnd::WM_DIALSTATUS_LINE1) && provider) {
        provider->ShowDialStatus(
            msg == mainwnd::WM_DIALSTATUS_LINE0 ? 0 : 1, wParam, lParam,
            [this](const std::string& text) { infoTexts.push_back(text); },
            [this](const std::string& text) { statusTexts.push_back(text); });
    } else if (msg == platform::WM_TIMER && (wParam == mainwnd::kTimerPulse || wParam == mainwnd::kTimerOnlineDisplay) &&
               provider) {
        // What the main window's pulse and display timers do: bill the
        // intervals begun by now on every line that is up, or count the pulse
        // while billing is held.
        const bool pulse = wParam == mainwnd::kTimerPulse;
        pulses += pulse ? 1 : 0;
        if (provider->IsPulseBillingHeld()) {
            if (pulse)
                provider->CountPendingPulse();
        } else {
            const LineMoment now = LineMoment::Now();
            for (int line = 0; line < 2; ++line) {
                if (provider->GetActiveConnection().GetDialSuccess(line))
                    provider->GetActiveConnection().BillDueIntervals(line, now);
            }
        }
    } else if (msg == platform::WM_TIMECHANGE && provider) {
        provider->SetClockChanged();
    } else if (msg == mainwnd::WM_TIMESERVER_RESULT && provider) {
        // What the main window does with the time check's result.
        const char* text = reinterpret_cast<const char*>(lParam);
        provider->SetTimeCheckResult(static_cast<int>(wParam), text ? std::strtod(text, nullptr) : 0.0);
    } else if (msg == platform::WM_CLOSE) {
        closed = true;
    }
    if (onMessage)
        onMessage(msg, wParam);
    return 0;
}

// ConnectionTest --------------------------------------------------------------

void ConnectionTest::SetUp()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A short folder name: the manager's socket lives below it.
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    const auto root = testsupport::FreshMachine("c" + std::to_string(std::hash<std::string>{}(name) % 100000000));
    ::setenv("PLATFORM_TIME_SCALE", "0.02", 1);
    platform::clock::SetTimeScaleForTest(0.02);

    programFolder = root / "program";
    testsupport::LinkBuiltProgramFiles(programFolder, {});
    platform::SetProgramFolder(programFolder);

    settings = std::make_unique<CSettings>();
    settings->SetDefaultDFUDeviceTyp("modem");
    settings->SetDefaultDFUDeviceName("Standardmodem");
    settings->SetProviderCheck(0);
    settings->SetWaitingTimeForDialAttempts(1);
    // The program's start-up makes the data folder; the cost log lives there.
    std::filesystem::create_directories(settings->GetDataFolder());
}

void ConnectionTest::makeProvider()
{
    provider = std::make_unique<CActiveProvider>(settings.get(), nullptr, &handler, nullptr, &window);
    // The dial and cost tests watch the cost clock; the online work after
    // the connect has tests of its own.
    provider->SetPostConnectWork(false);
    provider->SetRasEntry(&rasEntry);
    provider->SetDialogs(&dialogs);
    window.provider = provider.get();
}

void ConnectionTest::useModule()
{
    modul.Attach(&provider->GetTarifHost());
    TarifCollection collection;
    for (auto& tarif : tarifs)
        collection.push_back(std::move(tarif));
    tarifs.clear();
    modul.GetTarifList().SetTarifs(std::move(collection));
    provider->SetTarifModul(&modul);
}

CTarif& ConnectionTest::makeTarif(const std::string& id, const std::string& number, int pulse, float price, float fee)
{
    auto tarif = std::make_unique<CTarif>();
    tarif->SetId(id);
    tarif->SetName("Anbieter " + id);
    tarif->SetPhoneNumber(number);
    tarif->SetUserName("nordlicht");
    tarif->SetPassword("surfen");
    tarif->SetPulse(pulse);
    tarif->SetPrice(price);
    tarif->SetDialInFee(fee);
    tarifs.push_back(std::move(tarif));
    return *tarifs.back();
}

void ConnectionTest::TearDown()
{
    if (provider) {
        CUT_RAS& ras = provider->GetActiveConnection();
        if (ras.GetRasConnHandle())
            ras.HangUp();
    }
    platform::clock::Unpin();
    window.provider = nullptr;
    provider.reset();
    platform::MSG msg;
    while (platform::PeekMessage(&msg, platform::HWND{}, 0, 0, platform::PM_REMOVE)) {
    }
    std::remove(rasapi::FaultsFile().c_str());
    if (int fd = rasapi::wire::Connect(rasapi::wire::SocketPath()); fd >= 0) {
        ::close(fd);
        rasapi::AskManager({"quit"});
    }
}

void ConnectionTest::writeNetwork(const std::string& text) { testsupport::WriteFile(rasapi::NetworkFile(), text); }
void ConnectionTest::writeFaults(const std::string& text) { testsupport::WriteFile(rasapi::FaultsFile(), text); }

void ConnectionTest::addEntry(const std::string& name, const std::string& number, const std::string& type,
                              const std::string& device)
{
    CUT_RAS ras;
    ASSERT_EQ(rasEntry.AddEntry(name, ras, number, type, device, "", "", "", false), 0);
}

std::string ConnectionTest::entryNumber(const std::string& name)
{
    CUT_RAS ras;
    char number[129] = {};
    char area[11] = {};
    ras.GetEntryPhoneNumber(name.c_str(), number, sizeof number, area, sizeof area);
    return std::string(area) + number;
}

int ConnectionTest::dialedCount()
{
    std::error_code ec;
    if (!std::filesystem::exists(rasapi::DialedLogFile(), ec))
        return 0;
    const std::string log = testsupport::ReadFile(rasapi::DialedLogFile());
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
}

std::string ConnectionTest::runTool(const std::vector<std::string>& args)
{
    std::vector<std::string> withPath = args;
    withPath[0] = (programFolder / args[0]).string();
    return testsupport::RunProgram(withPath).output;
}

void ConnectionTest::onlineFor(uint32_t ms)
{
    for (uint32_t done = 0; done < ms; done += 1000) {
        platform::clock::Advance(std::chrono::milliseconds(std::min<uint32_t>(1000, ms - done)));
        // The timers run on real time; the display's second is sent here.
        window.SendMessage(platform::WM_TIMER, mainwnd::kTimerOnlineDisplay, 0);
        platform::PumpWaitingMessages();
    }
}

std::vector<platform::LoggedMessageBox> ConnectionTest::boxes() { return platform::ReadMessageBoxLog(); }

}  // namespace conntest
