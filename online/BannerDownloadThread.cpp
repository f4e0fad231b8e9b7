#include "online/BannerDownloadThread.h"

#include <cerrno>
#include <filesystem>
#include <map>

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include "foundation/Md5.h"
#include "foundation/Trace.h"
#include "platform/Timers.h"

namespace {

// Timer id to thread, for the timer procedures. The traffic thread's
// samples and the banner thread's own ticks both reach it.
std::mutex& MapLock()
{
    static std::mutex lock;
    return lock;
}
std::map<platform::UINT_PTR, CBannerDownloadThread*>& TimerMap()
{
    // Never destroyed: a thread's timer may still fire while the process ends.
    static auto* map = new std::map<platform::UINT_PTR, CBannerDownloadThread*>;
    return *map;
}

std::vector<uint32_t> NetworkOrder(const std::vector<std::string>& dotted)
{
    std::vector<uint32_t> out;
    for (const std::string& text : dotted) {
        in_addr a{};
        if (::inet_pton(AF_INET, text.c_str(), &a) == 1)
            out.push_back(a.s_addr);
    }
    return out;
}

}  // namespace

CBannerDownloadThread::CBannerDownloadThread(BannerJobOwner* owner, std::string actualSetGuard,
                                             std::string defaultSetGuard, uint64_t maxDownloadBytes)
    : m_owner(owner),
      m_actualSetGuard(std::move(actualSetGuard)),
      m_defaultSetGuard(std::move(defaultSetGuard)),
      m_maxDownloadBytes(maxDownloadBytes)
{
    ResetJob();
}

CBannerDownloadThread::~CBannerDownloadThread()
{
    StopTimer(m_jobTimer);
    StopTimer(m_receiveTimer);
    CloseSocketAndFile();
}

bool CBannerDownloadThread::IsGuardedFolder(const std::string& folder) const
{
    for (const std::string* guard : {&m_actualSetGuard, &m_defaultSetGuard})
        if (!guard->empty() && folder.find(*guard) != std::string::npos)
            return true;
    return false;
}

bool CBannerDownloadThread::IsIdle() const
{
    std::lock_guard lock(m_lock);
    return m_idle;
}

int CBannerDownloadThread::GetReceiveInterval() const
{
    std::lock_guard lock(m_lock);
    return m_interval;
}

// Thread ------------------------------------------------------------------

bool CBannerDownloadThread::InitInstance()
{
    // Thread timers belong to the thread that sets them.
    StartTimer(m_jobTimer, kJobTickMs, &CBannerDownloadThread::OnJobTimer);
    return true;
}

int CBannerDownloadThread::ExitInstance(int runResult)
{
    StopTimer(m_jobTimer);
    StopTimer(m_receiveTimer);
    CloseSocketAndFile();
    return runResult;
}

bool CBannerDownloadThread::PreTranslateMessage(platform::MSG& msg)
{
    if (msg.hwnd)
        return false;
    if (msg.message == WM_APP_NOTIFY && msg.wParam == kJobTick) {
        StartJob();
        return true;
    }
    if (msg.message == WM_APP_NOTIFY && msg.wParam == kReceiveTick) {
        ReceiveTick();
        return true;
    }
    if (msg.message == platform::WM_CLOSE) {
        {
            std::lock_guard lock(m_lock);
            m_abort = true;
        }
        m_closing = true;
        platform::PostQuitMessage(0);
        return true;
    }
    return false;
}

void CBannerDownloadThread::Abort()
{
    std::lock_guard lock(m_lock);
    m_abort = true;
}

void CBannerDownloadThread::RequestClose()
{
    Abort();
    m_closing = true;
    PostThreadMessage(platform::WM_CLOSE);
}

// Timers ------------------------------------------------------------------

void CBannerDownloadThread::StartTimer(platform::UINT_PTR& id, platform::UINT ms, platform::TIMERPROC proc)
{
    std::lock_guard lock(MapLock());
    if (id) {
        platform::KillTimer(platform::HWND{}, id);
        TimerMap().erase(id);
    }
    id = platform::SetTimer(platform::HWND{}, 0, ms, proc);
    if (id)
        TimerMap()[id] = this;
}

void CBannerDownloadThread::StopTimer(platform::UINT_PTR& id)
{
    std::lock_guard lock(MapLock());
    if (!id)
        return;
    platform::KillTimer(platform::HWND{}, id);
    TimerMap().erase(id);
    id = 0;
}

void CBannerDownloadThread::OnJobTimer(platform::HWND, platform::UINT, platform::UINT_PTR id, platform::DWORD)
{
    std::lock_guard lock(MapLock());
    auto it = TimerMap().find(id);
    if (it != TimerMap().end())
        it->second->PostThreadMessage(WM_APP_NOTIFY, kJobTick, 0);
}

void CBannerDownloadThread::OnReceiveTimer(platform::HWND, platform::UINT, platform::UINT_PTR id, platform::DWORD)
{
    std::lock_guard lock(MapLock());
    auto it = TimerMap().find(id);
    if (it != TimerMap().end())
        it->second->PostThreadMessage(WM_APP_NOTIFY, kReceiveTick, 0);
}

// The throttle changes the interval on the traffic thread; the tick itself
// is restarted here, on the thread that owns it, so a traffic thread that
// ends takes no timer of ours with it.
void CBannerDownloadThread::SyncReceiveTimer()
{
    const int interval = GetReceiveInterval();
    if (m_receiveTimer && interval == m_receiveTimerInterval)
        return;
    StartTimer(m_receiveTimer, static_cast<platform::UINT>(interval), &CBannerDownloadThread::OnReceiveTimer);
    m_receiveTimerInterval = interval;
}

// Jobs ----------------------------------------------------------------------

void CBannerDownloadThread::ResetJob()
{
    m_job = CDownloadParams();
    m_fileName.clear();
    std::lock_guard lock(m_lock);
    m_interval = kStartInterval;
    m_slowInterval = kDefaultSlowInterval;
    m_fastInterval = kDefaultFastInterval;
    m_busyIn = m_quietIn = m_busyOut = m_quietOut = 0;
    m_idle = true;
    m_abort = false;
}

std::string CBannerDownloadThread::DownloadPath() const { return m_job.GetDownloadFolder() + "/" + m_fileName; }

void CBannerDownloadThread::StartJob()
{
    if (!m_owner || !IsIdle())
        return;
    ResetJob();
    CDownloadParams job;
    if (!m_owner->TakeNextDownloadJob(job))
        return;
    m_job = job;
    {
        std::lock_guard lock(m_lock);
        // A message file without usable intervals keeps the defaults: a
        // tick of 0 ms would spin.
        if (job.GetSlowInterval() > 0)
            m_slowInterval = job.GetSlowInterval();
        if (job.GetFastInterval() > 0)
            m_fastInterval = job.GetFastInterval();
        m_busyIn = m_quietIn = m_busyOut = m_quietOut = 0;
    }
    const std::string stamp = m_job.GetStamp();
    if (!stamp.empty() && stamp == m_job.GetStoredStamp()) {
        Finish(kSkipped);
        return;
    }

    TraceMessage("m_filePath = %s, m_strURL = %s", m_job.GetDownloadFolder().c_str(), m_job.GetUrl().c_str());
    {
        std::lock_guard lock(m_lock);
        m_idle = false;
    }
    CloseSocketAndFile();
    m_socket = std::make_shared<BannerDownloadSocket>();
    bool ok = m_socket->Connect(m_job.GetUrl(), [this] {
        std::lock_guard lock(m_lock);
        return m_abort || m_closing;
    });
    if (ok) {
        m_fileName = m_socket->FileName();
        const std::string path = DownloadPath();
        // Never through a link someone left under the archive's name.
        m_file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        TraceMessage(m_file >= 0 ? "File %s is open\n" : "File %s is not open\n", path.c_str());
        ok = m_file >= 0 && m_socket->SendGet();
    }
    if (!ok) {
        CloseSocketAndFile();
        Finish(kFailed);
        return;
    }
    SyncReceiveTimer();
}

void CBannerDownloadThread::ReceiveTick()
{
    if (IsIdle())
        return;
    bool abort;
    {
        std::lock_guard lock(m_lock);
        abort = m_abort;
    }
    BannerDownloadSocket::Received received = BannerDownloadSocket::Received::Failed;
    if (!abort && m_socket)
        received = m_socket->Receive(m_file, m_maxDownloadBytes);
    switch (received) {
    case BannerDownloadSocket::Received::Data:
    case BannerDownloadSocket::Received::Nothing:
        SyncReceiveTimer();
        return;
    case BannerDownloadSocket::Received::Closed:
        CloseSocketAndFile();
        Finish(kDownloaded);
        return;
    case BannerDownloadSocket::Received::Failed:
        CloseSocketAndFile();
        Finish(kFailed);
        return;
    }
}

void CBannerDownloadThread::Finish(int result)
{
    StopTimer(m_receiveTimer);
    std::error_code ec;
    switch (result) {
    case kFailed:
        // Without a file name nothing was written; the folder itself stays.
        if (!m_fileName.empty() && std::filesystem::exists(DownloadPath(), ec) &&
            !std::filesystem::remove(DownloadPath(), ec))
            TraceMessage("Fehler beim Löschen von %s", DownloadPath().c_str());
        {
            std::lock_guard lock(m_lock);
            m_idle = true;
        }
        HandBack(kSetFailed);
        break;
    case kDownloaded: {
        {
            std::lock_guard lock(m_lock);
            m_idle = true;
        }
        bool installed = false;
        try {
            if (!CheckFileMd5(DownloadPath(), m_job.GetHash())) {
                // The file stays for a look at what came.
                HandBack(kSetFailed);
                break;
            }
            installed = ExtractArchive(m_job.GetDownloadFolder(), m_fileName, m_job.GetTargetFolder(), this);
        } catch (...) {
            installed = false;
        }
        Finish(installed ? kInstalled : kFailed);
        break;
    }
    case kSkipped:
        {
            std::lock_guard lock(m_lock);
            m_idle = true;
        }
        HandBack(kSetSkipped);
        break;
    case kInstalled:
        std::filesystem::remove(DownloadPath(), ec);
        HandBack(kSetInstalled);
        break;
    default:
        break;
    }
}

void CBannerDownloadThread::HandBack(platform::WPARAM code)
{
    if (!m_owner)
        return;
    m_owner->AddReturnedJob(m_job.Copy());
    m_owner->OnBannerJobResult(code);
}

void CBannerDownloadThread::CloseSocketAndFile()
{
    if (m_socket)
        m_socket->Close();
    m_socket.reset();
    if (m_file >= 0)
        ::close(m_file);
    m_file = -1;
}

// Throttle ------------------------------------------------------------------

void CBannerDownloadThread::AdaptToTraffic(uint64_t bytesOut, uint64_t bytesIn)
{
    // Asked before our lock is taken: the owner answers under a lock of its
    // own, which it may hold while it calls here.
    std::vector<std::string> ppp;
    if (m_owner)
        m_owner->GetPppAddresses(ppp);
    std::lock_guard lock(m_lock);
    if (m_idle)
        return;
    if (bytesIn > kTrafficLimit) {
        TraceMessage("InBytes > DOWNLOAD_IN_LIMIT");
        ++m_busyIn;
        m_quietIn = 0;
    } else {
        ++m_quietIn;
        m_busyIn = 0;
    }
    if (bytesOut > kTrafficLimit) {
        TraceMessage("OutBytes > DOWNLOAD_OUT_LIMIT");
        ++m_busyOut;
        m_quietOut = 0;
    } else {
        ++m_quietOut;
        m_busyOut = 0;
    }
    if (m_busyIn == 2 || m_busyOut == 2) {
        if (m_ipHelper.GetTcpPeerCount(NetworkOrder(ppp)) > 1)
            SlowDownLocked();
        else
            SpeedUpLocked();
    }
    if (m_busyIn > 4 || m_busyOut > 4)
        SlowDownLocked();
    if (m_quietIn > 2 && m_quietOut > 2)
        SpeedUpLocked();
}

void CBannerDownloadThread::SlowDownLocked()
{
    if (m_interval < m_slowInterval) {
        m_interval = m_slowInterval;
        TraceMessage("langsamer timeOut = %d\r\n", m_interval);
    }
    m_busyIn = m_busyOut = 0;
}

void CBannerDownloadThread::SpeedUpLocked()
{
    if (m_fastInterval < m_interval) {
        m_interval = m_fastInterval;
        TraceMessage("Schneller timeOut = %d\r\n", m_interval);
    }
    m_quietIn = m_quietOut = 0;
}
