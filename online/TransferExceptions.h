#pragma once

// What ends a transfer or a mailbox dialogue; the catcher reads the code.
class CHttpTransferException {
public:
    // 1 internet failure, 2 access violation, 3 division by zero, 4 another
    // processor exception.
    explicit CHttpTransferException(int error) : m_nError(error) {}
    int GetError() const { return m_nError; }

private:
    int m_nError;
};

class CPopSocketException {
public:
    // 1 the server answered "-ERR", 2 the dialogue step is done.
    explicit CPopSocketException(int error) : m_nError(error) {}
    int GetError() const { return m_nError; }

private:
    int m_nError;
};

// Throw routines with their trace line; a code of 0 becomes the current
// socket error.
[[noreturn]] void ThrowHttpTransferException(int error);
[[noreturn]] void ThrowPopSocketException(int error);
