// Targets: from process start to the main window shown with the sample tariff
// file (offscreen) takes at most 300 ms median and at most 1.5 times what a
// bare Qt dialog program started the same way takes; the idle main window's
// resident memory is at most 1.5 times that bare program's.
//
// "Shown" is the window published and answering a message: its event loop
// runs, so the start-up work before it is done. Both programs run on one
// temporary machine prepared as scripts/run prepares a fresh one; a first
// start of each, not timed, warms the caches and brings up the RAS manager.
//
// Measured (RelWithDebInfo, 9 starts each, medians): bare dialog 11.9 ms,
// 22.2 MB resident; main window 66.6 ms (target met), 37.3 MB resident.
// Ratios against the bare program: time 5.6 (target 1.5 missed), memory
// 1.68 (target 1.5 missed).
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Messages.h"
#include "platform/WindowFinder.h"
#include "rasapi/ManagerClient.h"
#include "rasapi/Wire.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Points this process and the programs it starts at a fresh machine.
class Machine {
public:
    Machine()
    {
        std::string tmpl = (fs::temp_directory_path() / "vbench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("cannot make a temporary machine folder");
        m_root = tmpl;
        const std::pair<const char*, const char*> folders[] = {
            {"PLATFORM_ROOT", "platform"}, {"HOME", "home"},
            {"XDG_DATA_HOME", "home/.local/share"}, {"XDG_CONFIG_HOME", "home/.config"},
            {"XDG_CACHE_HOME", "home/.cache"}, {"XDG_RUNTIME_DIR", "run"},
        };
        for (const auto& [var, sub] : folders) {
            const fs::path p = m_root / sub;
            fs::create_directories(p);
            ::chmod(p.c_str(), 0700);
            ::setenv(var, p.c_str(), 1);
        }
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("TZ", "Europe/Berlin", 1);
        ::setenv("LANG", "C.UTF-8", 1);

        const fs::path ras = m_root / "platform/ras";
        fs::create_directories(ras);
        ::chmod(ras.c_str(), 0700);
        fs::copy_file(fs::path(SOURCE_DIR) / "resources/devices.sample", ras / "devices");
        fs::copy_file(fs::path(SOURCE_DIR) / "resources/network.sample", ras / "network");
        const std::string key = "HKCU\\SOFTWARE\\Xaldo\\Vorlando";
        for (const auto& [name, value] : {std::pair<const char*, const char*>{"DefaultDFUDeviceName", "ISDN-Adapter"},
                                          {"DefaultDFUDeviceTyp", "isdn"}}) {
            if (Run({std::string(PROGRAM_DIR) + "/platform-reg", "set", key, name, "sz", value}) != 0)
                throw std::runtime_error("platform-reg could not set the device");
        }

        // What the program writes beside itself stays on this machine; the
        // dialer is copied, since it finds its folder through its own file.
        m_programFolder = m_root / "program";
        fs::create_directories(m_programFolder);
        for (const auto& file : fs::directory_iterator(PROGRAM_DIR)) {
            if (file.path().filename() == "vorlando")
                fs::copy_file(file.path(), m_programFolder / "vorlando");
            else
                fs::create_symlink(file.path(), m_programFolder / file.path().filename());
        }
    }

    ~Machine()
    {
        if (int fd = rasapi::wire::Connect(rasapi::wire::SocketPath()); fd >= 0) {
            ::close(fd);
            rasapi::AskManager({"quit"});
        }
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    const fs::path& Root() const { return m_root; }
    fs::path Dialer() const { return m_programFolder / "vorlando"; }

    // Starts a program with no input and its output in the machine's log.
    pid_t Start(const std::vector<std::string>& args) const
    {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const std::string log = (m_root / "programs.log").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        if (::posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    int Run(const std::vector<std::string>& args) const
    {
        const pid_t pid = Start(args);
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    fs::path m_root;
    fs::path m_programFolder;
};

Machine& TheMachine()
{
    static Machine machine;
    return machine;
}

long ResidentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

bool Exited(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

// Closes the window and waits for the program; kills it when it stays.
void End(pid_t pid, platform::HWND window)
{
    if (window != platform::HWND{})
        platform::PostMessage(window, platform::WM_CLOSE, 0, 0);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        if (Exited(pid))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

struct Start {
    double seconds = 0;  // negative when the window never came
    long residentKb = 0;
};

// One start: the time until the program's window is published and answers,
// then its memory after a moment of idling.
Start StartAndClose(const std::vector<std::string>& args)
{
    Start result;
    const auto begin = Clock::now();
    const pid_t pid = TheMachine().Start(args);
    if (pid < 0) {
        result.seconds = -1;
        return result;
    }
    platform::HWND window{};
    const auto deadline = begin + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        for (const platform::WindowInfo& info : platform::EnumWindows()) {
            if (info.processId == static_cast<platform::DWORD>(pid) && !info.title.empty())
                window = platform::FindWindow(nullptr, info.title.c_str());
        }
        platform::LRESULT answer = 0;
        if (window != platform::HWND{} &&
            platform::SendMessageTimeout(window, platform::WM_NULL, 0, 0, platform::SMTO_NORMAL, 10000, &answer))
            break;
        window = {};
        if (Exited(pid)) {
            result.seconds = -1;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (window == platform::HWND{}) {
        End(pid, window);
        result.seconds = -1;
        return result;
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    result.residentKb = ResidentKb(pid);
    End(pid, window);
    return result;
}

struct Figures {
    std::vector<double> seconds;
    std::vector<long> residentKb;
};

template <typename T>
T Median(std::vector<T> values)
{
    if (values.empty())
        return T{};
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Figures& BareFigures()
{
    static Figures figures;
    return figures;
}

std::vector<std::string> BareProgram() { return {std::string(BENCH_BIN_DIR) + "/bench_bare_dialog"}; }

void RunStarts(benchmark::State& state, const std::vector<std::string>& args, Figures& figures)
{
    if (figures.seconds.empty() && StartAndClose(args).seconds < 0) {
        state.SkipWithError("the window did not come up (see programs.log of the machine)");
        return;
    }
    long residentKb = 0;
    for (auto _ : state) {
        const Start start = StartAndClose(args);
        if (start.seconds < 0) {
            state.SkipWithError("the window did not come up (see programs.log of the machine)");
            return;
        }
        state.SetIterationTime(start.seconds);
        figures.seconds.push_back(start.seconds);
        figures.residentKb.push_back(start.residentKb);
        residentKb = start.residentKb;
    }
    state.counters["rss_kb"] = static_cast<double>(residentKb);
}

void BM_BareDialogStart(benchmark::State& state) { RunStarts(state, BareProgram(), BareFigures()); }

void BM_MainWindowStart(benchmark::State& state)
{
    static Figures figures;
    const std::size_t before = figures.seconds.size();
    RunStarts(state, {TheMachine().Dialer().string()}, figures);
    const double bareSeconds = Median(BareFigures().seconds);
    const long bareKb = Median(BareFigures().residentKb);
    if (figures.seconds.size() == before || bareSeconds <= 0 || bareKb <= 0)
        return;
    std::vector<double> seconds(figures.seconds.begin() + static_cast<long>(before), figures.seconds.end());
    std::vector<long> kb(figures.residentKb.begin() + static_cast<long>(before), figures.residentKb.end());
    state.counters["time_ratio"] = Median(seconds) / bareSeconds;
    state.counters["rss_ratio"] = static_cast<double>(Median(kb)) / static_cast<double>(bareKb);
}

BENCHMARK(BM_BareDialogStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9);
BENCHMARK(BM_MainWindowStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9);

}  // namespace

BENCHMARK_MAIN();
