#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <unistd.h>

#include "connection/ActiveProvider.h"
#include "foundation/KelpoConfig.h"
#include "foundation/Md5.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "tests/support/Programs.h"
#include "tests/support/TestRoot.h"
#include "rasapi/Machine.h"
#include "rasapi/ManagerClient.h"
#include "rasapi/Wire.h"
#include "ui/SortListCtrl.h"
#include "ui/Vorlando2xDlg.h"

namespace mainwndtest {

// A program folder of the test's own with the build's files linked in, so
// what the program writes beside itself stays the test's. The dialer
// program gets a name of its own in the folder (it finds its folder
// through its own file): a hard link, a copy only where none can be made,
// so that a hundred tests do not fill the disk with copies of it.
inline void LinkProgramFiles(const std::filesystem::path& folder)
{
    testsupport::LinkBuiltProgramFiles(folder, {"vorlando"});
}

// Serves the event loop until done() holds. The real-time bound only stops a
// hang: a loaded machine (ctest -j with other builds) can take many seconds
// to start a sanitized program.
inline bool PumpUntil(const std::function<bool()>& done, int realMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > realMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A program of the test's program folder as a real process, the dialer by
// default; extra "NAME=VALUE" settings go into its environment.
class Program {
public:
    Program(const std::filesystem::path& folder, const QStringList& arguments, const std::string& name = "vorlando",
            const QStringList& environment = {})
    {
        if (!environment.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const QString& setting : environment)
                env.insert(setting.section('=', 0, 0), setting.section('=', 1));
            m_process.setProcessEnvironment(env);
        }
        const pid_t parent = ::getpid();
        m_process.setChildProcessModifier([parent] {
            if (!testsupport::EndWithParent(parent))
                ::_exit(127);
        });
        m_process.start(QString::fromStdString((folder / name).string()), arguments);
        m_process.waitForStarted();
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // Serves the caller's events meanwhile: the program may talk to it.
    bool WaitForEnd(int realMs = 60000)
    {
        return PumpUntil([this] { return m_process.state() == QProcess::NotRunning; }, realMs);
    }
    bool Running() const { return m_process.state() != QProcess::NotRunning; }
    int ExitCode() const { return m_process.exitCode(); }
    QProcess& Process() { return m_process; }
    std::string Output() { return m_process.readAllStandardOutput().toStdString(); }

private:
    QProcess m_process;
};

// A second start that carries a signature runs on the real clock, as the
// calling program that stamped it: under the time scale a loaded machine's
// slow start alone would age the stamp past its minute.
inline const QStringList kRealClock = {"PLATFORM_TIME_SCALE=1"};

// Signed as a calling program signs, by the real clock (see kRealClock);
// this process's clock has run ahead under the time scale.
inline QStringList Signed(QStringList arguments)
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%d.%m.%Y %H:%M:%S", &tm);
    arguments << "-sig" << QString::fromStdString(stamp + Md5UpperHex(stamp));
    return arguments;
}

// A main window whose messages the test sees as well.
class RecordingDlg : public CVorlando2xDlg {
public:
    struct Message {
        platform::UINT msg;
        platform::WPARAM wParam;
        platform::LPARAM lParam;
    };

    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override
    {
        if (msg != platform::WM_TIMER)
            messages.push_back({msg, wParam, lParam});
        if (!obeyRemoteCommands && msg >= WM_REMOTE_RECONNECT && msg <= WM_REMOTE_QUIT)
            return 0;
        return CVorlando2xDlg::WindowProc(msg, wParam, lParam);
    }
    void OnShowRequest(int showCommand) override
    {
        showRequests.push_back(showCommand);
        CVorlando2xDlg::OnShowRequest(showCommand);
    }

    bool Received(platform::UINT msg) const
    {
        for (const Message& m : messages)
            if (m.msg == msg)
                return true;
        return false;
    }

    std::vector<Message> messages;
    std::vector<int> showRequests;
    // Off: the remote commands are only noted.
    bool obeyRemoteCommands = true;
};

// Each test on a machine of its own: a program folder with the build's
// files, the sample telephone network, a chosen modem, a clock fifty times
// faster than real time; message boxes and shell launches are recorded.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A short root: the window and manager sockets live below it.
        static int machines = 0;
        root = testsupport::FreshMachine("mw" + std::to_string(++machines));
        ::setenv("PLATFORM_TIME_SCALE", "0.02", 1);
        platform::clock::SetTimeScaleForTest(0.02);
        programFolder = root / "program";
        LinkProgramFiles(programFolder);
        platform::SetProgramFolder(programFolder);
        testsupport::WriteFile(platform::ShellLaunchLogFile(), "");
        testsupport::WriteFile(rasapi::NetworkFile(),
                               testsupport::ReadFile(std::filesystem::path(SOURCE_DIR) / "resources/network.sample"));
        KelpoConfig config;
        config.LoadConfig("config.dat");
        title = config.GetAppTitle();
        partnerId = config.GetPartnerId();
        CSettings settings;
        settings.SetDefaultDFUDeviceTyp("modem");
        settings.SetDefaultDFUDeviceName("Standardmodem");
        settings.SetProviderCheck(0);
        settings.SetAutomatic("0");
        dataFolder = settings.GetDataFolder();
        // Tariff data fresh from a download: no free-update offer pops up
        // in the middle of a test.
        std::filesystem::create_directories(dataFolder);
        std::filesystem::copy_file(programFolder / "tarif.dat", dataFolder / "tarif.dat",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    void TearDown() override
    {
        if (clockSet) {
            testsupport::WriteFile(testsupport::PlatformRoot() / "clock/offset", "0\n");
            platform::clock::RereadOffsetForTest();
        }
        if (int fd = rasapi::wire::Connect(rasapi::wire::SocketPath()); fd >= 0) {
            ::close(fd);
            rasapi::AskManager({"quit"});
        }
        platform::clock::SetTimeScaleForTest(1.0);
        ::unsetenv("PLATFORM_TIME_SCALE");
    }

    // The machine's clock on the last Wednesday, at ten in the morning, for
    // a test whose fast clock runs many minutes by in seconds: where prices
    // change (the weekend's end at midnight) the dialer would offer a
    // cheaper provider, or dial it on its own, in the middle of the test.
    // Called after SetUp, the tariff file copied there is dated after it: fresh.
    void RunOnAWednesdayMorning() { RunOnTheLast(3, 10, 0, 0); }
    // The machine's clock at that time of the last such weekday (0 Sunday),
    // today's included.
    void RunOnTheLast(int weekday, int hour, int minute, int second)
    {
        std::tm day = platform::clock::LocalNow();
        day.tm_mday -= (day.tm_wday + 7 - weekday) % 7;
        day.tm_hour = hour;
        day.tm_min = minute;
        day.tm_sec = second;
        day.tm_isdst = -1;
        clockSet = true;
        ASSERT_TRUE(platform::clock::SetSystemTime(platform::clock::WallClock::from_time_t(std::mktime(&day))));
    }

    // The first thing the window is, at once: the starts in tests show no splash.
    static void Initialise(CVorlando2xDlg& window)
    {
        window.SetStartedByDialingLibrary(true);
        ASSERT_TRUE(window.CheckSingleInstance());
        ASSERT_TRUE(window.OnInitDialog());
    }

    static void ClickButton(CVorlando2xDlg& window, int controlId)
    {
        auto* button = qobject_cast<QAbstractButton*>(window.Control(controlId));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << controlId;
        button->click();
    }

    // Initialises the window, picks the provider of that name in the ranked
    // list and connects through the window's button.
    static void ConnectTo(CVorlando2xDlg& window, const std::string& providerName)
    {
        PickToConnect(window, providerName);
        ClickButton(window, CVorlando2xDlg::IDC_CONNECT);
        ASSERT_TRUE(window.GetActiveProvider()->GetConnectionState(-1) == 1) << ::testing::PrintToString(BoxTexts());
    }

    // All of that but the click.
    static void PickToConnect(CVorlando2xDlg& window, const std::string& providerName)
    {
        Initialise(window);
        CSortListCtrl* list = window.GetProviderList();
        ASSERT_GT(list->GetItemCount(), 0);
        int row = 0;
        while (row < list->GetItemCount() && list->GetItemText(row, 3) != providerName)
            ++row;
        ASSERT_LT(row, list->GetItemCount());
        list->SelectItem(row, true);
        // No tariff server answers here; the old-tariff warning of that
        // check is not what these tests watch.
        window.GetActiveProvider()->SetSkipPostConnectTasks(true);
    }

    static std::vector<std::string> BoxTexts()
    {
        std::vector<std::string> texts;
        for (const auto& box : platform::ReadMessageBoxLog())
            texts.push_back(box.text);
        return texts;
    }

    static void Answer(const std::string& answers)
    {
        testsupport::WriteFile(platform::MessageBoxAnswersFile(), answers);
    }

    std::filesystem::path root;
    std::filesystem::path programFolder;
    std::filesystem::path dataFolder;
    bool clockSet = false;
    std::string title;
    std::string partnerId;
};

}  // namespace mainwndtest
