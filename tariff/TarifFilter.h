#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/SettingsTypes.h"

// The stored setting "Filter": six characters "1"/"0" in the order
// registration, usable, dial-in fee, basic fee, 1 s, 60 s. A missing text
// gives all flags clear; a text of fewer than five characters is not a
// filter (false, all flags clear); the sixth character may be missing.
bool ParseTarifFilter(std::string_view text, TarifFilter& filter);
std::string FormatTarifFilter(const TarifFilter& filter);

// Whether a list of provider ids joined by "<" (the settings
// "FilterProvider" and "NotInFilterProvider") holds the id as a whole
// entry: "id-1003" is not listed by "id-10034".
bool TarifIdListContains(std::string_view list, std::string_view id);

class CTarif;
class TarifSettings;

// The filter settings read once, for a pass over every tariff: the
// settings are the registry's, and a recalculation tests each tariff twice.
class TarifFilterView {
public:
    TarifFilterView() = default;
    explicit TarifFilterView(const TarifSettings& settings);
    TarifFilterView(const TarifFilter& flags, std::string_view hidden, std::string_view shown, bool btx);

    // Whether the filter hides the tariff.
    bool Hides(const CTarif& tarif) const;

    // Hides in two parts: the lists of ids decide first, the flags on the
    // tariff's values only where they do not.
    enum class IdRule : uint8_t { ByValues, Shown, Hidden };
    IdRule RuleForId(const std::string& id) const;
    bool HidesByValues(bool registrationRequired, bool hasRegistrationDate, float dialInFee, float basicFee,
                       int32_t pulse) const;
    // The ids the lists name (with the Btx provider's where it is always
    // shown), so a pass over many tariffs can look them up instead.
    std::vector<std::string> ListedIds() const;

    // The ids of a list joined by "<", empty pieces left out.
    static std::vector<std::string> SplitIds(std::string_view list);

private:
    static bool Holds(const std::vector<std::string>& ids, const std::string& id);

    TarifFilter m_flags;
    std::vector<std::string> m_hidden;  // "FilterProvider"
    std::vector<std::string> m_shown;   // "NotInFilterProvider"
    bool m_btx = false;
};
