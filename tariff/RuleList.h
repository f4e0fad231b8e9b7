#pragma once

#include <cstdint>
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

    // Lays the condition trees out flat in evaluation order, so that a
    // recalculation of every tariff runs through memory in sequence instead
    // of chasing a pointer per node, and the common comparisons are worked
    // out without a branch. Apply uses that form from then on; the reader
    // calls it once a provider is complete, and changing the rules
    // afterwards (other than by Add) needs another call.
    void Compile();

private:
    enum StepKind : uint8_t { kPlainQuery, kOtherQuery, kNode };
    struct Step {
        uint32_t subtreeSize;  // steps after this one that belong to it
        int32_t operand1;
        int32_t operand2;
        StepKind kind;
        // Plain query: which signs of (value - operand) hold, bit (sign + 1),
        // for operand 1 and operand 2. Other query: the comparison code.
        // Node: not, and, or.
        uint8_t code;
        uint8_t signsHigh;
        RuleVariable variable;
    };
    struct CompiledRule {
        uint32_t firstStep;
        uint32_t stepCount;  // 0: no condition, the rule holds
        CTarifValueAssign values;
    };
    // The values of the variables that are a plain number for one
    // evaluation: those of the moment, then holiday, calls, online minutes.
    static constexpr int kPlainCount = kMomentVariableCount + 3;
    using PlainValues = int64_t[kPlainCount];

    void CompileCondition(const CRuleCondition& condition);
    bool EvaluateStep(const Step* step, const PlainValues& values, const CTarif& tariff,
                      const CTarifRuleParam& param) const;

    std::vector<std::unique_ptr<CRule>> m_rules;
    bool m_compiled = false;
    std::vector<Step> m_steps;
    std::vector<CompiledRule> m_compiledRules;
};
