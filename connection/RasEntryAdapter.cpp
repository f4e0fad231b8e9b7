#include "connection/RasEntryAdapter.h"

bool RasEntryAdapter::DoesEntryExist(CUT_RAS& ras, const std::string& name)
{
    return m_rasEntry.DoesEntryExist(&ras, name);
}

int RasEntryAdapter::AddEntry(const std::string& name, CUT_RAS& ras, const std::string& number,
                              const std::string& deviceType, const std::string& deviceName, const std::string& folder,
                              const std::string& userName, const std::string& password, bool savePassword)
{
    return m_rasEntry.AddEntry(name, &ras, number, deviceType, deviceName, folder, userName, password, savePassword);
}

int RasEntryAdapter::EditEntry(const std::string& name, CUT_RAS& ras, const std::string& number,
                               const std::string& deviceType, const std::string& deviceName,
                               const std::string& folder, const std::string& userName, const std::string& password,
                               bool keepDevice, bool savePassword, bool clearCustomDial)
{
    return m_rasEntry.EditEntry(name, &ras, number, deviceType, deviceName, folder, userName, password, keepDevice,
                                savePassword, clearCustomDial);
}

int RasEntryAdapter::GetSimpleDialEntryProperties(const std::string& name, CUT_RAS& ras, std::string& userName,
                                                  std::string& password, bool& saved)
{
    return m_rasEntry.GetSimpleDialEntryProperties(name, &ras, userName, password, saved);
}

int RasEntryAdapter::UpdateDialEntryProperties(const std::string& name, CUT_RAS& ras, const std::string& userName,
                                               const std::string& password, bool savePassword)
{
    return m_rasEntry.UpdateDialEntryProperties(name, &ras, userName, password, savePassword);
}

int RasEntryAdapter::SetDefaultConnection(const std::string& name) { return m_rasEntry.SetDefaultConnection(name); }
