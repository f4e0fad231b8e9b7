#pragma once

#include <cstdint>

#include "online/ProgressControl.h"

class OnlineHost;

// A transfer's progress that serves the thread's events while the transfer
// waits: a server that stalls or trickles must not keep the requests to end
// (the session manager's, the updater's, a remote quit, "Beenden") from the
// program. The transfer ends when the program ends its transfers or the
// line has gone. Without a bar to show: the work after a connect.
//
// Whoever runs a transfer on it holds, for that time, what must not run
// nested under it (a caller's dial, a window's close or buttons that would
// start another step on the same line).
class ServingProgress : public ProgressControl {
public:
    static constexpr uint64_t kServeMs = 50;

    // The host tells whether the line is still up; null: it is not asked.
    explicit ServingProgress(OnlineHost* host = nullptr) : m_host(host) {}
    void SetHost(OnlineHost* host) { m_host = host; }

    void SetRange(int, int) override {}
    void SetPos(int) override {}
    bool Waiting() override;
    // The line went while the transfer waited (a hang-up, the network).
    bool LineDown() const { return m_lineDown; }
    // The transfer ended because the program ends or the line went: no
    // warning or question about it is wanted.
    bool EndedFromOutside() const;

private:
    OnlineHost* m_host;
    uint64_t m_served = 0;
    bool m_lineDown = false;
};
