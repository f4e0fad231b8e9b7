// The dialer's start as its user sees it on a real X server (Xvfb, started
// by the benchmark), against a plain Qt dialog program shown the same way,
// started alternately with it:
// - from the start to the splash drawn on the screen: at most 1.5 times
//   the plain dialog's start to its window drawn;
// - from the start to the main window drawn and answering input, with the
//   clock's time scale making the splash's wait negligible: at most 1.5
//   times the plain dialog's start to drawn and answering;
// - the resident memory 5 s after the start: at most 1.5 times the plain
//   dialog's.
// "Drawn" is the window's first damage, seen from outside: the program has
// painted it after the server exposed it. "Answering" is a key handed to
// the window and a ping after it answered by the program's event loop.
#include <chrono>
#include <csignal>
#include <cstdio>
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

#include "Targets.h"
#include "XWatch.h"
#include "platform/Messages.h"
#include "platform/WindowFinder.h"
#include "rasapi/ManagerClient.h"
#include "rasapi/Wire.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool Exited(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

void Reap(pid_t pid, std::chrono::milliseconds patience)
{
    const auto deadline = Clock::now() + patience;
    while (Clock::now() < deadline) {
        if (Exited(pid))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& log, int outFd = -1)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, 3);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A fresh machine as scripts/run prepares it, and an X server of its own.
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
        ::unsetenv("QT_QPA_PLATFORM");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("PLATFORM_TIME_SCALE");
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
        StartXServer();
    }

    ~Machine()
    {
        if (int fd = rasapi::wire::Connect(rasapi::wire::SocketPath()); fd >= 0) {
            ::close(fd);
            rasapi::AskManager({"quit"});
        }
        m_watch.reset();
        if (m_xServer > 0) {
            ::kill(m_xServer, SIGTERM);
            Reap(m_xServer, std::chrono::seconds(5));
        }
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    bool Ok() const { return m_watch && m_watch->Ok(); }
    XWatch& Watch() { return *m_watch; }
    fs::path Dialer() const { return m_programFolder / "vorlando"; }
    std::string Log() const { return (m_root / "programs.log").string(); }

    int Run(const std::vector<std::string>& args) const
    {
        const pid_t pid = Spawn(args, Log());
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    void StartXServer()
    {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return;
        m_xServer = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, Log(),
                          pipeFds[1]);
        ::close(pipeFds[1]);
        std::string number;
        char c = 0;
        while (m_xServer > 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(pipeFds[0]);
        if (number.empty())
            return;
        const std::string display = ":" + number;
        ::setenv("DISPLAY", display.c_str(), 1);
        m_watch = std::make_unique<XWatch>(display);
    }

    fs::path m_root;
    fs::path m_programFolder;
    pid_t m_xServer = -1;
    std::unique_ptr<XWatch> m_watch;
};

Machine& TheMachine()
{
    static Machine machine;
    return machine;
}

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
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

// Ends a start: the dialer through its own close message (so it leaves its
// machine tidy), the plain dialog as the window manager would.
void Close(pid_t pid, const XWatch::Drawn& window, bool dialer)
{
    if (dialer) {
        for (const platform::WindowInfo& info : platform::EnumWindows()) {
            if (info.processId == static_cast<platform::DWORD>(pid) && !info.title.empty())
                platform::PostMessage(platform::FindWindow(nullptr, info.title.c_str()), platform::WM_CLOSE, 0, 0);
        }
    } else if (window.window) {
        TheMachine().Watch().RequestClose(window.window);
    }
    Reap(pid, std::chrono::seconds(10));
}

// The CPU time of a process's first thread so far (its user-interface
// thread), from the scheduler's account; -1 when it cannot be read.
double MainThreadCpuMs(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    return stat >> ns ? ns / 1e6 : -1;
}

struct Start {
    bool ok = false;
    double splashMs = 0;  // the dialer only
    double drawnMs = 0;
    double answeringMs = 0;
    long residentKb = 0;
};

// One start of a program: until its window is drawn and answers, or, with
// idleFor, its resident memory after that long.
Start StartOnce(const std::vector<std::string>& args, bool dialer, double timeScale,
                std::chrono::milliseconds idleFor = {})
{
    Start result;
    XWatch& watch = TheMachine().Watch();
    watch.Reset();
    if (timeScale != 1)
        ::setenv("PLATFORM_TIME_SCALE", std::to_string(timeScale).c_str(), 1);
    const auto begin = Clock::now();
    const pid_t pid = Spawn(args, TheMachine().Log());
    ::unsetenv("PLATFORM_TIME_SCALE");
    if (pid < 0)
        return result;
    const auto deadline = begin + std::chrono::seconds(30);
    XWatch::Drawn splash, window;
    bool ok = true;
    if (dialer && idleFor.count() == 0) {
        ok = watch.WaitDrawn(pid, true, deadline, splash);
        result.splashMs = Ms(begin, splash.at);
    }
    ok = ok && watch.WaitDrawn(pid, false, deadline, window);
    result.drawnMs = Ms(begin, window.at);
    // BENCH_STAMPS names a file that gets a line per start: the program,
    // the figures and its user-interface thread's CPU time when the window
    // was seen drawn and when it had answered.
    const char* stamps = std::getenv("BENCH_STAMPS");
    const double cpuDrawn = stamps ? MainThreadCpuMs(pid) : 0;
    ok = ok && watch.AnswersInput(window.window, deadline);
    result.answeringMs = Ms(begin, Clock::now());
    if (stamps && ok) {
        if (std::FILE* out = std::fopen(stamps, "a")) {
            std::fprintf(out, "%s splash %.2f drawn %.2f answering %.2f cpu-drawn %.2f cpu-answering %.2f\n",
                         dialer ? "dialer" : "floor", result.splashMs, result.drawnMs, result.answeringMs, cpuDrawn,
                         MainThreadCpuMs(pid));
            std::fclose(out);
        }
    }
    if (ok && idleFor.count() > 0) {
        std::this_thread::sleep_until(begin + idleFor);
        result.residentKb = ResidentKb(pid);
    }
    result.ok = ok && !Exited(pid);
    if (!result.ok && std::getenv("BENCH_VERBOSE"))
        std::fprintf(stderr, "%s: splash %.1f drawn %.1f answering %.1f ms, %s\n", args[0].c_str(), result.splashMs,
                     result.drawnMs, result.answeringMs, ok ? "ended early" : "not seen");
    Close(pid, window, dialer);
    return result;
}

const std::vector<std::string>& Floor()
{
    static const std::vector<std::string> args{std::string(BENCH_BIN_DIR) + "/bench_bare_dialog"};
    return args;
}

std::vector<std::string> Dialer() { return {TheMachine().Dialer().string()}; }

bool Prepared(benchmark::State& state)
{
    if (!TheMachine().Ok()) {
        state.SkipWithError("no X server: Xvfb and its DAMAGE extension are needed");
        return false;
    }
    // A first start of each, not counted: the caches are warm and the RAS
    // manager is up for every counted one.
    static bool warm = StartOnce(Floor(), false, 1).ok && StartOnce(Dialer(), true, 0.001).ok;
    if (!warm)
        state.SkipWithError("a window did not come up (see programs.log of the machine)");
    return warm;
}

void StartToWindow(benchmark::State& state)
{
    if (!Prepared(state))
        return;
    for (auto _ : state) {
        // The splash's two seconds shrink to two milliseconds.
        const Start floor = StartOnce(Floor(), false, 1);
        const Start dialer = StartOnce(Dialer(), true, 0.001);
        if (!floor.ok || !dialer.ok) {
            state.SkipWithError("a window did not come up (see programs.log of the machine)");
            return;
        }
        state.SetIterationTime(dialer.answeringMs / 1e3);
        benchtargets::AddRatioSample("start to splash drawn", "plain dialog drawn", dialer.splashMs, floor.drawnMs,
                                     1.5, "ms");
        benchtargets::AddRatioSample("start to main window drawn and answering", "plain dialog", dialer.answeringMs,
                                     floor.answeringMs, 1.5, "ms");
    }
}
BENCHMARK(StartToWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9);

void IdleMemory(benchmark::State& state)
{
    if (!Prepared(state))
        return;
    for (auto _ : state) {
        constexpr std::chrono::seconds kIdle(5);
        const Start floor = StartOnce(Floor(), false, 1, kIdle);
        const Start dialer = StartOnce(Dialer(), true, 1, kIdle);
        if (!floor.ok || !dialer.ok || floor.residentKb <= 0 || dialer.residentKb <= 0) {
            state.SkipWithError("a window did not come up (see programs.log of the machine)");
            return;
        }
        state.SetIterationTime(1);
        benchtargets::AddRatioSample("resident memory 5 s after start", "plain dialog", dialer.residentKb / 1024.0,
                                     floor.residentKb / 1024.0, 1.5, "MB");
    }
}
BENCHMARK(IdleMemory)->UseManualTime()->Iterations(1)->Repetitions(3);

}  // namespace
