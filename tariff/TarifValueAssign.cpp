/*
 * Collects up to five price values with a flag each and writes them into a tariff on Apply.
 */
#include "tariff/TarifValueAssign.h"

#include "tariff/Tarif.h"

void CTarifValueAssign::SetPrice(float value)
{
    m_price = value;
    m_hasPrice = true;
}

void CTarifValueAssign::SetBasicFee(float value)
{
    m_basicFee = value;
    m_hasBasicFee = true;
}

void CTarifValueAssign::SetFreeMinutes(int32_t value)
{
    m_freeMinutes = value;
    m_hasFreeMinutes = true;
}

void CTarifValueAssign::SetPulse(int32_t value)
{
    // The earlier interval and its flag stay untouched, so the default of 1 survives a bad value.
    if (value <= 0)
        return;
    m_pulse = value;
    m_hasPulse = true;
}

void CTarifValueAssign::SetDialInFee(float value)
{
    m_dialInFee = value;
    m_hasDialInFee = true;
}

// Forcing an empty set writes price 0 and pulse 1, while without force it changes nothing.
void CTarifValueAssign::Apply(CTarif& tariff, bool force) const
{
    if (m_hasPrice || force)
        tariff.SetPrice(m_price);
    if (m_hasBasicFee || force)
        tariff.SetBasicFee(m_basicFee);
    if (m_hasFreeMinutes || force)
        tariff.SetFreeMinutes(m_freeMinutes);
    if (m_hasPulse || force)
        tariff.SetPulse(m_pulse);
    if (m_hasDialInFee || force)
        tariff.SetDialInFee(m_dialInFee);
}
