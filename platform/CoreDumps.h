#pragma once

// A program that holds a login (the dialer while connected, the RAS
// manager) writes no core file: one would keep the password on disk. The
// limit is set rather than the process made undumpable, which would also
// hide its memory map from the updater looking for users of a file. A
// developer who needs cores sets PLATFORM_CORE_DUMPS=1.
namespace platform {

void KeepSecretsOutOfCoreFiles();

}  // namespace platform
