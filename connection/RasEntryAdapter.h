#pragma once

#include "brindl/RasEntry.h"
#include "connection/RasEntryOperations.h"

// The dial controller's phone-book entry operations, done by the dialing
// library's entry class. The main window owns one beside the controller and
// hands it over before the start-up check; pages that work on entries
// themselves (the setup wizard) take the library object from it.
class RasEntryAdapter : public RasEntryOperations {
public:
    RasEntryAdapter() = default;

    bool DoesEntryExist(CUT_RAS& ras, const std::string& name) override;
    int AddEntry(const std::string& name, CUT_RAS& ras, const std::string& number, const std::string& deviceType,
                 const std::string& deviceName, const std::string& folder, const std::string& userName,
                 const std::string& password, bool savePassword) override;
    int EditEntry(const std::string& name, CUT_RAS& ras, const std::string& number, const std::string& deviceType,
                  const std::string& deviceName, const std::string& folder, const std::string& userName,
                  const std::string& password, bool keepDevice, bool savePassword, bool clearCustomDial) override;
    int GetSimpleDialEntryProperties(const std::string& name, CUT_RAS& ras, std::string& userName,
                                     std::string& password, bool& saved) override;
    int UpdateDialEntryProperties(const std::string& name, CUT_RAS& ras, const std::string& userName,
                                  const std::string& password, bool savePassword) override;
    int SetDefaultConnection(const std::string& name) override;

    CRasEntry& GetRasEntry() { return m_rasEntry; }

private:
    CRasEntry m_rasEntry;
};
