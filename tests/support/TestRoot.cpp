#include "tests/support/TestRoot.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Clock.h"

namespace testsupport {
namespace {

std::filesystem::path g_root;

void PointEnvironmentAt(const std::filesystem::path& base)
{
    namespace fs = std::filesystem;
    const std::pair<const char*, const char*> folders[] = {
        {"PLATFORM_ROOT", "platform"}, {"HOME", "home"},
        {"XDG_DATA_HOME", "home/.local/share"}, {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_CACHE_HOME", "home/.cache"}, {"XDG_RUNTIME_DIR", "run"},
    };
    for (const auto& [var, sub] : folders) {
        fs::path p = base / sub;
        fs::create_directories(p);
        ::chmod(p.c_str(), 0700);
        ::setenv(var, p.c_str(), 1);
    }
}

}  // namespace

void SetTestProcessEnvironment()
{
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    ::setenv("LANG", "C.UTF-8", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

std::filesystem::path TestRoot()
{
    if (g_root.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vorlando-test-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("cannot make a temporary test folder");
        g_root = tmpl;
        PointEnvironmentAt(g_root / "machine");
        // No bus of the machine's: a desktop's session bus or a system bus
        // would reach the tests' programs on one machine and not on another.
        // Tests that need a bus start their own (BusPeer).
        for (const auto& [var, socket] : {std::pair{"DBUS_SESSION_BUS_ADDRESS", "no-session-bus"},
                                          std::pair{"DBUS_SYSTEM_BUS_ADDRESS", "no-system-bus"}})
            ::setenv(var, ("unix:path=" + (g_root / socket).string()).c_str(), 1);
        // The machines of this process end with it: a RAS manager that a
        // failed or killed test left with a line up does not live on.
        ::setenv("PLATFORM_OWNER_PID", std::to_string(::getpid()).c_str(), 0);
    }
    return g_root;
}

std::filesystem::path PlatformRoot() { return std::getenv("PLATFORM_ROOT"); }

std::filesystem::path FreshMachine(const std::string& name)
{
    // A test's name can be long, and the window sockets of its machine
    // (run/vw-UID/PID.sock) must fit a socket address even under a deep
    // TMPDIR and with seven-digit process ids: long names are cut and told
    // apart by a hash of the whole.
    std::string folder = name;
    if (folder.size() > 32) {
        uint32_t hash = 2166136261u;
        for (unsigned char c : name)
            hash = (hash ^ c) * 16777619u;
        char tail[10];
        std::snprintf(tail, sizeof tail, "-%08x", hash);
        folder = name.substr(0, 23) + tail;
    }
    std::filesystem::path base = TestRoot() / folder;
    std::filesystem::remove_all(base);
    PointEnvironmentAt(base);
    // The new machine's clock has an offset of its own: the last machine's,
    // read a moment ago and kept for a quarter second, is not it.
    platform::clock::RereadOffsetForTest();
    return base;
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes)
{
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace testsupport
