/*
 * Connects a blocking socket and carries the attempt through interruptions by signals, waiting
 * with poll and asking again where needed.
 */
#include "platform/LocalSocket.h"

#include <cerrno>

#include <poll.h>

namespace platform {

int ConnectSocket(int fd, const sockaddr* address, socklen_t length)
{
    if (::connect(fd, address, length) == 0)
        return 0;
    while (errno == EINTR || errno == EALREADY || errno == EINPROGRESS) {
        pollfd pfd{fd, POLLOUT, 0};
        // No time-out here: the wait lasts until the socket reports an outcome.
        if (::poll(&pfd, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            return -1;
        if (error != 0) {
            errno = error;
            return -1;
        }
        // SO_ERROR is also 0 when no attempt is pending, so only a known peer proves the
        // connection.
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0)
            return 0;
        // If this fails, its errno decides whether the loop goes round again.
        if (::connect(fd, address, length) == 0 || errno == EISCONN)
            return 0;
    }
    return -1;
}

}  // namespace platform
