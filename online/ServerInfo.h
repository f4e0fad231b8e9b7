#pragma once

#include <string>
#include <vector>

class CHttpTransfer;
class CSettings;
class OnlineHost;
class ProgressControl;

// The server's message file: downloaded at most once a day after a connect
// ("ServerInfo.sic", installed as "ServerInfo.dat" only after it parsed),
// read at every start, and poured into the settings object, where the other
// services find the URLs, dates, thresholds, tips and banner sets it names.
// Made on the stack for one job.
class CServerInfo {
public:
    // One value of the file: element name, typ, text (umlauts folded).
    struct Value {
        std::string element, typ, text;
    };

    // settings: the object to fill for ReadServerInfo; UpdateServerInfo
    // takes the dial controller's.
    explicit CServerInfo(CSettings* settings = nullptr) : m_pSettings(settings) {}

    // True when the message file is due today (and marks today as done).
    bool UpdateNecessary();
    // With download: fetch, check, install, parse; TRUE only when a fresh
    // file arrived. Without: parse the stored file. The progress, when
    // given, is the window's that waits for the download (and may serve
    // its events meanwhile); the banner file's download takes it too.
    bool UpdateServerInfo(OnlineHost* controller, bool download, bool checkBanner,
                          ProgressControl* progress = nullptr);
    // Parses one file into the settings object; nothing is stored from a
    // file that is not whole and well-formed.
    bool ReadServerInfo(const std::string& path);
    bool IsBannerUpdateDue();
    void UpdateBanner(CHttpTransfer& transfer, ProgressControl* progress = nullptr);

    // The values of a message file in document order; false when it cannot
    // be read or is not a whole, well-formed document.
    static bool ParseFile(const std::string& path, std::vector<Value>& values);
    static bool ParseBuffer(std::string bytes, std::vector<Value>& values);

    const std::string& GetServerBannerDate() const { return m_serverBannerDate; }

private:
    void Store(const Value& value);
    void StoreUrl(const std::string& typ, const std::string& text);
    void StoreActiveIndex(const std::string& text);

    CSettings* m_pSettings;
    std::string m_serverBannerDate;
};
