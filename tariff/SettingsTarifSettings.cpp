#include "tariff/SettingsTarifSettings.h"

TarifFilter SettingsTarifSettings::GetFilter() const
{
    // A missing or unreadable value leaves every flag clear.
    TarifFilter filter;
    m_settings.GetFilter(filter);
    return filter;
}
