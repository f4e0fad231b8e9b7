#pragma once

#include "platform/Library.h"

// The internet libraries of the dialer: the WinINet presence probe and the
// two SSL libraries, which are there from start-up for the whole run (the
// request hash and the secure mailbox connection find them there); each is
// loaded at its first request.
namespace internet_libraries {

// Probes "WININET.DLL" (loads and frees it) and makes "ssleay32.dll" and
// "libeay32.dll" available. True exactly when the probe found WinINet;
// missing SSL libraries do not fail it.
bool Load();
// Frees both SSL libraries if loaded and forgets them.
void Free();

// The libraries, loaded at the first call after Load; null before Load,
// after Free, or when a library is missing.
platform::LibraryHandle Ssl();
platform::LibraryHandle Crypto();

}  // namespace internet_libraries
