#include "tests/rasapi/RasTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/Library.h"
#include "platform/OsVersion.h"
#include "rasapi/Machine.h"
#include "rasapi/ManagerClient.h"
#include "tests/support/Programs.h"
#include "tests/support/TestRoot.h"

extern char** environ;

namespace rastest {

using namespace std::chrono;

std::ostream& operator<<(std::ostream& out, const Notice& n)
{
    return out << "{" << n.sub << "," << n.state << "," << n.error << "}";
}

void NoticeLog::add(const Notice& n)
{
    {
        std::lock_guard lock(m_lock);
        m_notices.push_back(n);
    }
    m_changed.notify_all();
    if (onNotice)
        onNotice(n);
}

std::vector<Notice> NoticeLog::all()
{
    std::lock_guard lock(m_lock);
    return m_notices;
}

size_t NoticeLog::size()
{
    std::lock_guard lock(m_lock);
    return m_notices.size();
}

bool NoticeLog::waitFor(const std::function<bool(const std::vector<Notice>&)>& done, milliseconds limit)
{
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, limit, [&] { return done(m_notices); });
}

NoticeLog* g_log = nullptr;

NoticeLog& Log() { return *g_log; }

DWORD Notifier2(uintptr_t, DWORD sub, HRASCONN, UINT msg, RASCONNSTATE state, DWORD error, DWORD)
{
    EXPECT_EQ(msg, WM_RASDIALEVENT);
    g_log->add({sub, state, error});
    return 1;
}

void Notifier0(UINT msg, RASCONNSTATE state, DWORD error)
{
    EXPECT_EQ(msg, WM_RASDIALEVENT);
    g_log->add({0, state, error});
}

pid_t StartTool(const std::vector<std::string>& args, int* outFd)
{
    return testsupport::StartProgram(args, outFd);
}

bool ReadUntil(int fd, const std::string& text, std::string& output)
{
    const auto deadline = steady_clock::now() + seconds(20);
    while (output.find(text) == std::string::npos) {
        auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            return false;
        char buffer[512];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return output.find(text) != std::string::npos;
        output.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

ToolResult RunTool(const std::vector<std::string>& args)
{
    return testsupport::RunProgram(args);
}

void RasTest::SetUp()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A short folder name: the manager's socket lives below it.
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    testsupport::FreshMachine("ras" + std::to_string(std::hash<std::string>{}(name) % 100000000));
    // Program time runs fifty times faster, here and in the manager this process starts.
    ::setenv("PLATFORM_TIME_SCALE", "0.02", 1);
    platform::clock::SetTimeScaleForTest(0.02);
    platform::SetProgramFolder(PROGRAM_DIR);
    // Kept for the process: notifier threads of a test may outlive it.
    static std::vector<NoticeLog*>* logs = new std::vector<NoticeLog*>;
    g_log = new NoticeLog;
    logs->push_back(g_log);
    m_library = platform::LoadLibrary("RASAPI32.DLL");
    ASSERT_NE(m_library, nullptr);
#define BIND(name)                                                                               \
    ras.name = reinterpret_cast<PFN_##name>(platform::GetProcAddress(m_library, #name)); \
    ASSERT_NE(ras.name, nullptr) << #name;
    BIND(RasDialA)
    BIND(RasHangUpA)
    BIND(RasGetConnectStatusA)
    BIND(RasGetConnectionStatistics)
    BIND(RasGetSubEntryPropertiesA)
    BIND(RasSetSubEntryPropertiesA)
    BIND(RasGetSubEntryHandleA)
    BIND(RasEnumConnectionsA)
    BIND(RasEnumEntriesA)
    BIND(RasEnumDevicesA)
    BIND(RasCreatePhonebookEntryA)
    BIND(RasEditPhonebookEntryA)
    BIND(RasSetEntryDialParamsA)
    BIND(RasGetEntryDialParamsA)
    BIND(RasGetCountryInfoA)
    BIND(RasGetEntryPropertiesA)
    BIND(RasSetEntryPropertiesA)
    BIND(RasRenameEntryA)
    BIND(RasDeleteEntryA)
    BIND(RasValidateEntryNameA)
    BIND(RasGetErrorStringA)
#undef BIND
}

void RasTest::TearDown()
{
    // Each test's machine has its own manager; it ends with the test.
    std::remove(rasapi::FaultsFile().c_str());
    if (int fd = rasapi::wire::Connect(rasapi::wire::SocketPath()); fd >= 0) {
        ::close(fd);
        rasapi::AskManager({"quit"});
    }
    platform::FreeLibrary(m_library);
    platform::clock::Unpin();
    // Notifier threads of this test may still hold the log.
    g_log->onNotice = nullptr;
}

void RasTest::useWindows(const std::string& profile)
{
    platform::OsVersionInfo info;
    ASSERT_TRUE(platform::OsVersionProfile(profile, info));
    ASSERT_TRUE(platform::SetOsVersion(info));
}

void RasTest::writeNetwork(const std::string& text) { testsupport::WriteFile(rasapi::NetworkFile(), text); }

void RasTest::writeFaults(const std::string& text) { testsupport::WriteFile(rasapi::FaultsFile(), text); }

void RasTest::addEntry(const std::string& name, const std::string& number, const std::string& type,
                       const std::string& device, bool twoLinks)
{
    RASENTRY e{};
    e.dwSize = rasapi::ClassSize(rasapi::RasStruct::Entry, rasapi::OsClass());
    e.dwCountryID = 49;
    e.dwfNetProtocols = RASNP_Ip;
    e.dwFramingProtocol = RASFP_Ppp;
    std::strcpy(e.szLocalPhoneNumber, number.c_str());
    std::strcpy(e.szDeviceType, type.c_str());
    std::strcpy(e.szDeviceName, device.c_str());
    if (twoLinks)
        e.dwDialMode = RASEDM_DialAll;
    ASSERT_EQ(ras.RasSetEntryPropertiesA(nullptr, name.c_str(), &e, e.dwSize, nullptr, 0), 0u);
    if (twoLinks) {
        RASSUBENTRY sub{};
        sub.dwSize = sizeof sub;
        std::strcpy(sub.szDeviceType, type.c_str());
        std::strcpy(sub.szDeviceName, device.c_str());
        std::strcpy(sub.szLocalPhoneNumber, number.c_str());
        ASSERT_EQ(ras.RasSetSubEntryPropertiesA(nullptr, name.c_str(), 2, &sub, sizeof sub, nullptr, 0), 0u);
    }
}

RASDIALPARAMS RasTest::dialParams(const std::string& entry, const std::string& user, const std::string& password)
{
    RASDIALPARAMS p{};
    p.dwSize = rasapi::ClassSize(rasapi::RasStruct::DialParams, rasapi::OsClass());
    std::strcpy(p.szEntryName, entry.c_str());
    std::strcpy(p.szUserName, user.c_str());
    std::strcpy(p.szPassword, password.c_str());
    return p;
}

void RasTest::saveLogin(const std::string& entry, const std::string& user, const std::string& password)
{
    RASDIALPARAMS p = dialParams(entry, user, password);
    ASSERT_EQ(ras.RasSetEntryDialParamsA(nullptr, &p, 0), 0u);
}

HRASCONN RasTest::dial(const std::string& entry, const std::string& user, const std::string& password)
{
    RASDIALPARAMS p = dialParams(entry, user, password);
    HRASCONN h = 0;
    EXPECT_EQ(ras.RasDialA(nullptr, nullptr, &p, 2, reinterpret_cast<void*>(&Notifier2), &h), 0u);
    EXPECT_NE(h, 0u);
    return h;
}

RasTest::Status RasTest::status(HRASCONN h)
{
    RASCONNSTATUS s{};
    s.dwSize = rasapi::ClassSize(rasapi::RasStruct::ConnStatus, rasapi::OsClass());
    DWORD rc = ras.RasGetConnectStatusA(h, &s);
    return {rc, s.rasconnstate, s.dwError, s.szPhoneNumber};
}

std::vector<RASCONN> RasTest::connections()
{
    std::vector<RASCONN> list(8);
    list[0].dwSize = sizeof(RASCONN);
    DWORD size = static_cast<DWORD>(list.size() * sizeof(RASCONN)), count = 0;
    EXPECT_EQ(ras.RasEnumConnectionsA(list.data(), &size, &count), 0u);
    list.resize(count);
    return list;
}

bool RasTest::waitForResult(HRASCONN h, DWORD result)
{
    const auto deadline = steady_clock::now() + seconds(10);
    while (steady_clock::now() < deadline) {
        if (status(h).result == result)
            return true;
        std::this_thread::sleep_for(milliseconds(2));
    }
    return false;
}

bool RasTest::waitForState(HRASCONN h, DWORD state)
{
    const auto deadline = steady_clock::now() + seconds(10);
    while (steady_clock::now() < deadline) {
        Status s = status(h);
        if (s.result == 0 && s.state == state)
            return true;
        std::this_thread::sleep_for(milliseconds(2));
    }
    return false;
}

}  // namespace rastest
