#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/OleDateTime.h"

class CTarif;

// The rule variables, by what they measure. The first ones are plain values
// of the moment of evaluation.
enum class RuleVariable : uint8_t {
    DayOfYear,      // tag.jahr
    DayOfMonth,     // tag.monat, datum.tag
    DayOfWeek,      // tag.woche, 0 = Sunday
    HourOfDay,      // stunde.tag
    HourOfWeek,     // stunde.woche
    HourOfMonth,    // stunde.monat
    MinuteOfDay,    // minute.tag
    MinuteOfWeek,   // minute.woche
    MinuteOfMonth,  // minute.monat
    Year,           // datum.jahr
    Month,          // datum.monat
    Holiday,        // feiertag
    Calls,          // anrufe.*
    OnlineMinutes,  // online.*
    RegisteredFor,  // anmeldungsdauer
    RegisteredOn,   // anmeldungsdatum
    DateIso,        // datum.iso
    Unknown,
};
inline constexpr int kMomentVariableCount = static_cast<int>(RuleVariable::Holiday);

RuleVariable RuleVariableOf(std::string_view name);
// A name of the variable ("" for Unknown).
const char* RuleVariableName(RuleVariable variable);

// The moment a recalculation evaluates the rules for. The values of the
// moment are worked out once here, not in every comparison of every rule.
class CTarifRuleParam {
public:
    CTarifRuleParam() : CTarifRuleParam(COleDateTime(), false) {}
    CTarifRuleParam(const COleDateTime& now, bool isHoliday);

    const COleDateTime& GetNow() const { return m_now; }
    void SetNow(const COleDateTime& now);
    bool IsHoliday() const { return m_isHoliday; }
    void SetHoliday(bool isHoliday) { m_isHoliday = isHoliday; }

    bool NowValid() const { return m_nowValid; }
    bool IsSunday() const { return m_nowValid && m_moment[static_cast<int>(RuleVariable::DayOfWeek)] == 0; }
    // One of the first kMomentVariableCount variables.
    int64_t MomentValue(RuleVariable variable) const { return m_moment[static_cast<int>(variable)]; }
    const COleDateTime& Today() const { return m_today; }  // midnight of now

private:
    COleDateTime m_now;
    bool m_isHoliday = false;
    bool m_nowValid = false;
    int64_t m_moment[kMomentVariableCount] = {};
    COleDateTime m_today;
};

// Handed to the ranking comparison, which does not look at it.
class CTarifSortParam {};

class CRuleCondition {
public:
    virtual ~CRuleCondition() = default;
    virtual bool Evaluate(const CTarif& tariff, const CTarifRuleParam& param) const = 0;
};

// not (0), and (1), or (2) over the children in file order.
class CRuleBool : public CRuleCondition {
public:
    enum Type : int32_t { kNot = 0, kAnd = 1, kOr = 2 };

    CRuleBool(int32_t type, CRuleBool* parent) : m_pParent(parent), m_type(type) {}

    bool Evaluate(const CTarif& tariff, const CTarifRuleParam& param) const override;
    void AddChild(std::unique_ptr<CRuleCondition> child);

    int32_t GetType() const { return m_type; }
    CRuleBool* GetParent() const { return m_pParent; }
    const std::vector<std::unique_ptr<CRuleCondition>>& GetChildren() const { return m_children; }

private:
    CRuleBool* m_pParent;  // the enclosing node while the file is read; not owned
    int32_t m_type;
    std::vector<std::unique_ptr<CRuleCondition>> m_children;
};

// A comparison of one rule variable with an operand (two for in-range).
class CRuleQuery : public CRuleCondition {
public:
    enum Op : int32_t { kInRange = 0, kEq = 1, kGt = 2, kLt = 3, kGe = 4, kLe = 5, kNe = 6 };

    CRuleQuery(int32_t op, const std::string& keyword, int32_t operand1, int32_t operand2 = 0);

    bool Evaluate(const CTarif& tariff, const CTarifRuleParam& param) const override;
    // The variable's value for one operand: mostly the variable minus the
    // operand, so the comparison codes test its sign.
    int32_t RuleKeywordValue(const CTarif& tariff, const CTarifRuleParam& param, int32_t a) const;

    // The same for a comparison given by its parts (the compiled form of a
    // rule list evaluates without the objects).
    static int32_t KeywordValue(RuleVariable variable, int32_t op, const CTarif& tariff,
                                const CTarifRuleParam& param, int32_t a);
    static bool Holds(RuleVariable variable, int32_t op, int32_t operand1, int32_t operand2,
                      const CTarif& tariff, const CTarifRuleParam& param);
    // The same for the variables that are not a plain number of the moment
    // or of the tariff's counters: of the tariff they read only its
    // registration date (null-dated when it has none).
    static int32_t KeywordValue(RuleVariable variable, int32_t op, const COleDateTime& registrationDate,
                                const CTarifRuleParam& param, int32_t a);
    static bool Holds(RuleVariable variable, int32_t op, int32_t operand1, int32_t operand2,
                      const COleDateTime& registrationDate, const CTarifRuleParam& param);

    int32_t GetOp() const { return m_op; }
    RuleVariable GetVariable() const { return m_variable; }
    const std::string& GetKeyword() const { return m_keyword; }
    int32_t GetOperand1() const { return m_operand1; }
    int32_t GetOperand2() const { return m_operand2; }

private:
    int32_t m_op;
    std::string m_keyword;
    int32_t m_operand1;
    int32_t m_operand2;
    RuleVariable m_variable;  // the keyword, looked up once
};
