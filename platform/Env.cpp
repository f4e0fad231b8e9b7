/*
 * Works out the user's and the platform's folders from environment variables, with fallbacks below
 * the home folder. The functions build on each other: the runtime folder falls back on the
 * platform root, and that on the data folder. The variables are read at each call, so a change
 * counts at once; only the program folder set by hand is stored, under a lock.
 */
#include "platform/Env.h"

#include <cstdlib>
#include <mutex>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::mutex g_lock;
std::filesystem::path g_programFolder;

std::filesystem::path FromEnv(const char* name, const std::filesystem::path& fallback)
{
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as not set.
    if (v && *v)
        return v;
    return fallback;
}

}  // namespace

bool MakePrivateFolder(const std::filesystem::path& folder, unsigned mode)
{
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder.parent_path(), ec);
        // Another process may create the folder after the check above, so EEXIST is no failure;
        // the last line then tells whether it really is a folder. One that already exists keeps
        // its mode.
        if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST)
            return false;
    }
    return std::filesystem::is_directory(folder, ec);
}

std::filesystem::path HomeFolder()
{
    if (const char* h = std::getenv("HOME"); h && *h)
        return h;
    if (passwd* pw = ::getpwuid(::getuid()))
        return pw->pw_dir;
    return "/";
}

std::filesystem::path XdgDataHome() { return FromEnv("XDG_DATA_HOME", HomeFolder() / ".local/share"); }
std::filesystem::path XdgConfigHome() { return FromEnv("XDG_CONFIG_HOME", HomeFolder() / ".config"); }
std::filesystem::path XdgCacheHome() { return FromEnv("XDG_CACHE_HOME", HomeFolder() / ".cache"); }

std::filesystem::path PlatformRoot()
{
    // Asked at every registry, RAS and settings access (the connection watch
    // alone many times a second): one look at the folder, and the fallback
    // is only worked out when the variable is not set.
    const char* v = std::getenv("PLATFORM_ROOT");
    std::filesystem::path root = v && *v ? std::filesystem::path(v) : XdgDataHome() / "Xaldo/platform";
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        MakePrivateFolder(root);
    return root;
}

std::filesystem::path XdgRuntimeDir()
{
    if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v && *v)
        return v;
    std::filesystem::path dir = PlatformRoot() / "run";
    MakePrivateFolder(dir);
    return dir;
}

std::filesystem::path ProgramFolder()
{
    std::lock_guard lock(g_lock);
    if (!g_programFolder.empty())
        return g_programFolder;
    std::error_code ec;
    // The link names the running binary whatever the current folder or argv[0] says.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

void SetProgramFolder(const std::filesystem::path& folder)
{
    std::lock_guard lock(g_lock);
    g_programFolder = folder;
}

}  // namespace platform
