// fake_dialer: stands in for the dialer program where the dialing library
// starts it ("vorlando" beside an installed copy of the library links here).
// What it does comes from "fakedialer.script" under PLATFORM_ROOT, KEY=VALUE
// lines:
//   mode=dial      creates the connected mutex free, dials ENTRY with USER
//                  and PASSWORD, owns the mutex once connected and stays
//   mode=nodial    creates the mutex free and stays, dialing nothing
//   mode=abandon   creates the mutex owned, waits for "fakedialer.go" and
//                  ends without releasing it
//   mode=idle      ends at once, like a program that never comes up
//   mutex=NAME, entry=ENTRY, user=USER, password=PASSWORD
// Every start appends its arguments to "fakedialer.log", one line, "|"
// between them. It stays until "fakedialer.stop" appears, the machine's
// folder is removed, or a minute has passed. The line it dialed stays up.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "brindl/UT_RAS.h"
#include "platform/Env.h"
#include "platform/NamedMutex.h"

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> ReadScript(const fs::path& file)
{
    std::map<std::string, std::string> values;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (size_t eq = line.find('='); eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// Whoever started us may wait for the end of its output: we keep none of it.
void LeaveStandardStreams()
{
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0)
        return;
    for (int fd = 0; fd <= 2; ++fd)
        ::dup2(null, fd);
    if (null > 2)
        ::close(null);
}

bool WaitForFile(const fs::path& root, const char* name)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::error_code ec;
    while (std::chrono::steady_clock::now() < end && fs::exists(root, ec)) {
        if (fs::exists(root / name, ec))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    const fs::path root = platform::PlatformRoot();
    {
        std::string line;
        for (int i = 1; i < argc; ++i)
            line += std::string(i > 1 ? "|" : "") + argv[i];
        std::ofstream(root / "fakedialer.log", std::ios::app) << line << "\n";
    }
    std::map<std::string, std::string> script = ReadScript(root / "fakedialer.script");
    const std::string mode = script["mode"];
    const std::string mutexName = script["mutex"];
    if (mode == "idle" || mutexName.empty())
        return 0;
    LeaveStandardStreams();

    if (mode == "abandon") {
        platform::HANDLE mutex = platform::CreateMutex(nullptr, true, mutexName.c_str());
        if (!mutex)
            return 1;
        WaitForFile(root, "fakedialer.go");
        _exit(3);
    }

    platform::HANDLE mutex = platform::CreateMutex(nullptr, false, mutexName.c_str());
    if (!mutex)
        return 1;
    CUT_RAS ras;
    ras.SetHangUpOnDestroy(false);
    if (mode == "dial") {
        const int result = ras.Dial(platform::HWND{}, script["entry"].c_str(), "", script["user"].c_str(),
                                    script["password"].c_str(), "", 0);
        if (result == 0)
            platform::WaitForSingleObject(mutex, 0);
    }
    WaitForFile(root, "fakedialer.stop");
    platform::ReleaseMutex(mutex);
    platform::CloseHandle(mutex);
    return 0;
}
