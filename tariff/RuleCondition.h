#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/OleDateTime.h"

class CTarif;

// The moment a recalculation evaluates the rules for. The parts of the
// moment are split once here, not in every comparison of every rule.
class CTarifRuleParam {
public:
    CTarifRuleParam() : CTarifRuleParam(COleDateTime(), false) {}
    CTarifRuleParam(const COleDateTime& now, bool isHoliday);

    const COleDateTime& GetNow() const { return m_now; }
    void SetNow(const COleDateTime& now);
    bool IsHoliday() const { return m_isHoliday; }
    void SetHoliday(bool isHoliday) { m_isHoliday = isHoliday; }

    bool NowValid() const { return m_nowValid; }
    int Year() const { return m_year; }
    int Month() const { return m_month; }
    int Day() const { return m_day; }
    int Hour() const { return m_hour; }
    int Minute() const { return m_minute; }
    int WeekDay() const { return m_weekDay; }  // 0 = Sunday
    int DayOfYear() const { return m_dayOfYear; }
    const COleDateTime& Today() const { return m_today; }  // midnight of now

private:
    COleDateTime m_now;
    bool m_isHoliday = false;
    bool m_nowValid = false;
    int m_year = 0, m_month = 0, m_day = 0, m_hour = 0, m_minute = 0, m_weekDay = 0, m_dayOfYear = 0;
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

    int32_t GetOp() const { return m_op; }
    const std::string& GetKeyword() const { return m_keyword; }
    int32_t GetOperand1() const { return m_operand1; }
    int32_t GetOperand2() const { return m_operand2; }

    enum class Variable : uint8_t;

private:
    int32_t m_op;
    std::string m_keyword;
    int32_t m_operand1;
    int32_t m_operand2;
    Variable m_variable;  // the keyword, looked up once
};
