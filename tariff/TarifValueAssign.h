#pragma once

#include <cstdint>

class CTarif;

// A value set of the tariff file: up to five price values, each with a flag
// saying whether the set gives it.
class CTarifValueAssign {
public:
    void SetPrice(float value);
    void SetBasicFee(float value);
    void SetFreeMinutes(int32_t value);
    // A billing interval of 0 or less is ignored: it divides later.
    void SetPulse(int32_t value);
    void SetDialInFee(float value);

    float GetPrice() const { return m_price; }
    float GetBasicFee() const { return m_basicFee; }
    int32_t GetFreeMinutes() const { return m_freeMinutes; }
    int32_t GetPulse() const { return m_pulse; }
    float GetDialInFee() const { return m_dialInFee; }
    bool HasPrice() const { return m_hasPrice; }
    bool HasBasicFee() const { return m_hasBasicFee; }
    bool HasFreeMinutes() const { return m_hasFreeMinutes; }
    bool HasPulse() const { return m_hasPulse; }
    bool HasDialInFee() const { return m_hasDialInFee; }

    // Writes the values the set gives into the tariff; with force, all five,
    // so those it does not give fall back to their initial values.
    void Apply(CTarif& tariff, bool force) const;

private:
    float m_price = 0;
    float m_basicFee = 0;
    int32_t m_freeMinutes = 0;
    int32_t m_pulse = 1;
    float m_dialInFee = 0;
    bool m_hasPrice = false;
    bool m_hasBasicFee = false;
    bool m_hasFreeMinutes = false;
    bool m_hasPulse = false;
    bool m_hasDialInFee = false;
};
