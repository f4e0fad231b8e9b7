/*
 * Sets the fallback tariff's built-in values and takes the starting program folder from the
 * platform layer.
 */
#include "tariff/MemoryTarifSettings.h"

#include "platform/Env.h"
#include "tariff/Tarif.h"

MemoryTarifSettings::MemoryTarifSettings() : m_programFolder(platform::ProgramFolder())
{
    m_defaultTarif.id = kFallbackTarifId;
    m_defaultTarif.phoneNumber = "2429597";
    m_defaultTarif.name = "Standard";
    m_defaultTarif.price = 1.48f;
}
