// Target: DownloadFile of a 1 MB tariff file from the loopback HTTPS server,
// in the 100-byte reads the transfer uses, takes at most 1.5 times what the
// curl program takes for the same file (its start included).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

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

testsupport::NginxPeer& Peer()
{
    static testsupport::NginxPeer* peer = [] {
        auto* p = new testsupport::NginxPeer(testsupport::TestRoot() / "web");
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

double g_downloadFileSeconds = 0;
double g_curlSeconds = 0;

template <typename Body>
void Timed(benchmark::State& state, double& mean, Body body)
{
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        body();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    mean = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_DownloadFile(benchmark::State& state)
{
    AlwaysOnline host;
    CTarifUpdate transfer(&host);
    const std::string target = (testsupport::TestRoot() / "ours.sic").string();
    const std::string url = Peer().Url("/tarif.dat");
    Timed(state, g_downloadFileSeconds, [&] {
        if (!transfer.DownloadFile(url, target, 0, nullptr) || std::filesystem::file_size(target) != kFileSize)
            state.SkipWithError("download failed");
    });
}
BENCHMARK(BM_DownloadFile)->Iterations(30)->Unit(benchmark::kMillisecond);

// curl trusts what the program trusts: the system's certificates and the test CA.
std::string CurlTrust()
{
    const auto file = testsupport::TestRoot() / "curl-trust.pem";
    testsupport::WriteFile(file, testsupport::ReadFile("/etc/ssl/certs/ca-certificates.crt") +
                                     testsupport::ReadFile(Peer().CaFile()));
    return file.string();
}

void BM_CurlProgram(benchmark::State& state)
{
    const std::string target = (testsupport::TestRoot() / "curl.out").string();
    const std::vector<std::string> args = {"curl", "-s", "-o", target, "--cacert", CurlTrust(), Peer().Url("/tarif.dat")};
    const auto log = testsupport::TestRoot() / "curl.log";
    Timed(state, g_curlSeconds, [&] {
        if (testsupport::RunTool(args, log) != 0)
            state.SkipWithError("curl failed");
    });
}
BENCHMARK(BM_CurlProgram)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    testsupport::TestRoot();
    benchmark::RunSpecifiedBenchmarks();
    if (g_curlSeconds > 0 && g_downloadFileSeconds > 0)
        std::printf("DownloadFile / curl: %.2fx (target at most 1.5x)\n", g_downloadFileSeconds / g_curlSeconds);
    Peer().Stop();
    std::error_code ec;
    std::filesystem::remove_all(testsupport::TestRoot(), ec);
    benchmark::Shutdown();
    return 0;
}
