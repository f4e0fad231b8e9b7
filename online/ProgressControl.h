#pragma once

// A progress bar as the transfers drive it; the windows hand in theirs.
class ProgressControl {
public:
    virtual ~ProgressControl() = default;
    virtual void SetRange(int lower, int upper) = 0;
    virtual void SetPos(int pos) = 0;
    // Asked again and again while the transfer runs, also while it waits for
    // the server; true ends it as cancelled. A window may serve its events
    // here, so that the user and the end of the session reach the program.
    virtual bool Waiting() { return false; }
};
