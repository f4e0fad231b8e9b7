#pragma once

class QWidget;

// Waits until the window system has exposed the widget's window (its expose
// paints it) or the time is up, taking only the window system's events: no
// timer or socket notifier runs, keys and clicks wait in their queue, and the
// program's own messages are for the caller to hold (platform::HeldMessages).
// While nothing comes it naps: a loop that only polled would take a core from
// the display server it waits for. Returns at once where the window is
// exposed as it is shown.
void WaitForExpose(QWidget* widget, int limitMs);
