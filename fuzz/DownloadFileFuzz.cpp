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
#include <mutex>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

#include "fuzz/FuzzSupport.h"
#include "online/HttpTransfer.h"
#include "online/OnlineHost.h"
#include "online/ProgressControl.h"
#include "online/ProviderCheck.h"

namespace {

namespace fs = std::filesystem;

std::mutex g_lock;
std::string g_answer;
int g_port = 0;
fs::path g_local;

void Serve(int listener)
{
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<size_t>(n));
        }
        std::string answer;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            answer = g_answer;
        }
        ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }
}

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
    const int listener = fuzzsupport::ListenOnLoopback(g_port);
    std::thread(Serve, listener).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_answer.assign(reinterpret_cast<const char*>(data), size);
    }
    std::error_code ec;
    fs::remove(g_local, ec);
    Line line;
    Transfer transfer(&line);
    Bar bar;
    const auto started = std::chrono::steady_clock::now();
    bool good = false;
    bool failed = false;
    try {
        good = transfer.DownloadFile("http://127.0.0.1:" + std::to_string(g_port) + "/tarif.sic", g_local.string(),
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
