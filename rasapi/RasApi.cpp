// The exported functions of librasapi32.so. Phone-book work happens here,
// in the caller's process, on the files under the RAS folder; everything
// about connections goes to the manager service.
#include "rasapi/RasApi.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#include "rasapi/Devices.h"
#include "rasapi/Machine.h"
#include "rasapi/ManagerClient.h"
#include "rasapi/PhoneBook.h"
#include "rasapi/RasErrors.h"
#include "rasapi/TextFile.h"

using namespace rasapi;
using wire::Num;
using wire::ToNum;

namespace {

// A caller's structure of any accepted layout, as the newest layout: the
// older layouts are prefixes of it.
template <class Full>
Full Widen(const void* data, DWORD size)
{
    // Starts zeroed, so fields beyond the caller's layout read as 0. Taking the smaller size keeps
    // the copy within the target.
    Full full{};
    std::memcpy(&full, data, std::min<size_t>(size, sizeof full));
    return full;
}

// Writes no more than the caller's size, so a shorter, older structure is not overrun. dwSize is
// part of the copy, so full must already hold the value the caller is to see.
template <class Full>
void Narrow(void* data, DWORD size, const Full& full)
{
    std::memcpy(data, &full, std::min<size_t>(size, sizeof full));
}

// Works on array members only: sizeof of a pointer would give the pointer's size instead of the
// field's capacity.
#define SET_FIELD(field, value) ToField(field, sizeof(field), value)
#define GET_FIELD(field) FromField(field, sizeof(field))

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// Area 30 and number 12345 give 03012345, and area 030 gives the same. Without the option or an
// area code the local number is used alone.
std::string ComposedNumber(const RASENTRY& e)
{
    std::string number = GET_FIELD(e.szLocalPhoneNumber);
    std::string area = GET_FIELD(e.szAreaCode);
    if ((e.dwfOptions & RASEO_UseCountryAndAreaCodes) && !area.empty())
        return (area[0] == '0' ? area : "0" + area) + number;
    return number;
}

// One line to be dialed. RasDialA writes it into the request as four consecutive fields.
struct DialLink {
    DWORD subEntry;
    std::string type, device, number;
};

}  // namespace

extern "C" {

// Resolves the entry into one or more links, sends them to the manager as one "dial" request and
// then either hands the socket to StartNotices and returns at once, or reads the notices itself
// until the dial ends. With a notifier, a return of 0 therefore means the dial has begun, not that
// it is connected.
DWORD RasDialA(LPRASDIALEXTENSIONS, LPCSTR, LPRASDIALPARAMS params, DWORD notifierType, LPVOID notifier,
               LPHRASCONN lphRasConn)
{
    if (!params)
        return ERROR_BUFFER_INVALID;
    if (!lphRasConn)
        return ERROR_INVALID_PARAMETER;
    *lphRasConn = 0;
    // The caller's handle is already 0 at this point, and it stays 0 unless the manager accepts
    // the dial.
    if (!SizeAccepted(RasStruct::DialParams, params->dwSize))
        return ERROR_INVALID_SIZE;
    if (notifier && notifierType > 2)
        return ERROR_INVALID_PARAMETER;
    if (LoadFaults().managerDown)
        return ERROR_RASMAN_CANNOT_INITIALIZE;
    const int osClass = OsClass();
    const RASDIALPARAMS p = Widen<RASDIALPARAMS>(params, params->dwSize);
    const std::string entryName = GET_FIELD(p.szEntryName);
    const std::string overrideNumber = GET_FIELD(p.szPhoneNumber);
    std::string password = GET_FIELD(p.szPassword);
    std::vector<DialLink> links;

    if (entryName.empty()) {
        // No entry: a plain call on the first modem, as Windows does.
        for (const Device& d : LoadDevices()) {
            if (IEquals(d.type, RASDT_Modem)) {
                // A plain call counts as sub-entry 1, and the first modem in the device list takes
                // it.
                links.push_back({1, d.type, d.name, overrideNumber});
                break;
            }
        }
        if (links.empty())
            return ERROR_PORT_NOT_AVAILABLE;
    } else {
        PhoneBook book = PhoneBook::Load();
        const PhoneBookEntry* e = book.find(entryName);
        if (!e)
            return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
        // The placeholder is what RasGetEntryDialParamsA hands out in place of a saved password.
        // Here it is exchanged for the stored one, or for an empty password when none is stored.
        if (password == kPasswordPlaceholder)
            password = Credentials::Load().password(e->name).value_or("");
        const DWORD count = e->subEntryCount();
        // dwSubEntry is taken into account from class 2 on; below that, 0 stands for "no
        // particular one".
        const DWORD only = osClass >= 2 ? p.dwSubEntry : 0;
        std::vector<DWORD> subs;
        // Dialing the whole bundle takes all four: a class of at least 2, no sub-entry asked for,
        // the entry set to dial all, and more than one link.
        if (osClass >= 2 && only == 0 && e->props.dwDialMode == RASEDM_DialAll && count > 1) {
            for (DWORD n = 1; n <= count; ++n)
                subs.push_back(n);
        } else {
            // A number outside the entry falls back to the first link: with two sub-entries, a
            // request for 5 dials 1.
            subs.push_back(only >= 1 && only <= count ? only : 1);
        }
        for (DWORD n : subs) {
            SubEntry link = e->subEntry(n);
            std::string number = overrideNumber;
            // An override number applies to every link dialed. Otherwise the area code goes into
            // the first link's number alone, because it belongs to the entry's own properties;
            // further links dial their number as stored.
            if (number.empty())
                number = n == 1 ? ComposedNumber(e->props) : link.phoneNumber;
            links.push_back({n, link.deviceType, link.deviceName, number});
        }
    }

    // The order is a contract with the manager, and the password's index 4 is used again below.
    // The link count precedes the links so that the receiver knows how many groups of four follow.
    wire::Frame request{"dial", entryName, Num(static_cast<uint64_t>(osClass)), GET_FIELD(p.szUserName), password,
                        Num(links.size())};
    for (const DialLink& l : links)
        request.insert(request.end(), {Num(l.subEntry), l.type, l.device, l.number});
    std::fill(password.begin(), password.end(), '\0');
    wire::Frame reply;
    int fd = OpenDialSession(request, reply);
    // Index 4 is the password. It can be overwritten only now, because OpenDialSession had to send
    // it first.
    std::fill(request[4].begin(), request[4].end(), '\0');
    if (fd < 0)
        return UnansweredCode();
    // An "ok" without a handle is treated as a failure too, since the caller would have nothing to
    // hang up.
    if (DWORD code = ReplyCode(reply); code != 0 || reply.size() < 2) {
        ::close(fd);
        return code ? code : ERROR_INVALID_PARAMETER;
    }
    *lphRasConn = ToNum(reply[1]);
    if (notifier) {
        // The socket is passed on with this call, so it must not be closed here. The handle is
        // stored before the notices start, so a notifier that looks at it finds it set.
        StartNotices(fd, *lphRasConn, notifierType, notifier, osClass >= 2 ? p.dwCallbackId : 0);
        return 0;
    }
    // Without a notifier the call waits for the end of the dial; the last
    // notice is the whole connection's (a bundle's failed link comes before it).
    DWORD lastError = 0;
    // Each "ev" notice replaces the error of the one before, so codes 0, 676 and 0 in that order
    // return 0. If the socket ends without "end", the last code seen is returned.
    while (auto frame = wire::ReadFrame(fd)) {
        if ((*frame)[0] == "end")
            break;
        if ((*frame)[0] == "ev" && frame->size() >= 4)
            lastError = ToNum((*frame)[3]);
    }
    ::close(fd);
    return lastError;
}

namespace {

// Nothing tells the caller's process that the file came: it looks now and then.
void AwaitHangUpRelease()
{
    // The file written here shows that a hang-up is waiting, and it is removed once the release
    // file exists. There is no time limit. With the error_code, a failed lookup counts as "not
    // there yet" and does not throw.
    std::error_code ec;
    WriteWholeFile(HeldHangUpFile(), "");
    while (!std::filesystem::exists(ReleaseFile(), ec))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::filesystem::remove(HeldHangUpFile(), ec);
}

}  // namespace

// The notices are silenced before the manager is asked, so the notifier is not called for the drop
// this very call causes. With the manager down the call returns earlier and the notices go on.
DWORD RasHangUpA(HRASCONN hrasconn)
{
    if (LoadFaults().managerDown)
        return ERROR_RASMAN_CANNOT_INITIALIZE;
    SilenceNotices(hrasconn);
    const std::string handle = Num(hrasconn);
    if (LoadFaults().holdHangUp)
        AwaitHangUpRelease();
    // Asking for the status instead of hanging up leaves the connection alone, yet a handle the
    // manager rejects still gets its error.
    if (LoadFaults().wontDrop) {
        auto reply = AskManager({"status", handle});
        return reply ? ReplyCode(*reply) : UnansweredCode();
    }
    auto reply = AskManager({"hangup", handle});
    return reply ? ReplyCode(*reply) : UnansweredCode();
}

DWORD RasGetConnectStatusA(HRASCONN hrasconn, LPRASCONNSTATUS status)
{
    if (LoadFaults().managerDown)
        return ERROR_RASMAN_CANNOT_INITIALIZE;
    if (!status)
        return ERROR_BUFFER_INVALID;
    if (!SizeAccepted(RasStruct::ConnStatus, status->dwSize))
        return ERROR_INVALID_SIZE;
    // Goes through AskWatched because programs tend to call this in a loop; the answer can then
    // come from what this process was already told.
    auto reply = AskWatched({"status", Num(hrasconn)});
    if (!reply)
        return UnansweredCode();
    if (DWORD code = ReplyCode(*reply); code != 0)
        return code;
    // The reply holds "ok", state, error, device type, device name and number, hence six fields.
    if (reply->size() < 6)
        return ERROR_INVALID_PARAMETER;
    // Starting from the caller's own structure keeps its dwSize, which Narrow copies back, and
    // leaves fields not set here as they were.
    RASCONNSTATUS full = Widen<RASCONNSTATUS>(status, status->dwSize);
    full.rasconnstate = static_cast<RASCONNSTATE>(ToNum((*reply)[1]));
    full.dwError = ToNum((*reply)[2]);
    SET_FIELD(full.szDeviceType, (*reply)[3]);
    SET_FIELD(full.szDeviceName, (*reply)[4]);
    SET_FIELD(full.szPhoneNumber, (*reply)[5]);
    Narrow(status, status->dwSize, full);
    return 0;
}

// Offered from class 3 on. The argument checks come before the request, and the caller's structure
// is written once, after the whole reply has been accepted.
DWORD RasGetConnectionStatistics(HRASCONN hrasconn, PRAS_STATS stats)
{
    if (OsClass() < 3)
        return ERROR_CALL_NOT_IMPLEMENTED;
    if (!stats)
        return ERROR_INVALID_PARAMETER;
    if (stats->dwSize != sizeof(RAS_STATS))
        return ERROR_INVALID_SIZE;
    if (LoadFaults().managerDown)
        return ERROR_RASMAN_CANNOT_INITIALIZE;
    auto reply = AskManager({"stats", Num(hrasconn)});
    if (!reply)
        return UnansweredCode();
    if (DWORD code = ReplyCode(*reply); code != 0)
        return code;
    if (reply->size() < 5)
        return ERROR_INVALID_PARAMETER;
    RAS_STATS s{};
    s.dwSize = sizeof s;
    s.dwBytesXmited = ToNum((*reply)[1]);
    s.dwBytesRcved = ToNum((*reply)[2]);
    // The reply carries bytes but no frame counts, so these are derived by integer division: 4000
    // bytes count as 2 frames, 1499 as 0.
    s.dwFramesXmited = s.dwBytesXmited / 1500;
    s.dwFramesRcved = s.dwBytesRcved / 1500;
    s.dwCompressionRatioIn = 100;
    s.dwCompressionRatioOut = 100;
    s.dwBps = ToNum((*reply)[3]);
    s.dwConnectDuration = ToNum((*reply)[4]);
    *stats = s;
    return 0;
}

// The manager decides whether the sub-entry exists; the number is passed on unchecked. On an error
// the caller's handle is not touched.
DWORD RasGetSubEntryHandleA(HRASCONN hrasconn, DWORD dwSubEntry, LPHRASCONN lphrasconn)
{
    if (!lphrasconn)
        return ERROR_INVALID_PARAMETER;
    if (LoadFaults().managerDown)
        return ERROR_RASMAN_CANNOT_INITIALIZE;
    auto reply = AskManager({"subhandle", Num(hrasconn), Num(dwSubEntry)});
    if (!reply)
        return UnansweredCode();
    if (DWORD code = ReplyCode(*reply); code != 0)
        return code;
    *lphrasconn = reply->size() > 1 ? ToNum((*reply)[1]) : 0;
    return 0;
}

// Meant to be called twice: first with a null or small buffer to learn the size, then with one
// large enough. The connection count is written in both cases. The list can grow between the
// calls, so a caller must be ready for ERROR_BUFFER_TOO_SMALL again.
DWORD RasEnumConnectionsA(LPRASCONN lprasconn, LPDWORD lpcb, LPDWORD lpcConnections)
{
    if (!lpcb || !lpcConnections)
        return ERROR_INVALID_PARAMETER;
    if (lprasconn && !SizeAccepted(RasStruct::Conn, lprasconn->dwSize))
        return ERROR_INVALID_SIZE;
    // The first element's dwSize chooses the layout for the whole array. Without a buffer, the
    // layout of the current class is assumed.
    const DWORD size = lprasconn ? lprasconn->dwSize : ClassSize(RasStruct::Conn, OsClass());
    if (size == 0)
        return ERROR_INVALID_SIZE;
    Faults faults = LoadFaults();
    if (faults.managerDown)
        return ERROR_RASMAN_CANNOT_INITIALIZE;
    // A configured code replaces the answer entirely, before the manager is asked and with the
    // caller's counters untouched.
    if (faults.enumConnections)
        return faults.enumConnections;
    auto list = ListConnections();
    if (!list)
        return UnansweredCode();
    const DWORD count = static_cast<DWORD>(list->size());
    const DWORD needed = count * size;
    *lpcConnections = count;
    // No connections is a success even without a buffer, so a caller need not allocate anything.
    if (count == 0) {
        *lpcb = 0;
        return 0;
    }
    if (!lprasconn || *lpcb < needed) {
        *lpcb = needed;
        return ERROR_BUFFER_TOO_SMALL;
    }
    const std::string phonebook = PhoneBookFile().string();
    auto* out = reinterpret_cast<char*>(lprasconn);
    for (DWORD i = 0; i < count; ++i) {
        const ListedConnection& l = (*list)[i];
        RASCONN c{};
        c.dwSize = size;
        c.hrasconn = l.handle;
        SET_FIELD(c.szEntryName, l.entry);
        SET_FIELD(c.szDeviceType, l.deviceType);
        SET_FIELD(c.szDeviceName, l.deviceName);
        SET_FIELD(c.szPhonebook, phonebook);
        c.dwSubEntry = 1;
        // Elements lie the caller's size apart, not sizeof(RASCONN); indexing lprasconn directly
        // would misplace all but the first for an older layout.
        Narrow(out + static_cast<size_t>(i) * size, size, c);
    }
    *lpcb = needed;
    return 0;
}

// Follows the size and count protocol of RasEnumConnectionsA, but reads the phone book in this
// process, so it works without the manager. The names come in the order of the file.
DWORD RasEnumEntriesA(LPCSTR, LPCSTR, LPRASENTRYNAME names, LPDWORD lpcb, LPDWORD lpcEntries)
{
    if (!lpcb || !lpcEntries)
        return ERROR_INVALID_PARAMETER;
    if (names && !SizeAccepted(RasStruct::EntryName, names->dwSize))
        return ERROR_INVALID_SIZE;
    const DWORD size = names ? names->dwSize : ClassSize(RasStruct::EntryName, OsClass());
    if (size == 0)
        return ERROR_INVALID_SIZE;
    if (DWORD code = LoadFaults().enumEntries)
        return code;
    PhoneBook book = PhoneBook::Load();
    const DWORD count = static_cast<DWORD>(book.entries.size());
    const DWORD needed = count * size;
    *lpcEntries = count;
    if (count == 0) {
        *lpcb = 0;
        return 0;
    }
    if (!names || *lpcb < needed) {
        *lpcb = needed;
        return ERROR_BUFFER_TOO_SMALL;
    }
    const std::string phonebook = PhoneBookFile().string();
    auto* out = reinterpret_cast<char*>(names);
    for (DWORD i = 0; i < count; ++i) {
        RASENTRYNAME n{};
        n.dwSize = size;
        SET_FIELD(n.szEntryName, book.entries[i].name);
        SET_FIELD(n.szPhonebookPath, phonebook);
        Narrow(out + static_cast<size_t>(i) * size, size, n);
    }
    *lpcb = needed;
    return 0;
}

// There is one accepted layout here, so info can be indexed as an ordinary array.
DWORD RasEnumDevicesA(LPRASDEVINFO info, LPDWORD lpcb, LPDWORD lpcDevices)
{
    if (!lpcb || !lpcDevices)
        return ERROR_INVALID_PARAMETER;
    if (info && info->dwSize != sizeof(RASDEVINFO))
        return ERROR_INVALID_SIZE;
    if (DWORD code = LoadFaults().enumDevices)
        return code;
    const std::vector<Device> devices = LoadDevices();
    const DWORD count = static_cast<DWORD>(devices.size());
    const DWORD needed = count * sizeof(RASDEVINFO);
    *lpcDevices = count;
    if (count == 0) {
        *lpcb = 0;
        return 0;
    }
    if (!info || *lpcb < needed) {
        *lpcb = needed;
        return ERROR_BUFFER_TOO_SMALL;
    }
    for (DWORD i = 0; i < count; ++i) {
        RASDEVINFO d{};
        d.dwSize = sizeof d;
        SET_FIELD(d.szDeviceType, devices[i].type);
        SET_FIELD(d.szDeviceName, devices[i].name);
        info[i] = d;
    }
    *lpcb = needed;
    return 0;
}

// A null or empty name yields the defaults for a new entry. An unknown name fails before the
// buffer is looked at, so even a call that asks just for the size reports it.
DWORD RasGetEntryPropertiesA(LPCSTR, LPCSTR lpszEntry, LPRASENTRY entry, LPDWORD lpdwEntryInfoSize, LPBYTE,
                             LPDWORD lpdwDeviceInfoSize)
{
    if (!lpdwEntryInfoSize)
        return ERROR_INVALID_PARAMETER;
    // No device-specific data is returned, and the size of 0 says so.
    if (lpdwDeviceInfoSize)
        *lpdwDeviceInfoSize = 0;
    const int osClass = OsClass();
    const DWORD size = ClassSize(RasStruct::Entry, osClass);
    if (size == 0 || (entry && !SizeAccepted(RasStruct::Entry, entry->dwSize)))
        return ERROR_INVALID_SIZE;
    PhoneBookEntry e;
    e.props = DefaultEntryProperties();
    if (lpszEntry && *lpszEntry) {
        PhoneBook book = PhoneBook::Load();
        const PhoneBookEntry* found = book.find(lpszEntry);
        if (!found)
            return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
        e = *found;
    }
    // The size required follows the current class, not the caller's dwSize; the buffer size passed
    // in is what must cover it.
    if (!entry || *lpdwEntryInfoSize < size) {
        *lpdwEntryInfoSize = size;
        return ERROR_BUFFER_TOO_SMALL;
    }
    RASENTRY full = e.props;
    // Three fields describe this particular answer and are not taken from the stored entry: the
    // layout's size, no list of alternate numbers, and the sub-entry count worked out from the
    // links.
    full.dwSize = size;
    full.dwAlternateOffset = 0;
    full.dwSubEntries = e.subEntryCount();
    Narrow(entry, size, full);
    *lpdwEntryInfoSize = size;
    return 0;
}

// Creates the entry when the name is new and changes it otherwise. Name and device are checked
// before the lock is taken, so a refused call does not touch the files.
DWORD RasSetEntryPropertiesA(LPCSTR, LPCSTR lpszEntry, LPRASENTRY entry, DWORD dwEntryInfoSize, LPBYTE, DWORD)
{
    if (!entry)
        return ERROR_BUFFER_INVALID;
    if (!SizeAccepted(RasStruct::Entry, entry->dwSize))
        return ERROR_INVALID_SIZE;
    if (dwEntryInfoSize < entry->dwSize)
        return ERROR_BUFFER_INVALID;
    if (DWORD code = CheckEntryName(lpszEntry))
        return code;
    const DWORD size = entry->dwSize;
    const RASENTRY given = Widen<RASENTRY>(entry, size);
    // Windows refuses a device it does not have; callers fall back to the first one.
    if (!DeviceKnown(LoadDevices(), GET_FIELD(given.szDeviceType), GET_FIELD(given.szDeviceName)))
        return ERROR_INVALID_PARAMETER;
    const std::string name = lpszEntry;
    return PhoneBook::Change([&](PhoneBook& book, Credentials&) -> DWORD {
        PhoneBookEntry* e = book.find(name);
        if (!e) {
            book.entries.push_back({});
            // Fetched after push_back, which may move the vector's elements.
            e = &book.entries.back();
            e->name = name;
            e->props = DefaultEntryProperties();
        }
        // Fields beyond the caller's layout keep what they had.
        RASENTRY merged = e->props;
        std::memcpy(&merged, entry, size);
        // Stored entries carry the newest layout's size, whichever layout the caller used. The
        // count and the offset are cleared because they are produced anew on reading.
        merged.dwSize = sizeof merged;
        merged.dwSubEntries = 0;
        merged.dwAlternateOffset = 0;
        e->props = merged;
        return 0;
    });
}

DWORD RasGetSubEntryPropertiesA(LPCSTR, LPCSTR lpszEntry, DWORD dwSubEntry, LPRASSUBENTRY sub, LPDWORD lpdwcb,
                                LPBYTE, LPDWORD lpcbDeviceConfig)
{
    if (!lpdwcb)
        return ERROR_INVALID_PARAMETER;
    if (lpcbDeviceConfig)
        *lpcbDeviceConfig = 0;
    if (sub && sub->dwSize != sizeof(RASSUBENTRY))
        return ERROR_INVALID_SIZE;
    PhoneBook book = PhoneBook::Load();
    const PhoneBookEntry* e = book.find(Text(lpszEntry));
    // A number outside 1 to subEntryCount() gets the same error as a missing entry.
    if (!e || dwSubEntry < 1 || dwSubEntry > e->subEntryCount())
        return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    if (!sub || *lpdwcb < sizeof(RASSUBENTRY)) {
        *lpdwcb = sizeof(RASSUBENTRY);
        return ERROR_BUFFER_TOO_SMALL;
    }
    SubEntry link = e->subEntry(dwSubEntry);
    RASSUBENTRY out{};
    out.dwSize = sizeof out;
    out.dwfFlags = link.flags;
    SET_FIELD(out.szDeviceType, link.deviceType);
    SET_FIELD(out.szDeviceName, link.deviceName);
    SET_FIELD(out.szLocalPhoneNumber, link.phoneNumber);
    *sub = out;
    *lpdwcb = sizeof out;
    return 0;
}

DWORD RasSetSubEntryPropertiesA(LPCSTR, LPCSTR lpszEntry, DWORD dwSubEntry, LPRASSUBENTRY sub, DWORD dwcb, LPBYTE,
                                DWORD)
{
    if (!sub || dwcb < sizeof(RASSUBENTRY))
        return ERROR_BUFFER_INVALID;
    if (sub->dwSize != sizeof(RASSUBENTRY))
        return ERROR_INVALID_SIZE;
    if (OsClass() < 2)
        return ERROR_CALL_NOT_IMPLEMENTED;
    SubEntry link{sub->dwfFlags, GET_FIELD(sub->szDeviceType), GET_FIELD(sub->szDeviceName),
                  GET_FIELD(sub->szLocalPhoneNumber)};
    if (!DeviceKnown(LoadDevices(), link.deviceType, link.deviceName))
        return ERROR_INVALID_PARAMETER;
    const std::string name = Text(lpszEntry);
    return PhoneBook::Change([&](PhoneBook& book, Credentials&) -> DWORD {
        PhoneBookEntry* e = book.find(name);
        if (!e)
            return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
        // One past the end is allowed and appends: an entry with two sub-entries accepts 1 to 3. A
        // larger number is refused, because setSubEntry would store it under a lower one.
        if (dwSubEntry < 1 || dwSubEntry > e->subEntryCount() + 1)
            return ERROR_INVALID_PARAMETER;
        e->setSubEntry(dwSubEntry, link);
        return 0;
    });
}

// Stores user name, domain, callback number and password for an existing entry. A phone number in
// params is not kept; RasGetEntryDialParamsA returns that field empty.
DWORD RasSetEntryDialParamsA(LPCSTR, LPRASDIALPARAMS params, BOOL fRemovePassword)
{
    if (!params)
        return ERROR_BUFFER_INVALID;
    if (!SizeAccepted(RasStruct::DialParams, params->dwSize))
        return ERROR_INVALID_SIZE;
    const RASDIALPARAMS p = Widen<RASDIALPARAMS>(params, params->dwSize);
    const std::string name = GET_FIELD(p.szEntryName);
    return PhoneBook::Change([&](PhoneBook& book, Credentials& credentials) -> DWORD {
        PhoneBookEntry* e = book.find(name);
        if (!e)
            return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
        e->userName = GET_FIELD(p.szUserName);
        e->domain = GET_FIELD(p.szDomain);
        e->callbackNumber = GET_FIELD(p.szCallbackNumber);
        if (fRemovePassword) {
            e->passwordSaved = false;
            credentials.remove(e->name);
            return 0;
        }
        // The placeholder a reader got stands for the password already saved.
        std::string password = GET_FIELD(p.szPassword);
        if (password == kPasswordPlaceholder) {
            // The stored password stays as it is. The flag remains set, or is set if the
            // credentials hold a password although the entry did not say so.
            e->passwordSaved = e->passwordSaved || credentials.password(e->name).has_value();
        } else {
            // An empty password is stored too and counts as saved.
            credentials.setPassword(e->name, password);
            e->passwordSaved = true;
        }
        std::fill(password.begin(), password.end(), '\0');
        return 0;
    });
}

DWORD RasGetEntryDialParamsA(LPCSTR, LPRASDIALPARAMS params, LPBOOL lpfPassword)
{
    if (!params)
        return ERROR_BUFFER_INVALID;
    if (!SizeAccepted(RasStruct::DialParams, params->dwSize))
        return ERROR_INVALID_SIZE;
    RASDIALPARAMS p = Widen<RASDIALPARAMS>(params, params->dwSize);
    PhoneBook book = PhoneBook::Load();
    const PhoneBookEntry* e = book.find(GET_FIELD(p.szEntryName));
    if (!e)
        return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    // The placeholder goes out only for a saved password that is not empty. An empty saved one
    // gives an empty field while the flag below still reports 1, which lets a caller tell it from
    // none saved.
    const bool hasPassword = e->passwordSaved && !Credentials::Load().password(e->name).value_or("").empty();
    SET_FIELD(p.szPhoneNumber, "");
    SET_FIELD(p.szCallbackNumber, e->callbackNumber);
    SET_FIELD(p.szUserName, e->userName);
    SET_FIELD(p.szPassword, hasPassword ? kPasswordPlaceholder : "");
    SET_FIELD(p.szDomain, e->domain);
    Narrow(params, params->dwSize, p);
    if (lpfPassword)
        *lpfPassword = e->passwordSaved ? 1 : 0;
    return 0;
}

DWORD RasGetCountryInfoA(LPRASCTRYINFO info, LPDWORD lpdwSize)
{
    if (!info || !lpdwSize)
        return ERROR_INVALID_PARAMETER;
    if (info->dwSize != sizeof(RASCTRYINFO))
        return ERROR_INVALID_SIZE;
    struct Country {
        DWORD id;
        const char* name;
    };
    // The order of the rows is the order callers walk through, as each answer names the next row's
    // id: 1, 31, 41, 43, 44, 49 and then 0 for the end.
    static const Country countries[] = {
        {1, "Vereinigte Staaten von Amerika"}, {31, "Niederlande"}, {41, "Schweiz"},
        {43, "Österreich"},                    {44, "Großbritannien"}, {49, "Deutschland"},
    };
    const size_t n = std::size(countries);
    for (size_t i = 0; i < n; ++i) {
        if (countries[i].id != info->dwCountryID)
            continue;
        // The name follows directly behind the structure with its terminating zero, so "Schweiz"
        // needs sizeof(RASCTRYINFO) + 8 bytes.
        const DWORD needed = static_cast<DWORD>(sizeof(RASCTRYINFO) + std::strlen(countries[i].name) + 1);
        if (*lpdwSize < needed) {
            *lpdwSize = needed;
            return ERROR_BUFFER_TOO_SMALL;
        }
        info->dwCountryCode = countries[i].id;
        info->dwNextCountryID = i + 1 < n ? countries[i + 1].id : 0;
        info->dwCountryNameOffset = sizeof(RASCTRYINFO);
        std::memcpy(reinterpret_cast<char*>(info) + sizeof(RASCTRYINFO), countries[i].name,
                    std::strlen(countries[i].name) + 1);
        *lpdwSize = needed;
        return 0;
    }
    return ERROR_INVALID_PARAMETER;
}

DWORD RasRenameEntryA(LPCSTR, LPCSTR lpszOldEntry, LPCSTR lpszNewEntry)
{
    if (DWORD code = CheckEntryName(lpszNewEntry))
        return code;
    const std::string from = Text(lpszOldEntry), to = lpszNewEntry;
    return PhoneBook::Change([&](PhoneBook& book, Credentials& credentials) -> DWORD {
        PhoneBookEntry* e = book.find(from);
        if (!e)
            return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
        // Finding the entry itself is no conflict, so a name can be changed to another spelling
        // that IEquals treats as equal.
        if (PhoneBookEntry* other = book.find(to); other && other != e)
            return ERROR_ALREADY_EXISTS;
        // Has to come before the next line, as it needs the old name to find the stored password.
        credentials.rename(e->name, to);
        e->name = to;
        return 0;
    });
}

DWORD RasDeleteEntryA(LPCSTR, LPCSTR lpszEntry)
{
    const std::string name = Text(lpszEntry);
    return PhoneBook::Change([&](PhoneBook& book, Credentials& credentials) -> DWORD {
        if (!book.remove(name))
            return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
        // Otherwise a later entry of the same name would take over the old password.
        credentials.remove(name);
        return 0;
    });
}

// 0 means the name is both well formed and still free; an existing entry gives
// ERROR_ALREADY_EXISTS, which a caller about to edit that entry has to expect.
DWORD RasValidateEntryNameA(LPCSTR, LPCSTR lpszEntry)
{
    if (DWORD code = CheckEntryName(lpszEntry))
        return code;
    PhoneBook book = PhoneBook::Load();
    return book.find(lpszEntry) ? ERROR_ALREADY_EXISTS : 0;
}

DWORD RasGetErrorStringA(UINT uErrorValue, LPSTR lpszErrorString, DWORD cBufSize)
{
    if (!lpszErrorString)
        return ERROR_INVALID_PARAMETER;
    const char* sentence = RasErrorSentence(uErrorValue);
    if (!sentence)
        return ERROR_INVALID_PARAMETER;
    const size_t length = std::strlen(sentence);
    // The terminating zero needs room as well. A sentence that does not fit is not shortened; the
    // buffer stays untouched.
    if (cBufSize < length + 1)
        return ERROR_BUFFER_TOO_SMALL;
    std::memcpy(lpszErrorString, sentence, length + 1);
    return 0;
}

}  // extern "C"

namespace {

// The entry dialog lives in librasdlg.so (Qt Widgets), loaded only when shown.
DWORD ShowEntryDialog(RASHWND owner, const std::string& entry, DWORD flags)
{
    const std::filesystem::path file = LibraryFolder() / "librasdlg.so";
    // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of the dialog, and
    // RTLD_LOCAL keeps the library's symbols out of later lookups by others.
    void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return ERROR_CALL_NOT_IMPLEMENTED;
    auto dialog = reinterpret_cast<PFN_RasEntryDlgA>(::dlsym(library, "RasEntryDlgA"));
    DWORD result = ERROR_CALL_NOT_IMPLEMENTED;
    if (dialog) {
        RASENTRYDLGA info{};
        info.dwSize = sizeof info;
        info.dwFlags = flags;
        info.hwndOwner = static_cast<DWORD>(owner);
        // A true answer becomes 0. Otherwise dwError is passed on, which started as 0, so a dialog
        // that sets no code also yields 0.
        result = dialog(nullptr, entry.empty() ? nullptr : entry.c_str(), &info) ? 0 : info.dwError;
    }
    // Qt keeps the library's widgets' classes registered: it stays loaded.
    return result;
}

}  // namespace

extern "C" {

DWORD RasCreatePhonebookEntryA(RASHWND hwnd, LPCSTR) { return ShowEntryDialog(hwnd, {}, RASEDFLAG_NewEntry); }

DWORD RasEditPhonebookEntryA(RASHWND hwnd, LPCSTR, LPCSTR lpszEntryName)
{
    const std::string name = Text(lpszEntryName);
    PhoneBook book = PhoneBook::Load();
    // An unknown name is refused before the dialog library is loaded.
    if (!book.find(name))
        return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    return ShowEntryDialog(hwnd, name, 0);
}

}  // extern "C"
