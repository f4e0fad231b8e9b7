#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

class COleDateTime;

// The one clock of the program. Everything that asks "what time is it" or
// "how long has it been" goes through here, so tests can pin and advance time
// and long waits can run faster than real time.
//
// Wall time = real UTC + the machine's clock offset (kept under PLATFORM_ROOT,
// so "setting the system time" is seen by every process of the machine).
// With PLATFORM_TIME_SCALE < 1 (real seconds per program second) ticks, sleeps,
// timers and the wall clock all run faster; PLATFORM_TIME_ANCHOR (seconds
// since 1970) fixes the moment from which scaled wall time counts, so child
// processes agree with their parent.
namespace platform::clock {

using WallClock = std::chrono::system_clock;
using TimePoint = WallClock::time_point;

TimePoint Now();
std::time_t NowSeconds();
std::tm LocalNow();                       // broken down in the local zone (TZ)
std::tm ToLocal(std::time_t t);

// Local times and the moments they stand for, in seconds since 1970. A local
// time alone cannot tell the two 02:30 of the night summer time ends, and
// across a change of summer time the wall clock moves by a span and the hour
// the change took or gave, so durations come from moments.
double NowMoment();                       // Now() with its fraction
double ZoneOffsetAt(double moment);       // the zone's seconds east of UTC then
// Of the two readings of the hour that repeats when summer time ends, the
// one nearer `near`; a time the clock skipped when it began counts as the
// one as far after the skip.
double MomentOfLocal(const COleDateTime& local, double near);
// The local time `seconds` after `local`, which stands for `moment`.
COleDateTime LocalAfter(const COleDateTime& local, double moment, double seconds);

// Sets the machine's clock: moves the stored offset. Fails when the machine
// refuses (a file "clock/readonly" under the platform root).
bool SetSystemTime(TimePoint utc);
std::chrono::milliseconds Offset();
// The machine's clock set by another process: a descriptor that turns
// readable when the stored offset is replaced (-1 when it cannot be
// watched), and whether, read afresh, the offset differs from the one this
// process set or was last told of here (which drains the descriptor). The
// system tells every window of a clock set; this is how ours learn of it.
int WatchOffset();
bool OffsetSetElsewhere(int watch);

// Monotonic milliseconds since an arbitrary start, in program time.
uint64_t TickCount64();
uint32_t TickCount();

// Program time that neither daylight saving nor setting the clock moves,
// in milliseconds, the same count in every process of the machine (it
// runs from the machine's start): what a running connection is billed by.
// Unlike the tick count it stands still while a test pins the clock and
// moves only with Advance.
int64_t MonotonicMs();

// Sleeps ms of program time.
void Sleep(uint32_t ms);

// Real seconds per program second (1.0 unless PLATFORM_TIME_SCALE says otherwise).
double TimeScale();
// The real duration of a span of program time (for timers and bounded waits).
std::chrono::nanoseconds ToReal(std::chrono::nanoseconds programTime);
inline std::chrono::nanoseconds ToRealMs(uint32_t ms) { return ToReal(std::chrono::milliseconds(ms)); }

// In-process controls for tests.
void Pin(TimePoint t);                   // wall time stands still at t
void Unpin();
void Advance(std::chrono::nanoseconds d); // moves wall time, ticks and timers forward
// All that Advance has moved on since the start, in real time at the scale
// of each step (neither Pin nor Unpin takes it back): timers count it as
// passed, so a test that steps the clock over a period sees the timer due.
std::chrono::nanoseconds AdvancedAsReal();
// Called after every Advance, on the advancing thread (the message queues
// look at their timers again). One hook; a later call replaces it.
void SetAdvanceHook(void (*hook)());
void SetTimeScaleForTest(double realPerProgram);
// On: Sleep moves program time on (as Advance) instead of waiting, so a
// wait counted in sleeps takes exactly its program time however loaded
// the machine is.
void SetSleepAdvancesForTest(bool on);
// The offset file is read again at the next look, not a quarter second on.
void RereadOffsetForTest();

}  // namespace platform::clock
