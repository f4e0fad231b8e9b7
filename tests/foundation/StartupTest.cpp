#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/MessageBox.h"
#include "platform/OsVersion.h"
#include "platform/Registry.h"
#include "foundation/KelpoConfig.h"
#include "foundation/Vorlando2xApp.h"
#include "platform/NamedMutex.h"
#include "tests/foundation/CallerSignature.h"
#include "tests/support/Programs.h"
#include "tests/support/TestRoot.h"

namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Starts the dialer program on this test's machine and waits for its end.
ProgramRun RunProgram(const QStringList& arguments, const std::string& file = PROGRAM_DIR "/vorlando")
{
    QProcess program;
    program.start(QString::fromStdString(file), arguments);
    ProgramRun run;
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished();
        ADD_FAILURE() << "vorlando did not end";
        return run;
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    run.exitCode = program.exitCode();
    run.out = program.readAllStandardOutput().toStdString();
    run.err = program.readAllStandardError().toStdString();
    return run;
}

// A machine without WinINet, so a start that gets past the command line
// ends at the library probe instead of opening a window.
void FreshMachineWithoutWinInet(const std::string& name)
{
    testsupport::FreshMachine(name);
    testsupport::WriteFile(testsupport::PlatformRoot() / "absent", "WININET.DLL\n");
}

const char kRejected[] = "Fehlerhafter Aufruf von Vorlando:\n";

// A program folder of the test's own: the build's files linked in, the
// dialer program hard-linked (it finds its folder through its own file).
std::filesystem::path LinkedProgramFolder(const std::filesystem::path& folder)
{
    testsupport::LinkBuiltProgramFiles(folder, {"vorlando"});
    return folder;
}

struct WindowLog {
    bool created = false;
    bool afterDll = false;
    bool ran = false;
};

class RecordingWindow : public CVorlando2xApp::MainWindow {
public:
    RecordingWindow(WindowLog& log, bool single) : m_log(log), m_single(single) { m_log.created = true; }
    bool SettleSingleInstance() override { return m_single; }
    void SetStartedByDialingLibrary(bool started) override { m_log.afterDll = started; }
    void RunModal() override { m_log.ran = true; }

private:
    WindowLog& m_log;
    bool m_single;
};

WindowLog StartWithWindow(std::vector<std::string> arguments, bool single)
{
    WindowLog log;
    CVorlando2xApp app(std::move(arguments));
    app.SetMainWindowFactory([&](CVorlando2xApp&) { return std::make_unique<RecordingWindow>(log, single); });
    EXPECT_EQ(app.InitInstance(), 0);
    EXPECT_EQ(app.ExitInstance(), 0);
    return log;
}

}  // namespace

TEST(Startup, RejectedCommandLineShowsTheReasonAndEndsWithZero)
{
    const std::pair<QStringList, std::string> cases[] = {
        {{"-connect"}, "Signatur ist nicht korrekt."},
        {{"-style", "fusion"}, "Unbekannte Option: style"},  // an option Qt would have taken
        {{"-platform", "xcb"}, "Unbekannte Option: platform"},
        {{"kaputt"}, "kaputt ist keine gültige Option."},
    };
    for (const auto& [arguments, reason] : cases) {
        FreshMachineWithoutWinInet("startup-rejected");
        ProgramRun run = RunProgram(arguments);
        EXPECT_EQ(run.exitCode, 0);
        auto boxes = platform::ReadMessageBoxLog();
        // Nothing after the rejection: no library probe, so no second box.
        ASSERT_EQ(boxes.size(), 1u) << reason;
        EXPECT_EQ(boxes[0].text, kRejected + reason);
        EXPECT_EQ(boxes[0].caption, "Vorlando 3.2");
        EXPECT_EQ(boxes[0].flags & platform::MB_TYPEMASK, platform::MB_OK);
        EXPECT_NE(run.err.find(kRejected + reason), std::string::npos);
    }
}

TEST(Startup, SignatureFromTheMachineClockIsAcceptedAndAStaleOneRefused)
{
    FreshMachineWithoutWinInet("startup-signature");
    // The machine's clock is the program's: a fixed moment, seen by the child.
    platform::clock::Unpin();
    ASSERT_TRUE(platform::clock::SetSystemTime(platform::clock::TimePoint(std::chrono::seconds(1'157'030'814))));

    ProgramRun stale = RunProgram({"-connect", "-sig", QString::fromStdString(foundation_test::MakeSignature(-90))});
    EXPECT_EQ(stale.exitCode, 0);
    ProgramRun fresh = RunProgram({"-connect", "-sig", QString::fromStdString(foundation_test::MakeSignature(0))});
    EXPECT_EQ(fresh.exitCode, 0);

    auto boxes = platform::ReadMessageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, std::string(kRejected) + "Signatur ist nicht korrekt.");
    // Accepted: start-up went on to the library probe.
    EXPECT_EQ(boxes[1].text.substr(0, 28), "Die Datei WININET.DLL fehlt!");
}

TEST(Startup, MissingWinInetWarnsByWindowsFamily)
{
    FreshMachineWithoutWinInet("startup-wininet");
    ProgramRun nt = RunProgram({});
    EXPECT_EQ(nt.exitCode, 0);
    platform::OsVersionInfo win98;
    ASSERT_TRUE(platform::OsVersionProfile("98", win98));
    ASSERT_TRUE(platform::SetOsVersion(win98));
    ProgramRun nine = RunProgram({"AfterDll0;0"});
    EXPECT_EQ(nine.exitCode, 0);

    auto boxes = platform::ReadMessageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Vorlando 3.2");
    EXPECT_NE(boxes[0].text.find("Internet Explorer ab Version 4.0"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].flags & platform::MB_ICONMASK, platform::MB_ICONWARNING);
    EXPECT_NE(boxes[1].text.find("Kundendienst"), std::string::npos) << boxes[1].text;
    EXPECT_EQ(boxes[1].flags & platform::MB_ICONMASK, platform::MB_ICONWARNING);
}

TEST(Startup, DamagedUserHiveIsReportedOnceWhereverItWasPut)
{
    testsupport::FreshMachine("startup-damaged-hive");
    platform::SetProgramFolder(PROGRAM_DIR);
    const auto folder = testsupport::PlatformRoot() / "registry";
    testsupport::WriteFile(folder / "hkcu.sqlite", "this is no hive\n" + std::string(5000, '\x5a'));
    // The dialing library's caller waits for its line, not for a box.
    EXPECT_TRUE(StartWithWindow({"vorlando", "AfterDll0;0"}, true).ran);
    EXPECT_TRUE(platform::ReadMessageBoxLog().empty());
    EXPECT_TRUE(StartWithWindow({"vorlando"}, true).ran);
    EXPECT_TRUE(StartWithWindow({"vorlando"}, true).ran);
    platform::SetProgramFolder({});

    auto boxes = platform::ReadMessageBoxLog();
    // The next start says nothing more.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Vorlando 3.2");
    EXPECT_EQ(boxes[0].text, "Die Registrierungsdatei hkcu.sqlite war beschädigt und konnte nicht gelesen "
                             "werden.\nSie wurde als\n" +
                                 (folder / "hkcu.sqlite.damaged").string() +
                                 "\naufbewahrt. Die darin gespeicherten Einstellungen müssen neu vorgenommen "
                                 "werden.");
    EXPECT_EQ(boxes[0].flags & platform::MB_ICONMASK, platform::MB_ICONWARNING);
    EXPECT_TRUE(std::filesystem::exists(folder / "hkcu.sqlite.damaged"));
}

TEST(Startup, DamagedMachineHiveThatCannotBeReplacedIsReportedAtEveryStart)
{
    testsupport::FreshMachine("startup-damaged-machine-hive");
    platform::SetProgramFolder(PROGRAM_DIR);
    const auto file = testsupport::PlatformRoot() / "registry" / "hklm.sqlite";
    testsupport::WriteFile(file, "this is no hive\n" + std::string(5000, '\x5a'));
    ASSERT_TRUE(platform::SetMachineHiveReadOnly(true));
    EXPECT_TRUE(StartWithWindow({"vorlando"}, true).ran);
    EXPECT_TRUE(StartWithWindow({"vorlando", "AfterDll0;0"}, true).ran);
    EXPECT_TRUE(StartWithWindow({"vorlando"}, true).ran);
    platform::SetProgramFolder({});

    auto boxes = platform::ReadMessageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        const std::string named = "Die Registrierungsdatei\n" + file.string() + "\nist beschädigt";
        EXPECT_EQ(box.text.substr(0, named.size()), named);
        EXPECT_NE(box.text.find("Administrator"), std::string::npos) << box.text;
        EXPECT_EQ(box.flags & platform::MB_ICONMASK, platform::MB_ICONERROR);
    }
}

TEST(Startup, UnreadableConfigurationIsReportedBeforeTheProgramGoesOn)
{
    const std::string shipped = testsupport::ReadFile(std::filesystem::path(PROGRAM_DIR) / "config.dat");
    ASSERT_FALSE(shipped.empty());
    struct Case {
        const char* name;
        std::optional<std::string> configDat;  // none: no such file
        bool kelpoDll;          // a sound copy under the other name
        bool secrets;           // the key text beside it
        const char* reported;   // the file the box names, or nullptr: no box
        std::vector<std::string> args = {"vorlando"};
    };
    const Case cases[] = {
        {"damaged", "\x13\x37 not enciphered with our key", false, true, "config.dat"},
        {"missing", std::nullopt, false, true, "config.dat"},
        {"damaged-with-sound-fallback", "\x13\x37", true, true, nullptr},
        {"without-key-text", shipped, false, false, "secrets.ini"},
        // The dialing library's caller waits for its line, not for a box.
        {"started-by-the-dialing-library", std::nullopt, false, true, nullptr, {"vorlando", "AfterDll0;0"}},
    };
    for (const Case& c : cases) {
        testsupport::FreshMachine(std::string("startup-config-") + c.name);
        const auto folder = LinkedProgramFolder(testsupport::PlatformRoot() / "program");
        std::filesystem::remove(folder / "config.dat");
        if (c.configDat)
            testsupport::WriteFile(folder / "config.dat", *c.configDat);
        if (c.kelpoDll)
            testsupport::WriteFile(folder / "kelpo.dll", shipped);
        if (!c.secrets)
            std::filesystem::remove(folder / "secrets.ini");
        platform::SetProgramFolder(folder);
        // Start-up goes on as usual after the box.
        EXPECT_TRUE(StartWithWindow(c.args, true).ran) << c.name;
        platform::SetProgramFolder({});

        auto boxes = platform::ReadMessageBoxLog();
        ASSERT_EQ(boxes.size(), c.reported ? 1u : 0u) << c.name;
        if (c.reported) {
            EXPECT_EQ(boxes[0].caption, "Vorlando 3.2");
            const std::string named = "Die Konfigurationsdatei\n" + (folder / c.reported).string() +
                                      "\nfehlt oder ist beschädigt.";
            EXPECT_EQ(boxes[0].text.substr(0, named.size()), named) << boxes[0].text;
            EXPECT_EQ(boxes[0].flags & platform::MB_ICONMASK, platform::MB_ICONWARNING);
        }
    }
}

// A second start only hands its command to the first instance: what is
// wrong with the installation is told by the instance that stays.
TEST(Startup, ASecondStartLeavesTheDamageToTheInstanceThatStays)
{
    enum class Damage { MissingConfiguration, UserHive, MachineHive };
    for (Damage damage : {Damage::MissingConfiguration, Damage::UserHive, Damage::MachineHive}) {
        testsupport::FreshMachine("startup-second-" + std::to_string(static_cast<int>(damage)));
        const auto folder = LinkedProgramFolder(testsupport::PlatformRoot() / "program");
        const auto registry = testsupport::PlatformRoot() / "registry";
        if (damage == Damage::MissingConfiguration)
            std::filesystem::remove(folder / "config.dat");
        if (damage == Damage::UserHive)
            testsupport::WriteFile(registry / "hkcu.sqlite", "this is no hive\n" + std::string(5000, '\x5a'));
        if (damage == Damage::MachineHive) {
            testsupport::WriteFile(registry / "hklm.sqlite", "this is no hive\n" + std::string(5000, '\x5a'));
            ASSERT_TRUE(platform::SetMachineHiveReadOnly(true));
        }
        platform::SetProgramFolder(folder);
        // The first instance: this process holds the instance mutex.
        const std::string partnerId = KelpoConfig().GetPartnerId();
        platform::SetProgramFolder({});
        const platform::HANDLE first = platform::CreateMutex(nullptr, false, ("VORLANDO_" + partnerId).c_str());
        ASSERT_TRUE(first);
        ProgramRun second = RunProgram({}, (folder / "vorlando").string());
        platform::CloseHandle(first);
        EXPECT_EQ(second.exitCode, 0);
        EXPECT_TRUE(platform::ReadMessageBoxLog().empty()) << static_cast<int>(damage) << ": " << second.err;

        // What the second start found is still told by the next one that stays.
        platform::SetProgramFolder(folder);
        EXPECT_TRUE(StartWithWindow({"vorlando"}, true).ran);
        platform::SetProgramFolder({});
        EXPECT_EQ(platform::ReadMessageBoxLog().size(), 1u) << static_cast<int>(damage);
    }
}

TEST(Startup, SelfCheckRunPrintsTheSummaryAndEndsWithItsResult)
{
    FreshMachineWithoutWinInet("startup-ut");
    ProgramRun run = RunProgram({"-ut", "-connect"});
    EXPECT_TRUE(platform::ReadMessageBoxLog().empty());  // no window, no box, no probe
    EXPECT_NE(run.out.find("Unit Test Tree"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n  1 Default"), std::string::npos);
    EXPECT_NE(run.out.find("cmdline = " PROGRAM_DIR "/vorlando -ut -connect\n"), std::string::npos) << run.out;
    bool failed = run.out.find("*** ERROR: At least one test has failed! ***") != std::string::npos;
    EXPECT_EQ(run.exitCode, failed ? 1 : 0);
    EXPECT_TRUE(failed || run.out.find("*** WARNING: No tests available. ***") != std::string::npos ||
                run.out.find("*** OK: All tests have successfully passed. ***") != std::string::npos);
}


TEST(Startup, MainWindowRunsOnceTheInstanceQuestionIsSettled)
{
    testsupport::FreshMachine("startup-window");
    platform::SetProgramFolder(PROGRAM_DIR);  // the shipped configuration, so no box about it
    WindowLog dialed = StartWithWindow({"vorlando", "AfterDll0;0"}, true);
    EXPECT_TRUE(dialed.ran);
    EXPECT_TRUE(dialed.afterDll);

    WindowLog plain = StartWithWindow({"vorlando"}, true);
    EXPECT_TRUE(plain.ran);
    EXPECT_FALSE(plain.afterDll);

    WindowLog second = StartWithWindow({"vorlando", "-m"}, false);  // another instance runs
    EXPECT_TRUE(second.created);
    EXPECT_FALSE(second.ran);
    EXPECT_TRUE(platform::ReadMessageBoxLog().empty());
    platform::SetProgramFolder({});
}

// The message windows take the rich-text control the start found: asked
// once, before the window is built, and its answer kept (a machine without
// RichEdit 2.0 gets the older windows).
TEST(Startup, TheRichTextProbeIsAskedBeforeTheWindowAndItsAnswerKept)
{
    testsupport::FreshMachine("startup-richedit");
    platform::SetProgramFolder(PROGRAM_DIR);
    for (bool available : {false, true}) {
        std::vector<std::string> order;
        WindowLog log;
        CVorlando2xApp app({"vorlando"});
        app.SetRichEditProbe([&] {
            order.push_back("probe");
            return available;
        });
        app.SetMainWindowFactory([&](CVorlando2xApp&) {
            order.push_back("window");
            return std::make_unique<RecordingWindow>(log, true);
        });
        EXPECT_EQ(app.InitInstance(), 0);
        EXPECT_EQ(order, (std::vector<std::string>{"probe", "window"}));
        EXPECT_EQ(app.IsRichEdit20Available(), available);
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    platform::SetProgramFolder({});
}
