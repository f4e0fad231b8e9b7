#include "tariff/MemoryTarifSettings.h"

#include "platform/Env.h"

MemoryTarifSettings::MemoryTarifSettings() : m_programFolder(platform::ProgramFolder())
{
    m_defaultTarif.SetId(kFallbackTarifId);
    m_defaultTarif.SetPhoneNumber("2429597");
    m_defaultTarif.SetName("Standard");
    m_defaultTarif.SetPrice(1.48f);
}
