#pragma once

#include <thread>

// Reading the font configuration (some fifty XML files) is a good part of
// a start, and Qt does it on the user-interface thread when the first
// control measures its text. Started before the QApplication, the warm-up
// reads it on a thread of its own while Qt connects to the display; Qt's
// later call finds it loaded. Wait() before the first control is made, so
// the two never read it both.
class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

    void Wait();

private:
    std::thread m_thread;
};
