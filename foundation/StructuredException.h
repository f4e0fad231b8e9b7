#pragma once

#include <cstdint>
#include <type_traits>

#include "foundation/Trace.h"

// Processor faults as thrown objects, so network and accounting work can
// fail one operation instead of the program. On Windows a per-thread
// translator turns faults into these; Linux cannot continue after a real
// fault, so here a real fault still crashes (and the sanitizers see it) and
// the objects come from SeTranslator and from checked divisions. The catch
// sites stay where the program's guarded operations need them.
class structured_exception {
public:
    explicit structured_exception(const void* address = nullptr) : m_address(address) {}
    virtual ~structured_exception() = default;
    virtual const char* what() const { return "unspecified Structured Exception"; }
    const void* where() const { return m_address; }

private:
    const void* m_address;
};

class access_violation : public structured_exception {
public:
    using structured_exception::structured_exception;
    const char* what() const override { return "access violation"; }
};

class divide_by_zero : public structured_exception {
public:
    using structured_exception::structured_exception;
    const char* what() const override { return "divide by zero"; }
};

enum : uint32_t {
    STATUS_ACCESS_VIOLATION = 0xC0000005,
    STATUS_FLOAT_DIVIDE_BY_ZERO = 0xC000008E,
    STATUS_INTEGER_DIVIDE_BY_ZERO = 0xC0000094,
    STATUS_PRIVILEGED_INSTRUCTION = 0xC0000096,
};

// What the translator learns of a fault.
struct ExceptionPointers {
    const void* exceptionAddress = nullptr;
};

// Throws the object for the fault code, carrying the fault address.
[[noreturn]] void SeTranslator(uint32_t code, const ExceptionPointers* pointers);
// Marks the calling thread as translating its faults (the crash-report hook
// and the time-check thread do this).
void InstallSeTranslator();
bool IsSeTranslatorInstalled();

// Integer division that reports a zero divisor as the processor would.
[[noreturn]] void RaiseDivideByZero();
template <typename T>
T CheckedDivide(T dividend, T divisor)
{
    static_assert(std::is_integral_v<T>, "float division by zero does not fault");
    if (divisor == 0)
        RaiseDivideByZero();
    return dividend / divisor;
}

// Runs body; a fault inside it is traced as "caught <what> <name>" and
// gives the failure result.
template <typename Result, typename Body>
Result GuardedOperation(const char* name, Result failure, Body&& body)
{
    try {
        return body();
    } catch (const access_violation& e) {
        TraceMessage("caught %s %s", e.what(), name);
    } catch (const divide_by_zero& e) {
        TraceMessage("caught %s %s", e.what(), name);
    } catch (const structured_exception& e) {
        TraceMessage("caught %s %s", e.what(), name);
    }
    return failure;
}
