/*
 * Decides whether a tariff rule's condition holds for a tariff at a given moment. A condition is a
 * tree: CRuleBool nodes combine their children, and CRuleQuery leaves compare one variable with
 * one or two operands. A leaf turns its keyword into a RuleVariable once, asks KeywordValue for a
 * signed difference and lets Holds test the sign. CTarifRuleParam supplies the values of the
 * moment, computed ahead in SetNow, while the counters and the registration date come from the
 * tariff. The static forms of Holds and KeywordValue do the same work without the objects.
 */
#include "tariff/RuleCondition.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "tariff/Numbers.h"
#include "tariff/Tarif.h"

namespace {

using Variable = RuleVariable;

// An operand written as the number YYYYMMDD, at midnight.
COleDateTime DateFromNumber(int32_t a)
{
    // 20240315 splits into 20240315 / 10000 = 2024, 315 / 100 = 3 and 15. An operand that is no
    // real date is not rejected here; the callers look at the status of the span they compute from
    // it.
    return COleDateTime(a / 10000, (a % 10000) / 100, a % 100, 0, 0, 0);
}

}  // namespace

namespace {

struct VariableName {
    std::string_view name;
    Variable variable;
};

// Read in both directions. Several names may share a variable, and RuleVariableName returns the
// first, so the order matters: DayOfMonth reads back as tag.monat, never as datum.tag. The four
// anrufe names all mean the same counter, as do the four online names.
constexpr VariableName kVariableNames[] = {
    {"tag.jahr", Variable::DayOfYear},
    {"tag.monat", Variable::DayOfMonth},
    {"datum.tag", Variable::DayOfMonth},
    {"tag.woche", Variable::DayOfWeek},
    {"stunde.tag", Variable::HourOfDay},
    {"stunde.woche", Variable::HourOfWeek},
    {"stunde.monat", Variable::HourOfMonth},
    {"minute.tag", Variable::MinuteOfDay},
    {"minute.woche", Variable::MinuteOfWeek},
    {"minute.monat", Variable::MinuteOfMonth},
    {"feiertag", Variable::Holiday},
    {"anrufe.gesamt", Variable::Calls},
    {"anrufe.monat", Variable::Calls},
    {"anrufe.woche", Variable::Calls},
    {"anrufe.tag", Variable::Calls},
    {"online.gesamt", Variable::OnlineMinutes},
    {"online.monat", Variable::OnlineMinutes},
    {"online.woche", Variable::OnlineMinutes},
    {"online.tag", Variable::OnlineMinutes},
    {"anmeldungsdauer", Variable::RegisteredFor},
    {"anmeldungsdatum", Variable::RegisteredOn},
    {"datum.iso", Variable::DateIso},
    {"datum.jahr", Variable::Year},
    {"datum.monat", Variable::Month},
};

}  // namespace

// The comparison is exact, including case. A name that is not in the table becomes Unknown instead
// of raising an error.
RuleVariable RuleVariableOf(std::string_view name)
{
    for (const auto& entry : kVariableNames) {
        if (entry.name == name)
            return entry.variable;
    }
    return Variable::Unknown;
}

const char* RuleVariableName(RuleVariable variable)
{
    for (const auto& entry : kVariableNames) {
        // data() may serve as a C string only because every name in the table is a whole string
        // literal with its ending zero.
        if (entry.variable == variable)
            return entry.name.data();
    }
    return "";
}

CTarifRuleParam::CTarifRuleParam(const COleDateTime& now, bool isHoliday) : m_isHoliday(isHoliday)
{
    SetNow(now);
}

// The only place that changes m_now, so the derived values always match it. The holiday flag is
// left alone: whoever moves to another day must call SetHoliday too.
void CTarifRuleParam::SetNow(const COleDateTime& now)
{
    m_now = now;
    const int64_t year = now.GetYear();
    // IsSunday needs this flag, because in an unreadable moment the day of the week is 0, which
    // otherwise means Sunday.
    m_nowValid = year != COleDateTime::kError;
    if (!m_nowValid) {
        // Every value of an unreadable moment is 0.
        std::fill(std::begin(m_moment), std::end(m_moment), 0);
        m_today = COleDateTime();
        // An invalid today makes the span in the DateIso case invalid too, so that variable yields
        // 0 like the others.
        m_today.SetStatus(COleDateTime::invalid);
        return;
    }
    const int64_t month = now.GetMonth(), day = now.GetDay(), hour = now.GetHour(), minute = now.GetMinute();
    // GetDayOfWeek counts from 1 for Sunday, the rules from 0. For a Wednesday the 15th at 14:30,
    // w is 3, the hour of the week 3 * 24 + 14 = 86, its minute 86 * 60 + 30 = 5190, and the hour
    // of the month 14 * 24 + 14 = 350.
    const int64_t w = now.GetDayOfWeek() - 1;
    auto set = [this](Variable v, int64_t value) { m_moment[static_cast<int>(v)] = value; };
    set(Variable::DayOfYear, now.GetDayOfYear());
    set(Variable::DayOfMonth, day);
    set(Variable::DayOfWeek, w);
    set(Variable::HourOfDay, hour);
    set(Variable::HourOfWeek, w * 24 + hour);
    set(Variable::HourOfMonth, (day - 1) * 24 + hour);
    set(Variable::MinuteOfDay, hour * 60 + minute);
    set(Variable::MinuteOfWeek, (w * 24 + hour) * 60 + minute);
    set(Variable::MinuteOfMonth, ((day - 1) * 24 + hour) * 60 + minute);
    set(Variable::Year, year);
    set(Variable::Month, month);
    // Cut to midnight so that the distance to an operand date, also at midnight, does not depend
    // on the time of day.
    m_today = COleDateTime(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), 0, 0, 0);
}

// Children are tried in order and the first one that decides ends the loop. Without children, and
// holds while or and not do not. CRuleList::EvaluateStep repeats this logic for the flat form, so
// a change here must be made there as well.
bool CRuleBool::Evaluate(const CTarif& tariff, const CTarifRuleParam& param) const
{
    switch (m_type) {
    case kAnd:
        for (const auto& child : m_children) {
            if (!child->Evaluate(tariff, param))
                return false;
        }
        return true;
    case kOr:
        for (const auto& child : m_children) {
            if (child->Evaluate(tariff, param))
                return true;
        }
        return false;
    case kNot:
        // Not all of the children hold.
        for (const auto& child : m_children) {
            if (!child->Evaluate(tariff, param))
                return true;
        }
        return false;
    default:
        return false;
    }
}

// Takes ownership. The child must not be null, since Evaluate dereferences it unchecked.
void CRuleBool::AddChild(std::unique_ptr<CRuleCondition> child)
{
    m_children.push_back(std::move(child));
}

CRuleQuery::CRuleQuery(int32_t op, const std::string& keyword, int32_t operand1, int32_t operand2)
    : m_op(op), m_keyword(keyword), m_operand1(operand1), m_operand2(operand2), m_variable(RuleVariableOf(keyword))
{
}

bool CRuleQuery::Evaluate(const CTarif& tariff, const CTarifRuleParam& param) const
{
    return Holds(m_variable, m_op, m_operand1, m_operand2, tariff, param);
}

namespace {

// Works for a whole tariff or for a bare registration date; the type passed in selects the
// KeywordValue overload. A range includes both ends: for 8 to 18, hour 18 gives 10 and 0 and
// holds, hour 19 gives 11 and 1 and does not. A range from 22 to 6 holds for no hour, as no value
// is both at least 22 and at most 6.
template <typename Tariff>
bool HoldsFor(RuleVariable variable, int32_t op, int32_t operand1, int32_t operand2, const Tariff& tariff,
              const CTarifRuleParam& param)
{
    auto value = [&](int32_t a) { return CRuleQuery::KeywordValue(variable, op, tariff, param, a); };
    switch (op) {
    case CRuleQuery::kInRange: return value(operand1) >= 0 && value(operand2) <= 0;
    case CRuleQuery::kEq: return value(operand1) == 0;
    case CRuleQuery::kGt: return value(operand1) > 0;
    case CRuleQuery::kLt: return value(operand1) < 0;
    case CRuleQuery::kGe: return value(operand1) >= 0;
    case CRuleQuery::kLe: return value(operand1) <= 0;
    case CRuleQuery::kNe: return value(operand1) != 0;
    default: return false;
    }
}

}  // namespace

bool CRuleQuery::Holds(RuleVariable variable, int32_t op, int32_t operand1, int32_t operand2,
                       const CTarif& tariff, const CTarifRuleParam& param)
{
    return HoldsFor(variable, op, operand1, operand2, tariff, param);
}

// Gives no real answer for Calls and OnlineMinutes, as a date carries no counters. A caller has to
// compare those two itself, as the flat form in CRuleList does.
bool CRuleQuery::Holds(RuleVariable variable, int32_t op, int32_t operand1, int32_t operand2,
                       const COleDateTime& registrationDate, const CTarifRuleParam& param)
{
    return HoldsFor(variable, op, operand1, operand2, registrationDate, param);
}

int32_t CRuleQuery::RuleKeywordValue(const CTarif& tariff, const CTarifRuleParam& param, int32_t a) const
{
    return KeywordValue(m_variable, m_op, tariff, param, a);
}

int32_t CRuleQuery::KeywordValue(RuleVariable variable, int32_t op, const CTarif& tariff,
                                 const CTarifRuleParam& param, int32_t a)
{
    switch (variable) {
    // Widened before subtracting, because 5 - (-2147483648) = 2147483653 no longer fits in 32 bits
    // and a wrapped result would flip the sign.
    case Variable::Calls: return tariff::Saturate32(int64_t(tariff.GetCalls()) - a);
    case Variable::OnlineMinutes: return tariff::Saturate32(int64_t(tariff.GetOnlineMinutes()) - a);
    default: return KeywordValue(variable, op, tariff.GetRegistrationDate(), param, a);
    }
}

int32_t CRuleQuery::KeywordValue(RuleVariable variable, int32_t op, const COleDateTime& registrationDate,
                                 const CTarifRuleParam& param, int32_t a)
{
    // Relies on the enum order: every plain value of the moment stands before Holiday, and its
    // enum value is its index in the table.
    if (static_cast<int>(variable) < kMomentVariableCount)
        return tariff::Saturate32(param.MomentValue(variable) - a);

    const bool registered = registrationDate.m_dt != 0.0;
    switch (variable) {
    case Variable::Holiday:
        // A Sunday counts as a holiday even without the flag. With operand 1 the result is 0 on
        // such days and -1 on others, so "equal to 1" holds on holidays only.
        return tariff::Saturate32(int64_t(param.IsHoliday() || param.IsSunday() ? 1 : 0) - a);
    case Variable::RegisteredFor: {
        if (!registered)
            return 0;
        COleDateTimeSpan span = param.GetNow() - registrationDate;
        if (span.GetStatus() != COleDateTimeSpan::valid)
            return 0;
        return tariff::Saturate32(span.GetTotalMinutes() - a);
    }
    case Variable::RegisteredOn: {
        if (!registered) {
            // No registration date: no comparison on it may hold.
            if (op == kLt || op == kLe)
                return 1;
            return op == kNe ? 0 : -1;
        }
        COleDateTimeSpan span = registrationDate - DateFromNumber(a);
        if (span.GetStatus() != COleDateTimeSpan::valid)
            return 0;
        // Positive when the registration lies after the operand date: registered on 20 March 2024
        // at midnight, operand 20240315 gives 5, so "greater" holds.
        return tariff::Saturate32(span.GetTotalDays());
    }
    case Variable::DateIso: {
        COleDateTimeSpan span = param.Today() - DateFromNumber(a);
        if (span.GetStatus() != COleDateTimeSpan::valid)
            return 0;
        return tariff::Saturate32(span.GetTotalDays());
    }
    default: return 0;  // the counters are the tariff's, read by the other form
    }
}
