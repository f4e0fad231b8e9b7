#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinError.h"

// The Windows registry of the stand-in machine. Each root is a hive file
// (SQLite) under PLATFORM_ROOT/registry, shared by every process of the
// machine: the dialer, the dialing library called from another process and
// the updater all read and write it at once.
//
// The calls keep the Windows shape (handles, access rights, size queries,
// Windows error codes, 0 = success), so code written against the Windows
// registry reads the same here. Differences that matter to callers:
// - Key paths use backslashes and compare without regard to case (Unicode
//   case folding where the path is UTF-8), keeping the case they were
//   created with. Empty path parts ("\CLSID\x", "a\\b\") are ignored.
// - Value names are byte strings: any bytes, NUL included, so enciphered
//   names can be stored as names. Only ASCII letters compare without case.
// - A string value (REG_SZ, REG_EXPAND_SZ) written with or without its NUL
//   reads the same: always with exactly one NUL (REG_MULTI_SZ with two).
// - A handle is an id, not a pointer: a closed or unknown handle gives
//   ERROR_INVALID_HANDLE, a handle whose key was deleted ERROR_KEY_DELETED.
//   Handles may be used from any thread.
namespace platform {

struct RegistryKeyHandle;
using HKEY = RegistryKeyHandle*;
using REGSAM = uint32_t;

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t{0x80000000});
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001});
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002});

// Value types (the Windows numbers).
enum : uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
};

// Access rights.
enum : REGSAM {
    KEY_QUERY_VALUE = 0x0001,
    KEY_SET_VALUE = 0x0002,
    KEY_CREATE_SUB_KEY = 0x0004,
    KEY_ENUMERATE_SUB_KEYS = 0x0008,
    KEY_NOTIFY = 0x0010,
    KEY_CREATE_LINK = 0x0020,
    KEY_WOW64_64KEY = 0x0100,
    KEY_WOW64_32KEY = 0x0200,
    KEY_DELETE = 0x00010000,  // the standard right DELETE
    KEY_READ = 0x00020019,
    KEY_WRITE = 0x00020006,
    KEY_EXECUTE = KEY_READ,
    KEY_ALL_ACCESS = 0x000F003F,
    MAXIMUM_ALLOWED = 0x02000000,
};

// Options of RegCreateKeyEx; volatile keys are kept like the others.
enum : uint32_t {
    REG_OPTION_NON_VOLATILE = 0,
    REG_OPTION_VOLATILE = 1,
};

// Dispositions of RegCreateKeyEx.
enum : uint32_t {
    REG_CREATED_NEW_KEY = 1,
    REG_OPENED_EXISTING_KEY = 2,
};

// Opens an existing key. options is ignored (Windows reserves it).
int32_t RegOpenKeyEx(HKEY key, std::string_view subKey, uint32_t options, REGSAM access, HKEY* result);
// The old plain open: all rights the caller may have (read only where the
// hive refuses writing).
int32_t RegOpenKey(HKEY key, std::string_view subKey, HKEY* result);
// Opens the key, creating it and every missing parent. disposition (may be
// null) tells REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
int32_t RegCreateKeyEx(HKEY key, std::string_view subKey, uint32_t options, REGSAM access, HKEY* result,
                       uint32_t* disposition = nullptr);
int32_t RegCloseKey(HKEY key);

// RegQueryValueEx: type, data and size may each be null. With data null the
// size needed is stored in *size; a buffer smaller than the value gives
// ERROR_MORE_DATA and the size needed. The empty name is the default value.
int32_t RegQueryValueEx(HKEY key, std::string_view name, uint32_t* type, void* data, uint32_t* size);
int32_t RegSetValueEx(HKEY key, std::string_view name, uint32_t type, const void* data, uint32_t size);
int32_t RegDeleteValue(HKEY key, std::string_view name);

// Deletes a key without sub-keys (ERROR_ACCESS_DENIED when it has some, as
// Windows answers). The empty sub-key deletes the key of the handle itself.
int32_t RegDeleteKey(HKEY key, std::string_view subKey);
// Deletes the sub-key with everything below it; with the empty sub-key, all
// values and sub-keys of the key itself, keeping the key.
int32_t RegDeleteTree(HKEY key, std::string_view subKey);

// Enumeration by index from 0 until ERROR_NO_MORE_ITEMS. Sub-keys come in
// name order (without case), values in the order they were first written.
// name/nameLength: in, the buffer size in bytes including room for a NUL;
// out, the name's length without it. A name that does not fit gives
// ERROR_MORE_DATA (nameLength unchanged); data works as in RegQueryValueEx.
int32_t RegEnumKeyEx(HKEY key, uint32_t index, char* name, uint32_t* nameLength);
int32_t RegEnumValue(HKEY key, uint32_t index, char* name, uint32_t* nameLength, uint32_t* type, void* data,
                     uint32_t* dataSize);

// Counts and longest lengths (names without NUL, data as RegQueryValueEx
// reports it); any pointer may be null.
int32_t RegQueryInfoKey(HKEY key, uint32_t* subKeys, uint32_t* maxSubKeyLength, uint32_t* values,
                        uint32_t* maxValueNameLength, uint32_t* maxValueLength);

// Whether HKEY_LOCAL_MACHINE refuses writing, as it does for a user without
// administrator rights: a file "hklm-readonly" under PLATFORM_ROOT (file
// modes would not stop root). Opening for write then gives ERROR_ACCESS_DENIED.
bool IsMachineHiveReadOnly();
bool SetMachineHiveReadOnly(bool readOnly);

// A hive file that is no hive (overwritten, another program's file) is set
// aside when a process first opens it, as "hkcu.sqlite.damaged" (".2", ".3"
// when that is taken) beside it with its log, and a fresh hive takes its
// place. The machine's hive stays as it is while it refuses writing.
// This opens the user's and the machine's hives and answers the files set
// aside since the last call, by any process; each is answered once.
std::vector<std::filesystem::path> TakeSetAsideHives();
// The user's and the machine's hive files that are damaged and stay so
// (the machine refuses writing): every call on them fails with ERROR_BADDB.
std::vector<std::filesystem::path> UnreadableHives();

// Whole-value helpers (no length cap) for code of our own and for tests.
// A key given as a full path starts with its root: "HKEY_CURRENT_USER\..."
// or "HKCU\...", likewise HKEY_LOCAL_MACHINE/HKLM and HKEY_CLASSES_ROOT/HKCR.
namespace registry {

struct Value {
    uint32_t type = REG_NONE;
    std::string data;  // the bytes as RegQueryValueEx gives them
};

// Splits a full key path into its root and the rest; false for an unknown root.
bool SplitPath(std::string_view fullPath, HKEY& root, std::string& subKey);
std::string RootName(HKEY root);  // "HKEY_CURRENT_USER", ... or ""

int32_t ReadValue(HKEY key, std::string_view subKey, std::string_view name, Value& out);
// REG_SZ or REG_EXPAND_SZ, without the NUL; another type: ERROR_UNSUPPORTED_TYPE.
int32_t ReadString(HKEY key, std::string_view subKey, std::string_view name, std::string& out);
// REG_DWORD of four bytes; another type or size: ERROR_UNSUPPORTED_TYPE.
int32_t ReadDword(HKEY key, std::string_view subKey, std::string_view name, uint32_t& out);

// Create the key when missing, then write.
int32_t WriteValue(HKEY key, std::string_view subKey, std::string_view name, uint32_t type, std::string_view data);
int32_t WriteString(HKEY key, std::string_view subKey, std::string_view name, std::string_view text,
                    uint32_t type = REG_SZ);
int32_t WriteDword(HKEY key, std::string_view subKey, std::string_view name, uint32_t value);

// By full key path.
int32_t ReadValue(std::string_view fullKey, std::string_view name, Value& out);
int32_t ReadString(std::string_view fullKey, std::string_view name, std::string& out);
int32_t ReadDword(std::string_view fullKey, std::string_view name, uint32_t& out);
int32_t WriteValue(std::string_view fullKey, std::string_view name, uint32_t type, std::string_view data);
int32_t WriteString(std::string_view fullKey, std::string_view name, std::string_view text);
int32_t WriteDword(std::string_view fullKey, std::string_view name, uint32_t value);

// Enumeration into strings, any length.
int32_t EnumKey(HKEY key, uint32_t index, std::string& name);
int32_t EnumValue(HKEY key, uint32_t index, std::string& name, Value* value = nullptr);

}  // namespace registry
}  // namespace platform
