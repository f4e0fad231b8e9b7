#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "brindl/Shield.h"
#include "rasapi/RasApi.h"

class CUT_RAS;

// What the parts of the dialing class share inside the library.
namespace brindl {

// The library's Windows file name, as the phone-book entries name it.
inline constexpr const char* kLibraryWindowsName = "brindl.dll";

// The objects the notifiers report to. RAS calls the notifiers without an
// object, on threads of its own, so the objects are library-wide: one dial
// and one check dial at a time per process. A destroyed object clears its
// entry under the lock, and a notifier takes the lock before it touches an
// object, so a late notice never reaches a freed one. The generation tells
// a notifier that let go of the lock whether its object is still the one.
struct NotifierTargets {
    std::mutex lock;
    CUT_RAS* mg_pDialingRas = nullptr;
    CUT_RAS* mg_pCheckRas = nullptr;
    int mg_checkUserValue = 0;
    uint64_t mg_checkStartTime = 0;  // tick count of program time
    uint64_t generation = 0;
    // The objects whose line a notifier hangs up without the lock, and the
    // signal that one such hang-up is through.
    std::vector<const CUT_RAS*> hangingUp;
    std::condition_variable hungUp;
};
NotifierTargets& Notifiers();

// A notifier's hang-up waits for the line to go, seconds on a slow line:
// the lock, which the notifier holds, is let go meanwhile, so other dials,
// checks and notices go on. The object itself stays, for its destruction
// and its next dial or check wait for the hang-up (WaitForNotifierHangUp).
class NotifierHangUp {
public:
    explicit NotifierHangUp(const CUT_RAS* ras);
    ~NotifierHangUp();
    NotifierHangUp(const NotifierHangUp&) = delete;
    NotifierHangUp& operator=(const NotifierHangUp&) = delete;

private:
    const CUT_RAS* m_ras;
};
// With the lock held by lock: returns once no notifier hangs up the object's line.
void WaitForNotifierHangUp(std::unique_lock<std::mutex>& lock, const CUT_RAS* ras);

// Copies text into a fixed character field, cut to fit with its terminator.
inline void CopyText(char* field, size_t size, const std::string& text)
{
    if (size == 0)
        return;
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// User name and password when given (each cut to 255 characters), no
// domain, and the number to dial.
void FillDialParams(RASDIALPARAMS& params, const char* userName, const char* password, const std::string& number);

// A dial prefix is what a switchboard or a provider code needs ("0",
// "0W", "*70,"): a few digits and dial modifiers, no premium digits. The
// dial and the check dial both refuse any other.
bool PlausiblePrefix(const std::string& prefix);

// A field's text up to its terminator or its end.
inline std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace brindl
