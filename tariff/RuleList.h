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
//
// Rules are evaluated in a flat form: the condition trees laid out in
// evaluation order, so that a recalculation of every tariff runs through
// memory in sequence instead of chasing a pointer per node, and the common
// comparisons are worked out without a branch. The tariff file reader builds
// that form straight away (BeginRule to EndRule), without the objects of the
// tree; rules made as trees (Add) are laid out by Compile. The tree of a
// list built flat is made when it is first asked for.
class CRuleList {
public:
    void Add(std::unique_ptr<CRule> rule);
    void Apply(CTarif& tariff, const CTarifRuleParam& param) const;
    const std::vector<std::unique_ptr<CRule>>& GetRules() const;

    // Lays the trees out flat; Apply uses that form from then on. Changing
    // the rules afterwards (other than by Add) needs another call.
    void Compile();

    // Building in file order. A rule's condition is an and over what follows
    // up to its end; the returned value set is the rule's, valid until the
    // next BeginRule.
    CTarifValueAssign& BeginRule();
    // A not, and or or under the open node, open from then on; false (and
    // nothing added) when no node is open.
    bool OpenNode(int32_t type);
    // A comparison under the open node (there must be one).
    void AddQuery(int32_t op, RuleVariable variable, int32_t operand1, int32_t operand2 = 0);
    bool HasOpenNode() const { return !m_open.empty(); }
    // How many nodes are open, the rule's root counted.
    std::size_t OpenDepth() const { return m_open.size(); }
    // The open node's parent is open again (none after the rule's root).
    void CloseNode();
    // Closes whatever of the rule is still open.
    void EndRule();
    // Gives back what the building reserved beyond the need.
    void FinishBuilding();
    // The flat form, read by the list-wide store of a recalculation.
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

    // Whether Apply runs on the flat form (a list built as trees runs on
    // them until Compile).
    bool IsCompiled() const { return m_compiled; }
    const std::vector<Step>& GetSteps() const { return m_steps; }
    const std::vector<CompiledRule>& GetCompiledRules() const { return m_compiledRules; }
    // The plain values of the moment, with the tariff's counters left 0.
    static void MomentValues(const CTarifRuleParam& param, PlainValues& values);
    // A condition of the flat form; of the tariff it reads the counters in
    // the values and the registration date.
    static bool EvaluateStep(const Step* step, const PlainValues& values, const COleDateTime& registrationDate,
                             const CTarifRuleParam& param);

private:
    void CompileCondition(const CRuleCondition& condition);
    static Step QueryStep(int32_t op, RuleVariable variable, int32_t operand1, int32_t operand2);
    std::unique_ptr<CRuleCondition> TreeOf(const Step* step) const;
    void MakeTree() const;

    // The trees; for a list built flat, made on the first ask.
    mutable std::vector<std::unique_ptr<CRule>> m_rules;
    mutable bool m_treeMade = true;
    bool m_compiled = false;
    std::vector<uint32_t> m_open;  // the open nodes while building, outermost first
    std::vector<Step> m_steps;
    std::vector<CompiledRule> m_compiledRules;
};
