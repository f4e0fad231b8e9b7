// The dial controller: construction, the start-up check and the small operations.
#include "connection/ActiveProvider.h"

#include <algorithm>
#include <cstring>

#include "connection/ConnectionReport.h"
#include "connection/DialControllerDialogs.h"
#include "connection/MainWindowIds.h"
#include "connection/RasEntryOperations.h"
#include "foundation/Settings.h"
#include "foundation/Trace.h"
#include "foundation/VorlandoMessageHandler.h"
#include "online/TimeServerThread.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/MessageTarget.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "protection/ProtectionTexts.h"
#include "tariff/Tarif.h"
#include "tariff/TarifModul.h"

namespace {

// AddValidRasEntry spells the same name out; the two must stay equal.
constexpr const char* kValidRasEntries = "ValidRasEntries";
// How long one pump serves the queue before its caller's wait goes on.
constexpr uint64_t kPumpBudgetMs = 100;

// Folds only A to Z, so "ISDN" equals "isdn", while letters outside ASCII must match byte for
// byte.
bool EqualsNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace

// The settings are used in the initialisers and must not be null. The bill log receives a function
// instead of a folder, so the folder can be asked for when it is needed; the settings must outlive
// that function.
CActiveProvider::CActiveProvider(CSettings* settings, CTarif* initialTarif, CVorlandoMessageHandler* messageHandler,
                                 ConnectionReport* report, platform::MessageTarget* parentWnd)
    : m_billLog([settings] { return settings->GetDataFolder(); }),
      m_pParentWnd(parentWnd),
      m_pMessageHandler(messageHandler),
      m_pSettings(settings),
      m_tarifSettings(*settings, false),
      m_pCurrentTarif(initialTarif),
      m_pReport(report),
      m_connection(report),
      m_rasEntryName(settings->GetConfig().GetEntryName())
{
    if (m_pReport)
        m_pReport->SetActiveProvider(this);
    m_connection.SetChannelBundling(m_pSettings->GetChannelBundling());
}

CActiveProvider::~CActiveProvider()
{
    // Runs before the members are destroyed, so they still exist while the thread is being
    // stopped.
    StopTimeServerThread();
}

// Start-up ----------------------------------------------------------------

bool CActiveProvider::Initialize()
{
    // The start-up hooks are optional, and a hook that is not set skips its step. The entry
    // operations checked further down are required.
    if (m_socketStartup && !m_socketStartup())
        return FailStartup(5126);
    // Must come before LoadValidRasEntries, which asks the connection for phone numbers when it
    // rebuilds the list.
    if (m_connection.InitRAS() != 0)
        return FailStartup(5102);
    if (m_messageFileReader)
        m_messageFileReader();
    LoadValidRasEntries();

    // The name "DEFAULT" leads to the setup wizard. Cancelling it closes the program without an
    // error box, unlike the failures that go through FailStartup.
    if (m_pSettings->GetDefaultDFUDeviceName() == "DEFAULT") {
        if (!CallSetupWizard()) {
            TraceMessage("Cancel");
            CloseMainWindow();
            return false;
        }
        ApplyFirstRunDefaults();
    } else if (m_pSettings->GetProviderCheck() < 0) {
        // ApplyFirstRunDefaults sets the provider check to 0, so this branch does not repeat once
        // that value is kept.
        ApplyFirstRunDefaults();
    }
    // The tip is switched on only while no choice about it is stored, the device is ISDN and
    // bundling is off.
    if (!m_pSettings->HasChannelBundlingTip() && EqualsNoCase(m_pSettings->GetDefaultDFUDeviceTyp(), "isdn") &&
        !m_pSettings->GetChannelBundling())
        m_pSettings->SetChannelBundlingTip(true);

    // Without the entry operations nothing could dial; the program would
    // only pretend to work.
    if (!m_rasEntry)
        return FailStartup(5107);
    const std::string own = GetOwnEntryName();
    if (m_rasEntry->DoesEntryExist(m_connection, own))
        RestoreOwnEntry(own, "0", false);

    const std::string folder = m_pSettings->GetProgramFolder();
    if (folder.empty())
        return FailStartup(5105);

    // Asked again after the restore, so an entry that is missing at this point is created whatever
    // happened above.
    if (!m_rasEntry->DoesEntryExist(m_connection, own)) {
        const FallbackTarifValues& fallback = m_pSettings->GetDefaultTarifValues();
        if (m_rasEntry->AddEntry(own, m_connection, fallback.phoneNumber, m_pSettings->GetDefaultDFUDeviceTyp(),
                                 m_pSettings->GetDefaultDFUDeviceName(), folder, fallback.userName,
                                 fallback.password, true) != 0) {
            // The user sees two boxes here: the RAS error with its number and text, then the
            // general start-up message from FailStartup.
            const DWORD error = m_connection.GetLastRASError();
            char text[512] = {};
            m_connection.GetRASErrorString(error, text);
            ShowBox("Fehler " + std::to_string(error) + " :  " + text, platform::MB_OK, platform::MB_ICONEXCLAMATION);
            return FailStartup(5107);
        }
    }
    return true;
}

// Returns false in every case, so that Initialize can report, close and leave in one statement.
bool CActiveProvider::FailStartup(int stringId)
{
    ShowBox(stringId, platform::MB_OK, platform::MB_ICONSTOP);
    CloseMainWindow();
    return false;
}

// Takes the stored list if it can be read. Otherwise the list is rebuilt from the tariff
// assignments, signed and stored, so that the next start can take the short way.
void CActiveProvider::LoadValidRasEntries()
{
    const std::string keyText = m_pSettings->GetKeyString();
    std::string text;
    if (m_pSettings->ReadProtectedValue(kValidRasEntries, keyText, text)) {
        m_pSettings->SetValidRasEntries(text);
        return;
    }
    m_assignments.Load();
    std::string lines;
    for (const RASZuordnung& assignment : m_assignments.GetEntries()) {
        // Room for 128 and 10 characters plus the terminator. An assignment whose number cannot be
        // fetched is left out of the list.
        char number[129] = {};
        char areaCode[11] = {};
        if (m_connection.GetEntryPhoneNumber(assignment.m_rasEntryName.c_str(), number, sizeof number, areaCode,
                                             sizeof areaCode) != 0)
            continue;
        std::string full = std::string(areaCode) + number;
        // An entry that dials a premium-rate number must not become allowed
        // just because the list had to be rebuilt.
        std::string checked = full;
        // The check takes a writable buffer, so it works on a copy and the list receives the
        // number as it was read. A zero result keeps the entry out.
        if (!CUT_RAS::ContolNumber(checked.data())) {
            TraceMessage("ValidRasEntries: %s nicht aufgenommen", assignment.m_rasEntryName.c_str());
            continue;
        }
        // Entry "Netz" with area code "089" and number "1234" becomes Netz, 0891234 and 1, each
        // followed by three tabs, then a line feed.
        lines += assignment.m_rasEntryName + "\t\t\t" + full + "\t\t\t1\t\t\t\n";
    }
    // The same signed text goes to the store and to memory, which matches the path above, where
    // the stored text is passed on as read.
    const std::string signedText = CSettings::SignText(lines);
    m_pSettings->WriteProtectedValue(kValidRasEntries, keyText, signedText);
    m_pSettings->SetValidRasEntries(signedText);
}

void CActiveProvider::ApplyFirstRunDefaults()
{
    m_pSettings->SetProviderCheck(0);
    m_pSettings->SetPOP3Postfach("Benutzer");
    m_pSettings->SetPOP3("0");
    m_pSettings->SetDefaultBit("");
    m_pSettings->SetPOPSpeichern("0");
    m_pSettings->InitDialerProtection();
}

bool CActiveProvider::CallSetupWizard()
{
    const int result = m_pDialogs ? m_pDialogs->RunSetupWizard(*this) : 0;
    // Both finished results count as success; whether the wizard ended online is not passed on.
    const bool finished =
        result == DialControllerDialogs::kWizardFinished || result == DialControllerDialogs::kWizardFinishedOnline;
    TraceMessage(finished ? "CActiveProvider::CallSetupWizard() true" : "CActiveProvider::CallSetupWizard() false");
    return finished;
}

// Puts the default number and the configured device back into the program's own entry, with user
// name and password passed as empty. Answers -1 without entry operations, else the result of
// EditEntry.
int CActiveProvider::ResetOwnEntry()
{
    if (!m_rasEntry)
        return -1;
    return m_rasEntry->EditEntry(GetOwnEntryName(), m_connection, m_pSettings->GetDefaultTarifValues().phoneNumber,
                                 m_pSettings->GetDefaultDFUDeviceTyp(), m_pSettings->GetDefaultDFUDeviceName(),
                                 m_pSettings->GetProgramFolder(), "", "", false, true, false);
}

// Accessors ---------------------------------------------------------------

void CActiveProvider::SetTarifModul(CTarifModul* tarifModul)
{
    m_pTarifModul = tarifModul;
    // The assignments receive the module before Load, so that loading already runs with the new
    // one.
    m_assignments.SetTarifModul(tarifModul);
    m_assignments.Load();
}

bool CActiveProvider::SetCurrentTarif(CTarif* tarif)
{
    m_pCurrentTarif = tarif;
    return true;
}

// A negative channel asks about the connection as a whole and gives strictly 1 or 0. For a channel
// number the answer of IsConnected is passed through unchanged.
int CActiveProvider::GetConnectionState(int channel)
{
    // The typed HRASCONN{0} asks by handle; a plain 0 would mean channel 0.
    if (channel < 0)
        return m_connection.IsConnected(HRASCONN{0}) == 1 ? 1 : 0;
    return m_connection.IsConnected(channel);
}

// Enumerates first so that the count is current. -1 means the enumeration failed, which callers
// must keep apart from 0 connections.
int CActiveProvider::GetConnectionCount()
{
    if (m_connection.EnumConnections() != 0)
        return -1;
    return static_cast<int>(m_connection.GetConnectionCount());
}

void CActiveProvider::CancelDial()
{
    // Set before the call, so whatever CancelDial sets off already finds the request.
    m_cancelRequested = true;
    m_connection.CancelDial();
}

// Returns the largest number billed on one line, not the sum: 2 intervals on one line and 3 on
// another give 3.
int CActiveProvider::BillPendingPulses()
{
    // The intervals that began while billing was held, counted from the
    // lines' moments rather than from the pulses that came meanwhile.
    int billed = 0;
    if (m_connection.GetTarif() && m_pendingPulses > 0) {
        // One moment for all lines, so that they are billed up to the same instant.
        const LineMoment now = LineMoment::Now();
        for (int line = 0; line < LineBilling::kLines; ++line) {
            if (m_connection.GetDialSuccess(line))
                billed = std::max(billed, m_connection.BillDueIntervals(line, now));
        }
    }
    // Cleared even when nothing was billed; without a tariff the waiting pulses are dropped.
    m_holdPulseBilling = 0;
    m_pendingPulses = 0;
    return billed;
}

void CActiveProvider::PumpMessages()
{
    // Timers fall due again while their handlers run: on a loaded machine
    // a pump that waits for an empty queue can serve them for ever and
    // hold the wait that called it (a remote hang-up, the line's work).
    const uint64_t until = platform::clock::TickCount64() + kPumpBudgetMs;
    platform::MSG msg;
    // Looks without removing, so that a quit request can be recognised while it is still in the
    // queue.
    while (platform::PeekMessage(&msg, platform::HWND{}, 0, 0, platform::PM_NOREMOVE)) {
        // The quit request stays queued for the loop that ends the program.
        if (msg.message == platform::WM_QUIT || !platform::PeekMessage(&msg, platform::HWND{}, 0, 0, platform::PM_REMOVE))
            return;
        platform::TranslateMessage(&msg);
        platform::DispatchMessage(&msg);
        // Checked after the dispatch: at least one waiting message is served per call, and a slow
        // handler can overrun the budget.
        if (platform::clock::TickCount64() >= until)
            return;
    }
}

// Takes at least 100 ms through its ten sleeps, and about 1100 ms if every pump uses up its
// budget. A queued quit request ends each pump at once but not the rounds.
void CActiveProvider::PeekAndPumpLoop()
{
    for (int round = 0; round < 10; ++round) {
        PumpMessages();
        platform::clock::Sleep(10);
    }
}

// The reference is to a member that later calls change. If the enumeration fails, the caller gets
// the names collected so far, which may be none.
const std::vector<std::string>& CActiveProvider::GetRasDevices()
{
    if (m_connection.EnumDevices() != 0)
        return m_rasDevices;
    const DWORD count = m_connection.GetDeviceCount();
    // An unsigned -1 marks a failed count; taken as a number it would send the loop through more
    // than four billion rounds.
    if (count == static_cast<DWORD>(-1))
        return m_rasDevices;
    for (DWORD index = 0; index < count; ++index) {
        RASDEVINFO device{};
        if (m_connection.GetDevice(&device, index) != 0)
            continue;
        // Positions stay equal to the RAS index that GetRasDeviceInfo takes. If device 1 cannot be
        // read on the first call but device 2 can, the list grows to 3 and position 1 holds an
        // empty name.
        if (m_rasDevices.size() <= index)
            m_rasDevices.resize(index + 1);
        m_rasDevices[index] = device.szDeviceName;
    }
    return m_rasDevices;
}

void CActiveProvider::GetRasDeviceInfo(std::string& name, std::string& type, int index)
{
    RASDEVINFO device{};
    // The sign is tested before the cast, which would turn -1 into 4294967295. Name and type are
    // both emptied on failure, so no earlier values remain with the caller.
    if (index < 0 || m_connection.GetDevice(&device, static_cast<DWORD>(index)) != 0) {
        name.clear();
        type.clear();
        return;
    }
    name = device.szDeviceName;
    type = device.szDeviceType;
}

// The dialer protection's allowed entries --------------------------------

void AddValidRasEntry(CSettings* settings, const std::string& entryName, const std::string& number)
{
    if (!settings)
        return;
    std::vector<protection::AllowedConnectionRow> rows;
    bool present = false;
    for (const CRasEntrySettings& entry : settings->GetValidRasEntries()) {
        rows.push_back({entry.GetName(), entry.GetNumber(), 1});
        present = present || (entry.GetName() == entryName && entry.GetNumber() == number);
    }
    if (!present)
        rows.push_back({entryName, number, 1});
    // Also runs when the pair was already there, which stores the same rows again.
    protection::StoreProtected(*settings, "ValidRasEntries", protection::ValidRasEntriesText(rows),
                               &CSettings::SetValidRasEntries);
}

// Helpers -----------------------------------------------------------------

std::string CActiveProvider::GetOwnEntryName() const { return m_pSettings->GetConfig().GetEntryName(); }

// Without a message handler a plain box without owner appears, captioned with string 138. With
// one, the text has to be set first, since ShowMessage receives only the flags.
int CActiveProvider::ShowBox(const std::string& text, uint32_t style, uint32_t icon)
{
    if (!m_pMessageHandler)
        return platform::MessageBox(nullptr, text, m_pSettings->GetStrings().GetString(138), style | icon);
    m_pMessageHandler->SetText(text);
    return m_pMessageHandler->ShowMessage(style, icon);
}

int CActiveProvider::ShowBox(int stringId, uint32_t style, uint32_t icon)
{
    return ShowBox(m_pSettings->GetStrings().GetString(stringId), style, icon);
}

// Always uses the platform's box, because the caption is the caller's; the handler merely supplies
// the owner window.
int CActiveProvider::ShowCaptionedBox(const std::string& text, const std::string& caption, uint32_t flags)
{
    void* owner = m_pMessageHandler ? static_cast<void*>(m_pMessageHandler->GetMainWindow()) : nullptr;
    return platform::MessageBox(owner, text, caption, flags);
}

// Does nothing without a parent window; the false result of Initialize is then what tells the
// caller to stop.
void CActiveProvider::CloseMainWindow()
{
    if (m_pParentWnd)
        m_pParentWnd->SendMessage(platform::WM_CLOSE);
}

void CActiveProvider::SendToMainWindow(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam)
{
    if (m_pParentWnd)
        m_pParentWnd->SendMessage(msg, wParam, lParam);
}

// The tariff engine's view ------------------------------------------------

TarifConnection* CActiveProvider::TarifHostView::GetConnection()
{
    // The tariff engine sees the connection only while it carries a tariff; at other times it gets
    // null and must allow for that.
    return m_owner.m_connection.GetTarif() ? &m_owner.m_connection : nullptr;
}

void CActiveProvider::TarifHostView::OnCurrentTarifPriceRose(double oldPrice, double oldDialInFee,
                                                             const std::string& id)
{
    // Not the price-rise message of the work after the connect: that offers
    // at once, in the middle of the download that reloaded, and the work
    // asks the same again after the tariff tip.
    if (m_owner.m_priceRiseWindow)
        m_owner.m_priceRiseWindow(oldPrice, oldDialInFee, id);
}

void CActiveProvider::TarifHostView::OnTarifsReplaced()
{
    // The old records are freed right after this: keep no pointer into them.
    CTarifModul* modul = m_owner.m_pTarifModul;
    if (!modul || !m_owner.m_pCurrentTarif)
        return;
    // The id is read from the old record, so this must run while that record still exists. A
    // tariff whose id is gone from the new set is replaced by the fallback tariff.
    CTarif* fresh = modul->FindTarif(m_owner.m_pCurrentTarif->GetId());
    m_owner.m_pCurrentTarif = fresh ? fresh : modul->FindTarif(kFallbackTarifId);
}
