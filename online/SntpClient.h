#pragma once

#include <string>

#include "online/NtpTimestamp.h"

// One SNTP exchange over a connected datagram socket: a client request, then
// the server's answer checked as a client must check it (mode 4, leap
// indicator not 3 = unsynchronised, stratum 1-15, our transmit time echoed as
// originate, a transmit time, sent by the server we asked). Port 123 reaches a
// test peer through net/remap under PLATFORM_ROOT.
class CSntpClient {
public:
    struct NtpServerResponse {
        int m_nLeapIndicator = 0;
        int m_nStratum = 0;
        NtpTimestamp m_OriginateTime;    // T1
        NtpTimestamp m_ReceiveTime;      // T2
        NtpTimestamp m_TransmitTime;     // T3
        NtpTimestamp m_DestinationTime;  // T4
        double m_RoundTripDelay = 0;
        double m_LocalClockOffset = 0;
    };

    enum class Answer { None, Failed, Received };

    CSntpClient() = default;
    ~CSntpClient();
    CSntpClient(const CSntpClient&) = delete;
    CSntpClient& operator=(const CSntpClient&) = delete;

    bool HasSocket() const { return m_socket >= 0; }
    bool CreateSocket(std::string& error);
    bool Connect(const std::string& host, int port, std::string& error);
    // Waits up to the time-out for the socket to take the packet.
    bool SendRequest(std::string& error);
    // Waits up to 100 ms. Failed carries the reason in error (empty for a
    // short packet).
    Answer ReceiveResponse(NtpServerResponse& response, std::string& error);

    void SetTimeout(int ms) { m_timeoutMs = ms; }

private:
    void Close();

    int m_socket = -1;
    int m_timeoutMs = 5000;
    NtpTimestamp m_sentTransmit;
    // Where the datagram went, to check the sender of the answer.
    unsigned char m_peer[128]{};
    unsigned m_peerLength = 0;
};
