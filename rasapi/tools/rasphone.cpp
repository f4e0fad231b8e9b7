// rasphone: the machine's dial-up networking from the command line, as
// another program of the user sees it. Fields of every line are separated
// by ";".
//   rasphone entries                    NAME;AREACODE;NUMBER;DEVICETYPE;DEVICENAME;SUBENTRIES
//   rasphone devices                    TYPE;NAME
//   rasphone connections                ENTRY;STATE;NUMBER;HANDLE;DEVICE;ERROR;INTERFACE
//   rasphone dial ENTRY [USER PASSWORD] prints SUBENTRY;STATE;ERROR per notice and
//                                       "result;N"; exits 0 when connected. The
//                                       connection stays up after it ends.
//   rasphone hangup ENTRY               hangs up the entry's connections
//   rasphone drop ENTRY [SUB [ERROR]]   the network drops the line (or one link)
//   rasphone -d ENTRY                   calls RasCustomDialDlg of the entry's
//                                       custom-dial library; prints "result;BOOL;ERROR"
//   rasphone manager                    prints the manager's process id (starts it)
//   rasphone stop                       ends the manager and with it every connection
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "rasapi/EntryLibrary.h"
#include "rasapi/Machine.h"
#include "rasapi/ManagerClient.h"
#include "rasapi/PhoneBook.h"
#include "rasapi/TextFile.h"

using namespace rasapi;

namespace {

// Returns the exit code 2 so that main can return the call itself. CustomDial uses 2 as well, for
// a library it cannot call.
int Usage()
{
    std::fprintf(stderr,
                 "usage: rasphone entries|devices|connections|manager|stop\n"
                 "       rasphone dial ENTRY [USER PASSWORD]\n"
                 "       rasphone hangup ENTRY\n"
                 "       rasphone drop ENTRY [SUBENTRY [ERROR]]\n"
                 "       rasphone -d ENTRY\n");
    return 2;
}

std::string F(const char* field, size_t size) { return FromField(field, size); }

// An empty phone book prints nothing and still exits 0.
int Entries()
{
    for (const PhoneBookEntry& e : PhoneBook::Load().entries) {
        std::printf("%s;%s;%s;%s;%s;%u\n", e.name.c_str(), F(e.props.szAreaCode, sizeof e.props.szAreaCode).c_str(),
                    F(e.props.szLocalPhoneNumber, sizeof e.props.szLocalPhoneNumber).c_str(),
                    F(e.props.szDeviceType, sizeof e.props.szDeviceType).c_str(),
                    F(e.props.szDeviceName, sizeof e.props.szDeviceName).c_str(), e.subEntryCount());
    }
    return 0;
}

int Devices()
{
    // Two calls: the first has no buffer and only yields the count, the second fills an array of
    // that size. One spare element keeps devices[0] valid when there is no device: a count of 2
    // allocates 3 structures, a count of 0 allocates 1.
    DWORD size = 0, count = 0;
    RasEnumDevicesA(nullptr, &size, &count);
    std::vector<RASDEVINFO> devices(count + 1);
    // The caller states the structure size in the first element before the call that fills the
    // array.
    devices[0].dwSize = sizeof(RASDEVINFO);
    size = static_cast<DWORD>(devices.size() * sizeof(RASDEVINFO));
    if (DWORD rc = RasEnumDevicesA(devices.data(), &size, &count)) {
        std::fprintf(stderr, "rasphone: RasEnumDevicesA: %u\n", rc);
        return 1;
    }
    // The second call has written count again, so the spare element is not printed.
    for (DWORD i = 0; i < count; ++i)
        std::printf("%s;%s\n", devices[i].szDeviceType, devices[i].szDeviceName);
    return 0;
}

// No list at all means failure and exit 1; an empty list prints nothing and exits 0.
int Connections()
{
    auto list = ListConnections();
    if (!list) {
        std::fprintf(stderr, "rasphone: the RAS manager does not answer\n");
        return 1;
    }
    for (const ListedConnection& c : *list)
        std::printf("%s;%u;%s;%x;%s;%u;%s\n", c.entry.c_str(), c.state, c.number.c_str(), c.handle,
                    c.deviceName.c_str(), c.error, c.interface.c_str());
    return 0;
}

// Shared by Dial, which waits, and Notice, which reports. multilink is set before dialling starts
// and only read afterwards; finished and result are written under lock.
struct DialWatch {
    std::mutex lock;
    std::condition_variable done;
    bool multilink = false;
    bool finished = false;
    DWORD result = 0;
};
// Points to a local of Dial while a dial runs. Notice uses it without a null check, so it has to
// be set before RasDialA is called.
DialWatch* g_watch = nullptr;

// The callback in the RasDialFunc2 form. It prints each notice, then wakes Dial once the
// connection as a whole is up or has failed. Returning nonzero asks for further notices.
DWORD Notice(uintptr_t, DWORD sub, HRASCONN, UINT, RASCONNSTATE state, DWORD error, DWORD)
{
    std::printf("%u;%u;%u\n", sub, static_cast<unsigned>(state), error);
    std::fflush(stdout);
    std::lock_guard lock(g_watch->lock);
    // The whole connection's end: sub-entry 0 of a bundle, the one link otherwise.
    const bool whole = g_watch->multilink ? sub == 0 : sub <= 1;
    // In a bundle, sub-entry 1 reaching RASCS_Connected is only printed; the same state for
    // sub-entry 0 ends the wait with result 0. A nonzero error ends it in whatever state it comes.
    if (whole && (state == RASCS_Connected || error)) {
        g_watch->finished = true;
        g_watch->result = error;
        g_watch->done.notify_all();
    }
    return 1;
}

// Starts the dial, sleeps until Notice reports the end, and turns the result into the exit code.
int Dial(const std::string& entry, const char* user, const char* password)
{
    PhoneBook book = PhoneBook::Load();
    const PhoneBookEntry* e = book.find(entry);
    if (!e) {
        std::printf("result;%u\n", ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
        return 1;
    }
    DialWatch watch;
    // All three conditions must hold. An entry with two sub-entries on OS class 1, or in another
    // dial mode, counts as a single link, and Notice then accepts sub-entry 0 or 1 as the end.
    watch.multilink = OsClass() >= 2 && e->props.dwDialMode == RASEDM_DialAll && e->subEntryCount() > 1;
    g_watch = &watch;
    RASDIALPARAMS params{};
    // The size that fits the machine's OS class, not sizeof the structure.
    params.dwSize = ClassSize(RasStruct::DialParams, OsClass());
    ToField(params.szEntryName, sizeof params.szEntryName, e->name);
    BOOL saved = 0;
    RasGetEntryDialParamsA(nullptr, &params, &saved);
    // A user from the command line replaces both saved values: with USER but no PASSWORD the
    // password becomes empty, so the saved one is not sent with another name.
    if (user) {
        ToField(params.szUserName, sizeof params.szUserName, user);
        ToField(params.szPassword, sizeof params.szPassword, password ? password : "");
    }
    HRASCONN handle = 0;
    // Notifier type 2 says that the callback has the RasDialFunc2 signature. With a notifier the
    // call returns before the connection is up.
    DWORD rc = RasDialA(nullptr, nullptr, &params, 2, reinterpret_cast<void*>(&Notice), &handle);
    // Nothing below reads the password, so it is wiped before rc is checked, on success and
    // failure alike.
    std::memset(params.szPassword, 0, sizeof params.szPassword);
    if (rc) {
        std::printf("result;%u\n", rc);
        return 1;
    }
    std::unique_lock lock(watch.lock);
    // The predicate covers a last notice that came before this wait, as well as spurious wake-ups.
    watch.done.wait(lock, [&] { return watch.finished; });
    // Notice takes the same lock, so it is released first to let a notice still under way
    // complete.
    lock.unlock();
    SilenceNotices(handle);
    std::printf("result;%u\n", watch.result);
    std::fflush(stdout);
    // A failed dial still holds its port until it is hung up.
    if (watch.result)
        RasHangUpA(handle);
    return watch.result ? 1 : 0;
}

// The exit code tells whether a connection of the entry was found; the outcome of each RasHangUpA
// is only printed.
int HangUp(const std::string& entry)
{
    auto list = ListConnections();
    if (!list)
        return 1;
    int found = 0;
    for (const ListedConnection& c : *list) {
        if (IEquals(c.entry, entry)) {
            std::printf("hangup;%x;%u\n", c.handle, RasHangUpA(c.handle));
            ++found;
        }
    }
    return found ? 0 : 1;
}

int Drop(const std::string& entry, uint32_t sub, uint32_t error)
{
    auto list = ListConnections();
    if (!list)
        return 1;
    int found = 0;
    for (const ListedConnection& c : *list) {
        if (IEquals(c.entry, entry)) {
            // Without a reply the line shows ERROR_RASMAN_CANNOT_INITIALIZE in place of the
            // manager's code.
            auto reply = AskManager({"drop", wire::Num(c.handle), wire::Num(sub), wire::Num(error)});
            std::printf("drop;%x;%u\n", c.handle, reply ? ReplyCode(*reply) : ERROR_RASMAN_CANNOT_INITIALIZE);
            ++found;
        }
    }
    return found ? 0 : 1;
}

// Calls the library whatever the OS class is, whereas rasautodial does so only from class 3 on.
int CustomDial(const std::string& entry)
{
    PhoneBook book = PhoneBook::Load();
    const PhoneBookEntry* e = book.find(entry);
    if (!e)
        return 1;
    const std::string dll = F(e->props.szCustomDialDll, sizeof e->props.szCustomDialDll);
    void* library = LoadEntryLibrary(dll);
    auto dial = library ? reinterpret_cast<RASCUSTOMDIALDLGFN>(::dlsym(library, "RasCustomDialDlg")) : nullptr;
    if (!dial) {
        std::fprintf(stderr, "rasphone: cannot call RasCustomDialDlg of \"%s\"\n", dll.c_str());
        return 2;
    }
    // The dial function takes writable strings, so it gets local copies and not the phone book's
    // own data.
    std::string name = e->name;
    std::string phonebook = PhoneBookFile().string();
    RASDIALDLG info{};
    info.dwSize = sizeof info;
    BOOL ok = dial(library, 0, phonebook.data(), name.data(), nullptr, &info, nullptr);
    std::printf("result;%d;%u\n", ok, info.dwError);
    // Only the BOOL decides the exit code; dwError is just printed.
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string cmd = argv[1];
    if (cmd == "entries")
        return Entries();
    if (cmd == "devices")
        return Devices();
    if (cmd == "connections")
        return Connections();
    if (cmd == "manager" || cmd == "stop") {
        auto reply = AskManager({cmd == "stop" ? "quit" : "hello"});
        if (!reply)
            return 1;
        // The process id is the second field of the reply; a shorter reply prints nothing and
        // still exits 0.
        if (cmd == "manager" && reply->size() > 1)
            std::printf("%s\n", (*reply)[1].c_str());
        return 0;
    }
    // Every command below needs an ENTRY, so argv[2] exists from here on.
    if (argc < 3)
        return Usage();
    if (cmd == "dial")
        return Dial(argv[2], argc > 3 ? argv[3] : nullptr, argc > 4 ? argv[4] : nullptr);
    if (cmd == "hangup")
        return HangUp(argv[2]);
    // Omitted arguments become 0 for both the sub-entry and the error.
    if (cmd == "drop")
        return Drop(argv[2], argc > 3 ? wire::ToNum(argv[3]) : 0, argc > 4 ? wire::ToNum(argv[4]) : 0);
    if (cmd == "-d")
        return CustomDial(argv[2]);
    return Usage();
}
