// Banner archives as the banner server sends them: the input is the ZIP
// file, unpacked into a banner folder that the thread may empty first.
// Whatever the archive holds, nothing may appear or change outside the
// target, nothing inside it may be a link, and it may not unpack beyond
// its limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "online/ExtractArchive.h"

namespace {

namespace fs = std::filesystem;

class Owner final : public ArchiveOwner {
public:
    bool IsClosing() const override { return false; }
    bool IsGuardedFolder(const std::string&) const override { return true; }
};

fs::path g_base;

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

// Every path below the folder, with what it is.
std::string Listing(const fs::path& folder)
{
    std::string out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::none, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::file_status status = it->symlink_status(ec);
        out += it->path().string() + (fs::is_symlink(status) ? " link" : fs::is_directory(status) ? " dir" : " file");
        out += '\n';
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_base = fuzzsupport::MakeMachine("bannerfuzz");
    fs::create_directories(g_base / "download");
    fs::create_directories(g_base / "program" / "banner");
    std::ofstream(g_base / "program" / "tarif.dat") << "kept";
    std::ofstream(g_base / "outside") << "kept";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fs::path target = g_base / "program" / "banner";
    std::error_code ec;
    fs::remove_all(target, ec);
    fs::create_directories(target);
    std::ofstream(target / "old.gif") << "old";
    {
        std::ofstream out(g_base / "download" / "banner.zip", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::string before = Listing(g_base);
    Owner owner;
    const bool unpacked = ExtractArchive((g_base / "download").string(), "banner.zip", target.string(), &owner);

    // Outside the banner folder all is as it was.
    std::string after = Listing(g_base);
    std::string beforeOutside, afterOutside;
    auto outside = [&](const std::string& listing) {
        std::string kept;
        size_t start = 0;
        while (start < listing.size()) {
            const size_t end = listing.find('\n', start);
            const std::string line = listing.substr(start, end - start);
            if (line.rfind(target.string() + "/", 0) != 0)
                kept += line + '\n';
            start = end + 1;
        }
        return kept;
    };
    Check(outside(before) == outside(after));
    Check(after.find(" link\n") == std::string::npos);
    uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(target))
        if (entry.is_regular_file())
            total += entry.file_size();
    Check(total <= kMaxExtractedBytes + 3);
    std::ifstream kept(g_base / "program" / "tarif.dat");
    std::string text;
    kept >> text;
    Check(text == "kept");
    (void)unpacked;
    return 0;
}
