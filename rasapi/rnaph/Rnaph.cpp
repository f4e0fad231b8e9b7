// librnaph.so: where Windows 95 keeps the phone-book functions its RASAPI32
// lacks. Each export forwards to librasapi32.so beside it, looked up in that
// library itself so our own exports of the same names are never taken.
#include <filesystem>
#include <mutex>

#include <dlfcn.h>

#include "rasapi/RasApi.h"

namespace {

void* RasApi()
{
    static void* library = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        Dl_info info{};
        if (::dladdr(reinterpret_cast<void*>(&RasApi), &info) && info.dli_fname) {
            auto file = std::filesystem::path(info.dli_fname).parent_path() / "librasapi32.so";
            library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        }
    });
    return library;
}

template <class Fn>
Fn Target(const char* name)
{
    void* library = RasApi();
    return library ? reinterpret_cast<Fn>(::dlsym(library, name)) : nullptr;
}

}  // namespace

#define FORWARD(name, params, args)                                             \
    DWORD name params                                                           \
    {                                                                           \
        auto target = Target<PFN_##name>(#name);                                \
        return target ? target args : ERROR_CALL_NOT_IMPLEMENTED;               \
    }

extern "C" {

FORWARD(RasEnumDevicesA, (LPRASDEVINFO a, LPDWORD b, LPDWORD c), (a, b, c))
FORWARD(RasEditPhonebookEntryA, (RASHWND a, LPCSTR b, LPCSTR c), (a, b, c))
FORWARD(RasSetEntryDialParamsA, (LPCSTR a, LPRASDIALPARAMS b, BOOL c), (a, b, c))
FORWARD(RasGetEntryDialParamsA, (LPCSTR a, LPRASDIALPARAMS b, LPBOOL c), (a, b, c))
FORWARD(RasGetCountryInfoA, (LPRASCTRYINFO a, LPDWORD b), (a, b))
FORWARD(RasGetEntryPropertiesA, (LPCSTR a, LPCSTR b, LPRASENTRY c, LPDWORD d, LPBYTE e, LPDWORD f),
        (a, b, c, d, e, f))
FORWARD(RasSetEntryPropertiesA, (LPCSTR a, LPCSTR b, LPRASENTRY c, DWORD d, LPBYTE e, DWORD f), (a, b, c, d, e, f))
FORWARD(RasGetSubEntryPropertiesA,
        (LPCSTR a, LPCSTR b, DWORD c, LPRASSUBENTRY d, LPDWORD e, LPBYTE f, LPDWORD g), (a, b, c, d, e, f, g))
FORWARD(RasSetSubEntryPropertiesA, (LPCSTR a, LPCSTR b, DWORD c, LPRASSUBENTRY d, DWORD e, LPBYTE f, DWORD g),
        (a, b, c, d, e, f, g))
FORWARD(RasGetSubEntryHandleA, (HRASCONN a, DWORD b, LPHRASCONN c), (a, b, c))
FORWARD(RasRenameEntryA, (LPCSTR a, LPCSTR b, LPCSTR c), (a, b, c))
FORWARD(RasDeleteEntryA, (LPCSTR a, LPCSTR b), (a, b))
FORWARD(RasValidateEntryNameA, (LPCSTR a, LPCSTR b), (a, b))

DWORD RasCreatePhonebookEntryFuncA(RASHWND hwnd, LPCSTR lpszPhonebook)
{
    auto target = Target<PFN_RasCreatePhonebookEntryA>("RasCreatePhonebookEntryA");
    return target ? target(hwnd, lpszPhonebook) : ERROR_CALL_NOT_IMPLEMENTED;
}

}  // extern "C"
