/*
 * Turns fault codes into typed C++ exceptions that GuardedOperation catches. CheckedDivide enters
 * through RaiseDivideByZero; the installed mark is kept per thread and does not affect the
 * throwing.
 */
#include "foundation/StructuredException.h"

namespace {

thread_local bool t_translatorInstalled = false;

}  // namespace

void SeTranslator(uint32_t code, const ExceptionPointers* pointers)
{
    const void* address = pointers ? pointers->exceptionAddress : nullptr;
    switch (code) {
    case STATUS_ACCESS_VIOLATION:
        throw access_violation(address);
    case STATUS_FLOAT_DIVIDE_BY_ZERO:
    case STATUS_INTEGER_DIVIDE_BY_ZERO:
        throw divide_by_zero(address);
    default:
        throw structured_exception(address);
    }
}

void InstallSeTranslator() { t_translatorInstalled = true; }

bool IsSeTranslatorInstalled() { return t_translatorInstalled; }

// Kept out of line so that the return address lies in the code that called it.
__attribute__((noinline)) void RaiseDivideByZero()
{
    ExceptionPointers pointers{__builtin_return_address(0)};
    SeTranslator(STATUS_INTEGER_DIVIDE_BY_ZERO, &pointers);
}
