#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The banner thread's plain HTTP fetch: "GET path" without a version or
// header lines, so the server answers with the bare body and ends it by
// closing the connection. Blocking where nothing can hang for long: the
// connect waits in short steps that a cancel can end, and a receive takes
// only what has already arrived, so the thread keeps serving its messages
// (abort, close) against a server that has stopped sending.
class BannerDownloadSocket {
public:
    static constexpr int kPort = 80;
    static constexpr int kReceiveSize = 128;
    static constexpr int kBufferSize = 2048;
    // Program time: a connect that takes longer, or a server silent this long
    // in the middle of a body, fails the download.
    static constexpr uint64_t kConnectTimeoutMs = 20000;
    static constexpr uint64_t kStallTimeoutMs = 60000;

    enum class Received { Data, Nothing, Closed, Failed };

    BannerDownloadSocket() = default;
    ~BannerDownloadSocket();
    BannerDownloadSocket(const BannerDownloadSocket&) = delete;
    BannerDownloadSocket& operator=(const BannerDownloadSocket&) = delete;

    // Splits "http://HOST/PATH" (the scheme exactly so). The file name is the
    // text after the last "/"; false for anything that would not name one
    // file inside the download folder, or that would change the request line.
    static bool ParseUrl(const std::string& url, std::string& host, std::string& path, std::string& fileName);

    // cancelled is asked while the connect waits; true gives up.
    bool Connect(const std::string& url, const std::function<bool()>& cancelled = {});
    bool SendGet();
    // At most kReceiveSize bytes that have arrived, appended to the open file
    // fd. A body that would grow beyond maxBytes fails (nothing more written).
    Received Receive(int fd, uint64_t maxBytes);
    void Close();

    bool IsOpen() const { return m_socket >= 0; }
    const std::string& Host() const { return m_host; }
    const std::string& Path() const { return m_path; }
    const std::string& FileName() const { return m_fileName; }

private:
    bool Resolve(std::string& address, int& port) const;

    int m_socket = -1;
    std::string m_url;
    std::string m_host;
    std::string m_path;
    std::string m_fileName;
    uint64_t m_lastDataTick = 0;
    uint64_t m_received = 0;
};
