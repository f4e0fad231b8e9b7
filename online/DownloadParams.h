#pragma once

#include <memory>
#include <mutex>
#include <string>

// One banner set to fetch: where the archive goes while it is fetched,
// where it is unpacked, where it comes from, what it must hash to, the
// set's date from the message file and the date recorded when it was last
// installed, the registry value that records it, and the two receive
// intervals of the throttle. The main window and the banner thread both
// touch a record, so every field is read and written under its lock; each
// hand-over between threads copies the record.
class CDownloadParams {
public:
    CDownloadParams() = default;
    CDownloadParams(const CDownloadParams& other);
    CDownloadParams& operator=(const CDownloadParams& other);

    void SetDownloadFolder(const std::string& folder);
    std::string GetDownloadFolder() const;
    void SetTargetFolder(const std::string& folder);
    std::string GetTargetFolder() const;
    void SetUrl(const std::string& url);
    std::string GetUrl() const;
    void SetHash(const std::string& hash);
    std::string GetHash() const;
    void SetStamp(const std::string& stamp);
    std::string GetStamp() const;
    void SetStoredStamp(const std::string& stamp);
    std::string GetStoredStamp() const;
    void SetValueName(const std::string& name);
    std::string GetValueName() const;
    void SetSlowInterval(int ms);
    int GetSlowInterval() const;
    void SetFastInterval(int ms);
    int GetFastInterval() const;

    std::unique_ptr<CDownloadParams> Copy() const { return std::make_unique<CDownloadParams>(*this); }

private:
    struct Fields {
        std::string downloadFolder, targetFolder, url, hash, stamp, storedStamp, valueName;
        int slowInterval = 0;
        int fastInterval = 0;
    };
    Fields Snapshot() const;

    mutable std::mutex m_lock;
    Fields m_fields;
};
