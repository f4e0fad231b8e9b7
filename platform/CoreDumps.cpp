#include "platform/CoreDumps.h"

#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

namespace platform {

void KeepSecretsOutOfCoreFiles()
{
    const char* wanted = std::getenv("PLATFORM_CORE_DUMPS");
    if (wanted && std::strcmp(wanted, "1") == 0)
        return;
    // One byte, not zero: a core file needs far more, and the kernel takes
    // exactly 1 as "none" for a core_pattern that pipes to a handler, where
    // 0 would be handed on and may be ignored there.
    const rlimit none{1, 1};
    ::setrlimit(RLIMIT_CORE, &none);
}

}  // namespace platform
