// The enciphered configuration "config.dat" beside the program: the input
// is its plain text, enciphered as the tool that makes it does and read by
// the dialer's and the updater's configuration. What the file names may
// not reach outside the folders it is meant for: the shortcut icon is made
// in the program folder only, and the data folder name stays below the
// user's application data.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/KelpoConfig.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Env.h"
#include "updater/UpdaterConfig.h"

namespace {

namespace fs = std::filesystem;

fs::path g_base;
fs::path g_program;
const std::string kKey = "fuzzing key";

#define Check(holds) do { if (!(holds)) { std::fprintf(stderr, "failed: %s\n", #holds); std::abort(); } } while (0)

std::string Listing(const fs::path& folder)
{
    std::string out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::none, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The machine's registry store comes and goes with its journal.
        if (it->path().filename() == "registry") {
            it.disable_recursion_pending();
            continue;
        }
        out += it->path().string() + '\n';
    }
    return out;
}

// A name below the base folder that cannot leave it: relative, and no
// part (between either kind of separator) is "..".
bool StaysBelow(const std::string& name)
{
    const fs::path path(name);
    if (name.empty() || path.is_absolute() || path.has_root_name())
        return false;
    std::string part;
    for (const char c : name + "/") {
        if (c == '/' || c == '\\') {
            if (part == "..")
                return false;
            part.clear();
        } else {
            part += c;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_base = fuzzsupport::MakeMachine("configfuzz");
    g_program = g_base / "program";
    fs::create_directories(g_program);
    platform::SetProgramFolder(g_program);
    std::ofstream(g_program / "secrets.ini") << "[Cipher]\nKeyText=" << kKey << "\n";
    std::ofstream(g_program / "icon.ico") << "icon";
    // The machine's folders are made at the first use.
    KelpoConfig first;
    (void)first.GetDistributionEncoded();
    (void)first.GetAffiliateEncoded();
    fs::remove(first.GetIconPath());
    updater::KelpoConfig second("QorUpd.exe");
    std::ofstream(g_program / "icon.ico") << "icon";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string plain(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(g_program / "config.dat", std::ios::binary | std::ios::trunc);
        const std::string ciphered = CipherConfigText(plain, kKey);
        out.write(ciphered.data(), static_cast<std::streamsize>(ciphered.size()));
    }
    const std::string before = Listing(g_base);

    KelpoConfig dialer;
    (void)dialer.GetPartnerIdEncoded();
    (void)dialer.GetDistributionEncoded();
    (void)dialer.GetAffiliateEncoded();
    Check(StaysBelow(dialer.GetAppDataPath()));
    const fs::path icon = dialer.GetIconPath();
    Check(icon.parent_path() == g_program);

    updater::KelpoConfig updater("QorUpd.exe");
    Check(StaysBelow(updater.GetAppDataPath()));

    // Nothing new but an icon of the program folder.
    std::string after = Listing(g_base);
    if (after != before) {
        const std::string made = icon.string() + '\n';
        const size_t at = after.find(made);
        Check(at != std::string::npos);
        after.erase(at, made.size());
        if (after != before)
            std::fprintf(stderr, "before:\n%s\nafter:\n%s\n", before.c_str(), after.c_str());
        Check(after == before);
        fs::remove(icon);
    }
    return 0;
}
