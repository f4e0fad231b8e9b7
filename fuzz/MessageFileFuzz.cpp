// The server's message file, plain (the harness scrambles it first, so the
// fuzzer works on the text the descrambler yields), parsed and poured into
// a settings object as at every start.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/Settings.h"
#include "fuzz/FuzzSupport.h"
#include "online/ServerInfo.h"
#include "platform/Env.h"
#include "tariff/DataFileScramble.h"

namespace {

std::filesystem::path g_folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_folder = fuzzsupport::MakeMachine("messagefuzz");
    std::filesystem::create_directories(g_folder / "program");
    std::filesystem::copy_file(std::filesystem::path(SOURCE_DIR) / "resources/secrets.ini",
                               g_folder / "program/secrets.ini");
    platform::SetProgramFolder(g_folder / "program");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    ScrambleDataFile(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    const std::filesystem::path file = g_folder / "ServerInfo.dat";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(size));
    CSettings settings;
    CServerInfo(&settings).ReadServerInfo(file.string());
    return 0;
}
