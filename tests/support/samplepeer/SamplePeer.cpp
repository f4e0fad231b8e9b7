// The maker's web server for the sample machine of scripts/run: the loopback
// HTTPS peer of the tests, serving the sample message file and tariff file
// under the host name the shipped configuration names. The machine trusts
// its CA and reaches it through net/remap.
//
//   samplepeer FOLDER RESOURCES
//
// Prints the port once it serves; runs until SIGTERM or until its parent
// has gone.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <sys/prctl.h>
#include <unistd.h>

#include "platform/Env.h"
#include "tariff/DataFileScramble.h"
#include "tests/support/NginxPeer.h"
#include "tests/support/TestRoot.h"

namespace fs = std::filesystem;

namespace {

constexpr char kHost[] = "vorlando.xaldo.de";
// The tariff update refuses files of this size or less.
constexpr size_t kTariffSize = 40000;

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

std::string Read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Scrambled(std::string plain)
{
    ScrambleDataFile(reinterpret_cast<unsigned char*>(plain.data()), plain.size());
    return plain;
}

// The sample tariffs, newer than the program's own and padded to the size
// of a real tariff file.
std::string UpdateTariffs(std::string xml)
{
    xml = std::regex_replace(xml, std::regex("<Providerliste date=\"[^\"]*\""), "<Providerliste date=\"2026-12-01\"");
    const size_t end = xml.rfind("</Providerliste>");
    if (end != std::string::npos && xml.size() < kTariffSize)
        xml.insert(end, "<!--" + std::string(kTariffSize - xml.size(), ' ') + "-->\n");
    return Scrambled(xml);
}

void DropRemapOf(const std::string& host)
{
    const fs::path remap = platform::PlatformRoot() / "net" / "remap";
    std::ifstream in(remap);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(host + ":", 0) != 0)
            kept += line + "\n";
    in.close();
    testsupport::WriteFile(remap, kept);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: samplepeer FOLDER RESOURCES\n");
        return 2;
    }
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    const fs::path folder = argv[1];
    const fs::path resources = argv[2];
    std::error_code ec;
    fs::remove_all(folder, ec);
    testsupport::NginxPeer peer(folder, {kHost});
    // The report query follows a "/" ("msg-3.2.xml/?partnerid=..."), which
    // the maker's server answers with the file.
    peer.AddServerConfig("    rewrite ^(.+[^/])/$ $1 last;");
    if (!peer.Start()) {
        std::fprintf(stderr, "samplepeer: %s\n", peer.LastError().c_str());
        return 1;
    }
    testsupport::WriteFile(peer.Www() / "msg" / "msg-3.2.xml", Scrambled(Read(resources / "sample-server" / "msg-3.2.xml")));
    testsupport::WriteFile(peer.Www() / "tarife" / "tarif.dat", UpdateTariffs(Read(resources / "tarif.xml")));
    peer.TrustCaInPlatform();
    DropRemapOf(kHost);
    peer.RemapInPlatform(kHost, 443);
    std::printf("%d\n", peer.Port());
    std::fflush(stdout);
    while (!g_stop && getppid() != 1)
        ::usleep(100000);
    return 0;
}
