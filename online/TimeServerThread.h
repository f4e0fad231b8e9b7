#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "online/SntpClient.h"
#include "platform/WorkerThread.h"

// The time check after a connect: asks the servers of "timeserver.srv" (the
// first two preferred, failure counts kept in "timeserver.cfg") for the time
// and corrects the program's clock when it is more than 45 seconds off. Its
// one result goes to the status window as WM_TIMESERVER_RESULT, posted with a
// copy of the offset text, so a window that waits for this thread to stop
// never blocks it.
class CTimeServerThread : public platform::WorkerThread {
public:
    static constexpr platform::UINT WM_TIMESERVER_RESULT = 1036;
    static constexpr int kSynchronised = 1038;
    static constexpr int kFailed = 1039;
    static constexpr int kClockRight = 1040;
    static constexpr int kPort = 123;

    struct TIME_SERVER {
        char name[256]{};
        int32_t failures = 0;
    };
    static_assert(sizeof(TIME_SERVER) == 260);

    CTimeServerThread(platform::HWND statusWindow, const std::string& programFolder, const std::string& cfgFile);
    ~CTimeServerThread() override;

    // Last Sunday of March 01:00 UTC up to the last Sunday of October 01:00 UTC.
    static bool IsEuSummerTime(std::time_t utc);
    // German local time by the fixed rule, as seconds in the same count as UTC.
    static std::time_t GermanLocal(std::time_t utc);

    // The servers as loaded (for tests and traces).
    const std::vector<TIME_SERVER>& Servers() const { return m_servers; }

protected:
    int Run() override;
    bool PreTranslateMessage(platform::MSG& msg) override;

private:
    enum class Outcome { Failed, Right, Set, NotSet };

    void Poll();
    void Start();
    bool LoadServers();
    bool ReadServerFile();
    bool WriteCache() const;
    void SelectAndConnect();
    void OnAnswer(const CSntpClient::NtpServerResponse& response);
    void OnAttemptEnd(Outcome outcome);
    void SendResult(int code, double offset);
    std::string ServerFile() const;

    platform::HWND m_statusWindow{};
    std::string m_programFolder;
    std::string m_cfgFile;
    std::vector<TIME_SERVER> m_servers;
    int m_current = 0;
    int m_attempts = 0;
    int m_polls = 0;
    bool m_started = false;
    bool m_stop = false;
    bool m_resultSent = false;
    double m_offset = 0;
    std::shared_ptr<CSntpClient> m_client;
    std::mt19937 m_random;
};
