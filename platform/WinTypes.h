#pragma once

#include <cstdint>

// The integer types the Windows-shaped interfaces of the stand-ins speak.
// wParam and lParam are pointer-sized (lParam often carries a pointer within
// one process), but the program reads them with 32-bit meaning: LOWORD and
// HIWORD split the low 32 bits. Across processes only the numbers travel.
namespace platform {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using UINT_PTR = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// A window handle is a number, not a pointer: a message to a window that is
// gone finds nothing under its number and is dropped. 0 is no window.
// An enum so a handle cannot be mixed up with a message number by accident;
// write HWND{} for "no window".
enum HWND : uint32_t {};

constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr DWORD MAKELONG(WORD low, WORD high) { return static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16); }
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) { return MAKELONG(low, high); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) { return static_cast<LPARAM>(static_cast<int32_t>(MAKELONG(low, high))); }

constexpr DWORD INFINITE = 0xFFFFFFFF;

}  // namespace platform
