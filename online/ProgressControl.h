#pragma once

// A progress bar as the transfers drive it; the windows hand in theirs.
class ProgressControl {
public:
    virtual ~ProgressControl() = default;
    virtual void SetRange(int lower, int upper) = 0;
    virtual void SetPos(int pos) = 0;
};
