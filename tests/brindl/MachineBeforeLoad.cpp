// The dialing library reads its configuration, and with it the registry,
// while it is being loaded: before main, before the shared test main has
// made this process a machine of its own. So the process gets a throw-away
// machine even earlier, from the executable's pre-initialisers, which run
// before those of any library. Only C calls: nothing else is set up yet.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

char g_root[256];

void RemoveRoot()
{
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
}

void MakeEarlyMachine(int, char**, char**)
{
    const char* tmp = std::getenv("TMPDIR");
    std::snprintf(g_root, sizeof g_root, "%s/brindl-load-XXXXXX", tmp && *tmp ? tmp : "/tmp");
    if (!::mkdtemp(g_root)) {
        g_root[0] = '\0';
        return;
    }
    const char* const folders[][2] = {
        {"PLATFORM_ROOT", "platform"}, {"HOME", "home"}, {"XDG_DATA_HOME", "data"},
        {"XDG_CONFIG_HOME", "config"}, {"XDG_CACHE_HOME", "cache"}, {"XDG_RUNTIME_DIR", "run"},
    };
    for (const auto& folder : folders) {
        char path[300];
        std::snprintf(path, sizeof path, "%s/%s", g_root, folder[1]);
        ::mkdir(path, 0700);
        ::setenv(folder[0], path, 1);
    }
    std::atexit(RemoveRoot);
}

__attribute__((section(".preinit_array"), used)) void (*const g_makeEarlyMachine)(int, char**, char**) =
    MakeEarlyMachine;

}  // namespace
