#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

// Starting the programs of the program folder (and helper programs) as real
// processes from tests: argument lists, never a shell.
namespace testsupport {

struct ProgramRun {
    int exitCode = -1;   // -1 when it could not start or did not exit normally
    std::string output;  // standard output
};

// args[0] without a slash names a program of the program folder.
std::string ProgramPath(const std::string& name);

// The files the build puts into its program folder, as paths relative to
// it, from the build's own list: a run of the program from there leaves
// files beside them (its tariff assignments, logs, icons) that are no
// build's, and a test must not start with them.
std::vector<std::filesystem::path> BuiltProgramFiles();

// A program folder of a test's own made of the build's files, so that what
// the program writes beside itself stays the test's: symbolic links, but
// for the programs named in hardLinked (a program finds its folder through
// its own file), which are hard links, or copies where none can be made.
// The files of the build's subfolders only when withSubfolders.
void LinkBuiltProgramFiles(const std::filesystem::path& folder, const std::vector<std::string>& hardLinked,
                           bool withSubfolders = false);

// For a child between fork and exec: it gets SIGKILL when the thread that
// started it ends, so a test that crashed or was killed leaves no program
// running. False when parent (the starting process) has already gone.
bool EndWithParent(pid_t parent);

// Starts the program with its standard output on a pipe; returns the pid
// (-1 on failure) and the read end in *outFd. It ends with the test (above).
pid_t StartProgram(const std::vector<std::string>& args, int* outFd);

// Runs the program to its end and collects its standard output.
ProgramRun RunProgram(const std::vector<std::string>& args);

// A process that is not our child has ended once it is gone or a zombie:
// its reaping is up to the process that adopted it (an init may take
// seconds, or never do it).
bool ProcessEnded(pid_t pid);

// The soft limit on core files of a running process as /proc shows it: a
// number of bytes or "unlimited"; empty when it cannot be read.
std::string CoreFileLimit(pid_t pid);

// While it lives, this process and the programs it starts may write core
// files of up to limit() bytes (the sanitizers of a test build included).
// limit() is 0 when the user's hard limit allows none.
class CoreFilesAllowed {
public:
    CoreFilesAllowed();
    ~CoreFilesAllowed();
    CoreFilesAllowed(const CoreFilesAllowed&) = delete;
    CoreFilesAllowed& operator=(const CoreFilesAllowed&) = delete;
    unsigned long limit() const { return m_limit; }

private:
    unsigned long m_limit = 0;
    unsigned long m_softBefore = 0;
    bool m_hadAsanOptions = false;
    std::string m_asanOptions;
};

// Starts a system tool found on PATH (nginx, openssl, ...) with no input and
// its standard output and error appended to log; returns the pid or -1. The
// tool gets SIGTERM when the thread that started it ends.
pid_t StartTool(const std::vector<std::string>& args, const std::filesystem::path& log);

// Runs a system tool to its end; its exit code, or -1.
int RunTool(const std::vector<std::string>& args, const std::filesystem::path& log);

}  // namespace testsupport
