/*
 * Handles the thread's waiting messages during a transfer, at intervals, and reports when the
 * transfer should end.
 */
#include "online/ServingProgress.h"

#include "online/OnlineHost.h"
#include "platform/Clock.h"
#include "platform/Internet.h"
#include "platform/Messages.h"

bool ServingProgress::Waiting()
{
    const uint64_t now = platform::clock::TickCount64();
    if (now - m_served >= kServeMs) {
        // Set before pumping, so a nested call within the interval does not pump again.
        m_served = now;
        platform::PumpWaitingMessages();
        m_lineDown = m_host && m_host->GetConnectionState(-1) != 1;
    }
    return EndedFromOutside();
}

bool ServingProgress::EndedFromOutside() const { return m_lineDown || platform::TransfersEnded(); }
