#include "tests/brindl/BrindlTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/Rc4.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Env.h"
#include "platform/OsVersion.h"
#include "rasapi/Machine.h"
#include "rasapi/ManagerClient.h"
#include "tests/support/Programs.h"
#include "tests/support/TestRoot.h"

extern char** environ;

namespace brindltest {

void BrindlTest::SetUp()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A short folder name: the manager's socket lives below it.
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    testsupport::FreshMachine("b" + std::to_string(std::hash<std::string>{}(name) % 100000000));
    useTimeScale(0.02);
    platform::SetProgramFolder(PROGRAM_DIR);
}

void BrindlTest::TearDown()
{
    if (ras.GetRasConnHandle())
        ras.HangUp();
    std::remove(rasapi::FaultsFile().c_str());
    // Each test's machine has its own manager; it ends with the test.
    if (int fd = rasapi::wire::Connect(rasapi::wire::SocketPath()); fd >= 0) {
        ::close(fd);
        rasapi::AskManager({"quit"});
    }
}

void BrindlTest::useWindows(const std::string& profile)
{
    platform::OsVersionInfo info;
    ASSERT_TRUE(platform::OsVersionProfile(profile, info));
    ASSERT_TRUE(platform::SetOsVersion(info));
}

void BrindlTest::writeNetwork(const std::string& text) { testsupport::WriteFile(rasapi::NetworkFile(), text); }
void BrindlTest::writeFaults(const std::string& text) { testsupport::WriteFile(rasapi::FaultsFile(), text); }
void BrindlTest::writeDevices(const std::string& text) { testsupport::WriteFile(rasapi::DevicesFile(), text); }

void BrindlTest::markAbsent(const std::string& libraries)
{
    testsupport::WriteFile(platform::PlatformRoot() / "absent", libraries);
}

void BrindlTest::addEntry(const std::string& name, const std::string& number, const std::string& areaCode,
                          const std::string& type, const std::string& device, bool twoLinks)
{
    RASENTRY e{};
    e.dwSize = CUT_RAS::RasEntrySize();
    e.dwCountryID = 49;
    e.dwCountryCode = 49;
    e.dwfNetProtocols = RASNP_Ip;
    e.dwFramingProtocol = RASFP_Ppp;
    std::strcpy(e.szLocalPhoneNumber, number.c_str());
    std::strcpy(e.szAreaCode, areaCode.c_str());
    std::strcpy(e.szDeviceType, type.c_str());
    std::strcpy(e.szDeviceName, device.c_str());
    if (twoLinks)
        e.dwDialMode = RASEDM_DialAll;
    CUT_RAS writer;
    ASSERT_EQ(writer.SetEntryProperties(name.c_str(), &e, e.dwSize), 0) << writer.GetLastRASError();
    if (twoLinks) {
        RASSUBENTRY sub{};
        sub.dwSize = sizeof sub;
        std::strcpy(sub.szDeviceType, type.c_str());
        std::strcpy(sub.szDeviceName, device.c_str());
        std::strcpy(sub.szLocalPhoneNumber, number.c_str());
        ASSERT_EQ(writer.SetSubEntryProperties(name.c_str(), 2, &sub, sizeof sub), 0) << writer.GetLastRASError();
    }
}

void BrindlTest::saveLogin(const std::string& entry, const std::string& user, const std::string& password)
{
    RASDIALPARAMS p{};
    p.dwSize = CUT_RAS::RasDialParamsSize();
    std::strcpy(p.szUserName, user.c_str());
    std::strcpy(p.szPassword, password.c_str());
    CUT_RAS writer;
    ASSERT_EQ(writer.SetDialEntryParams(entry.c_str(), &p, 0), 0);
}

std::string BrindlTest::dialedLog()
{
    std::error_code ec;
    if (!std::filesystem::exists(rasapi::DialedLogFile(), ec))
        return {};
    return testsupport::ReadFile(rasapi::DialedLogFile());
}

std::string BrindlTest::runTool(const std::vector<std::string>& args, int* exitCode)
{
    testsupport::ProgramRun run = testsupport::RunProgram(args);
    if (exitCode)
        *exitCode = run.exitCode;
    return run.output;
}

namespace {

constexpr const char* kKeyText = "0123456789abcdef0123456789abcdef";

}  // namespace

void BrindlTest::useTimeScale(double realPerProgram)
{
    ::setenv("PLATFORM_TIME_SCALE", std::to_string(realPerProgram).c_str(), 1);
    platform::clock::SetTimeScaleForTest(realPerProgram);
}

std::filesystem::path BrindlTest::installLibrary()
{
    namespace fs = std::filesystem;
    const fs::path folder =
        testsupport::TestRoot() / "installed" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(fs::path(PROGRAM_DIR) / "libbrindl.so", folder / "libbrindl.so");
    testsupport::WriteFile(folder / "secrets.ini", std::string("[Cipher]\nKeyText=") + kKeyText + "\n");
    return folder;
}

void BrindlTest::writeConfig(const std::filesystem::path& folder, const std::string& fileName,
                             const std::string& text)
{
    std::string bytes = text;
    auto* data = reinterpret_cast<unsigned char*>(bytes.data());
    Rc4Crypt(data, data, bytes.size(), kKeyText);
    testsupport::WriteFile(folder / fileName, bytes);
}

namespace {

std::mutex g_captureLock;
std::string g_captured;

}  // namespace

DebugCapture::DebugCapture()
{
    {
        std::lock_guard lock(g_captureLock);
        g_captured.clear();
    }
    platform::SetDebugSink([](const std::string& text) {
        std::lock_guard lock(g_captureLock);
        g_captured += text;
    });
}

DebugCapture::~DebugCapture() { platform::SetDebugSink({}); }

std::string DebugCapture::text()
{
    std::lock_guard lock(g_captureLock);
    return g_captured;
}

}  // namespace brindltest
