#include "platform/Clock.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <sys/inotify.h>
#include <unistd.h>

#include "platform/Env.h"
#include "platform/Folders.h"
#include "platform/OleDateTime.h"
#include "platform/Text.h"

namespace platform::clock {
namespace {

using namespace std::chrono;

struct State {
    std::mutex lock;
    std::optional<TimePoint> pinned;
    std::optional<int64_t> pinnedMonotonic;
    nanoseconds advanced{0};     // test advances, on top of everything
    double scale = -1;           // <0: not read yet
    TimePoint anchor{};          // scaled wall time counts from here
    steady_clock::time_point tickStart = steady_clock::now();
    // cached machine offset
    milliseconds offset{0};
    steady_clock::time_point offsetReadAt{};
    bool offsetRead = false;
    // the offset this process set or last told of a change to
    std::optional<milliseconds> toldOffset;
};

State& S()
{
    static State* s = new State;  // never destroyed: threads may read the clock at exit
    return *s;
}

std::filesystem::path OffsetFile() { return PlatformRoot() / "clock" / "offset"; }

double ScaleLocked(State& s)
{
    if (s.scale < 0) {
        s.scale = 1.0;
        if (const char* v = std::getenv("PLATFORM_TIME_SCALE"); v && *v) {
            char* end = nullptr;
            double d = std::strtod(v, &end);
            if (end != v && d > 0)
                s.scale = d;
        }
        s.anchor = WallClock::now();
        if (const char* a = std::getenv("PLATFORM_TIME_ANCHOR"); a && *a)
            s.anchor = TimePoint(seconds(std::atoll(a)));
    }
    return s.scale;
}

int64_t RealMonotonicLocked(State& s)
{
    double scale = ScaleLocked(s);
    auto sinceStart = steady_clock::now().time_since_epoch();
    return static_cast<int64_t>(duration<double, std::milli>(sinceStart).count() / scale);
}

milliseconds OffsetLocked(State& s)
{
    auto now = steady_clock::now();
    if (!s.offsetRead || now - s.offsetReadAt > milliseconds(250)) {
        // A plain read, no stream: the first stream a process makes sets up
        // the C++ library's locale, some 250 KB of its code to keep resident.
        // A damaged or out-of-range offset counts as none.
        const std::optional<std::string> text = ReadWholeFile(OffsetFile());
        const std::string_view digits = text ? TrimBlanks(*text) : std::string_view();
        long long ms = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
        s.offset = milliseconds(error == std::errc() && end == digits.data() + digits.size() ? ms : 0);
        s.offsetRead = true;
        s.offsetReadAt = now;
    }
    return s.offset;
}

}  // namespace

TimePoint Now()
{
    State& s = S();
    std::lock_guard lock(s.lock);
    if (s.pinned)
        return *s.pinned + duration_cast<WallClock::duration>(s.advanced);
    double scale = ScaleLocked(s);
    TimePoint real = WallClock::now();
    if (scale != 1.0)
        real = s.anchor + duration_cast<WallClock::duration>((real - s.anchor) / scale);
    return real + OffsetLocked(s) + duration_cast<WallClock::duration>(s.advanced);
}

std::time_t NowSeconds() { return WallClock::to_time_t(Now()); }

std::tm ToLocal(std::time_t t)
{
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return tm;
}

std::tm LocalNow() { return ToLocal(NowSeconds()); }

namespace {

// 1 January 1970 as a date of the class library.
constexpr double kUnixEpochDate = 25569.0;
constexpr double kSecondsPerDay = 86400.0;

}  // namespace

double NowMoment() { return duration<double>(Now().time_since_epoch()).count(); }

double ZoneOffsetAt(double moment)
{
    // The whole second at or before the moment, without the maths
    // library's floor: this runs at every tick of the online clock, and
    // floor would be all of that library's code the idle program runs
    // beyond what Qt does (a 64 KB window of it resident).
    std::time_t second = static_cast<std::time_t>(moment);
    if (static_cast<double>(second) > moment)
        --second;
    return static_cast<double>(ToLocal(second).tm_gmtoff);
}

double MomentOfLocal(const COleDateTime& local, double near)
{
    // To the millisecond: the date's days carry a rounding error that would
    // put a time at a switch a hair before it.
    const double asUtc = std::round((static_cast<double>(local) - kUnixEpochDate) * kSecondsPerDay * 1000.0) / 1000.0;
    double best = 0;
    bool found = false;
    // The zone's offsets of the days around it.
    for (double probe : {asUtc - kSecondsPerDay, asUtc, asUtc + kSecondsPerDay}) {
        const double offset = ZoneOffsetAt(probe);
        const double moment = asUtc - offset;
        if (ZoneOffsetAt(moment) != offset)
            continue;
        if (!found || std::fabs(moment - near) < std::fabs(best - near))
            best = moment;
        found = true;
    }
    return found ? best : asUtc - ZoneOffsetAt(asUtc - kSecondsPerDay);
}

COleDateTime LocalAfter(const COleDateTime& local, double moment, double seconds)
{
    return local +
           COleDateTimeSpan((seconds + ZoneOffsetAt(moment + seconds) - ZoneOffsetAt(moment)) / kSecondsPerDay);
}

bool SetSystemTime(TimePoint utc)
{
    std::error_code ec;
    auto dir = PlatformRoot() / "clock";
    if (std::filesystem::exists(dir / "readonly", ec))
        return false;
    State& s = S();
    std::lock_guard lock(s.lock);
    if (s.pinned) {
        // A pinned clock is the whole machine in a test: setting it moves the pin.
        s.pinned = utc - duration_cast<WallClock::duration>(s.advanced);
        return true;
    }
    double scale = ScaleLocked(s);
    TimePoint real = WallClock::now();
    if (scale != 1.0)
        real = s.anchor + duration_cast<WallClock::duration>((real - s.anchor) / scale);
    auto offset = duration_cast<milliseconds>(utc - real - s.advanced);
    MakePrivateFolder(dir);
    auto tmp = dir / ("offset." + std::to_string(::getpid()));
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << offset.count() << "\n";
        if (!out)
            return false;
    }
    std::filesystem::rename(tmp, dir / "offset", ec);
    if (ec)
        return false;
    s.offset = offset;
    s.offsetRead = true;
    s.offsetReadAt = steady_clock::now();
    s.toldOffset = offset;
    return true;
}

int WatchOffset()
{
    const std::filesystem::path dir = PlatformRoot() / "clock";
    MakePrivateFolder(dir);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0)
        return -1;
    // The offset is written aside and renamed over the old one.
    if (::inotify_add_watch(watch, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE) < 0) {
        ::close(watch);
        return -1;
    }
    State& s = S();
    std::lock_guard lock(s.lock);
    s.offsetRead = false;
    s.toldOffset = OffsetLocked(s);
    return watch;
}

bool OffsetSetElsewhere(int watch)
{
    alignas(inotify_event) char events[4096];
    while (watch >= 0 && ::read(watch, events, sizeof events) > 0) {
    }
    State& s = S();
    std::lock_guard lock(s.lock);
    s.offsetRead = false;
    const milliseconds now = OffsetLocked(s);
    if (s.toldOffset == now)
        return false;
    s.toldOffset = now;
    return true;
}

std::chrono::milliseconds Offset()
{
    State& s = S();
    std::lock_guard lock(s.lock);
    return OffsetLocked(s);
}

uint64_t TickCount64()
{
    State& s = S();
    std::lock_guard lock(s.lock);
    double scale = ScaleLocked(s);
    auto elapsed = steady_clock::now() - s.tickStart;
    auto program = duration_cast<milliseconds>(duration<double, std::nano>(elapsed.count() / scale));
    return static_cast<uint64_t>(program.count() + duration_cast<milliseconds>(s.advanced).count());
}

uint32_t TickCount() { return static_cast<uint32_t>(TickCount64()); }

int64_t MonotonicMs()
{
    State& s = S();
    std::lock_guard lock(s.lock);
    int64_t base = s.pinnedMonotonic ? *s.pinnedMonotonic : RealMonotonicLocked(s);
    return base + duration_cast<milliseconds>(s.advanced).count();
}

double TimeScale()
{
    State& s = S();
    std::lock_guard lock(s.lock);
    return ScaleLocked(s);
}

std::chrono::nanoseconds ToReal(std::chrono::nanoseconds programTime)
{
    return duration_cast<nanoseconds>(duration<double, std::nano>(programTime.count() * TimeScale()));
}

namespace {
std::atomic<bool> g_sleepAdvances{false};
}  // namespace

void Sleep(uint32_t ms)
{
    if (g_sleepAdvances) {
        Advance(std::chrono::milliseconds(ms));
        std::this_thread::yield();
        return;
    }
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(ToRealMs(ms));
}

void Pin(TimePoint t)
{
    State& s = S();
    std::lock_guard lock(s.lock);
    // The count stands where it is: what was advanced before is kept in it.
    s.pinnedMonotonic = (s.pinnedMonotonic ? *s.pinnedMonotonic : RealMonotonicLocked(s)) +
                        duration_cast<milliseconds>(s.advanced).count();
    s.pinned = t;
    s.advanced = nanoseconds(0);
}

void Unpin()
{
    State& s = S();
    std::lock_guard lock(s.lock);
    s.pinned.reset();
    s.pinnedMonotonic.reset();
    s.advanced = nanoseconds(0);
}

namespace {
std::atomic<int64_t> g_advancedRealNs{0};
std::atomic<void (*)()> g_advanceHook{nullptr};
}  // namespace

void Advance(std::chrono::nanoseconds d)
{
    {
        State& s = S();
        std::lock_guard lock(s.lock);
        s.advanced += d;
        g_advancedRealNs += static_cast<int64_t>(static_cast<double>(d.count()) * ScaleLocked(s));
    }
    if (auto hook = g_advanceHook.load())
        hook();
}

std::chrono::nanoseconds AdvancedAsReal() { return std::chrono::nanoseconds(g_advancedRealNs.load()); }

void SetAdvanceHook(void (*hook)()) { g_advanceHook = hook; }

void SetTimeScaleForTest(double realPerProgram)
{
    State& s = S();
    std::lock_guard lock(s.lock);
    ScaleLocked(s);
    s.scale = realPerProgram > 0 ? realPerProgram : 1.0;
}

void SetSleepAdvancesForTest(bool on) { g_sleepAdvances = on; }

void RereadOffsetForTest()
{
    State& s = S();
    std::lock_guard lock(s.lock);
    s.offsetRead = false;
}

}  // namespace platform::clock
