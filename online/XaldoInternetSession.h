#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Internet.h"

// The program's internet session: its agent, direct access (no proxy), and
// one time-out for connect, send and receive. Each of them limits a pause,
// never the whole transfer; a speed floor, where set, bounds a body that
// moves, but only just.
class CXaldoInternetSession {
public:
    enum OpenFlags : uint32_t {
        kFlagReload = 0x1,
        kFlagBinary = 0x2,
        kFlagSecure = 0x4,
    };

    explicit CXaldoInternetSession(const std::string& agent);

    void SetTimeouts(uint32_t ms);
    // A body slower than this over any span of spanMs ends the transfer.
    void SetSpeedFloor(uint32_t bytesPerSecond, uint32_t spanMs);
    // Polled while a transfer of the session waits; true ends it.
    void SetCancel(std::function<bool()> cancelled) { m_options.cancelled = std::move(cancelled); }
    // The opened URL, or null with the reason in error.
    std::unique_ptr<platform::InternetFile> OpenURL(const std::string& url, uint32_t flags, std::string& error) const;

private:
    platform::InternetOptions m_options;
};
