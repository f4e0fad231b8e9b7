#include "tariff/TarifFilter.h"

#include "tariff/Tarif.h"
#include "tariff/TarifSettings.h"

namespace {

// Record flags in the order of the stored text.
bool TarifFilter::* const kStoredOrder[] = {
    &TarifFilter::m_onlyRegistration, &TarifFilter::m_onlyUsable, &TarifFilter::m_noDialInFee,
    &TarifFilter::m_noBasicFee,       &TarifFilter::m_pulse1,     &TarifFilter::m_pulse60,
};

}  // namespace

bool ParseTarifFilter(std::string_view text, TarifFilter& filter)
{
    filter = TarifFilter{};
    if (text.empty())
        return true;
    if (text.size() < 5)
        return false;
    for (std::size_t i = 0; i < std::size(kStoredOrder) && i < text.size(); ++i)
        filter.*kStoredOrder[i] = text[i] == '1';
    return true;
}

std::string FormatTarifFilter(const TarifFilter& filter)
{
    std::string text;
    for (auto flag : kStoredOrder)
        text += filter.*flag ? '1' : '0';
    return text;
}

std::vector<std::string> TarifFilterView::SplitIds(std::string_view list)
{
    std::vector<std::string> ids;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find('<', start);
        if (end == std::string_view::npos)
            end = list.size();
        if (end > start)
            ids.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return ids;
}

bool TarifFilterView::Holds(const std::vector<std::string>& ids, const std::string& id)
{
    for (const auto& listed : ids) {
        if (listed == id)
            return true;
    }
    return false;
}

bool TarifIdListContains(std::string_view list, std::string_view id)
{
    if (id.empty())
        return false;
    for (const auto& listed : TarifFilterView::SplitIds(list)) {
        if (listed == id)
            return true;
    }
    return false;
}

TarifFilterView::TarifFilterView(const TarifSettings& settings)
    : TarifFilterView(settings.GetFilter(), settings.GetFilterProvider(), settings.GetNotInFilterProvider(),
                      settings.IsBtx())
{
}

TarifFilterView::TarifFilterView(const TarifFilter& flags, std::string_view hidden, std::string_view shown, bool btx)
    : m_flags(flags), m_hidden(SplitIds(hidden)), m_shown(SplitIds(shown)), m_btx(btx)
{
}

namespace {

constexpr const char* kBtxTarifId = "id-10052";

}  // namespace

TarifFilterView::IdRule TarifFilterView::RuleForId(const std::string& id) const
{
    if (m_btx && id == kBtxTarifId)
        return IdRule::Shown;
    if (Holds(m_shown, id))
        return IdRule::Shown;
    if (Holds(m_hidden, id))
        return IdRule::Hidden;
    return IdRule::ByValues;
}

std::vector<std::string> TarifFilterView::ListedIds() const
{
    std::vector<std::string> ids = m_hidden;
    ids.insert(ids.end(), m_shown.begin(), m_shown.end());
    if (m_btx)
        ids.emplace_back(kBtxTarifId);
    return ids;
}

bool TarifFilterView::Hides(const CTarif& tarif) const
{
    switch (RuleForId(tarif.GetId())) {
    case IdRule::Shown: return false;
    case IdRule::Hidden: return true;
    default:
        return HidesByValues(tarif.IsRegistrationRequired(), tarif.GetRegistrationDate().m_dt != 0,
                             tarif.GetDialInFee(), tarif.GetBasicFee(), tarif.GetPulse());
    }
}

bool TarifFilterView::HidesByValues(bool registrationRequired, bool hasRegistrationDate, float dialInFee, float basicFee,
                                    int32_t pulse) const
{
    if (m_flags.m_onlyUsable != m_flags.m_onlyRegistration) {
        if (m_flags.m_onlyUsable && registrationRequired && !hasRegistrationDate)
            return true;
        if (m_flags.m_onlyRegistration && !registrationRequired)
            return true;
    }
    if (m_flags.m_noDialInFee && dialInFee > 0)
        return true;
    if (m_flags.m_noBasicFee && basicFee > 0)
        return true;
    if (m_flags.m_pulse1 && m_flags.m_pulse60)
        return pulse != 1 && pulse != 60;
    if (m_flags.m_pulse1)
        return pulse != 1;
    if (m_flags.m_pulse60)
        return pulse != 60;
    return false;
}
