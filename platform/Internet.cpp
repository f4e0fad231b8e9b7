/*
 * Hands HTTP and HTTPS work to a backend in a separate module, which the first Open or
 * InternetCanConnect of the process loads. An InternetFile holds its state behind a pointer: Open
 * creates it, Read and the accessors forward to the backend's request or give neutral values when
 * there is none, and Close drops it. One process-wide flag is built into the cancel callback of
 * each request, so EndTransfers reaches running transfers without keeping a list of them.
 */
#include "platform/Internet.h"

#include <atomic>
#include <filesystem>
#include <mutex>

#include <dlfcn.h>
#include <strings.h>

#include "platform/InternetBackend.h"

namespace platform {
namespace {

// Set from a signal handler: a plain lock-free flag.
std::atomic<bool> g_transfersEnded{false};
// A lock inside the atomic could deadlock a signal handler, so a platform where it needs one fails
// to build.
static_assert(std::atomic<bool>::is_always_lock_free);

// The caller's own cancel, and the end of the program's transfers.
std::function<bool()> WithEnd(std::function<bool()> cancelled, bool partOfTheEnd = false)
{
    // Evaluated anew at each poll, so a flag set in mid-transfer still takes effect. With
    // partOfTheEnd only the caller's own cancel counts. An empty std::function would throw when
    // called, hence the test before the call.
    return [cancelled = std::move(cancelled), partOfTheEnd] {
        return (!partOfTheEnd && g_transfersEnded.load(std::memory_order_relaxed)) || (cancelled && cancelled());
    };
}

std::mutex g_waitingLock;
std::function<void(int64_t)> g_waitingForTest;

struct Backend {
    detail::InternetBackend* backend = nullptr;
    std::string error;  // why it could not be loaded
};

// The module lies beside this library: the program folder, wherever the
// program was started from. Loaded once and kept: libcurl's global state
// must outlive every handle.
const Backend& LoadBackend()
{
    static Backend loaded;
    static std::once_flag once;
    // A failed load is kept as well: the block does not run again, and later requests report the
    // same error.
    std::call_once(once, [] {
        Dl_info self{};
        std::filesystem::path module = detail::kBackendModule;
        // The address of a function in this library leads to the library's own file. If that
        // lookup fails, the bare module name stays and dlopen searches its usual places.
        if (::dladdr(reinterpret_cast<void*>(&LoadBackend), &self) && self.dli_fname)
            module = std::filesystem::path(self.dli_fname).parent_path() / detail::kBackendModule;
        void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            loaded.error = std::string("The internet library could not be loaded: ") + (why ? why : module.string());
            return;
        }
        auto entry = reinterpret_cast<detail::BackendEntry>(::dlsym(handle, detail::kBackendEntry));
        loaded.backend = entry ? entry() : nullptr;
        if (!loaded.backend)
            loaded.error = "The internet library could not start";
    });
    return loaded;
}

}  // namespace

struct InternetFile::State {
    std::unique_ptr<detail::InternetRequest> request;
    std::string error;  // when there is no request
};

void EndTransfers() { g_transfersEnded.store(true, std::memory_order_relaxed); }
bool TransfersEnded() { return g_transfersEnded.load(std::memory_order_relaxed); }
void ResumeTransfersForTest() { g_transfersEnded.store(false, std::memory_order_relaxed); }

void SetWaitingForServerForTest(std::function<void(int64_t bodyBytes)> waiting)
{
    std::lock_guard lock(g_waitingLock);
    g_waitingForTest = std::move(waiting);
}

bool IsHttpsUrl(const std::string& url) { return ::strncasecmp(url.c_str(), "https:", 6) == 0; }

InternetFile::InternetFile() = default;
// Defined here because unique_ptr can delete State only where the type is complete.
InternetFile::~InternetFile() = default;

bool InternetFile::Open(const std::string& url, const InternetOptions& options)
{
    // A fresh state replaces that of an earlier Open, so one object can serve several requests in
    // turn.
    m_state = std::make_unique<State>();
    const Backend& backend = LoadBackend();
    if (!backend.backend) {
        m_state->error = backend.error;
        return false;
    }
    m_state->request = backend.backend->NewRequest();
    InternetOptions own = options;
    own.cancelled = WithEnd(options.cancelled, options.partOfTheEnd);
    // The caller's own callback wins over the test's. The lock covers only the copy, not the
    // transfer.
    if (!own.waitingForServer) {
        std::lock_guard lock(g_waitingLock);
        own.waitingForServer = g_waitingForTest;
    }
    return m_state->request->Open(url, own);
}

int InternetFile::Status() const { return m_state && m_state->request ? m_state->request->Status() : 0; }
int64_t InternetFile::Length() const { return m_state && m_state->request ? m_state->request->Length() : -1; }
std::string InternetFile::Url() const { return m_state && m_state->request ? m_state->request->Url() : std::string(); }

std::string InternetFile::Header(const std::string& name) const
{
    return m_state && m_state->request ? m_state->request->Header(name) : std::string();
}

// The reference points into the current state, so it holds only until the next Open or Close.
const std::string& InternetFile::Error() const
{
    static const std::string none;
    if (!m_state)
        return none;
    return m_state->request ? m_state->request->Error() : m_state->error;
}

int64_t InternetFile::Read(void* buffer, size_t size)
{
    return m_state && m_state->request ? m_state->request->Read(buffer, size) : -1;
}

void InternetFile::Close() { m_state.reset(); }

bool InternetCanConnect(const std::string& url, uint32_t timeoutMs, std::string* error)
{
    const Backend& backend = LoadBackend();
    if (!backend.backend) {
        if (error)
            *error = backend.error;
        return false;
    }
    // With no cancel of the caller's, only EndTransfers or the time-out cuts this wait short.
    return backend.backend->CanConnect(url, timeoutMs, error, WithEnd({}));
}

}  // namespace platform
