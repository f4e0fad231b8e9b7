#include "online/HttpTransfer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "foundation/Settings.h"
#include "foundation/StructuredException.h"
#include "foundation/Trace.h"
#include "online/OnlineHost.h"
#include "online/ProgressControl.h"
#include "online/XaldoInternetSession.h"

namespace {

constexpr size_t kReadSize = 100;
// What the bar assumes when the server names no length.
constexpr uint64_t kUnknownSize = 1000;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

CHttpTransfer::CHttpTransfer(OnlineHost* provider)
    : m_pActiveProvider(provider), m_pSettings(provider ? provider->GetSettings() : nullptr)
{
}

std::string CHttpTransfer::GetDataFolder() { return m_pSettings ? m_pSettings->GetDataFolder() : std::string(); }

bool CHttpTransfer::DownloadFile(const std::string& url, const std::string& localPath, int progressStart,
                                 ProgressControl* progress)
{
    try {
        return Transfer(url, localPath, progressStart, progress);
    } catch (const access_violation&) {
        TraceMessage("caught access violation DownloadFile");
        ThrowHttpTransferException(2);
    } catch (const divide_by_zero&) {
        TraceMessage("caught divide by zero DownloadFile");
        ThrowHttpTransferException(3);
    } catch (const structured_exception&) {
        TraceMessage("caught unspecified Structured Exception DownloadFile");
        ThrowHttpTransferException(4);
    }
}

bool CHttpTransfer::Transfer(const std::string& url, const std::string& localPath, int progressStart,
                             ProgressControl* progress)
{
    if (!m_pActiveProvider || m_pActiveProvider->GetConnectionState(-1) != 1)
        return false;
    CXaldoInternetSession session(kAgent);
    if (m_pActiveProvider->GetConnectionState(-1) != 1)
        return false;
    session.SetTimeouts(kTimeoutMs);
    session.SetSpeedFloor(kSpeedFloorBytesPerSecond, kSpeedFloorSpanMs);
    if (progress)
        session.SetCancel([progress] { return progress->Waiting(); });

    // The scheme alone decides TLS, in whatever case it is written; the
    // certificate is always checked.
    uint32_t flags = CXaldoInternetSession::kFlagReload | CXaldoInternetSession::kFlagBinary;
    if (platform::IsHttpsUrl(url))
        flags |= CXaldoInternetSession::kFlagSecure;

    auto fail = [](const std::string& why) {
        TraceMessage("DownloadFile: Abbruch wegen exception: %.255s", why.c_str());
        ThrowHttpTransferException(1);
    };

    TraceMessage("DownloadFile: URL: %s", url.c_str());
    std::string error;
    std::unique_ptr<platform::InternetFile> remote = session.OpenURL(url, flags, error);
    if (!remote)
        fail(error);
    // An error page is not the file asked for: nothing local is made of it.
    if (remote->Status() < 200 || remote->Status() > 299)
        fail("HTTP status " + std::to_string(remote->Status()));

    uint64_t size = kUnknownSize;
    if (remote->Length() > static_cast<int64_t>(kMaxFileBytes))
        fail("body of " + std::to_string(remote->Length()) + " bytes is too large");
    if (remote->Length() >= 0)
        size = static_cast<uint64_t>(remote->Length());
    else
        TraceMessage("DownloadFile: Seek exception: %s", "no Content-Length");

    if (progress)
        progress->SetRange(0, 100);
    progressStart = std::clamp(progressStart, 0, 100);

    std::unique_ptr<std::FILE, FileCloser> local(std::fopen(localPath.c_str(), "wb"));
    if (!local)
        return false;
    char buffer[kReadSize];
    uint64_t total = 0;
    // Short reads are normal on a slow line; only the end of the body ends
    // the loop.
    for (;;) {
        int64_t n = remote->Read(buffer, sizeof buffer);
        if (n < 0)
            fail(remote->Error());
        if (n == 0)
            break;
        total += static_cast<uint64_t>(n);
        if (total > kMaxFileBytes)
            fail("body larger than " + std::to_string(kMaxFileBytes) + " bytes");
        if (progress) {
            const uint64_t span = static_cast<uint64_t>(100 - progressStart);
            progress->SetPos(progressStart + static_cast<int>(CheckedDivide<uint64_t>(span * total, size)));
        }
        if (std::fwrite(buffer, 1, static_cast<size_t>(n), local.get()) != static_cast<size_t>(n)) {
            TraceMessage("DownloadFile: %s kann nicht geschrieben werden", localPath.c_str());
            return false;
        }
    }
    if (std::fclose(local.release()) != 0) {
        TraceMessage("DownloadFile: %s kann nicht geschrieben werden", localPath.c_str());
        return false;
    }
    return true;
}
