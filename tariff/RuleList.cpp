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
    m_compiled = false;
}

void CRuleList::Apply(CTarif& tariff, const CTarifRuleParam& param) const
{
    if (m_compiled) {
        PlainValues values;
        for (int i = 0; i < kMomentVariableCount; ++i)
            values[i] = param.MomentValue(static_cast<RuleVariable>(i));
        values[static_cast<int>(RuleVariable::Holiday)] = param.IsHoliday() || param.IsSunday() ? 1 : 0;
        values[static_cast<int>(RuleVariable::Calls)] = tariff.GetCalls();
        values[static_cast<int>(RuleVariable::OnlineMinutes)] = tariff.GetOnlineMinutes();
        for (const auto& rule : m_compiledRules) {
            if (rule.stepCount == 0 || EvaluateStep(&m_steps[rule.firstStep], values, tariff, param))
                rule.values.Apply(tariff, false);
        }
        return;
    }
    for (const auto& rule : m_rules) {
        if (rule->Matches(tariff, param))
            rule->ApplyTo(tariff);
    }
}

void CRuleList::Compile()
{
    m_steps.clear();
    m_compiledRules.clear();
    for (const auto& rule : m_rules) {
        CompiledRule compiled{static_cast<uint32_t>(m_steps.size()), 0, CTarifValueAssign()};
        if (rule->GetValues())
            compiled.values = *rule->GetValues();
        if (rule->GetCondition())
            CompileCondition(*rule->GetCondition());
        compiled.stepCount = static_cast<uint32_t>(m_steps.size()) - compiled.firstStep;
        m_compiledRules.push_back(compiled);
    }
    m_compiled = true;
}

namespace {

// Bit (sign + 1) is set for each sign of the value at which the code holds.
uint8_t SignsOf(int32_t op)
{
    switch (op) {
    case CRuleQuery::kEq: return 0b010;
    case CRuleQuery::kGt: return 0b100;
    case CRuleQuery::kLt: return 0b001;
    case CRuleQuery::kGe: return 0b110;
    case CRuleQuery::kLe: return 0b011;
    case CRuleQuery::kNe: return 0b101;
    default: return 0;  // never
    }
}

bool Signed(uint8_t signs, int64_t value)
{
    int sign = (value > 0) - (value < 0);
    return (signs >> (sign + 1)) & 1;
}

}  // namespace

void CRuleList::CompileCondition(const CRuleCondition& condition)
{
    if (auto* query = dynamic_cast<const CRuleQuery*>(&condition)) {
        Step step{0, query->GetOperand1(), query->GetOperand2(), kPlainQuery, 0, 0b111, query->GetVariable()};
        if (static_cast<int>(query->GetVariable()) >= kPlainCount) {
            step.kind = kOtherQuery;
            step.code = static_cast<uint8_t>(query->GetOp() >= 0 && query->GetOp() <= 6 ? query->GetOp() : 7);
        } else if (query->GetOp() == CRuleQuery::kInRange) {
            step.code = SignsOf(CRuleQuery::kGe);
            step.signsHigh = SignsOf(CRuleQuery::kLe);
        } else {
            step.code = SignsOf(query->GetOp());
            step.operand2 = step.operand1;
        }
        m_steps.push_back(step);
        return;
    }
    auto* node = dynamic_cast<const CRuleBool*>(&condition);
    if (!node) {
        // A kind of condition the flat form does not know: never holds.
        m_steps.push_back(Step{0, 0, 0, kPlainQuery, 0, 0, RuleVariable::Year});
        return;
    }
    std::size_t at = m_steps.size();
    m_steps.push_back(Step{0, 0, 0, kNode, static_cast<uint8_t>(node->GetType()), 0, RuleVariable::Year});
    for (const auto& child : node->GetChildren())
        CompileCondition(*child);
    m_steps[at].subtreeSize = static_cast<uint32_t>(m_steps.size() - at - 1);
}

bool CRuleList::EvaluateStep(const Step* step, const PlainValues& values, const CTarif& tariff,
                             const CTarifRuleParam& param) const
{
    if (step->kind == kPlainQuery) {
        // The sign of the 64-bit difference is the sign of the 32-bit value.
        int64_t x = values[static_cast<int>(step->variable)];
        return Signed(step->code, x - step->operand1) & Signed(step->signsHigh, x - step->operand2);
    }
    if (step->kind == kOtherQuery)
        return CRuleQuery::Holds(step->variable, step->code, step->operand1, step->operand2, tariff, param);

    // The children in order, stopping at the first that decides.
    const Step* child = step + 1;
    const Step* end = child + step->subtreeSize;
    switch (step->code) {
    case CRuleBool::kAnd:
        for (; child < end; child += 1 + child->subtreeSize) {
            if (!EvaluateStep(child, values, tariff, param))
                return false;
        }
        return true;
    case CRuleBool::kOr:
        for (; child < end; child += 1 + child->subtreeSize) {
            if (EvaluateStep(child, values, tariff, param))
                return true;
        }
        return false;
    case CRuleBool::kNot:
        for (; child < end; child += 1 + child->subtreeSize) {
            if (!EvaluateStep(child, values, tariff, param))
                return true;
        }
        return false;
    default:
        return false;
    }
}
