#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <QStringList>

class QObject;

// The first text of a start pays for three things on the user-interface
// thread: reading the font configuration (some fifty XML files), Qt's list
// of the machine's fonts, and for every face a window names that the machine
// lacks ("MS Sans Serif" here is a Windows face) fontconfig's ranking of all
// fonts as stand-ins. Qt keeps the list and the stand-ins for all threads
// (its engines, sizes and glyphs, are per thread), so a thread of its own
// does the three: the configuration at once, while Qt connects to the
// display; Qt's part when the first window is shown, while the
// user-interface thread waits for the display to map and expose it. Handed
// over earlier, the lookups ran beside the start-up's own work and made the
// first window later on a busy machine. Qt's lock keeps the two threads'
// use of the font list apart.
class FontWarmUp {
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // Only once the QApplication exists. Families, not fonts: a QFont
    // shares its lookups with its copies, so the thread makes its own.
    void LookUpAtFirstShow(QStringList families);
    // Before the QApplication goes.
    void Wait();

private:
    void Hand();
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_handed;
    QStringList m_families;
    bool m_go = false;
    bool m_cancelled = false;
    std::unique_ptr<QObject> m_firstShow;
    std::thread m_thread;
};
