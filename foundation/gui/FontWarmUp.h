#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <QString>

// The first text of a start pays for three things on the user-interface
// thread: reading the font configuration (some fifty XML files), Qt's list
// of the machine's fonts, and for every face a window names that the machine
// lacks ("MS Sans Serif" here is a Windows face) fontconfig's ranking of all
// fonts as stand-ins. Qt keeps the list and the stand-ins for all threads, so
// a thread of its own does the three while Qt connects to the display and
// the start-up check runs: started before the QApplication, it reads the
// configuration at once, and does Qt's part once LookUp hands it the faces.
// Qt's own lock keeps the two threads' use of the font list apart.
//
// Qt's font engines (a face at a size: fontconfig's rendering settings,
// FreeType's face, the glyphs' advances, harfbuzz's font) are per thread,
// kept in the thread's font cache. The thread makes them as well, and
// HandOver puts them into the windows' thread's cache before its first text,
// so that thread makes none of its own. An engine's FreeType face belongs to
// the thread that made it and is closed when that thread ends; so once it
// has handed engines over, the thread never touches a font again and stays,
// idle, until the process ends.
class FontWarmUp {
public:
    // How far the thread prepares a face: its engine only (for a face whose
    // few texts are measured), also the glyphs' advances of the windows'
    // texts (for one they measure), or also the glyphs' pictures (for one
    // they draw).
    enum class Use { Engine, Measured, Drawn };
    struct Face {
        QString family;
        double pointSize = 0;
        bool bold = false;
        Use use = Use::Drawn;
    };

    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // The one of the running program; null where none runs.
    static FontWarmUp* Current();

    // Only once the QApplication exists. Faces, not fonts: a QFont shares
    // its lookups with its copies, so the thread makes its own.
    void LookUp(std::vector<Face> faces);
    // On the windows' thread, before its first text: the engines the thread
    // has made become that thread's. An engine the thread is making is
    // waited for; one it has not begun the windows' thread makes itself as
    // before, so it never waits for a thread that has not run. Once only;
    // later calls hand nothing.
    void HandOver();
    // Until the thread has made every face's engines, or will make none:
    // for a caller that wants them all rather than what is ready.
    void WaitUntilMade();
    // Before the QApplication goes.
    void Wait();

    // How many engines the last HandOver put into the calling thread's cache.
    int HandedEngines() const { return m_handedEngines; }

private:
    // Done: the thread has ended or is ending; Idle: it stays for the engines.
    enum class Stage { LookingUp, MakingEngines, Made, Done, Idle };
    struct Handed;
    void Run();
    void MakeEngines(const std::vector<Face>& faces);
    // The thread's, under the lock: its cache's engines, for the windows'
    // thread to take.
    void CollectEngines();
    // The windows' thread's.
    void AdoptEngines();

    std::mutex m_mutex;
    std::condition_variable m_handed;
    std::vector<Face> m_faces;
    bool m_go = false;
    bool m_cancelled = false;
    bool m_handOverAsked = false;
    Stage m_stage = Stage::LookingUp;
    bool m_adopted = false;
    Handed* m_engines = nullptr;
    int m_handedEngines = 0;
    std::thread m_thread;
};
