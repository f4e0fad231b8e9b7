#pragma once

#include <cstdint>

#include "online/ProgressControl.h"

class OnlineHost;
class QProgressBar;

// A window's progress bar as a tariff download drives it; positions past
// the end (a server that names no length) stay at the end. While the
// transfer waits, the window's events are served: a server that stalls or
// trickles must not keep the requests to end (the session manager's, the
// updater's, a remote quit, "Beenden") from the program. The transfer ends
// when the program ends its transfers or the line has gone.
//
// Whoever runs a transfer on it holds, for that time, what must not run
// nested under it: closing its window (an Escape would only hide it) and
// the buttons that would start another step on the same line.
class ServingProgressBar : public ProgressControl {
public:
    static constexpr uint64_t kServeMs = 50;

    // The host tells whether the line is still up; null: it is not asked.
    explicit ServingProgressBar(QProgressBar* bar, OnlineHost* host = nullptr) : m_bar(bar), m_host(host) {}
    void SetHost(OnlineHost* host) { m_host = host; }

    void SetRange(int lower, int upper) override;
    void SetPos(int pos) override;
    bool Waiting() override;
    // The line went while the transfer waited (a hang-up, the network).
    bool LineDown() const { return m_lineDown; }
    // The transfer ended because the program ends or the line went: no
    // warning or question about it is wanted.
    bool EndedFromOutside() const;

private:
    QProgressBar* m_bar;
    OnlineHost* m_host;
    uint64_t m_served = 0;
    bool m_lineDown = false;
};
