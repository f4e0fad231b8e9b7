#pragma once

#include <string>

// Loading libraries by their Windows name. "RASAPI32.DLL", "WININET.DLL",
// "ssleay32.dll" and the like map to Linux shared objects (program folder
// first, then the folder of this library, then the system); WinINet's
// stand-in is the internet layer, libplatform_internet.so (platform/Internet.h).
// A library named in the file "absent" under PLATFORM_ROOT (one Windows name
// per line, any case) fails to load, so every "library missing" branch can be
// driven in a test.
//
// A name with a Windows folder ("c:\windows\system\RNAPH.DLL") is looked up
// by its file name alone; an absolute Linux path is loaded from exactly that
// folder, as Windows loads a full path ("/opt/x/BrindlComm.dll" is
// "/opt/x/libbrindlcomm.so").
namespace platform {

using LibraryHandle = void*;

LibraryHandle LoadLibrary(const std::string& windowsName);
void* GetProcAddress(LibraryHandle library, const std::string& name);
void FreeLibrary(LibraryHandle library);

// GetProcAddress into a typed function pointer; false (and function null)
// when the library does not have it.
template <typename Function>
bool BindProc(LibraryHandle library, const std::string& name, Function& function)
{
    function = reinterpret_cast<Function>(GetProcAddress(library, name));
    return function != nullptr;
}

// The Linux file a Windows name stands for ("RASAPI32.DLL" -> "librasapi32.so").
std::string LinuxLibraryName(const std::string& windowsName);
bool IsLibraryMarkedAbsent(const std::string& windowsName);

// Why the last LoadLibrary or GetProcAddress of this thread failed; empty
// after a success.
std::string LastLibraryError();

}  // namespace platform
