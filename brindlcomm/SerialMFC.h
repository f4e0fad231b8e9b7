#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "brindlcomm/BrindlCommExport.h"
#include "platform/WinTypes.h"

// A serial port, as the program's modem probe uses it. The port is a
// terminal device opened with termios: "\\.\NAME" means /dev/NAME; any other
// name is opened as it stands (a pseudo-terminal in tests). Every call but
// Close answers 0 on success, else a Windows error (2 no such port, 5 no
// access, 170 in use, 1460 a write that timed out, 6 a port that is not open).
class BRINDLCOMM_API CSerial {
public:
    enum EDataBits { EData8 = 8 };
    enum EParity { EParNone = 0 };
    enum EStopBits { EStop1 = 1 };
    enum EHandshake { EHandshakeOff = 0, EHandshakeHardware = 1 };
    // Event flags, as the port reports them to its window.
    enum EEvent : platform::DWORD {
        EEventRecv = 0x0001,
        EEventRcvEv = 0x0002,
        EEventSend = 0x0004,
        EEventCTS = 0x0008,
        EEventDSR = 0x0010,
        EEventRLSD = 0x0020,
        EEventBreak = 0x0040,
        EEventError = 0x0080,
        EEventRing = 0x0100,
    };

    CSerial() = default;
    virtual ~CSerial();
    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

    platform::LONG Open(const char* device);
    // Any speed; 8 data bits, no parity, one stop bit are all this port does.
    platform::LONG Setup(int baudRate, EDataBits dataBits = EData8, EParity parity = EParNone, EStopBits stopBits = EStop1);
    platform::LONG SetupHandshaking(EHandshake handshake);
    platform::LONG SetMask(platform::DWORD eventMask);
    // Waits at most timeoutMs (program time) for the line to take the bytes.
    platform::LONG Write(const void* data, size_t length, platform::DWORD* written, platform::DWORD timeoutMs);
    platform::LONG Write(const char* text, platform::DWORD* written, platform::DWORD timeoutMs);
    // What has arrived, up to length bytes; 0 bytes when nothing has.
    virtual platform::LONG Read(void* buffer, size_t length, platform::DWORD* read, platform::DWORD timeoutMs = platform::INFINITE);
    virtual platform::LONG Close();

    bool IsOpen() const { return m_fd >= 0; }
    bool GetCTS();
    bool GetDSR();
    bool GetRLSD();
    bool GetRing();

    static std::string DevicePath(const char* device);

protected:
    int m_fd = -1;
    std::atomic<platform::DWORD> m_eventMask{0};
};

// A port that reports its events to a window: mg_nDefaultComMsg (or the
// message given) with the event flags as wParam, from a thread of its own.
// Data is reported once until the window has read it. Line changes come
// from polling the modem lines, since a pseudo-terminal reports none.
class BRINDLCOMM_API CSerialWnd : public CSerial {
public:
    static const platform::UINT mg_nDefaultComMsg;

    CSerialWnd() = default;
    ~CSerialWnd() override;

    platform::LONG Open(const char* device, platform::HWND wnd, platform::UINT msg = mg_nDefaultComMsg);
    platform::LONG Read(void* buffer, size_t length, platform::DWORD* read, platform::DWORD timeoutMs = platform::INFINITE) override;
    platform::LONG Close() override;

private:
    void Watch();

    platform::HWND m_hwnd{};
    platform::UINT m_msg = 0;
    std::thread m_watcher;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_dataPending{false};
};

// The port as the program's windows open it.
class BRINDLCOMM_API CSerialMFC : public CSerialWnd {
public:
    CSerialMFC() = default;
    ~CSerialMFC() override = default;
};
