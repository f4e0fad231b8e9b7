#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>

#include "platform/Library.h"
#include "tariff/HolidayList.h"

// Work of the dialer's start that needs no window and that the user-interface
// thread would otherwise do one step after the other: reading the holiday
// list, decoding the window's icon file (the tray's are read at the tray) and
// loading the RAS library. A thread of its own does it right after the
// QApplication, while the application object and the window are built; the
// icons once the skin is read, since both go through Qt's image plugins,
// whose lock one of the two would wait for. What it has not begun when the
// window asks for it, the window does itself as before: it never waits for a
// thread that has not run, only for one at work on what it asks.
class StartAhead {
public:
    StartAhead();
    ~StartAhead();
    StartAhead(const StartAhead&) = delete;
    StartAhead& operator=(const StartAhead&) = delete;

    // The one of the running program; null where none runs (tests).
    static StartAhead* Current();
    // The icons may be decoded from now on.
    void BeginIcons();
    // Until the thread has ended: what it did stays to be taken.
    void Join();

    // Every picture of an icon file (its whole path), in the file's order,
    // when the thread read it as an ".ico" file; each file taken once. False:
    // the caller reads the file itself.
    bool TakeIconImages(const std::string& path, std::vector<QImage>& images);
    // The holiday list of the file, as CHolidayList::Load of an empty list
    // leaves it, with its result in loaded; taken once. False: the caller
    // reads the file itself.
    bool TakeHolidays(const std::filesystem::path& file, CHolidayList& holidays, bool& loaded);

    // As Qt's icon reads a file: picture after picture until one fails;
    // isIco tells whether Qt took the file for an ".ico" file.
    static std::vector<QImage> ReadIcoFile(const std::string& path, bool& isIco);
    // What Qt's icon keeps of the pictures of an ".ico" file it reads itself
    // (QIcon::addFile with the file and the size).
    static void AddIcoPictures(QIcon& icon, const std::vector<QImage>& pictures, QSize size, const QString& file);

private:
    enum class State { Due, Running, Done, TakenOver };
    struct IconFile {
        std::string path;
        State state = State::Due;
        bool isIco = false;
        std::vector<QImage> images;
    };
    void Run();
    // The thread's claim on a job: false when the window has taken it over.
    bool Claim(State& state);
    void Finish(State& state);
    // The window's: true once the thread has done the job (waiting while it
    // works on it), false when the window is to do it; taken once.
    bool TakeDone(std::unique_lock<std::mutex>& lock, State& state);

    std::mutex m_lock;
    std::condition_variable m_done;
    std::vector<IconFile> m_iconFiles;
    bool m_iconsBegun = false;
    std::string m_holidayFile;
    State m_holidayState = State::Due;
    CHolidayList m_holidays;
    bool m_holidaysLoaded = false;
    platform::LibraryHandle m_rasLibrary{};
    std::thread m_thread;
};
