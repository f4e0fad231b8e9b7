#include "updater/BatchScripts.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Env.h"
#include "platform/Folders.h"
#include "platform/Processes.h"

std::filesystem::path UpdaterPrivateFolder()
{
    const std::filesystem::path folder = platform::XdgCacheHome() / "KelpoUpd";
    if (!platform::MakePrivateFolder(folder, 0700) || !platform::IsPrivateFolder(folder))
        return {};
    return folder;
}

std::filesystem::path CreateRunFolder()
{
    const std::filesystem::path base = UpdaterPrivateFolder();
    if (base.empty())
        return {};
    std::string pattern = (base / "run-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

std::string ShellQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

namespace {

// The run folder stays for the scripts started from it; the last of them
// to end takes it along (rmdir leaves a folder that still holds anything).
std::string RemoveEmptyFolderLine(const std::filesystem::path& script)
{
    return "rmdir -- " + ShellQuote(script.parent_path().string()) + " 2>/dev/null || true\n";
}

// Waits while some process uses the file, through fuser when the machine
// has it. fuser takes no "--": it would look for a file of that name, fail,
// and so never wait; a name beginning with "-" is made a path instead.
std::string WhileInUse(const std::filesystem::path& file)
{
    const std::string name = file.string();
    const std::string word = ShellQuote(!name.empty() && name[0] == '-' ? "./" + name : name);
    return "while command -v fuser >/dev/null 2>&1 && fuser -s " + word + " 2>/dev/null; do sleep 1; done\n";
}

}  // namespace

std::string SelfDestructScript(const std::filesystem::path& program, int pid, const std::filesystem::path& script)
{
    const std::string folder = ShellQuote(program.parent_path().string());
    return "cd / || exit 1\n"
           "while kill -0 " + std::to_string(pid) + " 2>/dev/null; do sleep 1; done\n"
           "rm -f -- " + ShellQuote(program.string()) + "\n"
           "rm -f -- " + folder + "/*.rra\n"
           "rmdir -- " + folder + " 2>/dev/null\n"
           "rm -f -- " + ShellQuote(script.string()) + "\n" + RemoveEmptyFolderLine(script);
}

// The program holding the old file is known only as a file in use; its end
// is awaited by the file's users, through fuser when the machine has it.
std::string QueuedCopyScript(const std::filesystem::path& target, const std::filesystem::path& newFile,
                             const std::filesystem::path& script)
{
    const std::string t = ShellQuote(target.string());
    return "cd / || exit 1\n" + WhileInUse(target) +
           "mv -f -- " + ShellQuote(newFile.string()) + " " + t + "\n"
           "rm -f -- " + ShellQuote(script.string()) + "\n" + RemoveEmptyFolderLine(script);
}

std::string QueuedRemoveScript(const std::filesystem::path& target, const std::filesystem::path& script)
{
    const std::string t = ShellQuote(target.string());
    return "cd / || exit 1\n" + WhileInUse(target) +
           "rm -f -- " + t + "\n"
           "rm -f -- " + ShellQuote(script.string()) + "\n" + RemoveEmptyFolderLine(script);
}

std::filesystem::path QueuedScriptPath(const std::filesystem::path& runFolder, const std::string& componentName)
{
    return runFolder / ("_" + componentName + ".sh");
}

bool IsQueuedScriptPending(const std::string& componentName)
{
    const std::filesystem::path base = UpdaterPrivateFolder();
    if (base.empty())
        return false;
    std::error_code ec;
    for (const auto& run : std::filesystem::directory_iterator(base, ec)) {
        const std::filesystem::path script = QueuedScriptPath(run.path(), componentName);
        std::error_code fileError;
        if (std::filesystem::is_regular_file(script, fileError) &&
            // The shell reads its script as it goes: open until it ends.
            !platform::FindProcessesWithFileOpen(script).empty())
            return true;
    }
    return false;
}

bool WriteScript(const std::filesystem::path& script, const std::string& text)
{
    const int fd = ::open(script.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0;
}

bool StartScript(const std::filesystem::path& script)
{
    platform::StartOptions options;
    options.detached = true;
    options.workingFolder = "/";
    platform::HANDLE process = platform::StartProcess({"/bin/sh", script.string()}, options);
    if (!process)
        return false;
    platform::CloseHandle(process);
    return true;
}

std::string UninstallString(const std::filesystem::path& programFolder)
{
    return "\"" + (programFolder / "kelpoupd").string() + "\" /r";
}
