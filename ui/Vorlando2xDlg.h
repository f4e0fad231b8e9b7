#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QIcon>
#include <QPointer>

#include "foundation/Settings.h"
#include "foundation/Vorlando2xApp.h"
#include "foundation/VorlandoMessageHandler.h"
#include "connection/ReportLink.h"
#include "online/BannerDownloadThread.h"
#include "online/IpHelper.h"
#include "online/Report.h"
#include "online/TrafficThread.h"
#include "platform/Handles.h"
#include "platform/MessageTarget.h"
#include "platform/OleDateTime.h"
#include "protection/DialerProtectionHost.h"
#include "tariff/TarifModul.h"
#include "ui/OnlineDisplay.h"
#include "ui/OnlineDisplayWindow.h"
#include "ui/OptionsSheetHost.h"
#include "ui/ProviderList.h"
#include "ui/SystemTray.h"
#include "ui/TrayBalloonHelp.h"
#include "ui/TrayMainWindow.h"

class CActiveProvider;
class CDlgAusgabeProviderTest;
class CDlgDownload;
class CHyperLink;
class CPsh_Sheet;
class ControllerDialogs;
class RasEntryAdapter;
class QCloseEvent;
class QEventLoop;
class QGroupBox;
class QLabel;
class QPushButton;
class CSortListCtrl;
class SystemEventSource;
namespace protection {
class DialerProtection;
}

// The main window of the dialer program and the owner of almost every
// long-lived object of it: the dial controller, the tariff module, the
// settings, the message handler. The application makes it, lets it settle
// the single-instance question, and runs it modally; when it closes, the
// program ends.
//
// Other processes reach it by its window title (the application title):
// a second start hands over its command line as a remote command, the
// updater asks it to end without the end-of-program question.
class CVorlando2xDlg : public QDialog,
                       public platform::MessageTarget,
                       public CVorlando2xApp::MainWindow,
                       public OnlineDisplayWindow,
                       public DialerProtectionHost,
                       public OptionsSheetHost,
                       public BannerJobOwner,
                       public TrafficSink,
                       public CIpHelper::AdapterSink {
public:
    // Private messages; the numbers are fixed, other processes send them.
    static constexpr platform::UINT WM_REFRESHLISTCTRL = 0x403;
    static constexpr platform::UINT WM_PROVIDERTEST_CLOSED = 0x405;
    static constexpr platform::UINT WM_REMOTE_RECONNECT = 0x406;
    static constexpr platform::UINT WM_REMOTE_DIALENTRY = 0x407;
    static constexpr platform::UINT WM_REMOTE_HANGUP = 0x408;
    static constexpr platform::UINT WM_REMOTE_QUIT = 0x409;
    static constexpr platform::UINT WM_CERTIFICATE_CHECK = 0x40A;
    static constexpr platform::UINT WM_TIMESERVER_RESULT = 0x40C;
    static constexpr platform::UINT WM_CONNECTION_TIME_SHIFTED = 0x411;
    static constexpr platform::UINT WM_TARIFF_PRICE_CHANGED = 0x412;
    static constexpr platform::UINT WM_DIALPROGRESS = 0x414;
    static constexpr platform::UINT WM_DIALPROGRESS2 = 0x415;
    static constexpr platform::UINT WM_INIT_BANNER_DOWNLOAD = 0x466;
    static constexpr platform::UINT WM_QUIT_WITHOUT_QUESTION = 0x470;
    static constexpr platform::UINT WM_APP_NOTIFY = 0x4C9;
    static constexpr platform::UINT WM_SHOW_BANNER = 0x4D8;
    // The only parameters with which a remote command is obeyed.
    static constexpr platform::WPARAM kRemoteWParam = 8;
    static constexpr platform::LPARAM kRemoteLParam = 15;
    // The system-menu command of the about box.
    static constexpr int kAboutCommand = 16;
    static constexpr int kHelpContext = 1000;

    // The controls the window binds, by control id.
    enum ControlId : int {
        IDC_BRISKO = 1217,
        IDC_LOGO = 1216,
        IDC_VERSION = 1207,
        IDC_TEST = 1179,
        IDC_PROVIDERLIST = 1173,
        IDC_QUICKTEST = 1156,
        IDC_DETAILS = 1006,
        IDC_EDIT_LOGIN = 1065,
        IDC_TAKT = 1063,
        IDC_EINWAHL = 1064,
        IDC_VALID_LABEL = 1209,
        IDC_VALID = 1210,
        IDC_CONNECTION_GROUP = 1071,
        IDC_INFOFELD = 1053,
        IDC_STATUS = 1051,
        IDC_NOT_CURRENT = 1208,
        IDC_PROVIDERTEST = 1146,
        IDC_BUNDLING_GROUP = 1073,
        IDC_BUNDLING = 1133,
        IDC_BUNDLING_INFO = 1246,
        IDC_CONNECT = 1050,
        IDC_HANGUP = 1052,
        IDC_OPTIONS = 1042,
        IDC_COSTS = 1120,
        IDC_QUIT = 2,
        IDC_HELP = 1084,
        IDC_RECOMMEND = 1245,
        IDC_REC_NAME = 1240,
        IDC_REC_MAIL = 1241,
        IDC_SENDER_NAME = 1242,
        IDC_SENDER_MAIL = 1014,
        IDC_REC_SEND = 1238,
        IDC_REC_CANCEL = 1239,
        IDC_REC_PREVIEW = 1243,
    };

    // What the command line asked for. The running window changes it when
    // a second start hands over its command.
    struct CommandLine {
        bool connect = false;
        bool btx = false;
        bool cut = false;
        bool exit = false;
        bool minimized = false;
        std::string rasEntry;
    };

    explicit CVorlando2xDlg(QWidget* parent = nullptr);
    ~CVorlando2xDlg() override;

    // The main window for the application's start-up.
    static std::unique_ptr<CVorlando2xApp::MainWindow> Create(CVorlando2xApp& app);

    // CVorlando2xApp::MainWindow
    bool SettleSingleInstance() override { return CheckSingleInstance(); }
    void SetStartedByDialingLibrary(bool started) override { m_startedByDialingLibrary = started; }
    void RunModal() override { DoModal(); }

    void SetCommandLine(const CommandLine& commandLine) { m_commandLine = commandLine; }
    const CommandLine& GetCommandLine() const { return m_commandLine; }

    // Initialises, runs the modal loop unless the initialisation ended the
    // window, and destroys the window. IDCANCEL, or the code of EndDialog.
    int DoModal();
    // The initialisation; false when the dial controller's start-up check
    // failed (the window has then been ended).
    bool OnInitDialog();
    // The shutdown: the window's part, then its WM_DESTROY part. Once.
    void DestroyMainWindow();

    // False when another instance runs (it was handed the command line).
    bool CheckSingleInstance();

    void OnVerbinden() override;
    void OnTrennen() override;
    void OnCancel();
    void OnCancelWithoutDisconnect();
    void WriteStatusFile();
    bool CanWriteProgramFolder();
    void StartUpdater() override;

    // OnlineDisplayWindow
    platform::MessageTarget& Target() override { return *this; }
    void SetControlText(int controlId, const std::string& text) override;
    void ShowControl(int controlId, bool show) override;
    void EnableControl(int controlId, bool enable) override;
    int ShowBox(const std::string& text, const std::string& caption, uint32_t flags) override;
    CSystemTray* Tray() override { return m_tray.get(); }
    void ShowTrayBalloon(const std::string& title, const std::string& body, const std::string& linkText) override;
    void CreateTrayIcon() override;
    void RestoreFromTray();
    bool DialsCommandLineEntry() override { return m_commandLine.btx; }
    bool IsConnecting() override { return m_dialing || m_askingBeforeDial; }
    bool IsPostConnectDone() override;
    // The mailbox check of the dial controller, with its prompt and boxes here.
    void CheckMail() override;
    void OpenWebMail() override;
    void CheckStartTimes() override;

    // The dialer protection's watches (timers 30, 31, 32) and its lists.
    void DoConnectionWatch() override;
    void DoRasEntryWatch() override;
    void DoAutostartWatch() override;
    void LoadProtectionValues();
    void LoadWatchedEntries();
    protection::DialerProtection* GetDialerProtection() const { return m_protection.get(); }
    // DialerProtectionHost
    void PostToWindow(std::function<void()> job) override;
    void ShowDialerWarning(int kind, const std::string& entryName, const std::string& number, bool hungUp,
                           HRASCONN handle) override;
    void ShowAutostartWarning(const std::vector<CAutostartValues>& entries) override;
    void ShowBalloonHelp() override;
    void ShowHangUpFailed(const std::string& text) override;
    HRASCONN OwnConnection() override;
    std::string WatchedEntryName() override;
    std::vector<std::string> OwnNumbers() override;
    // The dialer-protection settings, modal (the options page opens them).
    void OpenDialerProtectionSettings(QWidget* parent) override;
    // OptionsSheetHost
    void AddKnownRasEntry(const std::string& name, const std::string& number) override;
    void RequestListRefresh(bool recalculate) override;
    void OpenProviderTestWindow() override;
    std::vector<CAutostartValues>* KnownAutostarts() override;

    // The command buttons, the channel bundling, the recommendation panel
    // and the free tariff update.
    void OnOptionen();
    void OnKosten();
    void OnProviderTest();
    void OnDetails();
    void OnEditLogin();
    void OnHilfe();
    void OpenHelp();
    void OnQuickTest();
    void OnChannelBundling();
    void OnBundlingInfoLink();
    void UpdateChannelBundlingBox();
    void ShowChannelBundlingTip();
    void OfferChannelBundlingTip();
    bool IsChannelBundlingPossible();
    void ShowRecommendationPanel(bool rowShown, bool panelOpen);
    void OpenRecommendationPanel();
    void OnRecommendCancel();
    void OnRecommendSend();
    void OnRecommendPreview();
    bool IsRecommendationPanelOpen() const { return m_panelOpen; }
    void CheckFreeTarifUpdateDue();
    bool IsFreeTarifUpdateDue();
    void OfferFreeTarifUpdateIfDue();
    int OfferFreeTarifUpdate();
    void OfferFreeTariffUpdate() override { OfferFreeTarifUpdateIfDue(); }
    // Null until the initialisation has come as far as the options sheet,
    // and again once the dial controller is gone.
    CPsh_Sheet* GetOptionsSheet();
    // The provider test's ranking window, replaced by every new one; null
    // when none is open.
    CDlgAusgabeProviderTest* GetProviderTestWindow() const { return m_providerTestWindow.get(); }
    void ShowProviderTestResult(const std::string& providerId);

    // Banner jobs: the sets of the message file that are not installed,
    // released to the banner thread one at a time while the line is quiet.
    void InitDownloadSets();
    void NextBannerJob() override;
    void QueuePreinitJob();
    // BannerJobOwner
    bool TakeNextDownloadJob(CDownloadParams& job) override;
    void AddReturnedJob(std::unique_ptr<CDownloadParams> job) override;
    void GetPppAddresses(std::vector<std::string>& addresses) override;
    void OnBannerJobResult(platform::WPARAM result) override;
    bool TakeReturnedJob(CDownloadParams& job);
    void WaitForFirstPaint();
    void PrepareBannerThread();
    // The window's and the tray's icon files: 16 and 32 pixels, tray, connected tray.
    static std::vector<std::string> IconFilePaths(const std::string& programFolder);
    bool StartBannerThread();
    void StopBannerThread();
    void AbortBannerDownload() override;
    bool HasBannerThread() const { return m_bannerThread != nullptr; }
    // Windows 95 and NT 4: no traffic meters, no throttle.
    static bool IsOldWindows();

    // Traffic meters, one thread per dial-up interface.
    // TrafficSink: on a traffic thread.
    void OnTrafficSample(uint32_t ifIndex, uint64_t bytesOut, uint64_t bytesIn) override;
    void UpdateTrafficThreads();
    // CIpHelper::AdapterSink
    void SetRouteInterface(bool& changed, uint32_t ifIndex) override;
    void CollectPppAdapters(const std::vector<CIpHelper::Adapter>& adapters, std::vector<uint32_t>& indexes,
                            bool changed, uint32_t bestIndex) override;
    bool StartTrafficThread(uint32_t ifIndex);
    void StopTrafficThread(size_t position);
    void StopTrafficThreads();
    // -1 when no thread samples the interface.
    int FindTrafficThread(uint32_t ifIndex);
    void StopTrafficMeters() override { StopTrafficThreads(); }
    size_t GetTrafficThreadCount() const { return m_trafficThreads.size(); }

    // The page after a connect, once per connect: a downloaded banner page
    // or the URL of the day.
    void ArmPostConnectPage() { m_postConnectPagePending = 1; }
    void ShowPostConnectPage(int code) override;
    void OpenUrlOfDay(int code);
    void ShowDefaultBannerPage(int code);
    void ShowActualBannerPage(int n, int code);
    bool IsPreinitActualDue(int n);
    std::string GetBrowserPath();

    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override;
    void OnShowRequest(int showCommand) override;
    void OnTimer(platform::UINT_PTR id);

    // Data files and folders.
    void CopyDataFile(const std::string& fileName);
    void CopyDataFiles();
    static std::string GetAppDataFolder(const std::string& valueName);
    // The window's icons, or the tray's.
    void LoadIcons(bool tray = false);
    void InitBannerFolders();

    // Accessors for the windows and tests around it.
    CActiveProvider* GetActiveProvider() const { return m_pActiveProvider; }
    CTarifModul& GetTarifModul() { return m_tarifModul; }
    CSettings& GetSettings() { return m_settings; }
    CVorlandoMessageHandler& GetMessageHandler() { return m_messageHandler; }
    bool IsInitialised() const { return m_initialised != 0; }
    bool EndedDuringInit() const { return m_ended && !m_inModalLoop; }
    bool OwnsConnectedMutex() const { return m_ownsConnectedMutex; }
    bool GetUserHangUp() { return m_onlineDisplay.State().userHangUp != 0; }
    OnlineDisplay& GetOnlineDisplay() { return m_onlineDisplay; }
    CSortListCtrl* GetProviderList() const
    {
        const_cast<CVorlando2xDlg*>(this)->EnsureControls();
        return m_providerList;
    }
    const std::string& GetStatusResult() const { return m_statusResult; }
    const std::string& GetStatusText() const { return m_statusText; }
    const std::string& GetBannerDownloadFolder() const { return m_bannerDownloadFolder; }
    const std::string& GetDefaultBannerFolder() const { return m_defaultBannerFolder; }
    const std::string& GetBannerSetFolder(int n) const { return m_bannerSetFolders[n]; }
    const std::string& GetFreeAccountUserName() const { return m_freeAccountUserName; }
    QWidget* Control(int controlId) const;
    std::string ControlText(int controlId) const;

    // The sub-folder texts of the banner folders, AppDataPath filled in.
    static const std::string& BannerFolder();
    static const std::string& BannerDownloadSubFolder();
    static const std::string& BannerPreinitActualSubFolder();
    static const std::string& BannerPreinitDefaultSubFolder();

    // Where the command-line mode's files lie: the per-user data folder.
    std::string StatusFilePath();
    std::string RasNameFilePath();

protected:
    void closeEvent(QCloseEvent* event) override;
    // The title bar's minimise button: the minimise command, which sends
    // the window into the tray.
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void CreateControls();
    void KeepRecommendationPanelOnScreen(int frameHeight);
    void WatchRecommendationFields();
    void KeepButtonsOnScreen();
    // Shown, the window is placed again once the window manager has mapped
    // it: its frame is known then, and a manager may have moved it.
    bool m_placeWhenExposed = false;
    void EnsureControls();
    bool InitDialog();
    void InitControls();
    void EndDialog(int result);
    void OnDestroy();
    void CreateTooltips();
    void ShowOnlineDisplay(bool show);
    void SetupProviderListContext();
    traywindow::TrayIcons TrayIcons();
    void ResetDisplayAfterQuit();
    void SetQuitStatusLines();
    void CloseChildDialogs();
    void StoreWatchedLists();
    void KeepWarning(QDialog* warning);
    void ShowWarning(QDialog* warning);
    void CloseWarnings();
    void TakeConnectedMutex();
    // At start-up: settles what a killed dialer left; a line it left up is
    // shown online and billed on by this window.
    void SettleCrashedConnection();
    void ReleaseConnectedMutex();
    bool IsConnected();

    // Controller-facing parts (dial, hang-up, list).
    // The controller with the tariff module and its start-up check; false
    // when the check failed.
    bool CreateDialController();
    // The mailbox check's password prompt and box owner.
    void PrepareMailCheck();
    void QuitAndHangUp();
    // The process ends without the window's loop (the display went away and
    // the window system ends the program): the line goes down and is billed.
    static void EndWithoutDisplay();
    void HangUpWithoutDisplay();
    void GuardLineAtProcessEnd();
    void DestroyDialController();
    // The entry name a second start left, read and removed; none without the file.
    std::optional<std::string> TakeRasNameFile();
    static void CreateDirectoryPathOf(const std::string& file);
    void RefreshProviderList(platform::WPARAM wParam, platform::LPARAM lParam);
    void ShowTarifInfo();
    void SetRecommendationEnabled(bool enable);
    void RunOptionsSheet(int page);
    void SetProviderTestTip();
    void OnRemoteCommand(platform::UINT msg);
    void RunHeldRemoteCommands();
    // A download window's run; its result.
    int RunDownloadWindow(CDlgDownload& dialog);
    // Runs a window that downloads while it serves its events; a caller's
    // command that dials waits until it has ended.
    int HoldingCallersDials(const std::function<int()>& run);
    void WaitForEndedLines();
    void OnRemoteReconnect();
    void OnRemoteDialEntry();
    void OnRemoteHangup();
    void OnRemoteQuit();
    void OnPowerBroadcast(platform::WPARAM event, const char* trace);
    void OnTimeServerResult(platform::WPARAM result, platform::LPARAM text);
    void OnDialProgress(int line, platform::WPARAM wParam, platform::LPARAM lParam);
    void OnAbout();
    void OnBannerJobDone(platform::WPARAM result);
    // Opens a page or URL in the browser; not in command-line mode.
    void OpenInBrowser(const std::string& target);

    bool m_startedByDialingLibrary = false;
    platform::HANDLE m_hConnectedMutex = nullptr;
    platform::HANDLE m_hInstanceMutex = nullptr;
    bool m_ownsConnectedMutex = false;
    int m_closing = 0;
    std::string m_bannerDownloadFolder;
    std::string m_bannerSetFolders[10];
    std::string m_defaultBannerFolder;
    int m_postConnectPagePending = 1;
    bool m_freeUpdateOfferDue = false;
    std::string m_statusResult;
    std::string m_statusText;
    CTarifModul m_tarifModul;
    CSettings m_settings;
    // The usage report of every connection, and how the controller reaches it.
    CReport m_report{&m_settings};
    CReportLink m_reportLink{m_report};
    CActiveProvider* m_pActiveProvider = nullptr;
    CVorlandoMessageHandler m_messageHandler;
    OnlineDisplay m_onlineDisplay{*this, m_settings, m_tarifModul};
    providerlist::ProviderListContext m_listContext;
    int m_initialised = 0;
    QIcon m_windowIcon16;
    QIcon m_windowIcon32;
    QIcon m_trayIcon;
    QIcon m_connectedTrayIcon;
    bool m_panelOpen = false;
    // How far the open panel lifted the window to stay on the screen, and
    // where it put it: closing the panel takes the window back down.
    int m_panelLift = 0;
    QPoint m_panelLiftedTo;
    std::string m_freeAccountUserName;

    CommandLine m_commandLine;
    std::unique_ptr<RasEntryAdapter> m_rasEntry;
    std::unique_ptr<ControllerDialogs> m_dialogs;
    std::unique_ptr<CPsh_Sheet> m_sheet;  // made when first asked for
    bool m_sheetDue = false;
    std::unique_ptr<CDlgAusgabeProviderTest> m_providerTestWindow;
    std::unique_ptr<SystemEventSource> m_systemEvents;
    std::unique_ptr<protection::DialerProtection> m_protection;
    // The open warnings: they act on the protection, so they go before it.
    std::vector<QPointer<QDialog>> m_warnings;
    std::unique_ptr<CSystemTray> m_tray;
    CTrayBalloonHelp m_trayBalloon;
    CSortListCtrl* m_providerList = nullptr;
    CHyperLink* m_recommendLink = nullptr;
    CHyperLink* m_bundlingLink = nullptr;
    bool m_ended = false;
    // A dial of this window runs; remote commands wait for its end.
    bool m_dialing = false;
    // A hang-up runs (it may wait for the end report, serving messages).
    bool m_hangingUp = false;
    // A download window or the free update offer runs; it serves the
    // window's events while its transfer waits, and a command that dials
    // waits for its end.
    int m_downloadWindows = 0;
    // The question about both ISDN channels is open; remote commands wait
    // for its answer.
    int m_bundlingTipsOpen = 0;
    // A connect asks its question before it dials.
    bool m_askingBeforeDial = false;
    std::vector<platform::UINT> m_heldRemoteCommands;
    // DoModal was entered: this is the instance that runs, not a second start.
    bool m_ran = false;
    bool m_inModalLoop = false;
    QEventLoop* m_modalLoop = nullptr;
    // Inside OnInitDialog: controls made now get the initialisation's part too.
    bool m_inInit = false;
    bool m_controlsMade = false;
    bool m_controlsInitialised = false;
    bool m_quitWithoutQuestionDone = false;
    bool m_destroyed = false;
    int m_result = 2;  // IDCANCEL

    // Banner jobs and traffic meters. Lock order: traffic, then job; the
    // result lock stands alone.
    std::mutex m_trafficLock;
    uint64_t m_lastSampleOut = 0;
    uint64_t m_lastSampleIn = 0;
    std::vector<std::string> m_pppAddresses;
    std::shared_ptr<CBannerDownloadThread> m_bannerThread;  // also under the traffic lock
    std::shared_ptr<CBannerDownloadThread> m_bannerThreadAhead;  // made, not yet started
    uint32_t m_activeInterface = 0;
    std::vector<uint32_t> m_knownInterfaces;
    std::vector<std::shared_ptr<CTrafficThread>> m_trafficThreads;
    std::mutex m_jobLock;
    std::deque<std::unique_ptr<CDownloadParams>> m_jobQueue;
    std::mutex m_resultLock;
    std::deque<std::unique_ptr<CDownloadParams>> m_returnedJobs;
    std::vector<std::unique_ptr<CDownloadParams>> m_preparedJobs;
    size_t m_nextPreparedJob = 0;
    int m_quietTicks = 0;
    CIpHelper m_ipHelper;
};
