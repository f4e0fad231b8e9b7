#pragma once

// The Remote Access Service of the stand-in machine: the structures,
// constants and entry points of "RASAPI32.DLL" (librasapi32.so), "RNAPH.DLL"
// (librnaph.so) and "RASDLG.DLL" (librasdlg.so). Callers bind the functions
// by name at run time; the function-pointer types below match them.
//
// The structures keep the byte layout of the 32-bit Windows originals
// (4-byte packing, 32-bit handles), so the dwSize values a caller writes are
// the very sizes each Windows class checks. One struct per Windows layout;
// the names without suffix are the newest (XP) layout.

#include <cstdint>

#include "platform/WinError.h"

typedef uint32_t DWORD;
typedef int32_t BOOL;
typedef uint32_t UINT;
typedef char CHAR;
typedef uint8_t BYTE;
typedef DWORD* LPDWORD;
typedef BOOL* LPBOOL;
typedef BYTE* LPBYTE;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;

// A connection handle. 32 bits, as in the Windows structures that carry it.
typedef uint32_t HRASCONN;
typedef HRASCONN* LPHRASCONN;
// A window handle as the dialog functions take it; the stand-in has no use for it.
typedef uintptr_t RASHWND;

#define RAS_MaxEntryName 256
#define RAS_MaxDeviceType 16
#define RAS_MaxDeviceName 128
#define RAS_MaxPhoneNumber 128
#define RAS_MaxCallbackNumber 128
#define RAS_MaxAreaCode 10
#define RAS_MaxPadType 32
#define RAS_MaxX25Address 200
#define RAS_MaxFacilities 200
#define RAS_MaxUserData 200
#define RAS_MaxDnsSuffix 256
#define RAS_UNLEN 256
#define RAS_PWLEN 256
#define RAS_DNLEN 15
#define RAS_MAX_PATH 260

// Device types as RASENTRY.szDeviceType and RASDEVINFO.szDeviceType carry them.
#define RASDT_Modem "modem"
#define RASDT_Isdn "isdn"
#define RASDT_Vpn "vpn"
#define RASDT_PPPoE "PPPoE"

// RASENTRY.dwfOptions (the ones the system writes or reads).
#define RASEO_UseCountryAndAreaCodes 0x00000004
#define RASEO_IpHeaderCompression 0x00000008
#define RASEO_RemoteDefaultGateway 0x00000010
#define RASEO_SwCompression 0x00000200
#define RASEO_ModemLights 0x00000100
#define RASNP_Ip 0x00000004
#define RASFP_Ppp 0x00000001
#define RASEDM_DialAll 1
#define RASEDM_DialAsNeeded 2

// RASCONNSTATE
enum RASCONNSTATE : DWORD {
    RASCS_OpenPort = 0,
    RASCS_PortOpened = 1,
    RASCS_ConnectDevice = 2,
    RASCS_DeviceConnected = 3,
    RASCS_AllDevicesConnected = 4,
    RASCS_Authenticate = 5,
    RASCS_AuthNotify = 6,
    RASCS_AuthRetry = 7,
    RASCS_AuthCallback = 8,
    RASCS_AuthChangePassword = 9,
    RASCS_AuthProject = 10,
    RASCS_AuthLinkSpeed = 11,
    RASCS_AuthAck = 12,
    RASCS_ReAuthenticate = 13,
    RASCS_Authenticated = 14,
    RASCS_PrepareForCallback = 15,
    RASCS_WaitForModemReset = 16,
    RASCS_WaitForCallback = 17,
    RASCS_Projected = 18,
    RASCS_StartAuthentication = 19,
    RASCS_CallbackComplete = 20,
    RASCS_LogonNetwork = 21,
    RASCS_SubEntryConnected = 22,
    RASCS_SubEntryDisconnected = 23,
    RASCS_Interactive = 0x1000,
    RASCS_RetryAuthentication = 0x1001,
    RASCS_CallbackSetByCaller = 0x1002,
    RASCS_PasswordExpired = 0x1003,
    RASCS_Connected = 0x2000,
    RASCS_Disconnected = 0x2001,
};

// The message number a notifier of type 0 or 1 receives.
#define WM_RASDIALEVENT 0xCCCD

// Win32 errors the RAS functions answer.
using platform::ERROR_ALREADY_EXISTS;
using platform::ERROR_CALL_NOT_IMPLEMENTED;
using platform::ERROR_CANCELLED;
using platform::ERROR_INVALID_HANDLE;
using platform::ERROR_INVALID_NAME;
using platform::ERROR_INVALID_PARAMETER;
using platform::ERROR_SUCCESS;

// RAS errors (600-781). Texts: RasGetErrorStringA and rasapi/RasErrors.h.
#define RASBASE 600
#define PENDING 600
#define ERROR_PORT_ALREADY_OPEN 602
#define ERROR_BUFFER_TOO_SMALL 603
#define ERROR_DEVICE_DOES_NOT_EXIST 608
#define ERROR_BUFFER_INVALID 610
#define ERROR_PORT_NOT_OPEN 618
#define ERROR_PORT_DISCONNECTED 619
#define ERROR_CANNOT_OPEN_PHONEBOOK 621
#define ERROR_CANNOT_FIND_PHONEBOOK_ENTRY 623
#define ERROR_CANNOT_WRITE_PHONEBOOK 624
#define ERROR_DISCONNECTION 628
#define ERROR_REMOTE_DISCONNECTION 629
#define ERROR_HARDWARE_FAILURE 630
#define ERROR_USER_DISCONNECTION 631
#define ERROR_INVALID_SIZE 632
#define ERROR_PORT_NOT_AVAILABLE 633
#define ERROR_REQUEST_TIMEOUT 638
#define ERROR_FROM_DEVICE 651
#define ERROR_NO_CONNECTION 668
#define ERROR_LINE_BUSY 676
#define ERROR_VOICE_ANSWER 677
#define ERROR_NO_ANSWER 678
#define ERROR_NO_CARRIER 679
#define ERROR_NO_DIALTONE 680
#define ERROR_AUTHENTICATION_FAILURE 691
#define ERROR_RASMAN_CANNOT_INITIALIZE 711
#define RASBASEEND 781

#pragma pack(push, 4)

struct RAS_GUID {
    DWORD data1;
    uint16_t data2;
    uint16_t data3;
    BYTE data4[8];
};

struct RASIPADDR {
    BYTE a, b, c, d;
};

// RASCONN -------------------------------------------------------------------
#define RASAPI_RASCONN_9X                  \
    DWORD dwSize;                          \
    HRASCONN hrasconn;                     \
    CHAR szEntryName[RAS_MaxEntryName + 1]; \
    CHAR szDeviceType[RAS_MaxDeviceType + 1]; \
    CHAR szDeviceName[RAS_MaxDeviceName + 1];
#define RASAPI_RASCONN_NT     \
    RASAPI_RASCONN_9X         \
    CHAR szPhonebook[RAS_MAX_PATH]; \
    DWORD dwSubEntry;
#define RASAPI_RASCONN_2000 \
    RASAPI_RASCONN_NT       \
    RAS_GUID guidEntry;
#define RASAPI_RASCONN_XP \
    RASAPI_RASCONN_2000   \
    DWORD dwFlags;        \
    DWORD luidLow;        \
    DWORD luidHigh;

struct RASCONN_9X { RASAPI_RASCONN_9X };
struct RASCONN_NT { RASAPI_RASCONN_NT };
struct RASCONN_2000 { RASAPI_RASCONN_2000 };
struct RASCONN_XP { RASAPI_RASCONN_XP };
typedef RASCONN_XP RASCONNA;
typedef RASCONNA RASCONN;
typedef RASCONN* LPRASCONN;

// RASCONNSTATUS -------------------------------------------------------------
#define RASAPI_RASCONNSTATUS_9X \
    DWORD dwSize;               \
    RASCONNSTATE rasconnstate;  \
    DWORD dwError;              \
    CHAR szDeviceType[RAS_MaxDeviceType + 1]; \
    CHAR szDeviceName[RAS_MaxDeviceName + 1];
#define RASAPI_RASCONNSTATUS_NT \
    RASAPI_RASCONNSTATUS_9X     \
    CHAR szPhoneNumber[RAS_MaxPhoneNumber + 1];

struct RASCONNSTATUS_9X { RASAPI_RASCONNSTATUS_9X };
struct RASCONNSTATUS_NT { RASAPI_RASCONNSTATUS_NT };
typedef RASCONNSTATUS_NT RASCONNSTATUSA;
typedef RASCONNSTATUSA RASCONNSTATUS;
typedef RASCONNSTATUS* LPRASCONNSTATUS;

// RASDIALPARAMS -------------------------------------------------------------
#define RASAPI_RASDIALPARAMS_9X                    \
    DWORD dwSize;                                  \
    CHAR szEntryName[RAS_MaxEntryName + 1];        \
    CHAR szPhoneNumber[RAS_MaxPhoneNumber + 1];    \
    CHAR szCallbackNumber[RAS_MaxCallbackNumber + 1]; \
    CHAR szUserName[RAS_UNLEN + 1];                \
    CHAR szPassword[RAS_PWLEN + 1];                \
    CHAR szDomain[RAS_DNLEN + 1];
// dwCallbackId was pointer-sized on the 32-bit original, so it is 32 bits here.
#define RASAPI_RASDIALPARAMS_NT \
    RASAPI_RASDIALPARAMS_9X     \
    DWORD dwSubEntry;           \
    DWORD dwCallbackId;

struct RASDIALPARAMS_9X { RASAPI_RASDIALPARAMS_9X };
struct RASDIALPARAMS_NT { RASAPI_RASDIALPARAMS_NT };
typedef RASDIALPARAMS_NT RASDIALPARAMSA;
typedef RASDIALPARAMSA RASDIALPARAMS;
typedef RASDIALPARAMS* LPRASDIALPARAMS;

// RASENTRYNAME --------------------------------------------------------------
#define RASAPI_RASENTRYNAME_9X \
    DWORD dwSize;              \
    CHAR szEntryName[RAS_MaxEntryName + 1];
#define RASAPI_RASENTRYNAME_2000 \
    RASAPI_RASENTRYNAME_9X       \
    DWORD dwFlags;               \
    CHAR szPhonebookPath[RAS_MAX_PATH + 1];

struct RASENTRYNAME_9X { RASAPI_RASENTRYNAME_9X };
struct RASENTRYNAME_2000 { RASAPI_RASENTRYNAME_2000 };
typedef RASENTRYNAME_2000 RASENTRYNAMEA;
typedef RASENTRYNAMEA RASENTRYNAME;
typedef RASENTRYNAME* LPRASENTRYNAME;

// RASENTRY ------------------------------------------------------------------
#define RASAPI_RASENTRY_9X                          \
    DWORD dwSize;                                   \
    DWORD dwfOptions;                               \
    DWORD dwCountryID;                              \
    DWORD dwCountryCode;                            \
    CHAR szAreaCode[RAS_MaxAreaCode + 1];           \
    CHAR szLocalPhoneNumber[RAS_MaxPhoneNumber + 1]; \
    DWORD dwAlternateOffset;                        \
    RASIPADDR ipaddr;                               \
    RASIPADDR ipaddrDns;                            \
    RASIPADDR ipaddrDnsAlt;                         \
    RASIPADDR ipaddrWins;                           \
    RASIPADDR ipaddrWinsAlt;                        \
    DWORD dwFrameSize;                              \
    DWORD dwfNetProtocols;                          \
    DWORD dwFramingProtocol;                        \
    CHAR szScript[RAS_MAX_PATH];                    \
    CHAR szAutodialDll[RAS_MAX_PATH];               \
    CHAR szAutodialFunc[RAS_MAX_PATH];              \
    CHAR szDeviceType[RAS_MaxDeviceType + 1];       \
    CHAR szDeviceName[RAS_MaxDeviceName + 1];       \
    CHAR szX25PadType[RAS_MaxPadType + 1];          \
    CHAR szX25Address[RAS_MaxX25Address + 1];       \
    CHAR szX25Facilities[RAS_MaxFacilities + 1];    \
    CHAR szX25UserData[RAS_MaxUserData + 1];        \
    DWORD dwChannels;                               \
    DWORD dwReserved1;                              \
    DWORD dwReserved2;
#define RASAPI_RASENTRY_NT              \
    RASAPI_RASENTRY_9X                  \
    DWORD dwSubEntries;                 \
    DWORD dwDialMode;                   \
    DWORD dwDialExtraPercent;           \
    DWORD dwDialExtraSampleSeconds;     \
    DWORD dwHangUpExtraPercent;         \
    DWORD dwHangUpExtraSampleSeconds;   \
    DWORD dwIdleDisconnectSeconds;
#define RASAPI_RASENTRY_2000            \
    RASAPI_RASENTRY_NT                  \
    DWORD dwType;                       \
    DWORD dwEncryptionType;             \
    DWORD dwCustomAuthKey;              \
    RAS_GUID guidId;                    \
    CHAR szCustomDialDll[RAS_MAX_PATH]; \
    DWORD dwVpnStrategy;
#define RASAPI_RASENTRY_XP                           \
    RASAPI_RASENTRY_2000                             \
    DWORD dwfOptions2;                               \
    DWORD dwfOptions3;                               \
    CHAR szDnsSuffix[RAS_MaxDnsSuffix];              \
    DWORD dwTcpWindowSize;                           \
    CHAR szPrerequisitePbk[RAS_MAX_PATH];            \
    CHAR szPrerequisiteEntry[RAS_MaxEntryName + 1];  \
    DWORD dwRedialCount;                             \
    DWORD dwRedialPause;

struct RASENTRY_9X { RASAPI_RASENTRY_9X };
struct RASENTRY_NT { RASAPI_RASENTRY_NT };
struct RASENTRY_2000 { RASAPI_RASENTRY_2000 };
struct RASENTRY_XP { RASAPI_RASENTRY_XP };
typedef RASENTRY_XP RASENTRYA;
typedef RASENTRYA RASENTRY;
typedef RASENTRY* LPRASENTRY;

// One size on every class --------------------------------------------------
struct RASSUBENTRYA {
    DWORD dwSize;
    DWORD dwfFlags;
    CHAR szDeviceType[RAS_MaxDeviceType + 1];
    CHAR szDeviceName[RAS_MaxDeviceName + 1];
    CHAR szLocalPhoneNumber[RAS_MaxPhoneNumber + 1];
    DWORD dwAlternateOffset;
};
typedef RASSUBENTRYA RASSUBENTRY;
typedef RASSUBENTRY* LPRASSUBENTRY;

struct RASDEVINFOA {
    DWORD dwSize;
    CHAR szDeviceType[RAS_MaxDeviceType + 1];
    CHAR szDeviceName[RAS_MaxDeviceName + 1];
};
typedef RASDEVINFOA RASDEVINFO;
typedef RASDEVINFO* LPRASDEVINFO;

struct RAS_STATS {
    DWORD dwSize;
    DWORD dwBytesXmited;
    DWORD dwBytesRcved;
    DWORD dwFramesXmited;
    DWORD dwFramesRcved;
    DWORD dwCrcErr;
    DWORD dwTimeoutErr;
    DWORD dwAlignmentErr;
    DWORD dwHardwareOverrunErr;
    DWORD dwFramingErr;
    DWORD dwBufferOverrunErr;
    DWORD dwCompressionRatioIn;
    DWORD dwCompressionRatioOut;
    DWORD dwBps;
    DWORD dwConnectDuration;  // milliseconds
};
typedef RAS_STATS* PRAS_STATS;

// Followed in the caller's buffer by the country name at dwCountryNameOffset.
struct RASCTRYINFO {
    DWORD dwSize;
    DWORD dwCountryID;
    DWORD dwNextCountryID;
    DWORD dwCountryCode;
    DWORD dwCountryNameOffset;
};
typedef RASCTRYINFO* LPRASCTRYINFO;

// Window handles in these three were 32 bits wide; the stand-in ignores them.
struct RASENTRYDLGA {
    DWORD dwSize;
    DWORD hwndOwner;
    DWORD dwFlags;
    int32_t xDlg;
    int32_t yDlg;
    CHAR szEntry[RAS_MaxEntryName + 1];
    DWORD dwError;
    DWORD reserved;
    DWORD reserved2;
};
typedef RASENTRYDLGA* LPRASENTRYDLGA;
#define RASEDFLAG_PositionDlg 0x00000001
#define RASEDFLAG_NewEntry 0x00000002
#define RASEDFLAG_CloneEntry 0x00000004
#define RASEDFLAG_NoRename 0x00000008

struct RASADPARAMS {
    DWORD dwSize;
    DWORD hwndOwner;
    DWORD dwFlags;
    int32_t xDlg;
    int32_t yDlg;
};
typedef RASADPARAMS* LPRASADPARAMS;

struct RASDIALDLG {
    DWORD dwSize;
    DWORD hwndOwner;
    DWORD dwFlags;
    int32_t xDlg;
    int32_t yDlg;
    DWORD dwSubEntry;
    DWORD dwError;
    DWORD reserved;
    DWORD reserved2;
};
typedef RASDIALDLG* LPRASDIALDLG;

// Not looked at by the stand-in.
struct RASDIALEXTENSIONS {
    DWORD dwSize;
    DWORD dwfOptions;
    DWORD hwndParent;
    DWORD reserved;
};
typedef RASDIALEXTENSIONS* LPRASDIALEXTENSIONS;

#pragma pack(pop)

#undef RASAPI_RASCONN_9X
#undef RASAPI_RASCONN_NT
#undef RASAPI_RASCONN_2000
#undef RASAPI_RASCONN_XP
#undef RASAPI_RASCONNSTATUS_9X
#undef RASAPI_RASCONNSTATUS_NT
#undef RASAPI_RASDIALPARAMS_9X
#undef RASAPI_RASDIALPARAMS_NT
#undef RASAPI_RASENTRYNAME_9X
#undef RASAPI_RASENTRYNAME_2000
#undef RASAPI_RASENTRY_9X
#undef RASAPI_RASENTRY_NT
#undef RASAPI_RASENTRY_2000
#undef RASAPI_RASENTRY_XP

static_assert(sizeof(RASCONN_9X) == 412 && sizeof(RASCONN_NT) == 676 && sizeof(RASCONN_2000) == 692 &&
              sizeof(RASCONN_XP) == 704);
static_assert(sizeof(RASCONNSTATUS_9X) == 160 && sizeof(RASCONNSTATUS_NT) == 288);
static_assert(sizeof(RASDIALPARAMS_9X) == 1052 && sizeof(RASDIALPARAMS_NT) == 1060);
static_assert(sizeof(RASENTRYNAME_9X) == 264 && sizeof(RASENTRYNAME_2000) == 532);
static_assert(sizeof(RASENTRY_9X) == 1768 && sizeof(RASENTRY_NT) == 1796 && sizeof(RASENTRY_2000) == 2088 &&
              sizeof(RASENTRY_XP) == 2884);
static_assert(sizeof(RASSUBENTRY) == 288 && sizeof(RASDEVINFO) == 152 && sizeof(RAS_STATS) == 60);
static_assert(sizeof(RASENTRYDLGA) == 292 && sizeof(RASCTRYINFO) == 20 && sizeof(RASADPARAMS) == 20 &&
              sizeof(RASDIALDLG) == 36);

// Notifiers. Type 0 and type 1 get WM_RASDIALEVENT as message; a type-2
// notifier that returns 0 gets no further notices for that dial.
typedef void (*RASDIALFUNC)(UINT unMsg, RASCONNSTATE state, DWORD dwError);
typedef void (*RASDIALFUNC1)(HRASCONN hrasconn, UINT unMsg, RASCONNSTATE state, DWORD dwError,
                             DWORD dwExtendedError);
typedef DWORD (*RASDIALFUNC2)(uintptr_t dwCallbackId, DWORD dwSubEntry, HRASCONN hrasconn, UINT unMsg,
                              RASCONNSTATE state, DWORD dwError, DWORD dwExtendedError);

// What Windows calls in an entry's AutoDial and custom-dial library.
typedef BOOL (*RASADFUNCA)(LPSTR lpszPhonebook, LPSTR lpszEntry, LPRASADPARAMS lpAutoDialParams,
                           LPDWORD lpdwRetCode);
typedef BOOL (*RASCUSTOMDIALDLGFN)(void* hInstDll, DWORD dwFlags, LPSTR lpszPhonebook, LPSTR lpszEntry,
                                   LPSTR lpszPhoneNumber, LPRASDIALDLG lpInfo, void* pvInfo);

extern "C" {

DWORD RasDialA(LPRASDIALEXTENSIONS lpRasDialExtensions, LPCSTR lpszPhonebook, LPRASDIALPARAMS lpRasDialParams,
               DWORD dwNotifierType, LPVOID lpvNotifier, LPHRASCONN lphRasConn);
DWORD RasHangUpA(HRASCONN hrasconn);
DWORD RasGetConnectStatusA(HRASCONN hrasconn, LPRASCONNSTATUS lpRasConnStatus);
DWORD RasGetConnectionStatistics(HRASCONN hrasconn, PRAS_STATS lpStatistics);
DWORD RasGetSubEntryPropertiesA(LPCSTR lpszPhonebook, LPCSTR lpszEntry, DWORD dwSubEntry,
                                LPRASSUBENTRY lpRasSubEntry, LPDWORD lpdwcb, LPBYTE lpbDeviceConfig,
                                LPDWORD lpcbDeviceConfig);
DWORD RasSetSubEntryPropertiesA(LPCSTR lpszPhonebook, LPCSTR lpszEntry, DWORD dwSubEntry,
                                LPRASSUBENTRY lpRasSubEntry, DWORD dwcbRasSubEntry, LPBYTE lpbDeviceConfig,
                                DWORD dwcbDeviceConfig);
DWORD RasGetSubEntryHandleA(HRASCONN hrasconn, DWORD dwSubEntry, LPHRASCONN lphrasconn);
DWORD RasEnumConnectionsA(LPRASCONN lprasconn, LPDWORD lpcb, LPDWORD lpcConnections);
DWORD RasEnumEntriesA(LPCSTR reserved, LPCSTR lpszPhonebook, LPRASENTRYNAME lprasentryname, LPDWORD lpcb,
                      LPDWORD lpcEntries);
DWORD RasEnumDevicesA(LPRASDEVINFO lpRasDevInfo, LPDWORD lpcb, LPDWORD lpcDevices);
DWORD RasCreatePhonebookEntryA(RASHWND hwnd, LPCSTR lpszPhonebook);
DWORD RasEditPhonebookEntryA(RASHWND hwnd, LPCSTR lpszPhonebook, LPCSTR lpszEntryName);
DWORD RasSetEntryDialParamsA(LPCSTR lpszPhonebook, LPRASDIALPARAMS lpRasDialParams, BOOL fRemovePassword);
DWORD RasGetEntryDialParamsA(LPCSTR lpszPhonebook, LPRASDIALPARAMS lpRasDialParams, LPBOOL lpfPassword);
DWORD RasGetCountryInfoA(LPRASCTRYINFO lpRasCtryInfo, LPDWORD lpdwSize);
DWORD RasGetEntryPropertiesA(LPCSTR lpszPhonebook, LPCSTR lpszEntry, LPRASENTRY lpRasEntry,
                             LPDWORD lpdwEntryInfoSize, LPBYTE lpbDeviceInfo, LPDWORD lpdwDeviceInfoSize);
DWORD RasSetEntryPropertiesA(LPCSTR lpszPhonebook, LPCSTR lpszEntry, LPRASENTRY lpRasEntry,
                             DWORD dwEntryInfoSize, LPBYTE lpbDeviceInfo, DWORD dwDeviceInfoSize);
DWORD RasRenameEntryA(LPCSTR lpszPhonebook, LPCSTR lpszOldEntry, LPCSTR lpszNewEntry);
DWORD RasDeleteEntryA(LPCSTR lpszPhonebook, LPCSTR lpszEntry);
DWORD RasValidateEntryNameA(LPCSTR lpszPhonebook, LPCSTR lpszEntry);
DWORD RasGetErrorStringA(UINT uErrorValue, LPSTR lpszErrorString, DWORD cBufSize);

// RNAPH.DLL exports the entry functions too, and this one under its own name.
DWORD RasCreatePhonebookEntryFuncA(RASHWND hwnd, LPCSTR lpszPhonebook);

// RASDLG.DLL
BOOL RasEntryDlgA(LPCSTR lpszPhonebook, LPCSTR lpszEntry, LPRASENTRYDLGA lpInfo);

}  // extern "C"

typedef decltype(&RasDialA) PFN_RasDialA;
typedef decltype(&RasHangUpA) PFN_RasHangUpA;
typedef decltype(&RasGetConnectStatusA) PFN_RasGetConnectStatusA;
typedef decltype(&RasGetConnectionStatistics) PFN_RasGetConnectionStatistics;
typedef decltype(&RasGetSubEntryPropertiesA) PFN_RasGetSubEntryPropertiesA;
typedef decltype(&RasSetSubEntryPropertiesA) PFN_RasSetSubEntryPropertiesA;
typedef decltype(&RasGetSubEntryHandleA) PFN_RasGetSubEntryHandleA;
typedef decltype(&RasEnumConnectionsA) PFN_RasEnumConnectionsA;
typedef decltype(&RasEnumEntriesA) PFN_RasEnumEntriesA;
typedef decltype(&RasEnumDevicesA) PFN_RasEnumDevicesA;
typedef decltype(&RasCreatePhonebookEntryA) PFN_RasCreatePhonebookEntryA;
typedef decltype(&RasEditPhonebookEntryA) PFN_RasEditPhonebookEntryA;
typedef decltype(&RasSetEntryDialParamsA) PFN_RasSetEntryDialParamsA;
typedef decltype(&RasGetEntryDialParamsA) PFN_RasGetEntryDialParamsA;
typedef decltype(&RasGetCountryInfoA) PFN_RasGetCountryInfoA;
typedef decltype(&RasGetEntryPropertiesA) PFN_RasGetEntryPropertiesA;
typedef decltype(&RasSetEntryPropertiesA) PFN_RasSetEntryPropertiesA;
typedef decltype(&RasRenameEntryA) PFN_RasRenameEntryA;
typedef decltype(&RasDeleteEntryA) PFN_RasDeleteEntryA;
typedef decltype(&RasValidateEntryNameA) PFN_RasValidateEntryNameA;
typedef decltype(&RasGetErrorStringA) PFN_RasGetErrorStringA;
typedef decltype(&RasEntryDlgA) PFN_RasEntryDlgA;
