#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "brindl/BrindlExport.h"
#include "platform/WinTypes.h"
#include "rasapi/RasApi.h"

// One live connection as the library reports it to its callers.
struct BRINDL_API CONNECTION_DATA {
    char szEntryName[256];
    HRASCONN hRasConn;
};

// The dialing class: binds the Remote Access Service by name at run time,
// writes the structure sizes the running Windows class expects, keeps the
// state of one dial of up to two ISDN channels and answers every failure
// with a numeric result code (see OnError). No exception leaves it.
//
// Result codes: 0 success; 1 the RAS call failed (the RAS error is in
// GetLastRASError) or nothing is enumerated yet; 35 buffer too small; 36 no
// parameter or output; 39 index beyond the list; 92 RAS not available; 93
// the dial ended without success and without RAS error; 94 the dial failed
// with a RAS error; 95 hang-up of a null handle; 96 an enumeration failed;
// 120 a premium-rate number was refused; RAS error numbers where said.
class BRINDL_API CUT_RAS {
public:
    using HWND = platform::HWND;

    CUT_RAS();
    virtual ~CUT_RAS();
    CUT_RAS(const CUT_RAS&) = delete;
    CUT_RAS& operator=(const CUT_RAS&) = delete;

    // Every failing operation returns what this returns for its code.
    virtual int OnError(int code);

    // Registered when the library is loaded; the same numbers in every process.
    static const UINT mg_nDefaultRasMsg;
    static const UINT mg_nDefaultRasCheckMsg;

    // Binding and errors ------------------------------------------------
    int InitRAS();
    DWORD GetLastRASError() const { return m_lastRasError; }
    // text needs room for 323 bytes.
    int GetRASErrorString(DWORD code, char* text);
    int GetRASDialErrorString(int channel, char* text);
    // The Windows class of the structure layouts: 0 Win32s, 1 95/98/Me,
    // 2 NT 4, 3 Windows 2000, 4 XP or later.
    static int OsClass();
    static bool IsNT4OrLater();
    static bool Is2000OrLater();
    static DWORD RasEntrySize();
    static DWORD RasDialParamsSize();
    static DWORD RasConnStatusSize();
    static DWORD RasConnSize();
    static DWORD RasEntryNameSize();

    // Dial and hang-up --------------------------------------------------
    // Progress of each channel goes to wnd as msg (wParam the DialStateWord,
    // lParam a constant state text). The window is kept for any channel;
    // -1 for a channel above 1.
    int SetDialStatusCallback(HWND wnd, int channel, UINT msg);
    // Pumps the calling thread's messages until the dial ends; 0, 92, 93,
    // 94 or 120. The window, the further text and the int are not used.
    int Dial(HWND wnd, const char* entryName, const char* dialPrefix, const char* userName, const char* password,
             const char* further, int unused);
    // Safe from a message handled inside Dial's pump.
    void CancelDial() { m_bCancel = 1; }
    int HangUp();
    int HangUp(HRASCONN hRasConn);
    // 1 when the connection (a null handle: the own one) is connected.
    int IsConnected(HRASCONN hRasConn);
    // -1: the whole connection; 0 and 1 the ISDN channels (NT 4 and later).
    int IsConnected(int channel);
    DWORD GetDialState(int channel) const;
    bool GetDialSuccess(int channel) const;
    void SetDialSuccess(int channel, bool success);
    int GetMaxChannels() const { return m_maxChannels; }
    void SetMaxChannels(int channels) { m_maxChannels = channels; }
    bool GetChannelBundling() const { return m_channelBundling != 0; }
    void SetChannelBundling(bool bundling) { m_channelBundling = bundling ? 1 : 0; }
    HRASCONN& GetRasConnHandle() { return m_hRasConn; }
    void SetRasConn(const HRASCONN& hRasConn) { m_hRasConn = hRasConn; }
    void SetHangUpOnDestroy(bool hangUp) { m_hangUpOnDestroy = hangUp ? 1 : 0; }

    // True when the number may be dialed. Refused: digits that start with a
    // premium-rate prefix, or carry one after a call-by-call prefix.
    static bool ContolNumber(char* number);
    static std::string TrimNumber(const std::string& text);
    static bool CheckCallByCall(const std::string& number, int position);

    // Devices, connections, entries ---------------------------------------
    int EnumDevices();
    DWORD GetDeviceCount();
    int GetDevice(RASDEVINFO* device, DWORD index);

    int EnumConnections();
    int EnumConnections9x();
    int EnumConnectionsNT();
    int EnumConnections2000();
    int EnumConnectionsXP();
    DWORD GetConnectionCount();
    // connection receives the running class's layout (RASCONN is the largest).
    int GetConnection(RASCONN* connection, DWORD index);
    int GetConnectionData(CONNECTION_DATA* data, DWORD index);
    // The number RAS actually dialed for the connection, which a caller may
    // have given in place of its entry's (NT 4 and later report it): 0, 1
    // when RAS cannot tell, 35 when it does not fit, 36 without output.
    int GetConnectionPhoneNumber(HRASCONN hRasConn, char* number, DWORD size);

    int EnumEntries();
    int EnumEntries9x();
    int EnumEntries2000();
    DWORD GetEntryCount();
    int GetEntry(RASENTRYNAME* entry, DWORD index);
    int GetEntryName(char* name, DWORD index);

    int DoesEntryExist(const char* name);
    int ValidateEntryName(const char* name);
    int DeleteEntry(const char* name);
    int RenameEntry(const char* oldName, const char* newName);
    int SetEntryProperties(const char* name, RASENTRY* entry, DWORD size);
    int GetEntryProperties(const char* name, RASENTRY* entry, DWORD* size);
    // The entry read into a buffer of the size RAS asks for; the caller frees
    // it with std::free. Null when it cannot be read.
    static RASENTRY* GetRasEntry(const char* name, CUT_RAS* ras, RASENTRY* unused, DWORD* size);
    int SetSubEntryProperties(const char* name, DWORD subEntry, RASSUBENTRY* sub, DWORD size);
    int GetSubEntryProperties(const char* name, DWORD subEntry, RASSUBENTRY* sub, DWORD* size);
    int GetSubEntryHandle(DWORD subEntry, HRASCONN* hRasConn);
    int SetDialEntryParams(const char* name, RASDIALPARAMS* params, BOOL removePassword);
    int GetDialEntryParams(const char* name, RASDIALPARAMS* params, int* passwordSaved = nullptr);
    int ClearEntryPassword(const char* name);
    int GetEntryPhoneNumber(const char* name, char* number, DWORD numberSize, char* areaCode, DWORD areaCodeSize);
    int GetEntryUserName(const char* name, char* userName, DWORD size);
    int GetEntryPassword(const char* name, char* password, DWORD size, bool* saved);
    int EditPhonebookEntryDlg(HWND wnd, const char* name);

    // 1 on success, 0 otherwise (Windows 2000 or later only).
    int GetStatistics(DWORD* bytesSent, DWORD* bytesReceived, DWORD* speed, DWORD* duration);

    // Check dials: start and return at once; progress is posted to the
    // status window as mg_nDefaultRasCheckMsg (with the user value) or
    // mg_nDefaultRasMsg (user value 0). The caller hangs up.
    int RasDialCheck(const char* entryName, const char* dialPrefix, const char* userName, const char* password,
                     int userValue);
    int RasDeviceCheck(HWND wnd, const char* entryName);
    // 1 for the RAS errors a check dial hands back unchanged.
    static int CheckError(DWORD rasError);

protected:
    // Binds RAS when not yet bound; 1 when the given function is there.
    template <class Fn>
    int InitCheck(const Fn& function)
    {
        if (!m_bRasBound)
            InitRAS();
        return m_bRasBound && function != nullptr ? 1 : 0;
    }

    static void RasDialStatus(UINT msg, RASCONNSTATE state, DWORD error);
    static DWORD RasDialStatus2(uintptr_t callbackId, DWORD subEntry, HRASCONN hRasConn, UINT msg,
                                RASCONNSTATE state, DWORD error, DWORD extendedError);
    static void RasCheckCallback(UINT msg, RASCONNSTATE state, DWORD error);

private:
    void ResetDialVariables();
    bool CheckDialAttemptComplete(int channels) const;
    int GetActiveChannels(const char* entryName);
    static int DialCallback(UINT msg, DWORD state, DWORD error, DWORD channel);
    static DWORD CheckOpenPortTimeout(DWORD state, DWORD error, CUT_RAS* ras, uint64_t startTime);
    // The dial number of an entry: prefix, area code with its leading 0, local number.
    bool ComposeNumber(const char* entryName, const char* dialPrefix, std::string& number);
    // Hangs up, registers this object as the check dial's and clears the parameters.
    void PrepareCheck(const char* entryName, int userValue);
    int StartCheckDial(const std::string& number, const char* userName, const char* password);
    void FreeLists();
    template <class Layout>
    int ListConnections(Layout*& list);
    template <class Layout>
    int ListEntries(Layout*& list);

    void* m_hRasApi = nullptr;
    void* m_hRnaph = nullptr;
    PFN_RasDialA m_pRasDialA = nullptr;
    PFN_RasHangUpA m_pRasHangUpA = nullptr;
    PFN_RasGetConnectStatusA m_pRasGetConnectStatusA = nullptr;
    PFN_RasGetConnectionStatistics m_pRasGetConnectionStatistics = nullptr;
    PFN_RasGetSubEntryPropertiesA m_pRasGetSubEntryPropertiesA = nullptr;
    PFN_RasSetSubEntryPropertiesA m_pRasSetSubEntryPropertiesA = nullptr;
    PFN_RasGetSubEntryHandleA m_pRasGetSubEntryHandleA = nullptr;
    PFN_RasEnumConnectionsA m_pRasEnumConnectionsA = nullptr;
    PFN_RasEnumEntriesA m_pRasEnumEntriesA = nullptr;
    PFN_RasEnumDevicesA m_pRasEnumDevicesA = nullptr;
    PFN_RasCreatePhonebookEntryA m_pRasCreatePhonebookEntryA = nullptr;
    PFN_RasEditPhonebookEntryA m_pRasEditPhonebookEntryA = nullptr;
    PFN_RasSetEntryDialParamsA m_pRasSetEntryDialParamsA = nullptr;
    PFN_RasGetEntryDialParamsA m_pRasGetEntryDialParamsA = nullptr;
    PFN_RasGetCountryInfoA m_pRasGetCountryInfoA = nullptr;
    PFN_RasGetEntryPropertiesA m_pRasGetEntryPropertiesA = nullptr;
    PFN_RasSetEntryPropertiesA m_pRasSetEntryPropertiesA = nullptr;
    PFN_RasRenameEntryA m_pRasRenameEntryA = nullptr;
    PFN_RasDeleteEntryA m_pRasDeleteEntryA = nullptr;
    PFN_RasValidateEntryNameA m_pRasValidateEntryNameA = nullptr;

    RASDEVINFO* m_pDevices = nullptr;
    DWORD m_deviceCount = 0;
    RASCONN_9X* m_pConnections9x = nullptr;
    RASCONN_NT* m_pConnectionsNT = nullptr;
    RASCONN_2000* m_pConnections2000 = nullptr;
    RASCONN_XP* m_pConnectionsXP = nullptr;
    DWORD m_connectionCount = 0;
    RASENTRYNAME_9X* m_pEntryNames9x = nullptr;
    RASENTRYNAME_2000* m_pEntryNames2000 = nullptr;
    DWORD m_entryCount = 0;
    RASDIALPARAMS_NT m_dialParams{};
    HRASCONN m_hRasConn = 0;
    int m_bRasBound = 0;
    HWND m_hStatusWnd{};
    UINT m_statusMsg[2] = {0, 0};
    // Written by the notifier's thread, read by the waiting Dial.
    std::atomic<int> m_bCancel{0};
    std::atomic<int> m_attemptDone[2] = {0, 0};
    std::atomic<int> m_dialSuccess[2] = {0, 0};
    std::atomic<DWORD> m_dialState[2] = {0, 0};
    int m_maxChannels = 1;
    DWORD m_lastRasError = 0;
    std::atomic<DWORD> m_channelError[2] = {0, 0};
    int m_hangUpOnDestroy = 1;
    int m_channelBundling = 0;
};
