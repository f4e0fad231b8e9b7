#pragma once

#include <string>

#include "brindl/BrindlExport.h"

class CUT_RAS;

// The phone-book entries the system creates and keeps: each one dials
// through this library when Windows wants to dial it (the AutoDial library,
// and for the program's own entry on Windows 2000 or later the custom-dial
// library), the second ISDN channel as sub-entry 2 for channel bundling, the
// stored login, and the user's default internet connection. It has no state
// of its own: every operation works on the default phone book through the
// dialing object it is given.
//
// Results are the dialing object's codes (see CUT_RAS), -1 for an entry
// that does not exist or cannot be read. A name with control characters is
// refused with 123, a number with them with 87: other programs list and
// compare entries by these texts.
class BRINDL_API CRasEntry {
public:
    CRasEntry() = default;
    virtual ~CRasEntry() = default;

    bool DoesEntryExist(CUT_RAS* ras, const std::string& name);
    // folder: where the library file lies, named in the entry.
    int AddEntry(const std::string& name, CUT_RAS* ras, const std::string& number, const std::string& deviceType,
                 const std::string& deviceName, const std::string& folder, const std::string& userName,
                 const std::string& password, bool savePassword);
    int EditEntry(const std::string& name, CUT_RAS* ras, const std::string& number, const std::string& deviceType,
                  const std::string& deviceName, const std::string& folder, const std::string& userName,
                  const std::string& password, bool keepDevice, bool savePassword, bool clearCustomDialAndMultiLink);
    // The result of reading the user name; the password is the stand-in's
    // placeholder when one is saved.
    int GetSimpleDialEntryProperties(const std::string& name, CUT_RAS* ras, std::string& userName,
                                     std::string& password, bool& saved);
    int UpdateDialEntryProperties(const std::string& name, CUT_RAS* ras, const std::string& userName,
                                  const std::string& password, bool savePassword);

    // HKEY_CURRENT_USER "RemoteAccess" "InternetProfile". The key is only
    // opened, never created: 0 also when it is missing.
    int SetDefaultConnection(const std::string& name);
    // Empty when the key or value is missing; 1 for a null output.
    int GetDefaultConnection(std::string* name);

    // 0 when every sub-entry can be read and all use one device name.
    int CheckSubEntries(const std::string& name, CUT_RAS* ras);
    // Back to a single link on the given device and number.
    int ResetEntry(const std::string& name, CUT_RAS* ras, const std::string& number, const std::string& deviceType,
                   const std::string& deviceName);
    // The second channel: sub-entry 2 on the same device and number.
    int SetSubEntries(const std::string& name, CUT_RAS* ras, const std::string& number,
                      const std::string& deviceType, const std::string& deviceName);
    // Two links with the dialing object's channel bundling on, else one.
    int SetMultiLinkfunctionality(const std::string& name, CUT_RAS* ras, const std::string& number,
                                  const std::string& deviceType, const std::string& deviceName);
};
