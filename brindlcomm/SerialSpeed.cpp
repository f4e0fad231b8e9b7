// Speeds termios has no constant for (14400, 56000, 128000, 256000) go
// through termios2. Its header clashes with <termios.h>, hence a file of
// its own.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace brindlcomm {

bool SetArbitrarySpeed(int fd, int baudRate)
{
    struct termios2 settings {};
    if (ioctl(fd, TCGETS2, &settings) != 0)
        return false;
    settings.c_cflag &= ~CBAUD;
    settings.c_cflag |= BOTHER;
    settings.c_ispeed = static_cast<speed_t>(baudRate);
    settings.c_ospeed = static_cast<speed_t>(baudRate);
    return ioctl(fd, TCSETS2, &settings) == 0;
}

}  // namespace brindlcomm
