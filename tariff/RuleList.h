#pragma once

#include <memory>
#include <vector>

#include "tariff/RuleCondition.h"
#include "tariff/TarifValueAssign.h"

class CTarif;

// One rule: a condition tree and the values it gives while it holds.
class CRule {
public:
    void SetValues(std::unique_ptr<CTarifValueAssign> values);
    void SetCondition(std::unique_ptr<CRuleCondition> condition);
    CTarifValueAssign* GetValues() const { return m_pValues.get(); }
    CRuleCondition* GetCondition() const { return m_pCondition.get(); }

    // A rule without a condition holds, like an and over nothing.
    bool Matches(const CTarif& tariff, const CTarifRuleParam& param) const;
    void ApplyTo(CTarif& tariff) const;

private:
    std::unique_ptr<CTarifValueAssign> m_pValues;
    std::unique_ptr<CRuleCondition> m_pCondition;
};

// A tariff's rules in file order; later matching rules overwrite earlier ones.
class CRuleList {
public:
    void Add(std::unique_ptr<CRule> rule);
    void Apply(CTarif& tariff, const CTarifRuleParam& param) const;
    const std::vector<std::unique_ptr<CRule>>& GetRules() const { return m_rules; }

private:
    std::vector<std::unique_ptr<CRule>> m_rules;
};
