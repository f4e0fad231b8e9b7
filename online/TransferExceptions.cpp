/*
 * Logs a transfer or mail socket error and throws it as the matching exception type; a code of 0
 * stands for the current errno.
 */
#include "online/TransferExceptions.h"

#include <cerrno>

#include "foundation/Trace.h"

namespace {

// The socket stand-in reports through errno, where Winsock has WSAGetLastError.
int CodeOrSocketError(int error) { return error != 0 ? error : errno; }

}  // namespace

void ThrowHttpTransferException(int error)
{
    // Resolved before the trace, since calls made there could overwrite errno.
    error = CodeOrSocketError(error);
    TraceMessage("Warning: throwing CHttpTransferException for error %d\n", error);
    throw CHttpTransferException(error);
}

void ThrowPopSocketException(int error)
{
    error = CodeOrSocketError(error);
    TraceMessage("Warning: throwing CPopSocketException for error %d\n", error);
    throw CPopSocketException(error);
}
