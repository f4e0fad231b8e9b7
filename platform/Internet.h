#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What stands in for WinINet: HTTP and HTTPS over libcurl, in the shape the
// program's transfer classes expect. Open a URL, get the final status and the
// body length once the headers are in, then pull the body in reads of any
// size. Link the target `platform_internet` (it is kept out of `platform`, so
// programs that never go online do not load libcurl and its dependencies).
//
// Rules that hold for every request:
// - The scheme decides TLS (any case: "HTTPS://" is TLS). Certificate and host
//   checks are always on; extra CAs come only from net/ca.pem under
//   PLATFORM_ROOT, and net/remap redirects host:port (see NetSettings.h).
// - Only http and https. Redirects are followed, but never from https to http.
// - Time-outs are inactivity limits in program time (platform/Clock.h): a slow
//   but moving transfer never times out, however long it takes. Only the
//   answer's headers must come whole within the receive time-out once the
//   request has gone (TLS handshake included).
// - A speed floor, where the options set one, bounds a body that moves but
//   only just: it must bring its share in every span of the floor's time.
// - A body that ends before its announced length is a failed read.
// - Direct access unless the options ask for the system's proxy settings.
// - Every wait also ends when the program ends its transfers (EndTransfers).
namespace platform {

struct InternetOptions {
    std::string agent;                 // User-Agent; empty sends none
    uint32_t connectTimeoutMs = 60000; // TCP and TLS connect
    uint32_t sendTimeoutMs = 60000;    // request sent, nothing moving
    uint32_t receiveTimeoutMs = 60000; // waiting for headers or body bytes
    // Fewer body bytes than lowSpeedBytesPerSecond × lowSpeedTimeMs / 1000
    // in any lowSpeedTimeMs of the body (the reader's own pauses aside) end
    // the transfer as too slow; 0: no floor.
    uint32_t lowSpeedBytesPerSecond = 0;
    uint32_t lowSpeedTimeMs = 0;
    bool secure = false;               // WinINet's secure flag: refuses a URL that is not https
    bool systemProxy = false;          // honour http_proxy and friends
    int maxRedirects = 10;
    std::vector<std::string> headers;  // extra request headers, "Name: value"
    std::optional<std::string> postBody; // POST with this body instead of GET
    std::string postContentType = "application/x-www-form-urlencoded";
    std::function<bool()> cancelled;   // polled while waiting; true aborts
    // Work of the program's end itself (the report of the last connection):
    // EndTransfers does not refuse it, its own time-outs bound it.
    bool partOfTheEnd = false;
    // Called on the reader's thread each time the transfer waits for the
    // server, with the body bytes it has had so far.
    std::function<void(int64_t bodyBytes)> waitingForServer;
};

// One request and its response body (WinINet's HINTERNET of InternetOpenUrl).
class InternetFile {
public:
    InternetFile();
    ~InternetFile();
    InternetFile(const InternetFile&) = delete;
    InternetFile& operator=(const InternetFile&) = delete;

    // Sends the request and waits for the headers of the final response
    // (after redirects). False when no response came; Error() says why.
    // Any HTTP status is a successful open: callers decide what 404 means.
    bool Open(const std::string& url, const InternetOptions& options);

    int Status() const;          // HTTP status of the final response
    int64_t Length() const;      // Content-Length, -1 when the server sent none
    std::string Url() const;     // the URL that answered (after redirects)
    std::string Header(const std::string& name) const; // of the final response, "" when absent

    // Up to size bytes of the body; blocks until some arrive. 0 at the end of
    // the body, -1 on failure (Error() says why; the file is then done).
    int64_t Read(void* buffer, size_t size);

    const std::string& Error() const;
    void Close();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// A real connect to the host and port of the URL (WinINet's connectivity
// check: InternetConnect itself opens nothing). True when a TCP connection,
// and for https a verified TLS session, came up within the time-out.
bool InternetCanConnect(const std::string& url, uint32_t timeoutMs, std::string* error = nullptr);

// The program is ending: every transfer of the process, the running ones and
// any begun later, fails at its next wait (within a few hundredths of a
// second) as cancelled, so that a server that stalls or trickles cannot hold
// the end; only those marked partOfTheEnd go on. For good: the program is on
// its way out. Safe in a signal handler.
void EndTransfers();
bool TransfersEnded();
// Tests only: the process's transfers may run again, as in a program that
// has not begun to end (the next test of the same test process).
void ResumeTransfersForTest();
// Tests only: the waitingForServer of every request opened from now on
// ({} for none). A scripted server paces itself on what the reader has had,
// not on real time, which a loaded machine's reader may fall behind.
void SetWaitingForServerForTest(std::function<void(int64_t bodyBytes)> waiting);

// "https" in any case at the start of the URL.
bool IsHttpsUrl(const std::string& url);

}  // namespace platform
