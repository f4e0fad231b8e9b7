#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CrashReport.h"

// The dialer program's application object: it runs the whole program from
// InitInstance (checks the command line, runs the self-check suite when
// asked, probes the internet libraries, runs the main window) and ends it in
// ExitInstance. The process exit code is the value of ExitInstance.
class CVorlando2xApp {
public:
    // The main window's part of start-up, supplied by the window layer.
    class MainWindow {
    public:
        virtual ~MainWindow() = default;
        // The single-instance question; false ends start-up.
        virtual bool SettleSingleInstance() = 0;
        virtual void SetStartedByDialingLibrary(bool started) = 0;
        virtual void RunModal() = 0;
    };
    using MainWindowFactory = std::function<std::unique_ptr<MainWindow>(CVorlando2xApp&)>;

    // The skin kit, started before the command line is checked and ended
    // in ExitInstance also when start-up ended early.
    struct SkinKit {
        std::function<void()> initialize;
        std::function<void()> exit;
    };

    // arguments: the whole command line, program name first, copied before
    // any toolkit has seen (and eaten) options of its own.
    explicit CVorlando2xApp(std::vector<std::string> arguments);
    virtual ~CVorlando2xApp();
    CVorlando2xApp(const CVorlando2xApp&) = delete;
    CVorlando2xApp& operator=(const CVorlando2xApp&) = delete;

    virtual int InitInstance();
    virtual int ExitInstance();
    // The MD5 of the text's Windows-1252 bytes as 32 upper-case hex digits; 0.
    virtual int HashString(const std::string& text, std::string& digest);

    // 1 when the command line is accepted; 0 with the reason in ErrorText().
    int CheckCommandLine();
    // 1 for a fresh signature "DD.MM.YYYY HH:MM:SS" + HashString of it.
    int VerifyCallerSignature(const std::string& value);

    bool LoadInternetLibraries();
    void FreeInternetLibraries();
    void CreateCrashReporter(const std::string& folder, const std::string& version, const std::string& title);
    int RunSelfTests();

    void SetMainWindowFactory(MainWindowFactory factory) { m_mainWindowFactory = std::move(factory); }
    void SetSkinKit(SkinKit kit) { m_skinKit = std::move(kit); }
    // The window layer's probe of the rich-text control: whether the
    // message windows get their RichEdit 2.0 form (read-only, with links).
    void SetRichEditProbe(std::function<bool()> probe) { m_richEditProbe = std::move(probe); }
    bool IsRichEdit20Available() const { return m_richEdit20; }

    bool GetStartMinimized() const { return m_minimized; }
    bool IsConnect() const { return m_connect; }
    bool IsBtx() const { return m_btx; }
    bool IsCut() const { return m_cut; }
    bool IsExit() const { return m_exit; }
    bool IsQfa() const { return m_qfa; }
    bool IsUnitTest() const { return m_ut; }
    const std::string& RasEntry() const { return m_rasEntry; }
    const std::string& ErrorText() const { return m_errorText; }
    // The first argument that is not an option.
    const std::string& FileArgument() const { return m_fileArgument; }
    // Started by the dialing library: its "AfterDll" argument stands alone.
    bool StartedByDialingLibrary() const;
    int ExitCode() const { return m_exitCode; }
    QFA* CrashReporter() const { return m_crashReporter.get(); }

private:
    // Tells the user of each registry hive that was found damaged: set aside,
    // or kept in place where the machine refuses writing it.
    void ReportSetAsideHives(const std::string& title);
    // Tells the user when neither config.dat nor kelpo.dll could be read.
    void ReportUnreadableConfiguration(const std::string& title);

    std::vector<std::string> m_arguments;
    std::string m_fileArgument;
    std::unique_ptr<QFA> m_crashReporter;
    MainWindowFactory m_mainWindowFactory;
    SkinKit m_skinKit;
    std::function<bool()> m_richEditProbe;
    bool m_richEdit20 = false;
    bool m_connect = false;
    bool m_cut = false;
    bool m_btx = false;
    bool m_exit = false;
    bool m_minimized = false;
    bool m_qfa = false;
    bool m_ut = false;
    std::string m_rasEntry;
    int m_exitCode = 0;
    std::string m_errorText;
};
