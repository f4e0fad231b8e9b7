/*
 * Passes range and position to the bar, clamped because QProgressBar ignores out-of-range values.
 */
#include "ui/ServingProgressBar.h"

#include <algorithm>

#include <QProgressBar>

void ServingProgressBar::SetRange(int lower, int upper) { m_bar->setRange(lower, upper); }

void ServingProgressBar::SetPos(int pos) { m_bar->setValue(std::clamp(pos, m_bar->minimum(), m_bar->maximum())); }
