#pragma once

#include <sys/socket.h>

namespace platform {

// connect() for a blocking stream socket that a signal does not end: an
// interrupted connect goes on by itself (its end shows as writability, its
// outcome in SO_ERROR), and where the system dropped it instead, as Linux
// does for local sockets, it is asked again. 0 when connected, else -1 with
// errno.
int ConnectSocket(int fd, const sockaddr* address, socklen_t length);

}  // namespace platform
