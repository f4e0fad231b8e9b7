/*
 * Holds a tariff's rules in two forms and applies the matching ones to a tariff in list order. One
 * form is a list of CRule objects with condition trees; the other is a flat array of steps in
 * which every node is followed directly by its subtree. Rules enter as objects through Add, or
 * straight into the flat form through BeginRule, OpenNode, AddQuery and CloseNode, ended by
 * FinishBuilding. Compile turns trees into steps, and MakeTree rebuilds the trees when they are
 * asked for. m_compiled tells Apply which form to run, m_treeMade whether the objects are present.
 */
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

// A rule without a condition matches every tariff at every moment.
bool CRule::Matches(const CTarif& tariff, const CTarifRuleParam& param) const
{
    return !m_pCondition || m_pCondition->Evaluate(tariff, param);
}

void CRule::ApplyTo(CTarif& tariff) const
{
    if (m_pValues)
        m_pValues->Apply(tariff, false);
}

// The trees are made first, so that rules so far held only as steps are not lost. The steps no
// longer cover the whole list afterwards, so Apply walks the objects until Compile is called
// again.
void CRuleList::Add(std::unique_ptr<CRule> rule)
{
    MakeTree();
    m_rules.push_back(std::move(rule));
    m_compiled = false;
}

// Const, yet it may build the trees on first use. The rules handed out live only until the list is
// rebuilt: a later BeginRule destroys the objects.
const std::vector<std::unique_ptr<CRule>>& CRuleList::GetRules() const
{
    MakeTree();
    return m_rules;
}

void CRuleList::Apply(CTarif& tariff, const CTarifRuleParam& param) const
{
    if (m_compiled) {
        PlainValues values;
        // Must come before the next two lines, because MomentValues sets both counters to 0.
        MomentValues(param, values);
        values[static_cast<int>(RuleVariable::Calls)] = tariff.GetCalls();
        values[static_cast<int>(RuleVariable::OnlineMinutes)] = tariff.GetOnlineMinutes();
        for (const auto& rule : m_compiledRules) {
            // A step count of 0 means no condition, so the rule applies. A rule still being built
            // also has count 0, which is why EndRule or FinishBuilding has to run before Apply.
            if (rule.stepCount == 0 ||
                EvaluateStep(&m_steps[rule.firstStep], values, tariff.GetRegistrationDate(), param))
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
    // Needed before the clearing below, since MakeTree reads the very steps and compiled rules
    // that are thrown away there.
    MakeTree();
    m_steps.clear();
    m_compiledRules.clear();
    for (const auto& rule : m_rules) {
        CompiledRule compiled{static_cast<uint32_t>(m_steps.size()), 0, CTarifValueAssign()};
        if (rule->GetValues())
            compiled.values = *rule->GetValues();
        if (rule->GetCondition())
            CompileCondition(*rule->GetCondition());
        // The rule's steps are those added since firstStep; the count stays 0 if it has no
        // condition.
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
    // The sign -1, 0 or 1 selects bit 0, 1 or 2. For "less or equal", 0b011, a value of -3 tests
    // bit 0 and holds, while 4 tests bit 2 and does not.
    int sign = (value > 0) - (value < 0);
    return (signs >> (sign + 1)) & 1;
}

}  // namespace

// A plain query becomes two sign masks, one for each operand, so that EvaluateStep needs no switch
// over the comparison. The starting mask 0b111 for the second operand accepts every sign.
CRuleList::Step CRuleList::QueryStep(int32_t op, RuleVariable variable, int32_t operand1, int32_t operand2)
{
    Step step{0, operand1, operand2, kPlainQuery, 0, 0b111, variable};
    if (static_cast<int>(variable) >= kPlainCount) {
        step.kind = kOtherQuery;
        // Codes outside 0 to 6 become 7, for which Holds returns false. Without this the cast to
        // uint8_t could turn 256 into the valid code 0.
        step.code = static_cast<uint8_t>(op >= 0 && op <= 6 ? op : 7);
    } else if (op == CRuleQuery::kInRange) {
        // A range tests "at least" against the first operand and "at most" against the second, so
        // both ends belong to it.
        step.code = SignsOf(CRuleQuery::kGe);
        step.signsHigh = SignsOf(CRuleQuery::kLe);
    } else {
        step.code = SignsOf(op);
        step.operand2 = step.operand1;
    }
    return step;
}

void CRuleList::CompileCondition(const CRuleCondition& condition)
{
    if (auto* query = dynamic_cast<const CRuleQuery*>(&condition)) {
        m_steps.push_back(
            QueryStep(query->GetOp(), query->GetVariable(), query->GetOperand1(), query->GetOperand2()));
        return;
    }
    auto* node = dynamic_cast<const CRuleBool*>(&condition);
    if (!node) {
        // A kind of condition the flat form does not know: never holds.
        m_steps.push_back(Step{0, 0, 0, kPlainQuery, 0, 0, RuleVariable::Year});
        return;
    }
    // An index and not a pointer, because adding the children can move the vector's storage.
    std::size_t at = m_steps.size();
    m_steps.push_back(Step{0, 0, 0, kNode, static_cast<uint8_t>(node->GetType()), 0, RuleVariable::Year});
    for (const auto& child : node->GetChildren())
        CompileCondition(*child);
    // Known only once the children are in. For and(a, or(b, c)) the steps are and, a, or, b, c;
    // the or gets size 2 and the and gets size 4.
    m_steps[at].subtreeSize = static_cast<uint32_t>(m_steps.size() - at - 1);
}

// Starts a rule in the flat form and closes the one before it. The reference returned points into
// m_compiledRules, so fill in the values before the next BeginRule, which may move them.
CTarifValueAssign& CRuleList::BeginRule()
{
    EndRule();
    if (m_treeMade) {
        // Rules made as trees so far keep their place before the new ones;
        // from here on the list is flat and its tree made when asked for.
        if (!m_rules.empty())
            Compile();
        m_rules.clear();
        m_treeMade = false;
        m_compiled = true;
    }
    m_compiledRules.push_back(CompiledRule{static_cast<uint32_t>(m_steps.size()), 0, CTarifValueAssign()});
    m_open.push_back(static_cast<uint32_t>(m_steps.size()));
    // Each rule gets an and node as its root, so several conditions at the top level must all
    // hold. If none is added, the empty and holds and the rule always applies.
    m_steps.push_back(Step{0, 0, 0, kNode, static_cast<uint8_t>(CRuleBool::kAnd), 0, RuleVariable::Year});
    return m_compiledRules.back().values;
}

// Returns false when no rule is open, also after a CloseNode too many has closed the root. Each
// node opened needs a CloseNode, though EndRule closes those left over.
bool CRuleList::OpenNode(int32_t type)
{
    if (m_open.empty())
        return false;
    m_open.push_back(static_cast<uint32_t>(m_steps.size()));
    m_steps.push_back(Step{0, 0, 0, kNode, static_cast<uint8_t>(type), 0, RuleVariable::Year});
    return true;
}

void CRuleList::AddQuery(int32_t op, RuleVariable variable, int32_t operand1, int32_t operand2)
{
    if (!m_open.empty())
        m_steps.push_back(QueryStep(op, variable, operand1, operand2));
}

void CRuleList::CloseNode()
{
    if (m_open.empty())
        return;
    // Every step after the node belongs to it: children are only ever added
    // under the open node, so its subtree is what came since.
    const uint32_t at = m_open.back();
    m_open.pop_back();
    m_steps[at].subtreeSize = static_cast<uint32_t>(m_steps.size() - at - 1);
    CompiledRule& rule = m_compiledRules.back();
    // Set again at each close; the value that counts is the one from closing the root, when all
    // steps of the rule are present.
    rule.stepCount = static_cast<uint32_t>(m_steps.size()) - rule.firstStep;
}

void CRuleList::EndRule()
{
    while (!m_open.empty())
        CloseNode();
}

// Call after the last rule. It closes what is still open, without which the last rule's step count
// would be missing, and gives back spare memory.
void CRuleList::FinishBuilding()
{
    EndRule();
    m_steps.shrink_to_fit();
    m_compiledRules.shrink_to_fit();
    m_open.shrink_to_fit();
}

namespace {

int32_t OpOfSigns(uint8_t signs)
{
    // The six masks all differ, so a mask leads back to exactly one code.
    for (int32_t op : {CRuleQuery::kEq, CRuleQuery::kGt, CRuleQuery::kLt, CRuleQuery::kGe, CRuleQuery::kLe,
                       CRuleQuery::kNe}) {
        if (SignsOf(op) == signs)
            return op;
    }
    return 7;  // never holds
}

}  // namespace

// Reverses CompileCondition. Keywords return as the first name of their variable, so a rule read
// with datum.tag shows tag.monat; the comparison stays the same.
std::unique_ptr<CRuleCondition> CRuleList::TreeOf(const Step* step) const
{
    switch (step->kind) {
    case kOtherQuery:
        return std::make_unique<CRuleQuery>(step->code, RuleVariableName(step->variable), step->operand1,
                                            step->operand2);
    case kPlainQuery: {
        const char* name = RuleVariableName(step->variable);
        // Both masks empty marks a condition the flat form did not know. Code 7 keeps it false in
        // the tree as well.
        if (step->code == 0 && step->signsHigh == 0)
            return std::make_unique<CRuleQuery>(7, name, 0, 0);
        // Only a range narrows the second mask, so this tells it from a single comparison.
        if (step->signsHigh != 0b111)
            return std::make_unique<CRuleQuery>(CRuleQuery::kInRange, name, step->operand1, step->operand2);
        return std::make_unique<CRuleQuery>(OpOfSigns(step->code), name, step->operand1, 0);
    }
    default: {
        auto node = std::make_unique<CRuleBool>(step->code, nullptr);
        const Step* end = step + 1 + step->subtreeSize;
        // Skips from child to child over each one's subtree. In and(a, or(b, c)) the walk visits
        // a, then the or, and stops; b and c are reached by the recursive call.
        for (const Step* child = step + 1; child < end; child += 1 + child->subtreeSize)
            node->AddChild(TreeOf(child));
        return node;
    }
    }
}

void CRuleList::MakeTree() const
{
    if (m_treeMade)
        return;
    m_treeMade = true;
    m_rules.clear();
    for (const CompiledRule& compiled : m_compiledRules) {
        auto rule = std::make_unique<CRule>();
        rule->SetValues(std::make_unique<CTarifValueAssign>(compiled.values));
        if (compiled.stepCount > 0)
            rule->SetCondition(TreeOf(&m_steps[compiled.firstStep]));
        m_rules.push_back(std::move(rule));
    }
}

// Fills the table indexed by RuleVariable. Holiday follows the same rule as
// CRuleQuery::KeywordValue, with Sundays included, so both forms of a rule agree.
void CRuleList::MomentValues(const CTarifRuleParam& param, PlainValues& values)
{
    for (int i = 0; i < kMomentVariableCount; ++i)
        values[i] = param.MomentValue(static_cast<RuleVariable>(i));
    values[static_cast<int>(RuleVariable::Holiday)] = param.IsHoliday() || param.IsSunday() ? 1 : 0;
    values[static_cast<int>(RuleVariable::Calls)] = 0;
    values[static_cast<int>(RuleVariable::OnlineMinutes)] = 0;
}

bool CRuleList::EvaluateStep(const Step* step, const PlainValues& values, const COleDateTime& registrationDate,
                             const CTarifRuleParam& param)
{
    if (step->kind == kPlainQuery) {
        // The sign of the 64-bit difference is the sign of the 32-bit value.
        int64_t x = values[static_cast<int>(step->variable)];
        // Both masks are always tested. A single comparison passes the second through 0b111, so
        // only a range is really limited by it.
        return Signed(step->code, x - step->operand1) & Signed(step->signsHigh, x - step->operand2);
    }
    if (step->kind == kOtherQuery)
        return CRuleQuery::Holds(step->variable, step->code, step->operand1, step->operand2, registrationDate,
                                 param);

    // The children in order, stopping at the first that decides.
    const Step* child = step + 1;
    // A childless node has child equal to end, so its loop does not run and the return below it
    // decides, just as in CRuleBool::Evaluate.
    const Step* end = child + step->subtreeSize;
    switch (step->code) {
    case CRuleBool::kAnd:
        for (; child < end; child += 1 + child->subtreeSize) {
            if (!EvaluateStep(child, values, registrationDate, param))
                return false;
        }
        return true;
    case CRuleBool::kOr:
        for (; child < end; child += 1 + child->subtreeSize) {
            if (EvaluateStep(child, values, registrationDate, param))
                return true;
        }
        return false;
    case CRuleBool::kNot:
        for (; child < end; child += 1 + child->subtreeSize) {
            if (!EvaluateStep(child, values, registrationDate, param))
                return true;
        }
        return false;
    default:
        return false;
    }
}
