#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "online/HttpTransfer.h"

class CTarif;

// The tariff update: at most one check a day, a look at the server's tariff
// date, and the download of the new tariff file into "tarif.sic", validated
// by the tariff engine before it replaces "tarif.dat". Also the transfer
// object of the message file and banner downloads.
class CTarifUpdate : public CHttpTransfer {
public:
    // code 0 and a text to show; the user value names the receiving window.
    using ProgressCallback = std::function<void(int code, intptr_t user, const std::string& text)>;

    explicit CTarifUpdate(OnlineHost* provider) : CHttpTransfer(provider) {}

    void SetProgressCallback(ProgressCallback callback, intptr_t user);

    // Due on the first call of a day; every call marks today as checked.
    bool IsCheckDue() override;
    // TRUE when new tariff data were installed. May throw CHttpTransferException.
    bool CheckAndDownload(void* parent) override;
    bool IsNewTarifAvailable();
    // The provider speed test for the tariff of the dialed provider: the
    // tariff download, timed; the speed goes into "providercheck.usr" and the
    // result window. TRUE when the download installed new tariff data. May
    // throw CHttpTransferException.
    bool RunProviderTest(const CTarif* tarif);
    // Runs the download window; TRUE when it installed the file. Rethrows a
    // transfer error of the window as CHttpTransferException.
    bool ShowDownloadDialog();
    // Downloads, validates and installs; TRUE when the new tariffs are loaded.
    bool DownloadTarif(ProgressControl* progress, const std::string& installDate, int progressStart);

    // Files and limits the download window shares.
    static constexpr const char* kDownloadFile = "tarif.sic";
    static constexpr const char* kTarifFile = "tarif.dat";
    // A real tariff file is larger; anything this size or smaller is an error page or a stub.
    static constexpr uintmax_t kMinimumSize = 30000;
    static constexpr int kPleaseWaitString = 5713;

    // The downloaded file is big enough to be a tariff file.
    static bool IsLargeEnough(const std::string& path);
    // Validation result 0 or 1 of the tariff engine: puts the download in
    // place of the tariff file in use; false (old file kept) when that fails.
    bool InstallTarifFile();

private:
    void ReportProgress(const std::string& text);

    ProgressCallback m_callback;
    intptr_t m_callbackUser = 0;
};
