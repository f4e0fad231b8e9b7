#pragma once

class QWidget;

// Waits until the window system has exposed the widget's window (its expose
// paints it) or the time is up, asleep while nothing comes: a loop that
// polled would take a core from the display server it waits for. Keys and
// clicks wait in their queue, socket notifiers wait too; the program's own
// messages and timers are for the caller to hold (platform::HeldMessages).
// Returns at once where the window is exposed as it is shown.
void WaitForExpose(QWidget* widget, int limitMs);
