#include "brindl/RasEntry.h"

#include <cstdlib>
#include <cstring>

#include "brindl/BrindlApp.h"
#include "brindl/RasInternal.h"
#include "brindl/UT_RAS.h"
#include "foundation/Trace.h"

using brindl::CopyText;
using brindl::FieldText;
using brindl::Shield;

namespace {

constexpr DWORD kEntryOptions =
    RASEO_IpHeaderCompression | RASEO_RemoteDefaultGateway | RASEO_ModemLights | RASEO_SwCompression;
constexpr DWORD kCountryGermany = 49;
constexpr const char* kAutoDialFunc = "AutoDialFunc";
constexpr const char* kDefaultDeviceType = RASDT_Modem;
constexpr int kMissing = -1;

bool HasControlCharacters(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

// 0 when name and number may go into the phone book, else the refusal.
int CheckTexts(CUT_RAS* ras, const std::string& name, const std::string& number = {})
{
    if (HasControlCharacters(name))
        return ras->OnError(ERROR_INVALID_NAME);
    if (HasControlCharacters(number))
        return ras->OnError(ERROR_INVALID_PARAMETER);
    return 0;
}

const std::string& DeviceTypeOrModem(const std::string& type)
{
    static const std::string modem = kDefaultDeviceType;
    return type.empty() ? modem : type;
}

bool IsProgramsOwnEntry(const std::string& name) { return name == CBrindlApp::GetEntryName(); }

// The entry as RAS keeps it, in a record of the newest layout (fields beyond
// the running class's stay zero); size is what RAS wrote.
bool ReadEntry(const std::string& name, CUT_RAS* ras, RASENTRY& entry, DWORD& size)
{
    RASENTRY* read = CUT_RAS::GetRasEntry(name.c_str(), ras, nullptr, &size);
    if (!read)
        return false;
    entry = RASENTRY{};
    std::memcpy(&entry, read, std::min<size_t>(size, sizeof entry));
    std::free(read);
    return true;
}

// RAS refuses a device it does not know (87); the entry then gets the first
// device RAS lists.
int WriteEntry(const std::string& name, CUT_RAS* ras, RASENTRY& entry, DWORD size)
{
    int result = ras->SetEntryProperties(name.c_str(), &entry, size);
    if (result == 0 || ras->GetLastRASError() != ERROR_INVALID_PARAMETER)
        return result;
    RASDEVINFO device{};
    if (ras->EnumDevices() == 0 && ras->GetDevice(&device, 0) == 0) {
        CopyText(entry.szDeviceType, sizeof entry.szDeviceType, FieldText(device.szDeviceType, sizeof device.szDeviceType));
        CopyText(entry.szDeviceName, sizeof entry.szDeviceName, FieldText(device.szDeviceName, sizeof device.szDeviceName));
    }
    return ras->SetEntryProperties(name.c_str(), &entry, size);
}

// A free name to keep an entry under while its replacement is written.
std::string ParkingName(CUT_RAS* ras, const std::string& name)
{
    const std::string stem = name.substr(0, RAS_MaxEntryName - 16) + "~";
    for (int n = 1; n < 100; ++n) {
        std::string candidate = stem + std::to_string(n);
        if (ras->ValidateEntryName(candidate.c_str()) == 0)
            return candidate;
    }
    return {};
}

// Sub-entries go only with the entry: RAS keeps them on every rewrite. So
// the old entry is parked under another name, the single link written under
// its own, and only then is the old one deleted. When the write fails, the
// old entry comes back with its links and its saved login; when it works,
// the new one keeps the user name (RAS hands out no saved password to copy).
int RewriteAsSingleLink(const std::string& name, CUT_RAS* ras, RASENTRY& entry, DWORD size)
{
    const std::string parked = ParkingName(ras, name);
    if (parked.empty())
        return ras->OnError(ERROR_ALREADY_EXISTS);
    if (int result = ras->RenameEntry(name.c_str(), parked.c_str()); result != 0)
        return result;
    const int result = ras->SetEntryProperties(name.c_str(), &entry, size);
    if (result != 0) {
        const DWORD writeError = ras->GetLastRASError();
        if (ras->DoesEntryExist(name.c_str()) == 0)
            ras->DeleteEntry(name.c_str());
        if (ras->RenameEntry(parked.c_str(), name.c_str()) != 0)
            TraceMessage("ResetEntry: entry kept as %s", parked.c_str());
        TraceMessage("ResetEntry: rewrite failed, error = %d", static_cast<int>(writeError));
        return result;
    }
    RASDIALPARAMS login{};
    login.dwSize = CUT_RAS::RasDialParamsSize();
    if (ras->GetDialEntryParams(parked.c_str(), &login) == 0) {
        std::memset(login.szPassword, 0, sizeof login.szPassword);
        ras->SetDialEntryParams(name.c_str(), &login, 1);
    }
    if (ras->DeleteEntry(parked.c_str()) != 0)
        TraceMessage("ResetEntry: old entry left as %s", parked.c_str());
    return 0;
}

std::string LibraryPath(const std::string& folder) { return folder + "/" + brindl::kLibraryWindowsName; }

}  // namespace

bool CRasEntry::DoesEntryExist(CUT_RAS* ras, const std::string& name)
{
    return Shield([&] { return ras && ras->DoesEntryExist(name.c_str()) == 0; }, false);
}

int CRasEntry::AddEntry(const std::string& name, CUT_RAS* ras, const std::string& number,
                        const std::string& deviceType, const std::string& deviceName, const std::string& folder,
                        const std::string& userName, const std::string& password, bool savePassword)
{
    return Shield(
        [&] {
            if (!ras)
                return kMissing;
            if (int refused = CheckTexts(ras, name, number))
                return refused;
            RASENTRY entry{};
            entry.dwSize = CUT_RAS::RasEntrySize();
            entry.dwfOptions = kEntryOptions;
            entry.dwCountryID = kCountryGermany;
            CopyText(entry.szLocalPhoneNumber, sizeof entry.szLocalPhoneNumber, number);
            entry.dwfNetProtocols = RASNP_Ip;
            entry.dwFramingProtocol = RASFP_Ppp;
            CopyText(entry.szDeviceType, sizeof entry.szDeviceType, DeviceTypeOrModem(deviceType));
            CopyText(entry.szDeviceName, sizeof entry.szDeviceName, deviceName);
            const std::string library = LibraryPath(folder);
            CopyText(entry.szAutodialDll, sizeof entry.szAutodialDll, library);
            CopyText(entry.szAutodialFunc, sizeof entry.szAutodialFunc, kAutoDialFunc);
            TraceMessage("szAutodialFunc: %s", entry.szAutodialFunc);
            if (CUT_RAS::Is2000OrLater() && IsProgramsOwnEntry(name)) {
                CopyText(entry.szCustomDialDll, sizeof entry.szCustomDialDll, library);
                TraceMessage("szCustomDialDll: %s", entry.szCustomDialDll);
            }
            if (CUT_RAS::IsNT4OrLater() && ras->GetChannelBundling()) {
                entry.dwSubEntries = 0;
                entry.dwDialMode = RASEDM_DialAll;
            }
            if (int result = WriteEntry(name, ras, entry, entry.dwSize); result != 0)
                return result;
            // A second channel that cannot be set up leaves a working single link.
            if (CUT_RAS::IsNT4OrLater())
                SetMultiLinkfunctionality(name, ras, number, deviceType, deviceName);
            return UpdateDialEntryProperties(name, ras, userName, password, savePassword);
        },
        1);
}

int CRasEntry::EditEntry(const std::string& name, CUT_RAS* ras, const std::string& number,
                         const std::string& deviceType, const std::string& deviceName, const std::string& folder,
                         const std::string& userName, const std::string& password, bool keepDevice,
                         bool savePassword, bool clearCustomDialAndMultiLink)
{
    return Shield(
        [&] {
            if (!ras || ras->DoesEntryExist(name.c_str()) != 0)
                return kMissing;
            if (int refused = CheckTexts(ras, name, number))
                return refused;
            RASENTRY entry{};
            DWORD size = 0;
            if (!ReadEntry(name, ras, entry, size))
                return kMissing;
            if (!keepDevice) {
                CopyText(entry.szDeviceType, sizeof entry.szDeviceType, DeviceTypeOrModem(deviceType));
                CopyText(entry.szDeviceName, sizeof entry.szDeviceName, deviceName);
            }
            CopyText(entry.szLocalPhoneNumber, sizeof entry.szLocalPhoneNumber, number);
            TraceMessage("PhoneNumber edit: %s", entry.szLocalPhoneNumber);
            const std::string library = LibraryPath(folder);
            CopyText(entry.szAutodialDll, sizeof entry.szAutodialDll, library);
            CopyText(entry.szAutodialFunc, sizeof entry.szAutodialFunc, kAutoDialFunc);
            if (CUT_RAS::Is2000OrLater() && IsProgramsOwnEntry(name)) {
                CopyText(entry.szCustomDialDll, sizeof entry.szCustomDialDll,
                         clearCustomDialAndMultiLink ? std::string() : library);
                TraceMessage("szCustomDialDll: %s", entry.szCustomDialDll);
                // The AutoDial function stays one this library exports:
                // while the custom-dial library is taken away for a dial,
                // Windows calls the AutoDial function by its name.
            }
            if (CUT_RAS::IsNT4OrLater() && ras->GetChannelBundling()) {
                entry.dwSubEntries = 0;
                entry.dwDialMode = RASEDM_DialAll;
            }
            TraceMessage("szAutodialFunc: %s", entry.szAutodialFunc);
            if (int result = WriteEntry(name, ras, entry, size); result != 0)
                return result;
            if (CUT_RAS::IsNT4OrLater() && clearCustomDialAndMultiLink) {
                TraceMessage("before SetMultiLinkfunctionality");
                SetMultiLinkfunctionality(name, ras, number, deviceType, deviceName);
                TraceMessage("after SetMultiLinkfunctionality");
            }
            TraceMessage("before UpdateDialEntryProperties");
            const int result = UpdateDialEntryProperties(name, ras, userName, password, savePassword);
            TraceMessage("after UpdateDialEntryProperties");
            TraceMessage("EditEntry returnValue = %d", result);
            return result;
        },
        1);
}

int CRasEntry::GetSimpleDialEntryProperties(const std::string& name, CUT_RAS* ras, std::string& userName,
                                            std::string& password, bool& saved)
{
    return Shield(
        [&] {
            if (!ras)
                return kMissing;
            char secret[RAS_PWLEN + 1] = {};
            ras->GetEntryPassword(name.c_str(), secret, sizeof secret, &saved);
            password = FieldText(secret, sizeof secret);
            std::memset(secret, 0, sizeof secret);
            char user[RAS_UNLEN + 1] = {};
            const int result = ras->GetEntryUserName(name.c_str(), user, sizeof user);
            userName = FieldText(user, sizeof user);
            return result;
        },
        1);
}

int CRasEntry::UpdateDialEntryProperties(const std::string& name, CUT_RAS* ras, const std::string& userName,
                                         const std::string& password, bool savePassword)
{
    return Shield(
        [&] {
            if (!ras)
                return kMissing;
            if (int refused = CheckTexts(ras, name))
                return refused;
            RASDIALPARAMS params{};
            params.dwSize = CUT_RAS::RasDialParamsSize();
            if (int result = ras->GetDialEntryParams(name.c_str(), &params); result != 0)
                return result;
            CopyText(params.szUserName, sizeof params.szUserName, userName);
            CopyText(params.szPassword, sizeof params.szPassword, password);
            params.szDomain[0] = '\0';
            TraceMessage("EntryName: %s", name.c_str());
            const int result = ras->SetDialEntryParams(name.c_str(), &params, savePassword ? 0 : 1);
            std::memset(params.szPassword, 0, sizeof params.szPassword);
            return result;
        },
        1);
}

int CRasEntry::CheckSubEntries(const std::string& name, CUT_RAS* ras)
{
    return Shield(
        [&] {
            if (!ras || ras->DoesEntryExist(name.c_str()) != 0)
                return kMissing;
            RASENTRY entry{};
            DWORD size = 0;
            if (!ReadEntry(name, ras, entry, size))
                return kMissing;
            const DWORD links = CUT_RAS::IsNT4OrLater() ? entry.dwSubEntries : 0;
            std::string device;
            for (DWORD index = 1; index <= links; ++index) {
                RASSUBENTRY sub{};
                sub.dwSize = sizeof sub;
                DWORD subSize = sizeof sub;
                if (ras->GetSubEntryProperties(name.c_str(), index, &sub, &subSize) != 0)
                    return kMissing;
                const std::string subDevice = FieldText(sub.szDeviceName, sizeof sub.szDeviceName);
                if (index == 1)
                    device = subDevice;
                else if (subDevice != device)
                    return kMissing;
            }
            return 0;
        },
        kMissing);
}

int CRasEntry::ResetEntry(const std::string& name, CUT_RAS* ras, const std::string& number,
                          const std::string& deviceType, const std::string& deviceName)
{
    return Shield(
        [&] {
            if (!ras)
                return kMissing;
            if (int refused = CheckTexts(ras, name, number))
                return refused;
            RASENTRY entry{};
            DWORD size = 0;
            if (ras->DoesEntryExist(name.c_str()) != 0 || !ReadEntry(name, ras, entry, size))
                return kMissing;
            const bool bundled = CUT_RAS::IsNT4OrLater() && entry.dwSubEntries > 1;
            CopyText(entry.szDeviceName, sizeof entry.szDeviceName, deviceName);
            CopyText(entry.szDeviceType, sizeof entry.szDeviceType, DeviceTypeOrModem(deviceType));
            CopyText(entry.szLocalPhoneNumber, sizeof entry.szLocalPhoneNumber, number);
            if (CUT_RAS::IsNT4OrLater()) {
                entry.dwSubEntries = 0;
                entry.dwDialMode = 0;
            }
            if (bundled && ras->IsConnected(HRASCONN{0}) != 1)
                return RewriteAsSingleLink(name, ras, entry, size);
            return ras->SetEntryProperties(name.c_str(), &entry, size);
        },
        1);
}

int CRasEntry::SetSubEntries(const std::string& name, CUT_RAS* ras, const std::string& number,
                             const std::string& deviceType, const std::string& deviceName)
{
    return Shield(
        [&] {
            if (!ras || ras->DoesEntryExist(name.c_str()) != 0)
                return kMissing;
            if (int refused = CheckTexts(ras, name, number))
                return refused;
            RASSUBENTRY sub{};
            sub.dwSize = sizeof sub;
            CopyText(sub.szDeviceType, sizeof sub.szDeviceType, DeviceTypeOrModem(deviceType));
            CopyText(sub.szDeviceName, sizeof sub.szDeviceName, deviceName);
            CopyText(sub.szLocalPhoneNumber, sizeof sub.szLocalPhoneNumber, number);
            if (int result = ras->SetSubEntryProperties(name.c_str(), 2, &sub, sizeof sub); result != 0)
                return result;
            if (CheckSubEntries(name, ras) != 0)
                return ResetEntry(name, ras, number, deviceType, deviceName);
            return 0;
        },
        1);
}

int CRasEntry::SetMultiLinkfunctionality(const std::string& name, CUT_RAS* ras, const std::string& number,
                                         const std::string& deviceType, const std::string& deviceName)
{
    if (!ras)
        return kMissing;
    if (ras->GetChannelBundling())
        return SetSubEntries(name, ras, number, deviceType, deviceName);
    return ResetEntry(name, ras, number, deviceType, deviceName);
}
