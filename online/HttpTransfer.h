#pragma once

#include <cstdint>
#include <string>

#include "online/TransferExceptions.h"

class CSettings;
class OnlineHost;
class ProgressControl;

// The download layer of the online services: copies a URL into a local file
// while the dial-up line is up. Subclasses decide when a check is due and
// what a check downloads.
class CHttpTransfer {
public:
    // The dial controller outlives the transfer.
    explicit CHttpTransfer(OnlineHost* provider);
    virtual ~CHttpTransfer() = default;
    CHttpTransfer(const CHttpTransfer&) = delete;
    CHttpTransfer& operator=(const CHttpTransfer&) = delete;

    virtual bool IsCheckDue() = 0;
    // The parent window is not used.
    virtual bool CheckAndDownload(void* parent) = 0;

    // Downloads the URL into the local path (created or truncated), driving
    // the bar from progressStart to 100. FALSE with the line down (nothing is
    // sent) or when the local file cannot be written; throws
    // CHttpTransferException when the URL cannot be opened, the server
    // answers with an error status or names a length beyond kMaxFileBytes
    // (no local file then), or the body breaks off, runs beyond that length
    // or stays below the speed floor (the local file keeps what came).
    bool DownloadFile(const std::string& url, const std::string& localPath, int progressStart,
                      ProgressControl* progress);

    std::string GetDataFolder();
    OnlineHost* GetActiveProvider() const { return m_pActiveProvider; }
    CSettings* GetSettings() const { return m_pSettings; }

    // What the transfer asks for: a pause this long ends it.
    static constexpr unsigned kTimeoutMs = 10000;
    // The body's floor: a tenth of what a 56k modem carries, over half a
    // minute. A slow but honest line (or one the user shares with a
    // browser) passes; a server that trickles the file just fast enough
    // for no pause to run out cannot keep the line, and its costs, for long.
    static constexpr unsigned kSpeedFloorBytesPerSecond = 512;
    static constexpr unsigned kSpeedFloorSpanMs = 30000;
    static constexpr const char* kAgent = "Vorlando Download";
    // No file of ours comes near this; a body beyond it is a server that
    // would otherwise fill the disk while the window waits.
    static constexpr uint64_t kMaxFileBytes = 16u << 20;

private:
    bool Transfer(const std::string& url, const std::string& localPath, int progressStart, ProgressControl* progress);

    OnlineHost* m_pActiveProvider;
    CSettings* m_pSettings;
};
