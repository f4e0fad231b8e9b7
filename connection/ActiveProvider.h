#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connection/ActiveConnection.h"
#include "connection/ConnectionCheckpoint.h"
#include "online/OnlineHost.h"
#include "online/Pop.h"
#include "tariff/Rechnungsprotokoll.h"
#include "tariff/SettingsTarifSettings.h"
#include "tariff/TarifHost.h"
#include "tariff/Zuordnung.h"

class CSettings;
class CTarif;
class CTimeServerThread;
class CTarifModul;
class CVorlandoMessageHandler;
class ConnectionReport;
class DialControllerDialogs;
class RasEntryOperations;


namespace platform {
class MessageTarget;
}

// The dial controller: the one object through which the main window, the
// options and the dialogs dial, hang up, ask for the connection state and
// reach the live connection, the phone-book entries, the cost log and the
// entry assignments. Made and owned by the main window; everything runs on
// the user-interface thread.
class CActiveProvider {
public:
    // DialResult codes besides RAS errors.
    static constexpr int kDialCancelled = 99999;
    static constexpr int kRasNotAvailable = 92;
    static constexpr int kPremiumNumberRefused = 120;

    // The report and the parent window may be null; the parent receives the
    // dial progress, the controller's messages and timers.
    CActiveProvider(CSettings* settings, CTarif* initialTarif, CVorlandoMessageHandler* messageHandler,
                    ConnectionReport* report, platform::MessageTarget* parentWnd);
    ~CActiveProvider();
    CActiveProvider(const CActiveProvider&) = delete;
    CActiveProvider& operator=(const CActiveProvider&) = delete;

    // What the main window hands in before Initialize: the phone-book entry
    // operations of the dialing library and its dialogs (neither owned).
    void SetRasEntry(RasEntryOperations* rasEntry) { m_rasEntry = rasEntry; }
    void SetDialogs(DialControllerDialogs* dialogs) { m_pDialogs = dialogs; }
    // Socket start-up of the platform; true unless a test says otherwise.
    void SetSocketStartup(std::function<bool()> startup) { m_socketStartup = std::move(startup); }
    // Reads the local server message file at start-up (with the banner check).
    void SetMessageFileReader(std::function<void()> reader) { m_messageFileReader = std::move(reader); }
    // The entry the command line asked to dial ("" for none).
    void SetCommandLineEntry(const std::string& entryName) { m_commandLineEntry = entryName; }

    // The start-up check; false after its box and WM_CLOSE to the main window.
    bool Initialize();

    // Dialing -------------------------------------------------------------
    // The connect command; false only when the dial failed with an error
    // (shown). The main window reads the connection state for success.
    bool Connect();
    // The texts of progress message 1044 or 1045 into the two controls.
    using TextSink = std::function<void(const std::string&)>;
    void ShowDialStatus(int line, platform::WPARAM first, platform::LPARAM second, const TextSink& infoField,
                        const TextSink& statusLine);
    // Lets the user create the provider's own entry: 0, 1 when the entry
    // could not be written, 99999 when the user refused.
    int CreateProviderEntry(CTarifModul* tarifModul, CTarif* tarif, std::string& entryName, std::string& password);
    bool DeleteProviderEntry(CTarif* tarif);
    int EditLoginData(std::string& password, bool allowDelete, bool showActivationDay);
    // After every dial that did not fail: starts the cost clock and the
    // connection's timers of the main window, checks the clock, reports the
    // start and runs the online services that need the line. A line that
    // drops during any of its waits is billed and ends the sequence.
    void DialSuccessfullyComplete();
    // Its second half: recommendations, message file, tariff check, tips,
    // the mailbox timer and the single-channel warning.
    void DialSuccessfullyCompleteNext(int reportCode);
    // The mailbox check: after the post-connect work and on timer 24; the
    // web-mail offer on timer 25; the answer to a certificate question.
    void CheckMail();
    void OpenWebMail();
    void AnswerCertificateCheck(platform::LPARAM record);
    CPop& GetPop();
    bool CreateTimeServerThread();
    void StopTimeServerThread();
    void CatchFirstPage();
    // Timer 34: the report's times of each line against the connection's start.
    void CheckStartTimes();
    // The work after the connect asks for that check five seconds on.
    void ArmStartCheck();
    // The clock jumped by span while connected.
    void OnTimeChanged(const COleDateTimeSpan& span);
    bool IsPostConnectDone() const { return m_postConnectDone != 0; }
    // The work after the connect stops at its next step.
    bool PostConnectWorkCut() const;
    // The server message file was renewed by this connection's work after the connect.
    bool IsMessageFileUpdated() const { return m_messageFileUpdated; }
    // Without the online part a connect only starts the cost clock and the
    // connection's timers (for callers that watch the cost clock alone).
    void SetPostConnectWork(bool on) { m_postConnectWork = on; }
    // Brings the main window's tray icon and menu in line with the line's
    // state, as soon as a dial has ended.
    void SetTrayIconUpdate(std::function<void()> update) { m_trayIconUpdate = std::move(update); }
    // Shows a tip of the message file (title, text) modally.
    void SetTipWindow(std::function<void(const std::string&, const std::string&)> window)
    {
        m_tipWindow = std::move(window);
    }
    // The tariff reload found the connected tariff dearer (old price, old
    // dial-in fee, id): the main window offers a cheaper one once the work
    // after the connect has finished.
    using PriceRiseSink = std::function<void(double, double, const std::string&)>;
    void SetPriceRiseWindow(PriceRiseSink window) { m_priceRiseWindow = std::move(window); }

    // Crash checkpoint -----------------------------------------------------
    // Rewrites the checkpoint of the running connection (every pulse),
    // beside the window: the pulse does not wait for the disk.
    void SaveCheckpoint();
    void DropCheckpoint();
    enum class CheckpointSettlement { None, TakenOver, Billed };
    // At start-up: a checkpoint that a dialer left when it died is settled.
    // Its line still up: this controller bills it on from the checkpoint
    // and has the connection's timers set (TakenOver); gone: its records
    // are written, ending at the checkpoint (Billed).
    CheckpointSettlement SettleCheckpoint();

    // Hang-up ---------------------------------------------------------------
    // Ends both lines and writes their cost records; false (after telling
    // the user) when the line would not drop, which then stays billed. The
    // end reports go out first: the line is dropped once they are through,
    // or after kEndReportWaitMs, serving the thread's messages meanwhile.
    bool HangUp();
    // The hang-up while the process ends under the program: the line goes
    // down and is billed, its end lines are kept for the next connect, and
    // nothing else runs (no report sent, no box), since the libraries those
    // need (TLS, hashes, the display) may have ended.
    bool HangUpAtExit();
    static constexpr uint32_t kEndReportWaitMs = 1000;
    // Why the last hang-up left the line up (the text of its box); empty
    // after one that took.
    const std::string& GetHangUpFailure() const { return m_hangUpFailure; }
    void WriteBillRecord(bool reportEnd, int line);
    void WriteBillRecord(bool reportEnd, int line, const LineMoment& end);
    int RestoreOwnEntry(const std::string& entryName, const std::string& number, bool clearCustomDial);
    int ResetOwnEntry();
    void ShowSingleChannelWarning();

    // Accessors -------------------------------------------------------------
    CUT_RAS* GetConnection() { return &m_connection; }
    CActiveConnection& GetActiveConnection() { return m_connection; }
    RasEntryOperations* GetRasEntry() { return m_rasEntry; }
    CZuordnung* GetZuordnung() { return &m_assignments; }
    CRechnungsprotokoll& GetRechnungsprotokoll() { return m_billLog; }
    platform::MessageTarget* GetParentWnd() const { return m_pParentWnd; }
    CSettings* GetSettings() const { return m_pSettings; }
    CTarifModul* GetTarifModul() const { return m_pTarifModul; }
    void SetTarifModul(CTarifModul* tarifModul);
    CTarif* GetCurrentTarif() const { return m_pCurrentTarif; }
    bool SetCurrentTarif(CTarif* tarif);
    const std::string& GetRasEntryName() const { return m_rasEntryName; }

    // 1 when the whole connection (-1) or the ISDN channel is connected.
    int GetConnectionState(int channel);
    // The number of RAS connections of the machine; -1 when they cannot be listed.
    int GetConnectionCount();
    bool HasSecondConnection() { return GetConnectionCount() > 1; }

    bool IsTemporaryConnection() const { return m_temporaryConnection; }
    void SetTemporaryConnection(bool temporary) { m_temporaryConnection = temporary; }
    bool IsConnectionLost() const { return m_connectionLost; }
    void SetConnectionLost(bool lost) { m_connectionLost = lost; }
    void SetAfterDllStart(bool afterDll) { m_afterDllStart = afterDll; }
    void SetSkipPostConnectTasks(bool skip) { m_skipPostConnectTasks = skip; }
    void SetClockChanged() { m_clockChanged = 1; }
    void SetTimeCheckResult(int result, double offsetSeconds);
    int GetConnectPending() const { return m_connectPending; }

    void CancelDial();
    bool IsCancelRequested() const { return m_cancelRequested; }

    void HoldPulseBilling() { m_holdPulseBilling = 1; }
    bool IsPulseBillingHeld() const { return m_holdPulseBilling != 0; }
    void CountPendingPulse() { ++m_pendingPulses; }
    // Bills the pulses counted while billing was held; their number.
    int BillPendingPulses();

    void PumpMessages();
    void PeekAndPumpLoop();

    const std::vector<std::string>& GetRasDevices();
    void GetRasDeviceInfo(std::string& name, std::string& type, int index);
    bool CallSetupWizard();

    // The tariff engine's view of this controller, for CTarifModul::Init.
    TarifHost& GetTarifHost() { return m_tarifHost; }
    // The online services' view of this controller.
    OnlineHost& GetOnlineHost() { return m_onlineHost; }
    // The provider test, with the main window's title back to the program's
    // afterwards, also when the test throws: the test writes its progress
    // into that title, and by the title a second start (and the updater)
    // finds the running window.
    bool RunProviderTest(CTarifUpdate& update, const CTarif* tarif);
    // The main window's tariff download window (1 installed, 2 not, 100 +
    // code after a transfer error); without one a download counts as not done.
    void SetDownloadDialog(std::function<int(CTarifUpdate&)> dialog) { m_downloadDialog = std::move(dialog); }
    // The same dialog in the provider test's mode, with its measurement.
    using ProviderTestDialog = std::function<int(CTarifUpdate&, OnlineHost::SpeedMeasurement&)>;
    void SetProviderTestDialog(ProviderTestDialog dialog) { m_providerTestDialog = std::move(dialog); }
    // The main window's ranking window, opened on the provider just measured.
    void SetProviderTestResultWindow(std::function<void(const std::string&)> window)
    {
        m_providerTestResultWindow = std::move(window);
    }

private:
    class TarifHostView : public TarifHost {
    public:
        explicit TarifHostView(CActiveProvider& owner) : m_owner(owner) {}
        TarifSettings& GetSettings() override { return m_owner.m_tarifSettings; }
        CZuordnung* GetZuordnung() override { return &m_owner.m_assignments; }
        // The live connection while it bills a tariff.
        TarifConnection* GetConnection() override;
        void OnCurrentTarifPriceRose(double oldPrice, double oldDialInFee, const std::string& id) override;
        void OnTarifsReplaced() override;

    private:
        CActiveProvider& m_owner;
    };

    class OnlineHostView : public OnlineHost {
    public:
        explicit OnlineHostView(CActiveProvider& owner) : m_owner(owner) {}
        CSettings* GetSettings() override { return m_owner.m_pSettings; }
        int GetConnectionState(int channel) override { return m_owner.GetConnectionState(channel); }
        CTarifModul* GetTarifModul() override { return m_owner.m_pTarifModul; }
        CZuordnung* GetZuordnung() override { return &m_owner.m_assignments; }
        int RunDownloadDialog(CTarifUpdate& update) override
        {
            return m_owner.m_downloadDialog ? m_owner.m_downloadDialog(update) : 2;
        }
        int RunProviderTestDialog(CTarifUpdate& update, SpeedMeasurement& measurement) override
        {
            if (!m_owner.m_providerTestDialog)
                return OnlineHost::RunProviderTestDialog(update, measurement);
            return m_owner.m_providerTestDialog(update, measurement);
        }
        void SetMainWindowText(const std::string& text) override;
        void ShowProviderTestResult(const std::string& providerId) override
        {
            if (m_owner.m_providerTestResultWindow)
                m_owner.m_providerTestResultWindow(providerId);
        }

    private:
        CActiveProvider& m_owner;
    };

    // The dial paths, each giving a DialResult.
    int DialRegistrationRequired(const std::string& dialPrefix);
    int DialWithoutRegistration(const std::string& dialPrefix);
    int DialCommandLineEntry();
    int DialLoop(const std::string& dialPrefix, const char* userName, const char* password);
    // The pause between attempts, serving the window; false when the user cancelled in it.
    bool PauseBetweenAttempts(int seconds);
    void ShowDialError(int result);
    // The entry assigned to the provider into m_rasEntryName; false after
    // the assignment-error box when there is none.
    bool UseAssignedEntry(const CTarif& tarif);
    std::string UniqueEntryName(const std::string& name);
    std::string DialPrefix();
    // Text, title and style of a box owned by the main window.
    int ShowBox(const std::string& text, uint32_t style, uint32_t icon);
    int ShowBox(int stringId, uint32_t style, uint32_t icon);
    int ShowCaptionedBox(const std::string& text, const std::string& caption, uint32_t flags);
    void CloseMainWindow();
    bool FailStartup(int stringId);
    void LoadValidRasEntries();
    void ApplyFirstRunDefaults();
    std::string GetOwnEntryName() const;
    std::string CurrentNumber() const;
    // Hangs up what the dialing library's AutoDial caller left up of the
    // program's own entries; other programs' lines are left alone.
    void HangUpOwnForeignConnections();
    // Closes the report's lines at the moment given and sends (connected) or
    // keeps their end lines; the lines that had one.
    std::array<bool, LineBilling::kLines> EndReports(const LineMoment& asked, bool connected);
    void WaitForEndReports(const std::array<bool, LineBilling::kLines>& lines);
    // The hang-up once its end reports are through or waited for.
    bool FinishHangUp();
    bool FinishHangUp(const LineMoment& asked);
    void EndConnectionBilling();
    bool CheckConnection();
    void ApplyTimeOffset(int secondsOnline, const LineMoment& correctedStart);
    void CheckPriceRise(double oldPrice);
    void ShowTip(const std::string& text, const std::string& title);
    // The main window's timers of a connection that is up, and its first pulse.
    void StartConnectionTimers();
    std::filesystem::path CheckpointFile() const;
    void SendToMainWindow(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam);

    bool m_temporaryConnection = false;
    bool m_afterDllStart = false;
    bool m_connectionLost = false;
    bool m_cancelRequested = false;
    int m_timeCheckResult = 0;
    double m_timeOffset = 0.0;
    int m_connectPending = 0;
    int m_postConnectDone = 1;
    bool m_messageFileUpdated = false;
    bool m_postConnectWork = true;
    std::shared_ptr<CTimeServerThread> m_pTimeServerThread;
    std::function<void(const std::string&, const std::string&)> m_tipWindow;
    PriceRiseSink m_priceRiseWindow;
    std::function<void()> m_trayIconUpdate;
    std::unique_ptr<CPop> m_pop;
    ProviderTestDialog m_providerTestDialog;
    std::function<void(const std::string&)> m_providerTestResultWindow;
    int m_pendingPulses = 0;
    int m_holdPulseBilling = 0;
    int m_clockChanged = 0;
    // The count when the work after the connect asked for the start check.
    std::optional<int64_t> m_startCheckAsked;
    bool m_skipPostConnectTasks = false;
    CRechnungsprotokoll m_billLog;
    std::vector<std::string> m_rasDevices;
    CTarifModul* m_pTarifModul = nullptr;
    CZuordnung m_assignments;
    platform::MessageTarget* m_pParentWnd = nullptr;
    CVorlandoMessageHandler* m_pMessageHandler = nullptr;
    CSettings* m_pSettings = nullptr;
    SettingsTarifSettings m_tarifSettings;
    CTarif* m_pCurrentTarif = nullptr;
    ConnectionReport* m_pReport = nullptr;
    CActiveConnection m_connection;
    RasEntryOperations* m_rasEntry = nullptr;
    bool m_osNT5 = false;
    std::string m_rasEntryName;

    DialControllerDialogs* m_pDialogs = nullptr;
    std::function<bool()> m_socketStartup;
    std::function<void()> m_messageFileReader;
    std::string m_commandLineEntry;
    std::function<int(CTarifUpdate&)> m_downloadDialog;
    std::string m_hangUpFailure;
    // Set while a hang-up waits for its end reports: the moment it was asked for.
    std::optional<LineMoment> m_hangUpAsked;
    bool m_endingProcess = false;
    bool m_hangUpTook = true;
    TarifHostView m_tarifHost{*this};
    OnlineHostView m_onlineHost{*this};
    CheckpointWriter m_checkpointWriter;
};

// Adds the entry to the dialer protection's list of allowed entries (an
// entry of the same name and number is not added twice) and stores the
// signed list.
void AddValidRasEntry(CSettings* settings, const std::string& entryName, const std::string& number);
