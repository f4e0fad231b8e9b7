// Makes an update feed from a build: kelpover.xml and one gzip module per
// component of the program folder, with its size, time, version and digest,
// so that an update can be tried end to end from a local HTTPS server.
//
//   mkupdatefeed [--version 3.2.1.8] [--run MODULE=always|cond]... PROGRAM_FOLDER OUT_FOLDER
//
// The components are the deliverables (vorlando, libbrindl.so, kelpoupd)
// and the shared libraries beside them. --version stamps the modules (not
// the program folder) with another version, for a feed newer than the build.
// --run asks the updater to start a module after the installation: always,
// or (cond) only when it was running and had to be closed for it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <zlib.h>

#include <pugixml.hpp>

#include "platform/Folders.h"
#include "updater/FileVersionInfo.h"
#include "updater/MyZip.h"

namespace fs = std::filesystem;

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: mkupdatefeed [--version VERSION] [--run MODULE=always|cond]... PROGRAM_FOLDER OUT_FOLDER\n");
    return 2;
}

std::optional<std::string> Gzip(const std::string& bytes)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    std::string out(deflateBound(&stream, bytes.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return out;
}

std::vector<std::string> Components(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const char* deliverable : {"vorlando", "libbrindl.so", "kelpoupd"}) {
        if (fs::is_regular_file(folder / deliverable))
            names.push_back(deliverable);
        else
            std::fprintf(stderr, "mkupdatefeed: %s is not in %s\n", deliverable, folder.c_str());
    }
    std::vector<std::string> libraries;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.rfind("lib", 0) == 0 && name.size() > 3 &&
            name.compare(name.size() - 3, 3, ".so") == 0 && name != "libbrindl.so")
            libraries.push_back(name);
    }
    std::sort(libraries.begin(), libraries.end());
    names.insert(names.end(), libraries.begin(), libraries.end());
    return names;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string version;
    std::map<std::string, std::string> runs;  // module -> its run attribute
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 && i + 1 < argc) {
            version = argv[++i];
        } else if (std::strcmp(argv[i], "--run") == 0 && i + 1 < argc) {
            const std::string run = argv[++i];
            const size_t equals = run.find('=');
            const std::string mode = equals == std::string::npos ? std::string() : run.substr(equals + 1);
            if (equals == 0 || (mode != "always" && mode != "cond"))
                return Usage();
            runs[run.substr(0, equals)] = mode;
        } else if (argv[i][0] == '-') {
            return Usage();
        } else {
            folders.push_back(argv[i]);
        }
    }
    if (folders.size() != 2)
        return Usage();
    const fs::path programFolder = folders[0];
    const fs::path outFolder = folders[1];
    std::error_code ec;
    fs::create_directories(outFolder, ec);
    if (!fs::is_directory(outFolder)) {
        std::fprintf(stderr, "mkupdatefeed: cannot make %s\n", outFolder.c_str());
        return 1;
    }

    pugi::xml_document feed;
    pugi::xml_node declaration = feed.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = feed.append_child("kelpover");
    std::string feedVersion = version;

    const std::vector<std::string> components = Components(programFolder);
    for (const auto& [name, mode] : runs) {
        if (std::find(components.begin(), components.end(), name) == components.end()) {
            std::fprintf(stderr, "mkupdatefeed: --run %s: %s is no module of the feed\n", mode.c_str(), name.c_str());
            return 1;
        }
    }
    for (const std::string& name : components) {
        const fs::path source = programFolder / name;
        std::optional<std::string> bytes = platform::ReadWholeFile(source);
        struct stat st {};
        if (!bytes || ::stat(source.c_str(), &st) != 0) {
            std::fprintf(stderr, "mkupdatefeed: cannot read %s\n", source.c_str());
            return 1;
        }
        // The stamp goes into a copy, so the build itself keeps its version.
        if (!version.empty() && FindVersionRecord(source)) {
            const fs::path stamped = outFolder / (name + ".stamp");
            if (!platform::WriteFileAtomically(stamped, *bytes, 0600) || !SetFileVersion(stamped, version)) {
                std::fprintf(stderr, "mkupdatefeed: cannot stamp %s\n", name.c_str());
                return 1;
            }
            bytes = platform::ReadWholeFile(stamped);
            fs::remove(stamped, ec);
        }
        std::optional<std::string> packed = bytes ? Gzip(*bytes) : std::nullopt;
        if (!packed || !platform::WriteFileAtomically(outFolder / (name + ".gz"), *packed, 0644)) {
            std::fprintf(stderr, "mkupdatefeed: cannot pack %s\n", name.c_str());
            return 1;
        }
        std::string fileVersion;
        CFileVersionInfo info;
        if (info.Open(source)) {
            fileVersion = info.GetString("FileVersion");
            if (!version.empty()) {
                fileVersion = version;
                std::replace(fileVersion.begin(), fileVersion.end(), '.', ',');
            }
            if (feedVersion.empty())
                feedVersion = info.GetString("ProductVersion");
        }

        pugi::xml_node module = root.append_child("module");
        module.append_attribute("id") = name.c_str();
        // The updater cannot replace its own running file: a script does it after it ends.
        if (name == "kelpoupd")
            module.append_attribute("queue") = "true";
        if (const auto run = runs.find(name); run != runs.end())
            module.append_attribute("run") = run->second.c_str();
        if (!fileVersion.empty())
            module.append_child("fileversion").text() = fileVersion.c_str();
        module.append_child("filesize").text() = static_cast<long long>(packed->size());
        module.append_child("filedate").text() = static_cast<long long>(st.st_mtime);
        module.append_child("path").text() = "%TARGETDIR%";
        module.append_child("md5hash").text() = UpdaterMd5Text(*packed).c_str();
        std::printf("%s %s %zu\n", name.c_str(), fileVersion.empty() ? "-" : fileVersion.c_str(), packed->size());
    }
    root.prepend_attribute("version") = feedVersion.c_str();
    if (!feed.save_file((outFolder / "kelpover.xml").c_str(), "  ")) {
        std::fprintf(stderr, "mkupdatefeed: cannot write kelpover.xml\n");
        return 1;
    }
    return 0;
}
