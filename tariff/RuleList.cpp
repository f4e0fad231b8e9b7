#include "tariff/RuleList.h"

#include "tariff/Tarif.h"

void CRule::SetValues(std::unique_ptr<CTarifValueAssign> values)
{
    m_pValues = std::move(values);
}

void CRule::SetCondition(std::unique_ptr<CRuleCondition> condition)
{
    m_pCondition = std::move(condition);
}

bool CRule::Matches(const CTarif& tariff, const CTarifRuleParam& param) const
{
    return !m_pCondition || m_pCondition->Evaluate(tariff, param);
}

void CRule::ApplyTo(CTarif& tariff) const
{
    if (m_pValues)
        m_pValues->Apply(tariff, false);
}

void CRuleList::Add(std::unique_ptr<CRule> rule)
{
    m_rules.push_back(std::move(rule));
}

void CRuleList::Apply(CTarif& tariff, const CTarifRuleParam& param) const
{
    for (const auto& rule : m_rules) {
        if (rule->Matches(tariff, param))
            rule->ApplyTo(tariff);
    }
}
