#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "foundation/KelpoConfig.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "tests/support/TestRoot.h"
#include "ui/Vorlando2xDlg.h"

namespace mainwndtest {

// The files of the built program folder that a program folder of a test
// needs: the configuration and the data files beside the program.
inline void CopyProgramFiles(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    for (const char* file : {"config.dat", "secrets.ini", "tarif.dat", "Feiertags.dat", "kelpo.smf"}) {
        std::error_code ec;
        std::filesystem::copy_file(std::filesystem::path(PROGRAM_DIR) / file, folder / file,
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
}

// Serves the event loop until done() holds or the real time runs out.
inline bool PumpUntil(const std::function<bool()>& done, int realMs = 20000)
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
};

// Each test on a machine of its own, with a program folder that holds the
// built configuration; message boxes and shell launches are recorded.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A short root: the window sockets live below it, and socket paths are short.
        static int machines = 0;
        root = testsupport::FreshMachine("mw" + std::to_string(++machines));
        programFolder = root / "program";
        CopyProgramFiles(programFolder);
        platform::SetProgramFolder(programFolder);
        testsupport::WriteFile(platform::ShellLaunchLogFile(), "");
        KelpoConfig config;
        config.LoadConfig("config.dat");
        title = config.GetAppTitle();
        partnerId = config.GetPartnerId();
        dataFolder = CSettings().GetDataFolder();
    }

    static void Answer(const std::string& answers)
    {
        testsupport::WriteFile(platform::MessageBoxAnswersFile(), answers);
    }

    std::filesystem::path root;
    std::filesystem::path programFolder;
    std::filesystem::path dataFolder;
    std::string title;
    std::string partnerId;
};

}  // namespace mainwndtest
