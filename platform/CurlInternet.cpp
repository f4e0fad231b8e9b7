// The internet layer's transfers over libcurl. A module of its own, loaded by
// platform_internet at the first transfer: libcurl and its TLS, Kerberos and
// LDAP libraries stay out of a program until it goes online.
#include "platform/InternetBackend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <strings.h>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "platform/Clock.h"
#include "platform/NetSettings.h"

namespace platform {
namespace {

// A paused transfer resumes once the reader has taken this much.
constexpr size_t kMaxPending = 256 * 1024;
// What counts as the server being active: a server that trickles a byte
// now and then is never silent for a whole time-out, yet would hold the
// line (and its costs) for hours.
constexpr curl_off_t kActivityBytes = 512;

// libcurl wants its global set-up done before anything else, and once. call_once also makes a
// second thread wait until the first has finished, so Open and ProbeConnect can both call this
// freely.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    // The length is compared first, so a text shorter than the prefix is a plain mismatch and
    // strncasecmp does not look past its end.
    size_t n = std::strlen(prefix);
    return text.size() >= n && ::strncasecmp(text.data(), prefix, n) == 0;
}

bool IsHttps(const std::string& url) { return StartsWithNoCase(url, "https:"); }

// Strips both ends: " text/html\r\n" has its first kept character at 1 and its last at 9, so nine
// characters from 1 are returned. A text of nothing but white space gives an empty string.
std::string Trim(std::string s)
{
    const char* ws = " \t\r\n";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// The test CA goes into the store beside the system's certificates; curl has
// set those up before it hands the context over.
CURLcode AddExtraCa(CURL*, void* sslCtx, void*)
{
    if (auto ca = net::ExtraCaFile()) {
        X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslCtx));
        // A CA file that cannot be loaded fails the handshake with its own code. Going on without
        // it would show up later as a puzzling certificate error.
        if (X509_STORE_load_file(store, ca->c_str()) != 1)
            return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

// Turns the remap table into curl's connect-to entries. They change only where the socket goes:
// the Host header and the certificate check still use the URL's name. The result is null when
// there is nothing to remap, and the caller frees it.
curl_slist* ConnectToList()
{
    curl_slist* list = nullptr;
    for (const auto& [from, to] : net::RemapTable()) {
        // A colon separates the fields of an entry, so pairs with a colon inside a host, as in a
        // bare IPv6 address, are left out.
        if (from.host.find(':') != std::string::npos || to.host.find(':') != std::string::npos)
            continue;
        std::string entry = from.host + ":" + std::to_string(from.port) + ":" + to.host + ":" + std::to_string(to.port);
        list = curl_slist_append(list, entry.c_str());
    }
    return list;
}

// What every handle shares: protocols, TLS checks, test CA, remap, proxy.
void CommonOptions(CURL* easy, const std::string& url, uint32_t connectTimeoutMs, bool systemProxy, curl_slist* connectTo)
{
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for its time-outs, which would disturb the other threads of
    // the program.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 makes curl demand that the certificate carries the host's name; the option above only
    // checks the chain.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, AddExtraCa);
    auto realMs = std::chrono::duration_cast<std::chrono::milliseconds>(clock::ToRealMs(connectTimeoutMs)).count();
    // At least one millisecond: a scaled-down time-out could round to 0, which curl reads as "use
    // the built-in default".
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<int64_t>(realMs, 1)));
    // An empty proxy string switches proxies off altogether. With the option left alone, curl
    // would take one from the environment variables.
    if (!systemProxy)
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
    // curl keeps the pointer and does not copy the list, so the list has to live until the handle
    // is cleaned up.
    if (connectTo)
        curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connectTo);
}

// One download or post, pulled by its caller. Open runs the transfer until the final headers are
// in, and Read runs it on when its buffer is empty. The curl callbacks run inside Pump, on the
// caller's own thread, so the fields they share with Open and Read need no lock. Each redirect
// gets a new easy handle, while the multi handle stays.
class CurlRequest final : public detail::InternetRequest {
public:
    bool Open(const std::string& url, const InternetOptions& options) override;
    int Status() const override { return status; }
    int64_t Length() const override { return length; }
    std::string Url() const override { return url; }
    std::string Header(const std::string& name) const override { return FindHeader(name); }
    int64_t Read(void* buffer, size_t size) override;
    const std::string& Error() const override { return error; }

private:
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* requestHeaders = nullptr;
    curl_slist* connectTo = nullptr;
    // curl writes here while the transfer runs, so it has to live as long as the handle. An empty
    // text means curl had nothing to add to its result code.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    InternetOptions options;
    std::string url;
    // curl reads the body from this string without copying it, so it must not change while a
    // handle is in use.
    std::string postBody;
    // A redirect can clear this, after which the following hops are sent without the body.
    bool post = false;

    // Response of the handle in flight.
    std::vector<std::pair<std::string, std::string>> headers;
    bool headersDone = false;
    bool connected = false;
    int status = 0;
    // -1 while the length is unknown, which is also what curl reports when the server sends none.
    int64_t length = -1;
    // Body bytes taken from curl. Those before pendingPos have already gone to the reader.
    std::string pending;
    size_t pendingPos = 0;
    bool paused = false;
    // Set when curl reports the end of the transfer; result has a meaning only from then on.
    bool done = false;
    CURLcode result = CURLE_OK;
    curl_off_t uploaded = 0;
    curl_off_t downloaded = 0;
    // The counts at the last moment the server counted as active.
    curl_off_t activityUploaded = 0;
    curl_off_t activityDownloaded = 0;
    uint64_t lastActivity = 0;
    uint64_t answerWaitSince = 0;  // the request sent, no headers yet
    // The span of the speed floor under way: since when, and the body's
    // count then.
    bool speedSpanStarted = false;
    uint64_t speedSpanSince = 0;
    curl_off_t speedSpanBytes = 0;

    std::string error;
    bool failed = false;

public:
    ~CurlRequest() override { Release(); }

private:

    // The order matters: the easy handle leaves the multi handle before either is destroyed, and
    // the lists go last because the easy handle points at them. The null checks let this run on a
    // request whose Open stopped early or was never called.
    void Release()
    {
        if (easy) {
            if (multi)
                curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            easy = nullptr;
        }
        if (multi) {
            curl_multi_cleanup(multi);
            multi = nullptr;
        }
        curl_slist_free_all(requestHeaders);
        requestHeaders = nullptr;
        curl_slist_free_all(connectTo);
        connectTo = nullptr;
    }

    // The first reason stays. A later, more general failure that follows from it does not replace
    // the text the caller sees.
    void Fail(std::string why)
    {
        if (!failed) {
            failed = true;
            error = std::move(why);
        }
    }

    // curl calls this once for each complete header line, the status line and the closing blank
    // line included.
    static size_t OnHeader(char* data, size_t size, size_t count, void* self)
    {
        auto* s = static_cast<CurlRequest*>(self);
        std::string line(data, size * count);
        s->lastActivity = clock::TickCount64();
        if (StartsWithNoCase(line, "HTTP/")) {
            // A status line starts a new block, so headers that came with an earlier 1xx answer
            // are not mixed with those of the real one.
            s->headers.clear();
        } else if (line == "\r\n" || line == "\n") {
            long code = 0;
            curl_easy_getinfo(s->easy, CURLINFO_RESPONSE_CODE, &code);
            // 1xx answers are followed by the real one.
            if (code >= 200 || code < 100) {
                s->status = static_cast<int>(code);
                curl_off_t len = -1;
                curl_easy_getinfo(s->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
                s->length = len;
                s->headersDone = true;
            }
        } else if (size_t colon = line.find(':'); colon != std::string::npos) {
            s->headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
        }
        // Any other count would tell curl to abort the transfer.
        return size * count;
    }

    // Collects the body and holds the server back once 256 KiB are unread. The check comes before
    // the append, so the unread part can pass the limit by one chunk but not by more.
    static size_t OnBody(char* data, size_t size, size_t count, void* self)
    {
        auto* s = static_cast<CurlRequest*>(self);
        if (s->pending.size() - s->pendingPos >= kMaxPending) {
            s->paused = true;
            return CURL_WRITEFUNC_PAUSE;  // curl hands the same bytes again on resume
        }
        // The space is taken back when everything in it has been read. Read pumps only in that
        // state, so the first chunk of each of its pumps starts the buffer afresh.
        if (s->pendingPos > 0 && s->pendingPos == s->pending.size()) {
            s->pending.clear();
            s->pendingPos = 0;
        }
        s->pending.append(data, size * count);
        return size * count;
    }

    static int OnProgress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
    {
        auto* s = static_cast<CurlRequest*>(self);
        s->downloaded = dlnow;
        s->uploaded = ulnow;
        // Measured from the last active moment, not from the last call: chunks of 100 bytes count
        // as activity at the sixth, when 600 bytes have passed the 512 needed.
        if (dlnow - s->activityDownloaded >= kActivityBytes || ulnow - s->activityUploaded >= kActivityBytes) {
            s->activityDownloaded = dlnow;
            s->activityUploaded = ulnow;
            s->lastActivity = clock::TickCount64();
        }
        // Anything but zero could end the transfer.
        return 0;
    }

    // Sets up a fresh handle for the current url and clears what the previous hop left behind.
    // Open calls it once for each hop, after the multi handle and both lists exist; nothing is
    // sent until Pump runs.
    bool Start()
    {
        if (easy) {
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
        }
        easy = curl_easy_init();
        if (!easy) {
            Fail("The internet library could not make a request");
            return false;
        }
        headers.clear();
        headersDone = connected = done = paused = false;
        status = 0;
        length = -1;
        pending.clear();
        pendingPos = 0;
        uploaded = downloaded = activityUploaded = activityDownloaded = 0;
        answerWaitSince = 0;
        speedSpanStarted = false;
        result = CURLE_OK;
        errorBuffer[0] = '\0';

        CommonOptions(easy, url, options.connectTimeoutMs, options.systemProxy, connectTo);
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);  // followed here, so https->http can be refused
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        if (!options.agent.empty())
            curl_easy_setopt(easy, CURLOPT_USERAGENT, options.agent.c_str());
        if (requestHeaders)
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, requestHeaders);
        if (post) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, postBody.data());
            // The size is given explicitly, so a body may hold zero bytes; curl would otherwise
            // measure it as a C string.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody.size()));
        }
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        // curl does not call the progress function unless this is switched off, and the time-outs
        // and the speed floor depend on its counts.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            Fail("The internet library could not start the request");
            return false;
        }
        // Taken last, so that the time spent on the set-up does not count against the connect
        // limit.
        lastActivity = clock::TickCount64();
        return true;
    }

    size_t Available() const { return pending.size() - pendingPos; }

    // The caller's cancel. A window may serve its events in it, a question
    // to the user among them: the time it takes is the program's, not the
    // server's inactivity.
    bool Cancelled()
    {
        if (!options.cancelled)
            return false;
        const uint64_t asked = clock::TickCount64();
        const bool cancelled = options.cancelled();
        const uint64_t spent = clock::TickCount64() - asked;
        // Moving the start times forward by the time spent leaves the measured idle time as it
        // was: a question open for 30,000 ms shifts each of them by 30,000.
        lastActivity += spent;
        // Zero means that this wait has not begun, so it must stay zero.
        if (answerWaitSince != 0)
            answerWaitSince += spent;
        speedSpanSince += spent;
        return cancelled;
    }

    void StartSpeedSpan()
    {
        speedSpanStarted = true;
        speedSpanSince = clock::TickCount64();
        speedSpanBytes = downloaded;
    }

    // A body that moves, but slower than the floor: each span of the floor's
    // time must bring at least the floor's speed.
    bool BelowSpeedFloor()
    {
        // A zero in either setting turns the floor off. Before the headers are in, the answer
        // time-out in Pump does the guarding.
        if (options.lowSpeedBytesPerSecond == 0 || options.lowSpeedTimeMs == 0 || !headersDone)
            return false;
        if (!speedSpanStarted) {
            StartSpeedSpan();
            return false;
        }
        const uint64_t elapsed = clock::TickCount64() - speedSpanSince;
        if (elapsed < options.lowSpeedTimeMs)
            return false;
        // The span's own length counts: a check that came late (a busy
        // machine) asks for as much more.
        const auto bytes = static_cast<uint64_t>(downloaded - speedSpanBytes);
        // With a floor of 1,000 bytes per second over 10,000 ms, a check at 12,000 ms asks for
        // 12,000 bytes. Both sides are scaled by 1,000 to avoid a division, and 64 bits keep the
        // product from overflowing.
        if (bytes * 1000 < uint64_t{options.lowSpeedBytesPerSecond} * elapsed)
            return true;
        StartSpeedSpan();
        return false;
    }

    // Drives the transfer until ready() holds or it ends; false on failure.
    template <typename Ready>
    bool Pump(Ready ready)
    {
        for (;;) {
            // Resumes only below half the limit, so the transfer does not stop and start again at
            // every small read.
            if (paused && Available() < kMaxPending / 2) {
                // Cleared before the call to curl_easy_pause, which may deliver the held bytes at
                // once through OnBody and so set the flag again.
                paused = false;
                // The pause was the reader's, not the server's.
                lastActivity = clock::TickCount64();
                if (speedSpanStarted)
                    StartSpeedSpan();
                curl_easy_pause(easy, CURLPAUSE_CONT);
            }
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                Fail("The internet library failed");
                return false;
            }
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                    done = true;
                    result = msg->data.result;
                }
            }
            // Asked before done is looked at: a short answer can arrive and end in one pass, and
            // its data must still reach the caller.
            if (ready())
                return true;
            // A clean end returns true even though ready() does not hold. Open and Read therefore
            // check again for what they were waiting for.
            if (done)
                return result == CURLE_OK || (Fail(CurlError()), false);
            if (Cancelled()) {
                Fail("The operation was cancelled");
                return false;
            }
            if (BelowSpeedFloor()) {
                Fail("The transfer was slower than its floor");
                return false;
            }
            if (!connected) {
                curl_off_t t = 0;
                // curl reports zero here until the connection stands. From then on the send or
                // receive limit applies instead of the connect limit, counted from this moment.
                if (curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &t) == CURLE_OK && t > 0) {
                    connected = true;
                    lastActivity = clock::TickCount64();
                }
            }
            const bool sending = post && uploaded < static_cast<curl_off_t>(postBody.size());
            uint32_t limit = !connected ? options.connectTimeoutMs
                : sending ? options.sendTimeoutMs
                : options.receiveTimeoutMs;
            uint64_t idle = clock::TickCount64() - lastActivity;
            // The answer's headers are a few hundred bytes: a server that
            // trickles them would otherwise hold the request for ever. Once
            // the request has gone, they come whole within the limit.
            if (connected && !sending && !headersDone) {
                // Set once and not moved by arriving header lines, unlike lastActivity, so the
                // whole wait is measured from the moment the request was out.
                if (answerWaitSince == 0)
                    answerWaitSince = clock::TickCount64();
                idle = clock::TickCount64() - answerWaitSince;
            }
            if (idle >= limit) {
                Fail("The operation timed out");
                return false;
            }
            // Short waits, so a cancel and a scaled clock are noticed soon.
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                clock::ToRealMs(static_cast<uint32_t>(limit - idle))).count();
            // The idle check has returned by now unless idle is below the limit, so the difference
            // cannot wrap. At least 1 ms keeps the loop from spinning; at most 50 ms bounds the
            // delay of a cancel.
            int waitMs = static_cast<int>(std::clamp<int64_t>(wait, 1, 50));
            if (options.waitingForServer)
                options.waitingForServer(static_cast<int64_t>(downloaded));
            // Returns early when a socket has something to do, so the wait does not slow down a
            // busy transfer.
            curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
        }
    }

    // Two common results get a fixed text. For the others curl's detailed message goes before the
    // general one for the code, without its line ends.
    std::string CurlError() const
    {
        if (result == CURLE_PARTIAL_FILE)
            return "The connection ended before the whole body arrived";
        if (result == CURLE_OPERATION_TIMEDOUT)
            return "The operation timed out";
        std::string text = errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }

    // Names are compared without regard to case. Of several headers with one name the first is
    // returned, and a missing one gives an empty string.
    std::string FindHeader(const std::string& name) const
    {
        for (const auto& [n, v] : headers)
            if (::strcasecmp(n.c_str(), name.c_str()) == 0)
                return v;
        return {};
    }
};

// Returns true for any final answer, a 404 as much as a 200; the caller reads Status() to tell
// them apart. False means that no usable answer came, and Error() says why.
bool CurlRequest::Open(const std::string& url, const InternetOptions& options)
{
    GlobalInit();
    // The parameters hide the members url and options, so the members are reached through this
    // name.
    CurlRequest& s = *this;
    s.options = options;
    s.url = url;
    s.post = options.postBody.has_value();
    if (s.post)
        s.postBody = *options.postBody;

    if (!StartsWithNoCase(url, "http://") && !IsHttps(url)) {
        s.Fail("The URL does not use a recognized protocol");
        return false;
    }
    if (options.secure && !IsHttps(url)) {
        s.Fail("A secure connection was asked for a URL that is not https");
        return false;
    }
    s.multi = curl_multi_init();
    if (!s.multi) {
        s.Fail("The internet library could not start");
        return false;
    }
    for (const auto& h : options.headers)
        s.requestHeaders = curl_slist_append(s.requestHeaders, h.c_str());
    if (s.post)
        s.requestHeaders = curl_slist_append(s.requestHeaders, ("Content-Type: " + options.postContentType).c_str());
    s.connectTo = ConnectToList();

    for (int redirects = 0;; ++redirects) {
        if (!s.Start() || !s.Pump([&s] { return s.headersDone; }))
            return false;
        // Pump also returns true when the transfer ended cleanly without complete headers.
        if (!s.headersDone) {
            s.Fail("The server returned an invalid or unrecognized response");
            return false;
        }
        const int code = s.status;
        std::string location = s.FindHeader("Location");
        bool redirect = (code == 301 || code == 302 || code == 303 || code == 307 || code == 308) && !location.empty();
        if (!redirect)
            return true;
        // With maxRedirects at 0 the first redirect already fails; with 1, one is followed and the
        // second fails.
        if (redirects >= options.maxRedirects) {
            s.Fail("The request was redirected too many times");
            return false;
        }
        CURLU* u = curl_url();
        curl_url_set(u, CURLUPART_URL, s.url.c_str(), 0);
        CURLUcode rc = curl_url_set(u, CURLUPART_URL, location.c_str(), 0);
        char* next = nullptr;
        if (rc == CURLUE_OK)
            rc = curl_url_get(u, CURLUPART_URL, &next, 0);
        std::string target = next ? next : "";
        curl_free(next);
        curl_url_cleanup(u);
        // Checked after resolving, since a relative location shows its protocol only then.
        if (rc != CURLUE_OK || (!StartsWithNoCase(target, "http://") && !IsHttps(target))) {
            s.Fail("The server redirected to an address that is not http or https");
            return false;
        }
        if (IsHttps(s.url) && !IsHttps(target)) {
            s.Fail("The server redirected from a secure to an insecure address");
            return false;
        }
        // A 303 asks for the result to be fetched with GET, and a post answered by 301 or 302 is
        // treated alike. 307 and 308 send the same body again.
        if (code == 303 || ((code == 301 || code == 302) && s.post))
            s.post = false;
        // The next Start takes this address, and Url() reports it to the caller in the end.
        s.url = target;
    }
}

// Returns the number of bytes copied, 0 at the end of the body, or -1 on failure. Once it has
// failed, every later call fails too.
int64_t CurlRequest::Read(void* buffer, size_t size)
{
    CurlRequest& s = *this;
    if (!s.easy || s.failed)
        return -1;
    if (size == 0)
        return 0;
    // A server that never pauses would otherwise never be asked about.
    if (s.Cancelled()) {
        s.Fail("The operation was cancelled");
        return -1;
    }
    if (s.Available() == 0 && !s.done && !s.Pump([&s] { return s.Available() > 0; }))
        return -1;
    if (s.Available() == 0) {
        // The transfer can break in the very pass that brought the last bytes. Those are handed
        // out first, and the failure is reported when none are left.
        if (s.result != CURLE_OK) {
            s.Fail(s.CurlError());
            return -1;
        }
        return 0;
    }
    // May give less than asked: with 100 bytes unread and room for 64, one call returns 64 and the
    // next 36, neither waiting for the network.
    size_t n = std::min(size, s.Available());
    std::memcpy(buffer, s.pending.data() + s.pendingPos, n);
    s.pendingPos += n;
    return static_cast<int64_t>(n);
}

// Tries the connection, with the TLS handshake for https, but sends no request. The text in error
// is written only on failure, and error may be null.
bool ProbeConnect(const std::string& url, uint32_t timeoutMs, std::string* error,
                  const std::function<bool()>& cancelled)
{
    GlobalInit();
    CURLM* multi = curl_multi_init();
    CURL* easy = curl_easy_init();
    if (!multi || !easy) {
        if (error)
            *error = "The internet library could not make a request";
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        return false;
    }
    curl_slist* connectTo = ConnectToList();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // No proxy here: reaching a proxy would say nothing about the server itself. The connect limit
    // set by this call is what ends the loop when the server stays silent.
    CommonOptions(easy, url, timeoutMs, false, connectTo);
    curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    // Driven here in short waits, so that a cancel is seen while the
    // connect or the TLS handshake waits for the server.
    CURLcode rc = CURLE_OK;
    bool done = curl_multi_add_handle(multi, easy) != CURLM_OK;
    if (done)
        rc = CURLE_FAILED_INIT;
    while (!done) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                done = true;
                rc = msg->data.result;
            }
        }
        if (done)
            break;
        if (cancelled && cancelled()) {
            rc = CURLE_ABORTED_BY_CALLBACK;
            // Put where curl's own messages go, so the code after the loop reports a cancel like
            // any other failure.
            std::snprintf(errorBuffer, sizeof errorBuffer, "%s", "The operation was cancelled");
            break;
        }
        curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    }
    if (rc != CURLE_OK && error)
        *error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
    // The same order as in CurlRequest::Release, with the connect-to list freed after the handle
    // that points at it.
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    curl_slist_free_all(connectTo);
    return rc == CURLE_OK;
}

// Holds no state, so one object serves the whole program; everything about a transfer lives in its
// own CurlRequest.
class CurlBackend final : public detail::InternetBackend {
public:
    std::unique_ptr<detail::InternetRequest> NewRequest() override { return std::make_unique<CurlRequest>(); }
    bool CanConnect(const std::string& url, uint32_t timeoutMs, std::string* error,
                    const std::function<bool()>& cancelled) override
    {
        return ProbeConnect(url, timeoutMs, error, cancelled);
    }
};

}  // namespace

}  // namespace platform

// C linkage gives the function a plain name by which it can be found in the loaded module. The
// object belongs to this module and must not be deleted by the caller.
extern "C" platform::detail::InternetBackend* PlatformInternetBackend()
{
    static platform::CurlBackend backend;
    return &backend;
}
