/*
 * Plays telephony lines and test calls from a text file, which is read afresh for each listing,
 * each opening and each watch tick. One shared state behind a mutex holds the open line, the
 * window and the timers, so separate TapiComm objects act on the same line. OpenLine has to
 * succeed before MakeCall, which arms the timers; their callbacks post the outcome to the
 * registered window. The placing thread must therefore keep pumping messages.
 */
#include "brindlcomm/TapiComm.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "brindlcomm/CommTrace.h"
#include "platform/Env.h"
#include "platform/Folders.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "platform/Timers.h"

namespace {

constexpr char kSeparator[] = "@@#@@";
constexpr platform::UINT kDefaultDelayMs = 500;
// While a call runs the line list is looked at this often; a line missing at
// two looks in a row was taken out of the machine, not caught in a rewrite.
constexpr platform::UINT kLineWatchMs = 200;
// With looks 200 ms apart, the second miss falls 200 to 400 ms after the removal when the timers
// run on time.
constexpr int kMissingLooks = 2;

struct Line {
    std::string name;
    // Lower case; empty counts as "progress" in MakeCall.
    std::string behaviour;
    platform::UINT delayMs = kDefaultDelayMs;
};

// The one open line and its call, for the whole library.
struct LineState {
    std::mutex lock;
    std::optional<Line> open;
    // CloseLine leaves this as it is, so a registration lasts until the next one.
    platform::HWND window{};
    platform::UINT_PTR callTimer = 0;
    platform::UINT_PTR watchTimer = 0;
    int missingLooks = 0;
    // 0 stands for a silent call, for which no call timer is set.
    platform::WPARAM pendingEvent = 0;
};

LineState& State()
{
    static LineState state;
    return state;
}

// A file that cannot be read gives an empty list, the same as a file without lines.
std::vector<Line> ReadLines()
{
    std::vector<Line> lines;
    const std::optional<std::string> text = platform::ReadWholeFile(platform::PlatformRoot() / "comm" / "tapi");
    if (!text)
        return lines;
    size_t start = 0;
    while (start < text->size()) {
        size_t end = text->find('\n', start);
        if (end == std::string::npos)
            end = text->size();
        std::string_view row = platform::TrimBlanks(std::string_view(*text).substr(start, end - start));
        start = end + 1;
        if (row.empty() || row[0] == '#')
            continue;
        Line line;
        // "Modem A;end;200" splits at 7 into the name and "end;200", then at 3 into behaviour
        // "end" and delay 200. A row without a semicolon is all name and keeps the 500 ms default.
        const size_t first = row.find(';');
        line.name = std::string(row.substr(0, first));
        if (first != std::string_view::npos) {
            std::string_view rest = row.substr(first + 1);
            const size_t second = rest.find(';');
            line.behaviour = platform::AsciiLower(platform::TrimBlanks(rest.substr(0, second)));
            if (second != std::string_view::npos)
                line.delayMs = static_cast<platform::UINT>(platform::LeadingInt(rest.substr(second + 1)));
        }
        if (!line.name.empty())
            lines.push_back(line);
    }
    return lines;
}

// The caller holds the lock. Zeroing the ids matters as much as killing the timers: a tick already
// under way then fails the id check in its callback.
void KillCallTimer(LineState& state)
{
    if (state.callTimer)
        platform::KillTimer(platform::HWND{}, state.callTimer);
    state.callTimer = 0;
    if (state.watchTimer)
        platform::KillTimer(platform::HWND{}, state.watchTimer);
    state.watchTimer = 0;
    state.missingLooks = 0;
}

void OnCallTimer(platform::HWND, platform::UINT, platform::UINT_PTR id, platform::DWORD)
{
    LineState& state = State();
    platform::HWND window{};
    platform::WPARAM event = 0;
    {
        std::lock_guard lock(state.lock);
        if (id != state.callTimer)
            return;
        // The timer would repeat, so the first tick ends it. This also stops the watch, but the
        // line stays open for another MakeCall.
        KillCallTimer(state);
        window = state.window;
        event = state.pendingEvent;
    }
    brindlcomm::Trace("TAPI event %u", static_cast<unsigned>(event));
    platform::PostMessage(window, TapiComm::mg_nDefaultTapiMsg, event, 0);
}

// A line taken out of the machine while its call runs ends that call, as
// the telephony service drops the calls of a removed line.
void OnWatchTimer(platform::HWND, platform::UINT, platform::UINT_PTR id, platform::DWORD)
{
    // Read before the lock is taken, so no other call waits on the file.
    const std::vector<Line> lines = ReadLines();
    LineState& state = State();
    platform::HWND window{};
    std::string name;
    {
        std::lock_guard lock(state.lock);
        if (id != state.watchTimer || !state.open)
            return;
        // A copy, because the reset below destroys the original and the trace still needs it.
        name = state.open->name;
        const bool present =
            std::any_of(lines.begin(), lines.end(), [&](const Line& line) { return line.name == name; });
        // Only misses in a row count: miss, found, miss leaves the count at 1.
        state.missingLooks = present ? 0 : state.missingLooks + 1;
        if (state.missingLooks < kMissingLooks)
            return;
        KillCallTimer(state);
        state.open.reset();
        window = state.window;
    }
    brindlcomm::Trace("Line removed: %s", name.c_str());
    platform::PostMessage(window, TapiComm::mg_nDefaultTapiMsg, TapiComm::kCallEnded, 0);
}

}  // namespace

const platform::UINT TapiComm::mg_nDefaultTapiMsg = platform::RegisterWindowMessage("TapiComm_DefaultTapiMsg");

// Without a buffer, length receives the full text length, excluding the terminator. With one, it
// receives what was copied: lines "A" and "B" make 12 characters, and a size of 10 yields the 9
// characters "A@@#@@B@@" plus the terminator.
long TapiComm::GetDeviceList(char* list, platform::DWORD size, platform::DWORD* length)
{
    std::string text;
    for (const Line& line : ReadLines())
        text += line.name + kSeparator;
    if (list && size > 0) {
        const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::memcpy(list, text.data(), n);
        list[n] = '\0';
        text.resize(n);
    }
    if (length)
        *length = static_cast<platform::DWORD>(text.size());
    return 0;
}

long TapiComm::OpenLine(const char* name)
{
    // Closes first, so a failed opening leaves no line open. It must stay outside the lock below,
    // since CloseLine takes the same non-recursive mutex.
    CloseLine();
    for (const Line& line : ReadLines()) {
        if (name && line.name == name) {
            if (line.behaviour == "closed")
                return kLineErrResourceUnavail;
            LineState& state = State();
            std::lock_guard lock(state.lock);
            // A copy of the row: later edits to its behaviour or delay take effect at the next
            // OpenLine.
            state.open = line;
            brindlcomm::Trace("OpenLine %s", name);
            return 0;
        }
    }
    return kLineErrBadDeviceId;
}

long TapiComm::CloseLine()
{
    LineState& state = State();
    std::lock_guard lock(state.lock);
    KillCallTimer(state);
    state.open.reset();
    return 0;
}

long TapiComm::MakeCall(const char* number)
{
    LineState& state = State();
    std::lock_guard lock(state.lock);
    if (!state.open)
        return kLineErrInvalLineHandle;
    brindlcomm::Trace("MakeCall %s on %s", number ? number : "", state.open->name.c_str());
    // A new call replaces a running one, whose timed event is then not posted.
    KillCallTimer(state);
    const std::string& behaviour = state.open->behaviour;
    if (behaviour == "progress" || behaviour.empty())
        state.pendingEvent = kCallProgress;
    else if (behaviour == "end")
        state.pendingEvent = kCallEnded;
    else
        state.pendingEvent = 0;  // silence: the call neither moves nor ends
    if (state.pendingEvent)
        state.callTimer = platform::SetTimer(platform::HWND{}, 0, state.open->delayMs, &OnCallTimer);
    // Set for silent calls too; removal of the line is the one event such a call can bring.
    state.watchTimer = platform::SetTimer(platform::HWND{}, 0, kLineWatchMs, &OnWatchTimer);
    return 0;
}

void TapiComm::RegisterWindowForEvents(platform::HWND wnd)
{
    LineState& state = State();
    std::lock_guard lock(state.lock);
    state.window = wnd;
}
