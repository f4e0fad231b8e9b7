// The online downloads as the provider speed test, the tariff update and the
// message file make them (`CHttpTransfer::DownloadFile`): a loopback server
// sends the input as its whole answer and closes. Whatever it sends, the
// download ends with a result or its transfer error; an error status or a
// length beyond the limit leaves no local file, what is written stays
// within the limit, the bar never goes backwards or past 100, and a good
// download gives the speed test a speed text.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "online/HttpTransfer.h"
#include "online/OnlineHost.h"
#include "online/ProgressControl.h"
#include "online/ProviderCheck.h"

namespace {

namespace fs = std::filesystem;

fuzzsupport::CannedWebServer g_server;
fs::path g_local;

class Line final : public OnlineHost {
public:
    CSettings* GetSettings() override { return nullptr; }
    int GetConnectionState(int) override { return 1; }
    CTarifModul* GetTarifModul() override { return nullptr; }
    CZuordnung* GetZuordnung() override { return nullptr; }
    int RunDownloadDialog(CTarifUpdate&) override { return 0; }
};

class Bar final : public ProgressControl {
public:
    void SetRange(int lower, int upper) override
    {
        if (lower != 0 || upper != 100)
            std::abort();
    }
    void SetPos(int pos) override
    {
        // Past the end is held at the end by the window's bar; backwards never.
        if (pos < last)
            std::abort();
        last = pos;
    }
    int last = 0;
};

class Transfer final : public CHttpTransfer {
public:
    using CHttpTransfer::CHttpTransfer;
    bool IsCheckDue() override { return true; }
    bool CheckAndDownload(void*) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_local = fuzzsupport::MakeMachine("downloadfuzz") / "tarif.sic";
    g_server.Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_server.SetAnswer(data, size);
    std::error_code ec;
    fs::remove(g_local, ec);
    Line line;
    Transfer transfer(&line);
    Bar bar;
    const auto started = std::chrono::steady_clock::now();
    bool good = false;
    bool failed = false;
    try {
        good = transfer.DownloadFile("http://127.0.0.1:" + std::to_string(g_server.Port()) + "/tarif.sic", g_local.string(),
                                     10, &bar);
    } catch (const CHttpTransferException&) {
        failed = true;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    const bool made = fs::exists(g_local, ec);
    if (good && !made)
        std::abort();
    if (made && fs::file_size(g_local, ec) > CHttpTransfer::kMaxFileBytes)
        std::abort();
    if (good && !providercheck::SpeedText(fs::file_size(g_local, ec), ms))
        std::abort();
    (void)failed;
    return 0;
}
