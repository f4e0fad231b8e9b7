// A child for the process tests.
// Usage: proc_child exit N | proc_child sleep | proc_child args FILE ARG...
// "args" writes its working folder and then each argument on a line to FILE.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sys/prctl.h>

#include "platform/Messages.h"

int main(int argc, char** argv)
{
    // Uses the platform library, so the tests can find it among our mappings.
    (void)platform::RegisterWindowMessage("proc_child");
    std::string mode = argc > 1 ? argv[1] : "";
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test that died
    if (mode == "exit" && argc > 2)
        return std::atoi(argv[2]);
    if (mode == "args" && argc > 2) {
        std::ofstream out(argv[2]);
        out << std::filesystem::current_path().string() << "\n";
        for (int i = 3; i < argc; ++i)
            out << argv[i] << "\n";
        return 0;
    }
    if (mode == "sleep")
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    return 0;
}
