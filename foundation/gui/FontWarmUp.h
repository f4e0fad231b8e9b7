#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include <QStringList>

// The first text of a start pays for three things on the user-interface
// thread: reading the font configuration (some fifty XML files), Qt's list
// of the machine's fonts, and for every face a window names that the machine
// lacks ("MS Sans Serif" here is a Windows face) fontconfig's ranking of all
// fonts as stand-ins. Qt keeps the list and the stand-ins for all threads, so
// a thread of its own does the three while Qt connects to the display and
// the start-up check runs: started before the QApplication, it reads the
// configuration at once, and does Qt's part once LookUp hands it the faces.
// Qt's own lock keeps the two threads' use of the font list apart; its
// engines (sizes, glyphs) are per thread and stay with the windows' thread.
class FontWarmUp {
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // Only once the QApplication exists. Families, not fonts: a QFont
    // shares its lookups with its copies, so the thread makes its own.
    void LookUp(QStringList families);
    // Before the QApplication goes.
    void Wait();

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_handed;
    QStringList m_families;
    bool m_go = false;
    bool m_cancelled = false;
    std::thread m_thread;
};
