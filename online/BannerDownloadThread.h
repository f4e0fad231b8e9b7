#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "online/BannerDownloadSocket.h"
#include "online/DownloadParams.h"
#include "online/ExtractArchive.h"
#include "online/IpHelper.h"
#include "platform/WorkerThread.h"

// What the banner thread asks of the main window. Called on the banner
// thread (GetPppAddresses also on a traffic thread), never with a lock of
// the thread held.
class BannerJobOwner {
public:
    virtual ~BannerJobOwner() = default;
    // The first queued job, copied into job; false when none waits.
    virtual bool TakeNextDownloadJob(CDownloadParams& job) = 0;
    // A finished job (a copy); null is ignored.
    virtual void AddReturnedJob(std::unique_ptr<CDownloadParams> job) = 0;
    // The dotted IPv4 addresses of the dial-up adapter.
    virtual void GetPppAddresses(std::vector<std::string>& addresses) = 0;
    // After AddReturnedJob: one of the result codes below.
    virtual void OnBannerJobResult(platform::WPARAM result) = 0;
};

// Fetches the banner sets the main window queues, one at a time, over a
// throttled plain HTTP request: a receive of at most 128 bytes per tick,
// the tick lengthened while the traffic meter sees the user's own traffic
// and shortened again when the line is quiet. A finished archive is checked
// against its MD5 and unpacked into the set's folder.
class CBannerDownloadThread : public platform::WorkerThread, public ArchiveOwner {
public:
    static constexpr platform::UINT WM_APP_NOTIFY = 1225;
    static constexpr platform::WPARAM kJobTick = 1227;
    static constexpr platform::WPARAM kReceiveTick = 1228;
    // Results sent to the owner.
    static constexpr platform::WPARAM kSetInstalled = 1230;
    static constexpr platform::WPARAM kSetFailed = 1231;
    static constexpr platform::WPARAM kSetSkipped = 1232;
    static constexpr platform::UINT kJobTickMs = 500;
    static constexpr int kStartInterval = 50;
    static constexpr int kDefaultSlowInterval = 200;
    static constexpr int kDefaultFastInterval = 100;
    // Bytes per sample and direction above which the line counts as busy.
    static constexpr uint64_t kTrafficLimit = 500;

    // An archive larger than what it may unpack to is no banner set; the
    // throttle slows such a body, but it would still grow without end.
    static constexpr uint64_t kMaxDownloadBytes = kMaxExtractedBytes;

    // The guard texts are the folder endings of the two pre-init sets: only
    // a target folder that contains one of them is emptied before unpacking.
    CBannerDownloadThread(BannerJobOwner* owner, std::string actualSetGuard, std::string defaultSetGuard,
                          uint64_t maxDownloadBytes = kMaxDownloadBytes);
    ~CBannerDownloadThread() override;

    // The running job ends as failed at the next receive tick.
    void Abort();
    // Abort, and end the thread: an unpacking under way stops too. The
    // owner then waits for the thread.
    void RequestClose();
    // One traffic sample of the dial-up line (bytes since the last one).
    void AdaptToTraffic(uint64_t bytesOut, uint64_t bytesIn);

    // The two ticks; the thread's timers run them, tests may call them.
    void StartJob();
    void ReceiveTick();

    bool IsIdle() const;
    int GetReceiveInterval() const;

    // ArchiveOwner
    bool IsClosing() const override { return m_closing; }
    bool IsGuardedFolder(const std::string& folder) const override;

protected:
    bool InitInstance() override;
    int ExitInstance(int runResult) override;
    bool PreTranslateMessage(platform::MSG& msg) override;

private:
    enum Result { kFailed = 0, kDownloaded = 1, kSkipped = 2, kInstalled = 3 };

    void ResetJob();
    void Finish(int result);
    void HandBack(platform::WPARAM code);
    void CloseSocketAndFile();
    std::string DownloadPath() const;
    // Under m_lock.
    void SlowDownLocked();
    void SpeedUpLocked();
    void SyncReceiveTimer();

    static void OnJobTimer(platform::HWND, platform::UINT, platform::UINT_PTR id, platform::DWORD);
    static void OnReceiveTimer(platform::HWND, platform::UINT, platform::UINT_PTR id, platform::DWORD);
    void StartTimer(platform::UINT_PTR& id, platform::UINT ms, platform::TIMERPROC proc);
    void StopTimer(platform::UINT_PTR& id);

    BannerJobOwner* m_owner;
    std::string m_actualSetGuard;
    std::string m_defaultSetGuard;
    const uint64_t m_maxDownloadBytes;

    // The running job; its fields belong to this thread.
    CDownloadParams m_job;
    std::string m_fileName;

    // Under m_lock: the throttle and the flags other threads touch.
    mutable std::mutex m_lock;
    int m_interval = kStartInterval;
    int m_slowInterval = kDefaultSlowInterval;
    int m_fastInterval = kDefaultFastInterval;
    int m_busyIn = 0, m_quietIn = 0, m_busyOut = 0, m_quietOut = 0;
    bool m_idle = true;
    bool m_abort = false;
    std::atomic<bool> m_closing{false};

    int m_file = -1;
    std::shared_ptr<BannerDownloadSocket> m_socket;
    CIpHelper m_ipHelper;
    platform::UINT_PTR m_jobTimer = 0;
    platform::UINT_PTR m_receiveTimer = 0;
    int m_receiveTimerInterval = 0;
};
