#pragma once

#include "online/ServingProgress.h"

class QProgressBar;

// A window's progress bar as a tariff download drives it, serving the
// window's events while the transfer waits; positions past the end (a
// server that names no length) stay at the end.
class ServingProgressBar : public ServingProgress {
public:
    explicit ServingProgressBar(QProgressBar* bar, OnlineHost* host = nullptr) : ServingProgress(host), m_bar(bar) {}

    void SetRange(int lower, int upper) override;
    void SetPos(int pos) override;

private:
    QProgressBar* m_bar;
};
