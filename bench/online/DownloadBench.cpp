// Target: DownloadFile of a 1 MB tariff file from the loopback HTTPS server,
// in the 100-byte reads the transfer uses, takes at most 1.5 times what the
// curl program takes for the same file (its start included).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "Targets.h"
#include "online/OnlineHost.h"
#include "online/TarifUpdate.h"
#include "tests/support/NginxPeer.h"
#include "tests/support/Programs.h"
#include "tests/support/TestRoot.h"

namespace {

constexpr size_t kFileSize = 1 << 20;

// A line that is always up; nothing else is asked for.
class AlwaysOnline : public OnlineHost {
public:
    CSettings* GetSettings() override { return nullptr; }
    int GetConnectionState(int) override { return 1; }
    CTarifModul* GetTarifModul() override { return nullptr; }
    CZuordnung* GetZuordnung() override { return nullptr; }
    int RunDownloadDialog(CTarifUpdate&) override { return 2; }
};

// The peer's folder goes when the process ends, after the peer. The path
// is kept here: the test support's own may be destroyed by then.
struct Cleanup {
    std::filesystem::path root;
    ~Cleanup()
    {
        std::error_code ec;
        if (!root.empty())
            std::filesystem::remove_all(root, ec);
    }
} g_cleanup;

testsupport::NginxPeer& Peer()
{
    static std::unique_ptr<testsupport::NginxPeer> peer = [] {
        g_cleanup.root = testsupport::TestRoot();
        auto p = std::make_unique<testsupport::NginxPeer>(testsupport::TestRoot() / "web");
        if (!p->Start()) {
            std::fprintf(stderr, "nginx: %s\n", p->LastError().c_str());
            std::exit(1);
        }
        std::string body(kFileSize, '\0');
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<char>(i * 131 % 251);
        testsupport::WriteFile(p->Www() / "tarif.dat", body);
        p->TrustCaInPlatform();
        return p;
    }();
    return *peer;
}

double Seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// curl trusts what the program trusts: the system's certificates and the test CA.
std::string CurlTrust()
{
    const auto file = testsupport::TestRoot() / "curl-trust.pem";
    testsupport::WriteFile(file, testsupport::ReadFile("/etc/ssl/certs/ca-certificates.crt") +
                                     testsupport::ReadFile(Peer().CaFile()));
    return file.string();
}

// Each iteration fetches the file both ways, side by side, so a loaded
// machine slows both alike.
void BM_DownloadFileAgainstCurl(benchmark::State& state)
{
    AlwaysOnline host;
    CTarifUpdate transfer(&host);
    const std::string ours = (testsupport::TestRoot() / "ours.sic").string();
    const std::string theirs = (testsupport::TestRoot() / "curl.out").string();
    const std::string url = Peer().Url("/tarif.dat");
    const std::vector<std::string> curl = {"curl", "-s", "-o", theirs, "--cacert", CurlTrust(), url};
    const auto log = testsupport::TestRoot() / "curl.log";
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const bool ok = transfer.DownloadFile(url, ours, 0, nullptr) && std::filesystem::file_size(ours) == kFileSize;
        const double downloadFile = Seconds(start);
        start = std::chrono::steady_clock::now();
        const bool curlOk = testsupport::RunTool(curl, log) == 0;
        const double curlProgram = Seconds(start);
        if (!ok || !curlOk) {
            state.SkipWithError(ok ? "curl failed" : "DownloadFile failed");
            break;
        }
        benchtargets::AddRatioSample("DownloadFile of 1 MB in 100-byte reads", "curl program, same file and trust",
                                     downloadFile * 1000, curlProgram * 1000, 1.5, "ms");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize * 2));
}
BENCHMARK(BM_DownloadFileAgainstCurl)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
