// Command lines of the dialer and the updater, arguments cut at NUL: another
// program may start either with anything.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Vorlando2xApp.h"
#include "updater/UpdateCommandLineInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> arguments(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back() += static_cast<char>(data[i]);
    }
    CUpdateCommandLineInfo updater;
    updater.Parse(arguments);
    arguments.insert(arguments.begin(), "vorlando");
    CVorlando2xApp app(arguments);
    app.CheckCommandLine();
    return 0;
}
