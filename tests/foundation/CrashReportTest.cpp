#include "foundation/CrashReport.h"

#include <exception>
#include <filesystem>
#include <string>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QProcess>

#include "foundation/StructuredException.h"
#include "platform/Env.h"
#include "platform/Registry.h"
#include "tests/support/TestRoot.h"

namespace {

std::string CallLog() { return testsupport::ReadFile(testsupport::PlatformRoot() / "qfa-calls.log"); }

const std::string kAgentFolder = TEST_BIN_DIR "/qfa";

// What the agent does once a crash happened: asks the program for its data.
void BuildReport()
{
    void* agent = ::dlopen((kAgentFolder + "/libqfainvoke.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(agent, nullptr);
    auto buildReport = reinterpret_cast<void (*)()>(::dlsym(agent, "QfaTestBuildReport"));
    buildReport();
    ::dlclose(agent);
}

}  // namespace

TEST(CrashReport, AgentIsStartedAndGetsTheConfigurationButNoRegistryKeys)
{
    testsupport::FreshMachine("qfa-present");
    platform::SetProgramFolder(kAgentFolder);
    auto exportFile = testsupport::PlatformRoot() / "registry-export.txt";
    SetCrashReportSource([&] { return CrashReportSources{"/opt/vorlando", {exportFile.string()}}; });
    std::terminate_handler before = std::get_terminate();
    {
        QFA reporter(kAgentFolder + "/", "3.2.1.7", "Vorlando 3.2");
        EXPECT_TRUE(QFA::IsHookActive());
        EXPECT_EQ(CallLog(), "QfaInitialize 1007|Vorlando 3.2|3.2.1.7\n");
        EXPECT_TRUE(IsSeTranslatorInstalled());

        void* agent = ::dlopen((kAgentFolder + "/libqfainvoke.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(agent, nullptr);
        EXPECT_EQ(reinterpret_cast<void*>(std::get_terminate()), ::dlsym(agent, "QfaHandleTerminate"));
        ::dlclose(agent);
        BuildReport();
        EXPECT_EQ(CallLog(), "QfaInitialize 1007|Vorlando 3.2|3.2.1.7\n"
                             "QfaAddFile /opt/vorlando/config.dat|0\n"
                             "QfaAddFile /opt/vorlando/libbrindl.so|0\n"
                             "QfaAddFile " + exportFile.string() + "|0\n");
    }
    EXPECT_EQ(std::get_terminate(), before);
    EXPECT_FALSE(QFA::IsHookActive());
    SetCrashReportSource({});
}

TEST(CrashReport, ProgramRunsWithoutTheAgentOrWithAnIncompleteOne)
{
    auto root = testsupport::FreshMachine("qfa-missing");
    std::filesystem::create_directories(root / "empty");
    platform::SetProgramFolder(root / "empty");
    {
        QFA reporter((root / "empty").string() + "/", "3.2.1.7", "Vorlando 3.2");
        EXPECT_FALSE(QFA::IsHookActive());
        AddCrashReportData();  // a late callback does nothing
    }
    platform::SetProgramFolder(TEST_BIN_DIR "/qfa-partial");
    {
        QFA reporter(TEST_BIN_DIR "/qfa-partial/", "3.2.1.7", "Vorlando 3.2");
        EXPECT_FALSE(QFA::IsHookActive());
    }
    EXPECT_EQ(CallLog(), "");
}

TEST(CrashReport, AnUnhandledExceptionReachesTheAgentWithTheSettingsButNoPasswords)
{
    testsupport::FreshMachine("qfa-crash");
    using namespace platform;
    const std::string key = "SOFTWARE\\Xaldo\\Vorlando";  // no config.dat beside the helper: the built-in keys
    ASSERT_EQ(registry::WriteString(HKEY_CURRENT_USER, key, "CurrentTarif", "2024-05-01"), ERROR_SUCCESS);
    ASSERT_EQ(registry::WriteValue(HKEY_CURRENT_USER, key, "DefaultBit", REG_BINARY, "\x9c\x01"), ERROR_SUCCESS);
    ASSERT_EQ(registry::WriteString(HKEY_CURRENT_USER, key, "FreeAccountPassword", "geheim"), ERROR_SUCCESS);
    ASSERT_EQ(registry::WriteDword(HKEY_CURRENT_USER, key + "\\KelpoUpd", "AutoStart", 1), ERROR_SUCCESS);
    ASSERT_EQ(registry::WriteString(HKEY_LOCAL_MACHINE, key, "Distribution", "0815"), ERROR_SUCCESS);

    QProcess crash;
    crash.start(TEST_BIN_DIR "/qfa_crash", {QString::fromStdString(kAgentFolder)});
    ASSERT_TRUE(crash.waitForFinished(30000));
    EXPECT_EQ(crash.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(crash.exitCode(), 3);
    const auto exports = XdgCacheHome() / "Xaldo Vorlando" / "crash-report";
    EXPECT_EQ(CallLog(), "QfaInitialize 1007|Vorlando 3.2|3.2.1.7\nQfaHandleTerminate\n"
                         "QfaAddFile " + kAgentFolder + "/config.dat|0\n"
                         "QfaAddFile " + kAgentFolder + "/libbrindl.so|0\n"
                         "QfaAddFile " + (exports / "registry-hklm.txt").string() + "|0\n"
                         "QfaAddFile " + (exports / "registry-hkcu.txt").string() + "|0\n");
    EXPECT_EQ(testsupport::ReadFile(exports / "registry-hklm.txt"),
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Xaldo\\Vorlando]\n\"Distribution\"=sz:\"0815\"\n");
    EXPECT_EQ(testsupport::ReadFile(exports / "registry-hkcu.txt"),
              "[HKEY_CURRENT_USER\\SOFTWARE\\Xaldo\\Vorlando]\n\"CurrentTarif\"=sz:\"2024-05-01\"\n\n"
              "[HKEY_CURRENT_USER\\SOFTWARE\\Xaldo\\Vorlando\\KelpoUpd]\n\"AutoStart\"=dword:1 (0x00000001)\n");
}
