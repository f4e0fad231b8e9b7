// The dial controller's connect command: which entry is dialed with which
// login, the attempts with their pauses, the status texts and the errors.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "connection/ActiveProvider.h"
#include "connection/DialControllerDialogs.h"
#include "connection/DialStatus.h"
#include "connection/MainWindowIds.h"
#include "connection/RasEntryOperations.h"
#include "foundation/Settings.h"
#include "foundation/Trace.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/MessageTarget.h"
#include "platform/Messages.h"
#include "tariff/Tarif.h"

namespace {

// Turns the connect command into one dialed phone-book entry and manages the entries that belong
// to providers. Connect picks one of three paths (command line, provider with registration,
// provider without); each settles m_rasEntryName and the login, then hands over to DialLoop, which
// repeats the dial with pauses. The paths share one result code: 0 for connected, kDialCancelled
// for a quiet end by the user, anything else for an error that Connect shows. Cancelling works
// through m_cancelRequested, which is polled between steps while messages are pumped, so Connect
// must reset it before the first dialog opens.
constexpr const char* kNoAssignment = "null";
// Searched for anywhere in the password, so a longer row of asterisks is recognised too.
constexpr const char* kSavedPasswordMark = "******";
// DialLoop cuts a longer prefix to this many characters.
constexpr size_t kMaxDialPrefix = 100;

}  // namespace

// True does not mean connected: it is also the answer when a connection already exists, when the
// user cancelled and when no tariff is chosen. Only an error that was shown gives false.
bool CActiveProvider::Connect()
{
    m_connection.SetTarif(nullptr);
    // Any count but 0 stops the dial, including the -1 for a list that could not be read.
    if (GetConnectionCount() != 0) {
        m_connectPending = 0;
        ShowBox(147, platform::MB_OK, platform::MB_ICONEXCLAMATION);
        return true;
    }
    // Preset to cancelled, so that without a current tariff no error box appears.
    int result = kDialCancelled;
    // From here on a cancel counts: one that comes while a dialog before the
    // dial is open ends the connect before it dials.
    m_cancelRequested = false;
    if (m_pCurrentTarif) {
        m_pCurrentTarif->SetExpiredNoticeShown(false);
        m_connectPending = 1;
        const std::string prefix = DialPrefix();
        // An entry named by the calling program is what it asked to have
        // dialed, whatever the chosen provider's own path would be.
        if (!m_commandLineEntry.empty())
            result = DialCommandLineEntry();
        else
            result = m_pCurrentTarif->IsRegistrationRequired() ? DialRegistrationRequired(prefix)
                                                               : DialWithoutRegistration(prefix);
    }
    // A cancelled dial goes on to DialSuccessfullyComplete just like a successful one.
    if (result != 0 && result != kDialCancelled) {
        ShowDialError(result);
        return false;
    }
    TraceMessage("before DialSuccessfullyComplete");
    DialSuccessfullyComplete();
    TraceMessage("after DialSuccessfullyComplete");
    return true;
}

// Removes the letters i and m in both cases from the configured dial string and leaves the rest in
// its order: "0,Im" becomes "0,".
std::string CActiveProvider::DialPrefix()
{
    std::string prefix = m_pSettings->GetDefaultDialString();
    std::erase_if(prefix, [](char c) { return c == 'i' || c == 'I' || c == 'm' || c == 'M'; });
    return prefix;
}

bool CActiveProvider::UseAssignedEntry(const CTarif& tarif)
{
    COleDateTime date;
    // A missing assignment comes back as the text in kNoAssignment, not as an empty string.
    // m_rasEntryName is overwritten even then, so callers must stop on false and not dial.
    m_rasEntryName = m_assignments.Lookup(tarif.GetId(), date);
    if (m_rasEntryName != kNoAssignment)
        return true;
    ShowBox(5114, platform::MB_OK, platform::MB_ICONEXCLAMATION);
    return false;
}

// A registered tariff uses its assigned entry and asks for the login only where a part of it is
// missing; an unregistered one first gets an entry made. No user name is passed on to the dial on
// either way, only the password.
int CActiveProvider::DialRegistrationRequired(const std::string& dialPrefix)
{
    m_osNT5 = false;
    std::string password;
    if (m_pCurrentTarif->IsRegistered()) {
        if (!UseAssignedEntry(*m_pCurrentTarif))
            return kDialCancelled;
        std::string userName;
        bool saved = false;
        if (m_rasEntry)
            m_rasEntry->GetSimpleDialEntryProperties(m_rasEntryName, m_connection, userName, password, saved);
        // One missing part is enough to ask. The dialog stores the login in the entry and gives
        // the password back through the reference.
        if (userName.empty() || password.empty() || !saved) {
            if (EditLoginData(password, true, true) == kDialCancelled)
                return kDialCancelled;
        }
    } else {
        // The tariff is lent to the connection while the dialogs run and read back afterwards, so
        // whatever tariff the connection holds by then becomes the current one. It is cleared
        // again because Connect dials with no tariff set.
        m_connection.SetTarif(m_pCurrentTarif);
        std::string entryName;
        const int created = CreateProviderEntry(m_pTarifModul, m_pCurrentTarif, entryName, password);
        m_pCurrentTarif = m_connection.GetTarif();
        m_connection.SetTarif(nullptr);
        // Passed on unchanged: 1 ends in Connect's error box, while the user's refusal ends
        // quietly.
        if (created != 0)
            return created;
        m_rasEntryName = entryName;
    }
    // The system shows a saved password as asterisks: passing none keeps it.
    const bool keepSaved = password.find(kSavedPasswordMark) != std::string::npos;
    return DialLoop(dialPrefix, nullptr, keepSaved ? nullptr : password.c_str());
}

// A registered tariff dials its assigned entry as it stands. The others share the program's own
// entry, which is rewritten with the tariff's number before the dial. In both cases the tariff's
// own user name and password are used.
int CActiveProvider::DialWithoutRegistration(const std::string& dialPrefix)
{
    m_osNT5 = false;
    CTarif& tarif = *m_pCurrentTarif;
    if (tarif.IsRegistered()) {
        if (!UseAssignedEntry(tarif))
            return kDialCancelled;
    } else {
        m_rasEntryName = GetOwnEntryName();
        // The notice comes only before the first call of a tariff with free minutes. Anything but
        // OK ends the connect, and so do missing dialogs, since the answer is then 0.
        if (tarif.HasFreeMinutes() && tarif.GetCalls() == 0) {
            const int answer = m_pDialogs ? m_pDialogs->ShowFreeMinutes(*this, tarif.GetId(), tarif.GetName()) : 0;
            if (answer != platform::IDOK)
                return kDialCancelled;
        }
        if (m_rasEntry)
            m_rasEntry->SetDefaultConnection(m_rasEntryName);
        // Besides the system check, m_osNT5 remembers that the own entry was changed for this
        // dial. It stays false for an assigned entry, which is therefore not rewritten below.
        m_osNT5 = CUT_RAS::Is2000OrLater();
        RestoreOwnEntry(m_rasEntryName, tarif.GetPhoneNumber(), m_osNT5);
    }
    const int result = DialLoop(dialPrefix, tarif.GetUserName().c_str(), tarif.GetPassword().c_str());
    // Runs whatever the dial gave, so a failed or cancelled attempt also puts the entry back.
    if (m_osNT5)
        RestoreOwnEntry(m_rasEntryName, tarif.GetPhoneNumber(), false);
    return result;
}

int CActiveProvider::DialCommandLineEntry()
{
    m_osNT5 = false;
    m_rasEntryName = m_commandLineEntry;
    // The marker for a missing assignment is refused as a name here as well, since it stands for
    // no entry.
    if (m_rasEntryName.empty() || m_rasEntryName == kNoAssignment) {
        ShowBox(5114, platform::MB_OK, platform::MB_ICONEXCLAMATION);
        return kDialCancelled;
    }
    // An entry that is not there cannot be dialed: no login is asked for it,
    // and the caller learns why nothing was dialed.
    if (m_rasEntry && !m_rasEntry->DoesEntryExist(m_connection, m_rasEntryName))
        return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    LoginDataValues login;
    if (m_rasEntry)
        m_rasEntry->GetSimpleDialEntryProperties(m_rasEntryName, m_connection, login.userName, login.password,
                                                 login.savePassword);
    // The chosen tariff only lends its name to the dialog here. A confirmed login is written to
    // the entry before dialing, and that is how the user name gets there: the dial below receives
    // the password alone.
    if (login.userName.empty() || login.password.empty() || !login.savePassword) {
        const std::string providerName = m_pCurrentTarif ? m_pCurrentTarif->GetName() : std::string();
        if (!m_pDialogs || m_pDialogs->ShowLoginData(*this, providerName, false, false, login) != platform::IDOK)
            return kDialCancelled;
        if (m_rasEntry)
            m_rasEntry->UpdateDialEntryProperties(m_rasEntryName, m_connection, login.userName, login.password,
                                                  login.savePassword);
    }
    return DialLoop("", nullptr, login.password.c_str());
}

// Dials until a 0 comes back, the attempts are used up, the user cancels or an error makes
// repeating pointless; the last result is returned. With 3 attempts and two failures it dials,
// pauses, dials, pauses and dials a third time; no pause follows the last one, because the next
// turn would only find attempt 4 above 3 and stop.
int CActiveProvider::DialLoop(const std::string& dialPrefix, const char* userName, const char* password)
{
    // Any value other than 0 starts the loop. It is also what comes back if the settings allow no
    // attempt at all.
    int result = -1;
    int attempt = 1;
    const platform::HWND window = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : platform::HWND{};
    // Each line reports with its own message number, so the main window can tell the progress of
    // the two channels apart.
    m_connection.SetDialStatusCallback(window, 0, mainwnd::WM_DIALSTATUS_LINE0);
    m_connection.SetDialStatusCallback(window, 1, mainwnd::WM_DIALSTATUS_LINE1);

    char number[129] = {};
    char areaCode[11] = {};
    // Read only for display: ShowDialStatus puts this number into its texts, while the dial itself
    // goes by the entry name. The buffers start zeroed, so a lookup that writes nothing gives an
    // empty number.
    m_connection.GetEntryPhoneNumber(m_rasEntryName.c_str(), number, sizeof number, areaCode, sizeof areaCode);
    m_connection.SetDialedNumber(std::string(areaCode) + number);

    const int maxAttempts = m_pSettings->GetMaxDialAttempts();
    const int pause = m_pSettings->GetWaitingTimeForDialAttempts();
    const std::string prefix = dialPrefix.substr(0, kMaxDialPrefix);
    while (result != 0) {
        if (m_cancelRequested) {
            result = kDialCancelled;
            break;
        }
        // A lost RAS is caught here on the turn after its dial; a refused number already leaves
        // the loop at its end.
        if (attempt > maxAttempts || result == kRasNotAvailable)
            break;
        SendToMainWindow(mainwnd::WM_DIALSTATUS_LINE0, kDialStatusAttempt, attempt);
        SendToMainWindow(mainwnd::WM_DIALSTATUS_LINE1, kDialStatusAttempt, attempt);
        result = m_connection.Dial(window, m_rasEntryName.c_str(), prefix.c_str(), userName, password, nullptr, 0);
        // A cancel outranks the dial's own result, even a 0, so the caller sees a cancelled
        // connect. The next turn then leaves the loop through the check at its top.
        if (m_cancelRequested) {
            result = kDialCancelled;
        } else if (attempt < maxAttempts && result != 0 && result != kRasNotAvailable &&
                   result != kPremiumNumberRefused) {
            // Neither a lost RAS nor a refused number gets better by waiting.
            if (!PauseBetweenAttempts(pause))
                result = kDialCancelled;
        }
        ++attempt;
        if (result == kPremiumNumberRefused)
            break;
    }
    return result;
}

bool CActiveProvider::PauseBetweenAttempts(int seconds)
{
    // The seconds are widened before the multiplication, so a large setting cannot overflow an
    // int. A negative one counts as 0 and ends the pause at once.
    const uint64_t end = platform::clock::TickCount64() + static_cast<uint64_t>(std::max(seconds, 0)) * 1000;
    while (!m_cancelRequested && platform::clock::TickCount64() < end) {
        // The cancel command arrives as a message on this same thread; without pumping here it
        // would not be seen until the pause was over. The short sleep keeps the wait from using up
        // the processor.
        PumpMessages();
        platform::clock::Sleep(20);
    }
    return !m_cancelRequested;
}

// Only two codes choose a text of their own. For the others the text comes from the error the
// connection kept for each line, not from the code passed in. The pending mark set by Connect is
// cleared at the end in either case.
void CActiveProvider::ShowDialError(int result)
{
    if (result == kPremiumNumberRefused) {
        ShowCaptionedBox(m_pSettings->GetStrings().GetString(5626), "Warnung",
                         platform::MB_OK | platform::MB_ICONEXCLAMATION | platform::MB_SYSTEMMODAL);
    } else {
        char error[500] = {};
        // A RAS error of its own stopped the path before any line was dialed.
        if (result == ERROR_CANNOT_FIND_PHONEBOOK_ENTRY)
            m_connection.GetRASErrorString(static_cast<DWORD>(result), error);
        else
            m_connection.GetRASDialErrorString(0, error);
        std::string text = m_pSettings->GetStrings().GetString(146) + "\r\n\r\nLeitung 1: " + error;
        // The second line is mentioned only if bundling is switched on and the connection has more
        // than one channel; otherwise it was no part of the dial.
        if (m_pSettings->GetChannelBundling() && m_connection.GetMaxChannels() > 1) {
            char second[500] = {};
            m_connection.GetRASDialErrorString(1, second);
            text += std::string("\r\nLeitung 2: ") + second;
        }
        ShowBox(text, platform::MB_OK, platform::MB_ICONEXCLAMATION);
    }
    m_connectPending = 0;
}

void CActiveProvider::ShowDialStatus(int, platform::WPARAM first, platform::LPARAM second, const TextSink& infoField,
                                     const TextSink& statusLine)
{
    const DialStatusTexts texts = GetDialStatusTexts(first, second, m_connection.GetDialedNumber(), m_cancelRequested,
                                                     m_pCurrentTarif, m_pSettings->GetStrings());
    // Either text may be absent, and its control then keeps what it shows. The sinks are tested
    // too, since calling an empty std::function throws.
    if (texts.statusLine && statusLine)
        statusLine(*texts.statusLine);
    if (texts.infoField && infoField)
        infoField(*texts.infoField);
}

// Provider entries --------------------------------------------------------

std::string CActiveProvider::UniqueEntryName(const std::string& name)
{
    // An answer of 0 means the phone book accepts the name as a new entry.
    if (m_connection.ValidateEntryName(name.c_str()) == 0)
        return name;
    // Tries "Name(1)", "Name(2)" and so on up to "Name(99)". If none of them is accepted the plain
    // name is returned after all, and adding the entry has to report the problem.
    for (int n = 1; n <= 99; ++n) {
        const std::string candidate = name + "(" + std::to_string(n) + ")";
        if (m_connection.ValidateEntryName(candidate.c_str()) == 0)
            return candidate;
    }
    return name;
}

// Asks, shows the entry dialog, writes the phone-book entry and only then records the assignment.
// A refusal at any step therefore leaves nothing behind. entryName and password are filled on
// success only.
int CActiveProvider::CreateProviderEntry(CTarifModul*, CTarif* tarif, std::string& entryName, std::string& password)
{
    if (!tarif)
        return kDialCancelled;
    const std::string caption = m_pSettings->GetStrings().GetString(138);
    std::string lowerName = tarif->GetName();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // umlauts can give in a signed char. Lower case makes the search below ignore the spelling.
    std::transform(lowerName.begin(), lowerName.end(), lowerName.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lowerName.find("freenet") != std::string::npos)
        ShowCaptionedBox(m_pSettings->GetStrings().GetString(201), caption,
                         platform::MB_OK | platform::MB_ICONEXCLAMATION);

    std::string question;
    if (tarif->IsRegistrationRequired()) {
        question = m_pSettings->GetStrings().GetString(5508);
        // A fee of 0 adds no line to the question. The amount has two decimals, so 4.9 reads "4.90
        // EUR".
        if (tarif->GetBasicFee() > 0) {
            char fee[64];
            std::snprintf(fee, sizeof fee, "%.2f", static_cast<double>(tarif->GetBasicFee()));
            question += std::string("\n(Monatliche Grundgebühr des Anbieters : ") + fee + " EUR)";
        }
    } else {
        question = m_pSettings->GetStrings().GetString(5119);
    }
    if (ShowBox(question, platform::MB_YESNO, platform::MB_ICONEXCLAMATION) != platform::IDYES)
        return kDialCancelled;

    // Only suggestions for the dialog; what counts afterwards is what the user left in them.
    NewConnectionValues values;
    values.entryName = UniqueEntryName(tarif->GetName());
    values.userName = tarif->GetUserName();
    values.password = tarif->GetPassword();
    values.activationDate = COleDateTime::GetCurrentTime();
    if (!m_pDialogs ||
        m_pDialogs->ShowNewConnection(*this, *tarif, !tarif->IsRegistrationRequired(), values) != platform::IDOK)
        return kDialCancelled;
    // Without entry operations this counts as a failed write, the same as an error from AddEntry.
    if (!m_rasEntry ||
        m_rasEntry->AddEntry(values.entryName, m_connection, tarif->GetPhoneNumber(),
                             m_pSettings->GetDefaultDFUDeviceTyp(), m_pSettings->GetDefaultDFUDeviceName(),
                             m_pSettings->GetProgramFolder(), values.userName, values.password,
                             values.savePassword) != 0)
        return 1;
    m_assignments.Add(tarif->GetId(), values.entryName, values.activationDate);
    // The program made this entry for the provider: the dialer protection
    // must not report it as a dialer at its next look at the phone book.
    char number[129] = {};
    char areaCode[11] = {};
    // The number is read back from the finished entry, with the area code in front, so the list
    // holds what the phone book really contains. If it cannot be read the entry is not added to
    // the list.
    if (m_connection.GetEntryPhoneNumber(values.entryName.c_str(), number, sizeof number, areaCode,
                                         sizeof areaCode) == 0)
        AddValidRasEntry(m_pSettings, values.entryName, std::string(areaCode) + number);
    entryName = values.entryName;
    password = values.password;
    // From now on a connect with this tariff looks up the assignment instead of creating an entry.
    // The refresh message lets the main window's list follow.
    tarif->SetRegistered(true);
    SendToMainWindow(mainwnd::WM_REFRESHLISTCTRL, 0, 0);
    return 0;
}

bool CActiveProvider::DeleteProviderEntry(CTarif* tarif)
{
    if (!tarif)
        return false;
    // Reloaded first, so the lookup works on the stored assignments and not on an older copy in
    // memory.
    m_assignments.Load();
    COleDateTime date;
    const std::string entry = m_assignments.Lookup(tarif->GetId(), date);
    if (entry == kNoAssignment) {
        ShowBox(5114, platform::MB_OK, platform::MB_ICONEXCLAMATION);
        return false;
    }
    // The assignment goes before the entry itself. If the phone book then refuses the deletion,
    // the answer is false but the tariff already counts as unregistered, and the next connect
    // offers a new entry.
    m_assignments.Remove(tarif->GetId());
    tarif->SetRegistered(false);
    if (m_connection.DeleteEntry(entry.c_str()) != 0) {
        ShowBox(5116, platform::MB_OK, platform::MB_ICONEXCLAMATION);
        return false;
    }
    SendToMainWindow(mainwnd::WM_REFRESHLISTCTRL, 0, 0);
    return true;
}

// Edits the login of the current tariff's entry, or offers to create one when the tariff needs no
// registration or has none yet. The password is written only after a confirmed dialog or a created
// entry.
int CActiveProvider::EditLoginData(std::string& password, bool allowDelete, bool showActivationDay)
{
    CTarif* tarif = m_pCurrentTarif;
    if (!tarif)
        return kDialCancelled;
    if (tarif->IsRegistrationRequired() && tarif->IsRegistered()) {
        COleDateTime date;
        const std::string entry = m_assignments.Lookup(tarif->GetId(), date);
        LoginDataValues login;
        if (entry != kNoAssignment && m_rasEntry)
            m_rasEntry->GetSimpleDialEntryProperties(entry, m_connection, login.userName, login.password,
                                                     login.savePassword);
        if (!m_pDialogs ||
            m_pDialogs->ShowLoginData(*this, tarif->GetName(), allowDelete, showActivationDay, login) != platform::IDOK)
            return kDialCancelled;
        // The dialog opens even without an assignment, but its values then have no entry to go to
        // and the box says so.
        if (entry == kNoAssignment) {
            ShowBox(5114, platform::MB_OK, platform::MB_ICONEXCLAMATION);
        } else if (m_rasEntry) {
            m_rasEntry->UpdateDialEntryProperties(entry, m_connection, login.userName, login.password,
                                                  login.savePassword);
        }
        password = login.password;
        return 0;
    }
    std::string entryName;
    const int created = CreateProviderEntry(m_pTarifModul, tarif, entryName, password);
    // A refusal was the user's own choice and needs no box; only a failed write is reported.
    if (created != 0 && created != kDialCancelled)
        ShowBox(5114, platform::MB_OK, platform::MB_ICONEXCLAMATION);
    return 0;
}
