// The updater's version file from the update server: read into the
// catalogue, then the catalogue held against the machine, as a check does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "updater/QorUpdApp.h"
#include "updater/UpdaterLog.h"

namespace {

std::filesystem::path g_folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_folder = fuzzsupport::MakeMachine("versionfuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path file = g_folder / "kelpover.xml";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
    UpdaterLog::Instance().Clear();
    CQorUpdApp app({});
    app.SetOsClass(4);
    app.SetTempFolder(g_folder / "temp");
    if (app.ReadVersionFile(file)) {
        app.ReadLocalVersions();
        app.SelectUpdates();
        for (const CUpdateFile& component : app.GetCatalogue()) {
            (void)component.GetLocalPath();
            (void)component.GetInstallPath();
            (void)component.IsNewer(4);
        }
    }
    return 0;
}
