// The dialer driven from outside, as calling programs and Windows drive it:
// the dialer runs as a process of its own, second starts hand it their
// command lines, rasautodial stands in for Windows' AutoDial, and what
// happened is read where a caller reads it (the status file, the network's
// log of dialed numbers, the listed connections).
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <QTimer>

#include "brindl/RasEntry.h"
#include "brindl/UT_RAS.h"
#include "platform/MessageBox.h"
#include "platform/NamedMutex.h"
#include "platform/Registry.h"
#include "platform/WindowFinder.h"
#include "tests/ui/Vorlando2xDlgTestSupport.h"

namespace {

using mainwndtest::Program;
using mainwndtest::PumpUntil;
using mainwndtest::Signed;

// Moselnetz answers in the sample network with this login.
constexpr const char* kTarifId = "id-20003";
constexpr const char* kTarifName = "Moselnetz";
constexpr const char* kTarifNumber = "0193303";

class RemoteCommandsTest : public mainwndtest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        CSettings settings;
        settings.SetDefaultConnection(kTarifId);
        own = settings.GetConfig().GetEntryName();
        statusFile = settings.GetDataFolderFilePath("status.etc");
        // Every box of the dialer is answered, as a user pressing Enter would.
        std::string answers;
        for (int n = 0; n < 10; ++n)
            answers += "OK\n";
        Answer(answers);
    }

    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove(rasapi::FaultsFile(), ec);
        if (dialer && dialer->Running()) {
            if (const platform::HWND window = platform::FindWindow(nullptr, title.c_str()))
                platform::PostMessage(window, CVorlando2xDlg::WM_QUIT_WITHOUT_QUESTION, 0, 0);
            EXPECT_TRUE(dialer->WaitForEnd());
        }
        dialer.reset();
        MainWindowTest::TearDown();
    }

    // The dialer, up once its window can be found.
    void StartDialer()
    {
        dialer = std::make_unique<Program>(programFolder, QStringList{});
        ASSERT_TRUE(PumpUntil([&] { return platform::FindWindow(nullptr, title.c_str()) != platform::HWND{}; }))
            << dialer->Process().readAllStandardError().toStdString();
    }

    // A second start with a signed command line, to its end.
    void Send(const QStringList& arguments)
    {
        Program second(programFolder, Signed(arguments), "vorlando", mainwndtest::kRealClock);
        ASSERT_TRUE(second.WaitForEnd());
        EXPECT_EQ(second.ExitCode(), 0);
    }

    static std::optional<rasapi::ListedConnection> Line(const std::string& entry)
    {
        if (auto list = rasapi::ListConnections()) {
            for (const rasapi::ListedConnection& c : *list)
                if (c.entry == entry)
                    return c;
        }
        return std::nullopt;
    }

    static bool IsUp(const std::string& entry)
    {
        const auto line = Line(entry);
        return line && line->state == static_cast<DWORD>(RASCS_Connected);
    }

    static bool IsBeingDialed(const std::string& entry)
    {
        const auto line = Line(entry);
        return line && line->state < static_cast<DWORD>(RASCS_Connected);
    }

    static std::string Dialed()
    {
        std::error_code ec;
        return std::filesystem::exists(rasapi::DialedLogFile(), ec) ? testsupport::ReadFile(rasapi::DialedLogFile())
                                                                    : std::string();
    }

    bool BoxShown(const std::string& fragment)
    {
        for (const std::string& text : BoxTexts())
            if (text.find(fragment) != std::string::npos)
                return true;
        return false;
    }

    // The sample network, its dial step to state 2 taking this long; a
    // result ("stuck", "hold") replaces how the provider's dial ends.
    static void Network(int dialingMs, const std::string& result = {})
    {
        std::string text = testsupport::ReadFile(std::filesystem::path(SOURCE_DIR) / "resources/network.sample");
        const std::string step = "delay.2=1500";
        text.replace(text.find(step), step.size(), "delay.2=" + std::to_string(dialingMs));
        if (!result.empty()) {
            const std::string rule = std::string("[number ") + kTarifNumber + "]\n";
            text.insert(text.find(rule) + rule.size(), "result=" + result + "\n");
        }
        testsupport::WriteFile(rasapi::NetworkFile(), text);
    }

    // The programs' trace, which tells what the dialing library waits for.
    std::filesystem::path TraceAll()
    {
        const std::filesystem::path file = root / "trace.log";
        const char* key = "SOFTWARE\\Xaldo\\Vorlando";
        platform::registry::WriteDword(platform::HKEY_CURRENT_USER, key, "Trace", 1);
        platform::registry::WriteString(platform::HKEY_CURRENT_USER, key, "TraceFile", file.string());
        return file;
    }

    static bool Traced(const std::filesystem::path& file, const std::string& text)
    {
        std::error_code ec;
        return std::filesystem::exists(file, ec) && testsupport::ReadFile(file).find(text) != std::string::npos;
    }

    std::string own;
    std::string statusFile;
    std::unique_ptr<Program> dialer;
};

}  // namespace

// A second start that only hands its command over leaves the connected
// mutex alone; Windows' AutoDial of the own entry, while the dialer dials
// it, then waits for that dial and reports it.
TEST_F(RemoteCommandsTest, AutoDialWorksAfterASecondStartAndDuringTheDial)
{
    // The dialer dials at its start, and the network holds that dial until
    // the AutoDial waits for it. The setting is made before the start: the
    // window can be found before its start-up has read it.
    Network(1500, "hold");
    CSettings().SetAutomatic("2");
    const std::filesystem::path trace = TraceAll();
    StartDialer();
    ASSERT_TRUE(PumpUntil([&] { return IsBeingDialed(own); })) << ::testing::PrintToString(BoxTexts());
    {
        Program bare(programFolder, {});
        ASSERT_TRUE(bare.WaitForEnd());
    }
    const platform::HANDLE connected =
        platform::OpenMutex(platform::SYNCHRONIZE, false, ("VORLANDOCONNECTED_" + partnerId).c_str());
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(platform::WaitForSingleObject(connected, 0), platform::WAIT_OBJECT_0) << "not abandoned";
    platform::ReleaseMutex(connected);
    platform::CloseHandle(connected);

    // Windows waits by the real clock: under the time scale the library's
    // bounds would be fractions of a second of a loaded machine.
    Program autodial(programFolder, {QString::fromStdString(own)}, "rasautodial", mainwndtest::kRealClock);
    ASSERT_TRUE(PumpUntil([&] { return Traced(trace, "BRINDL.DLL: Applikation oben") || !autodial.Running(); }));
    EXPECT_TRUE(IsBeingDialed(own)) << "the library took its look at the lines during the dial";
    testsupport::WriteFile(rasapi::ReleaseFile(), "");
    ASSERT_TRUE(autodial.WaitForEnd());
    EXPECT_EQ(autodial.Output(), "result;1;0\n") << autodial.Process().readAllStandardError().toStdString();
    EXPECT_TRUE(IsUp(own));
    EXPECT_EQ(Dialed(), own + ";" + kTarifNumber + ";Standardmodem;mosel\n");
}

// Windows' AutoDial just after the dialer's own line came up, while the
// dialer still works after the connect and does not own its connected
// mutex yet: the line that is up is the one asked for.
TEST_F(RemoteCommandsTest, AutoDialJustAfterTheConnectFindsTheLineUp)
{
    CSettings().SetAutomatic("2");
    StartDialer();
    ASSERT_TRUE(PumpUntil([&] { return IsUp(own); })) << ::testing::PrintToString(BoxTexts());
    Program autodial(programFolder, {QString::fromStdString(own)}, "rasautodial");
    ASSERT_TRUE(autodial.WaitForEnd());
    EXPECT_EQ(autodial.Output(), "result;1;0\n") << autodial.Process().readAllStandardError().toStdString();
    EXPECT_TRUE(IsUp(own));
}

TEST_F(RemoteCommandsTest, BtxDialsTheNamedEntryWhateverTheProviderIs)
{
    CUT_RAS ras;
    ASSERT_EQ(CRasEntry().AddEntry("Fremd", &ras, "0193101", "modem", "Standardmodem", programFolder.string(),
                                   "nordlicht", "surfen", true),
              0);
    StartDialer();
    Send({"-btx", "-ras", "Fremd"});
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(statusFile); })) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(testsupport::ReadFile(statusFile),
              std::string("OK\nVerbindung zu ") + kTarifName + " hergestellt.\nFremd\n");
    EXPECT_EQ(Dialed(), "Fremd;0193101;Standardmodem;nordlicht\n");
    EXPECT_TRUE(IsUp("Fremd"));
    EXPECT_FALSE(Line(own));

    // An entry that does not exist is not dialed, and the caller is told.
    std::filesystem::remove(statusFile);
    std::filesystem::remove(rasapi::DialedLogFile());
    Send({"-btx", "-ras", "Gibt es nicht"});
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(statusFile); }));
    EXPECT_EQ(testsupport::ReadFile(statusFile),
              std::string("ERROR\nFehler beim Verbindungsaufbau zu ") + kTarifName + ".\n");
    EXPECT_EQ(Dialed(), "");
    EXPECT_TRUE(BoxShown("Der Telefonbucheintrag für diese Verbindung konnte nicht gefunden werden."));
}

// The line will not drop: the caller of the hang-up is told so, and the
// line stays up and billed.
TEST_F(RemoteCommandsTest, FailedRemoteHangUpWritesAnError)
{
    CSettings().SetAutomatic("2");
    StartDialer();
    ASSERT_TRUE(PumpUntil([&] { return IsUp(own); })) << ::testing::PrintToString(BoxTexts());
    testsupport::WriteFile(rasapi::FaultsFile(), "wontdrop\n");
    Send({"-cut"});
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(statusFile); }));
    const std::string status = testsupport::ReadFile(statusFile);
    EXPECT_EQ(status.rfind("ERROR\nDie Verbindung konnte nicht getrennt werden.", 0), 0u) << status;
    EXPECT_EQ(std::count(status.begin(), status.end(), '\n'), 2) << status;
    EXPECT_TRUE(BoxShown("Die Verbindung konnte nicht getrennt werden."));
    EXPECT_TRUE(IsUp(own));

    // Once the line drops again, the next hang-up says so.
    std::filesystem::remove(rasapi::FaultsFile());
    std::filesystem::remove(statusFile);
    Send({"-cut"});
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(statusFile); }));
    EXPECT_EQ(testsupport::ReadFile(statusFile), "OK\nVerbindung wurde getrennt.\n");
    EXPECT_FALSE(IsUp(own));
}

// A reconnect that arrives while the dialer still dials waits for that dial
// (which it cancels) and then dials, rather than running inside it.
TEST_F(RemoteCommandsTest, ConnectDuringADialEndsConnected)
{
    Network(1500, "stuck");
    CSettings().SetAutomatic("2");
    StartDialer();
    ASSERT_TRUE(PumpUntil([&] { return IsBeingDialed(own); })) << ::testing::PrintToString(BoxTexts());

    Network(1500);
    Send({"-connect"});
    ASSERT_TRUE(PumpUntil([&] { return IsUp(own); })) << ::testing::PrintToString(BoxTexts());
    EXPECT_FALSE(BoxShown("Es ist noch eine Verbindung aktiv!"));
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(statusFile); }));
    const std::string status = testsupport::ReadFile(statusFile);
    EXPECT_EQ(status, std::string("OK\nVerbindung zu ") + kTarifName + " hergestellt.\n" + own + "\n");
    const auto lines = rasapi::ListConnections();
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->size(), 1u);
}

// A second start while the first still shows a box of its start (a damaged
// configuration, a hive set aside): the first is found, and the command
// comes once its window is set up, not lost.
TEST_F(RemoteCommandsTest, ACommandDuringTheFirstStartsBoxWaitsForItsWindow)
{
    CVorlando2xDlg window;
    window.SetStartedByDialingLibrary(true);
    ASSERT_TRUE(window.CheckSingleInstance());
    // The box's loop serves the window's events while the second start runs.
    Send({"-exit"});
    EXPECT_FALSE(std::filesystem::exists(statusFile));

    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout,
                     [&window] { window.PostMessage(CVorlando2xDlg::WM_QUIT_WITHOUT_QUESTION); });
    rescue.start(20000);
    EXPECT_EQ(window.DoModal(), platform::IDCANCEL);
    EXPECT_TRUE(rescue.isActive()) << "the command was lost";
    ASSERT_TRUE(std::filesystem::exists(statusFile));
    EXPECT_EQ(testsupport::ReadFile(statusFile), "OK\nVorlando ist beendet.\n");
}

// The updater finds the dialer while its start still shows a box, and asks
// it to end: the start ends there, without setting the window up.
TEST_F(RemoteCommandsTest, AnEndRequestDuringTheStartsBoxEndsTheStart)
{
    CVorlando2xDlg window;
    window.SetStartedByDialingLibrary(true);
    ASSERT_TRUE(window.CheckSingleInstance());
    const platform::HWND found = platform::FindWindow(nullptr, title.c_str());
    ASSERT_TRUE(found);
    ASSERT_TRUE(platform::PostMessage(found, CVorlando2xDlg::WM_QUIT_WITHOUT_QUESTION, 0, 0));
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(window.DoModal(), platform::IDCANCEL);
    EXPECT_FALSE(window.IsInitialised());
}
