#pragma once

#include "platform/Library.h"

// The internet libraries of the dialer: the WinINet presence probe and the
// two SSL libraries, which are loaded once at start-up and stay loaded for
// the whole run (the request hash and the secure mailbox connection find
// them there).
namespace internet_libraries {

// Probes "WININET.DLL" (loads and frees it), then loads "ssleay32.dll" and
// "libeay32.dll" unless already loaded. True exactly when the probe found
// WinINet; missing SSL libraries do not fail it.
bool Load();
// Frees both SSL libraries if loaded and forgets them.
void Free();

// The loaded libraries, or null.
platform::LibraryHandle Ssl();
platform::LibraryHandle Crypto();

}  // namespace internet_libraries
