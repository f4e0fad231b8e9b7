#pragma once

#include "tests/support/Programs.h"

#include <condition_variable>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rasapi/RasApi.h"

// What the RAS tests share: a fresh machine with a fast clock, the RAS
// functions bound by name from "RASAPI32.DLL" as the dialing library binds
// them, a notifier that records what it is told, and the tools as processes.
namespace rastest {

struct Ras {
    PFN_RasDialA RasDialA = nullptr;
    PFN_RasHangUpA RasHangUpA = nullptr;
    PFN_RasGetConnectStatusA RasGetConnectStatusA = nullptr;
    PFN_RasGetConnectionStatistics RasGetConnectionStatistics = nullptr;
    PFN_RasGetSubEntryPropertiesA RasGetSubEntryPropertiesA = nullptr;
    PFN_RasSetSubEntryPropertiesA RasSetSubEntryPropertiesA = nullptr;
    PFN_RasGetSubEntryHandleA RasGetSubEntryHandleA = nullptr;
    PFN_RasEnumConnectionsA RasEnumConnectionsA = nullptr;
    PFN_RasEnumEntriesA RasEnumEntriesA = nullptr;
    PFN_RasEnumDevicesA RasEnumDevicesA = nullptr;
    PFN_RasCreatePhonebookEntryA RasCreatePhonebookEntryA = nullptr;
    PFN_RasEditPhonebookEntryA RasEditPhonebookEntryA = nullptr;
    PFN_RasSetEntryDialParamsA RasSetEntryDialParamsA = nullptr;
    PFN_RasGetEntryDialParamsA RasGetEntryDialParamsA = nullptr;
    PFN_RasGetCountryInfoA RasGetCountryInfoA = nullptr;
    PFN_RasGetEntryPropertiesA RasGetEntryPropertiesA = nullptr;
    PFN_RasSetEntryPropertiesA RasSetEntryPropertiesA = nullptr;
    PFN_RasRenameEntryA RasRenameEntryA = nullptr;
    PFN_RasDeleteEntryA RasDeleteEntryA = nullptr;
    PFN_RasValidateEntryNameA RasValidateEntryNameA = nullptr;
    PFN_RasGetErrorStringA RasGetErrorStringA = nullptr;
};

struct Notice {
    DWORD sub;
    DWORD state;
    DWORD error;
    bool operator==(const Notice&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Notice& n);

// Everything the notifiers below were told, from their thread.
class NoticeLog {
public:
    void add(const Notice& n);
    std::vector<Notice> all();
    size_t size();
    // Waits (real time, bounded) until the predicate holds for the notices so far.
    bool waitFor(const std::function<bool(const std::vector<Notice>&)>& done,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(10000));
    // Called on the notifier's thread after a notice was recorded.
    std::function<void(const Notice&)> onNotice;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Notice> m_notices;
};

NoticeLog& Log();
DWORD Notifier2(uintptr_t callbackId, DWORD sub, HRASCONN, UINT msg, RASCONNSTATE state, DWORD error, DWORD);
void Notifier0(UINT msg, RASCONNSTATE state, DWORD error);

using ToolResult = testsupport::ProgramRun;
// Runs a program of the program folder (or a path) to its end.
ToolResult RunTool(const std::vector<std::string>& args);
// Starts it; the caller reads its output from *outFd and ends it.
pid_t StartTool(const std::vector<std::string>& args, int* outFd);
// Reads from fd until the output holds text (real time, bounded).
bool ReadUntil(int fd, const std::string& text, std::string& output);

class RasTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void useWindows(const std::string& profile);  // "98", "nt4", "2000", "xp"
    void writeNetwork(const std::string& text);
    void writeFaults(const std::string& text);
    // An entry on one device, or a bundle of two links on it.
    void addEntry(const std::string& name, const std::string& number, const std::string& type,
                  const std::string& device, bool twoLinks = false);
    void saveLogin(const std::string& entry, const std::string& user, const std::string& password);
    RASDIALPARAMS dialParams(const std::string& entry, const std::string& user = {},
                             const std::string& password = {});
    HRASCONN dial(const std::string& entry, const std::string& user = {}, const std::string& password = {});
    // The state and error of a handle: {state, error, result}.
    struct Status {
        DWORD result;
        DWORD state;
        DWORD error;
        std::string number;
    };
    Status status(HRASCONN h);
    std::vector<RASCONN> connections();
    // Polls (real time, bounded) until the handle's status answer is result.
    bool waitForResult(HRASCONN h, DWORD result);
    bool waitForState(HRASCONN h, DWORD state);

    Ras ras;
    void* m_library = nullptr;
};

}  // namespace rastest
