#pragma once

#include <string>

class CUT_RAS;

// The phone-book entry operations of the dialing library's entry class as
// the dial controller calls them. The program hands the controller an
// object that forwards to the library; results are the library's codes
// (-1 for a missing entry where the library says so).
class RasEntryOperations {
public:
    virtual ~RasEntryOperations() = default;

    virtual bool DoesEntryExist(CUT_RAS& ras, const std::string& name) = 0;
    virtual int AddEntry(const std::string& name, CUT_RAS& ras, const std::string& number,
                         const std::string& deviceType, const std::string& deviceName, const std::string& folder,
                         const std::string& userName, const std::string& password, bool savePassword) = 0;
    // clearCustomDial: the custom-dial library is removed and the second
    // ISDN channel set up for bundling; otherwise the library is written.
    virtual int EditEntry(const std::string& name, CUT_RAS& ras, const std::string& number,
                          const std::string& deviceType, const std::string& deviceName, const std::string& folder,
                          const std::string& userName, const std::string& password, bool keepDevice,
                          bool savePassword, bool clearCustomDial) = 0;
    virtual int GetSimpleDialEntryProperties(const std::string& name, CUT_RAS& ras, std::string& userName,
                                             std::string& password, bool& saved) = 0;
    virtual int UpdateDialEntryProperties(const std::string& name, CUT_RAS& ras, const std::string& userName,
                                          const std::string& password, bool savePassword) = 0;
    virtual int SetDefaultConnection(const std::string& name) = 0;
};
