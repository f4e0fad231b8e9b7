#include "ui/ServingProgressBar.h"

#include <algorithm>

#include <QProgressBar>

#include "online/OnlineHost.h"
#include "platform/Clock.h"
#include "platform/Internet.h"
#include "platform/Messages.h"

void ServingProgressBar::SetRange(int lower, int upper) { m_bar->setRange(lower, upper); }

void ServingProgressBar::SetPos(int pos) { m_bar->setValue(std::clamp(pos, m_bar->minimum(), m_bar->maximum())); }

bool ServingProgressBar::Waiting()
{
    const uint64_t now = platform::clock::TickCount64();
    if (now - m_served >= kServeMs) {
        m_served = now;
        platform::PumpWaitingMessages();
        m_lineDown = m_host && m_host->GetConnectionState(-1) != 1;
    }
    return m_lineDown || platform::TransfersEnded();
}

bool ServingProgressBar::EndedFromOutside() const { return m_lineDown || platform::TransfersEnded(); }
