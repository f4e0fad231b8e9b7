// Installs the crash-report hook from the folder given and then dies of an
// unhandled exception: qfa_crash FOLDER
#include <stdexcept>

#include "foundation/CrashReport.h"
#include "platform/Env.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    platform::SetProgramFolder(argv[1]);
    QFA reporter(std::string(argv[1]) + "/", "3.2.1.7", "Vorlando 3.2");
    throw std::runtime_error("unhandled");
}
