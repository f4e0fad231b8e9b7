#include "tariff/RuleCondition.h"

#include <string_view>

#include "tariff/Numbers.h"
#include "tariff/Tarif.h"

enum class CRuleQuery::Variable : uint8_t {
    DayOfYear,
    DayOfMonth,
    DayOfWeek,
    HourOfDay,
    HourOfWeek,
    HourOfMonth,
    MinuteOfDay,
    MinuteOfWeek,
    MinuteOfMonth,
    Holiday,
    Calls,
    OnlineMinutes,
    RegisteredFor,
    RegisteredOn,
    DateIso,
    Year,
    Month,
    Unknown,
};

namespace {

using Variable = CRuleQuery::Variable;

Variable LookUp(std::string_view name)
{
    struct Entry {
        std::string_view name;
        Variable variable;
    };
    static constexpr Entry kTable[] = {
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
    for (const auto& entry : kTable) {
        if (entry.name == name)
            return entry.variable;
    }
    return Variable::Unknown;
}

// An operand written as the number YYYYMMDD, at midnight.
COleDateTime DateFromNumber(int32_t a)
{
    return COleDateTime(a / 10000, (a % 10000) / 100, a % 100, 0, 0, 0);
}

bool HasRegistration(const CTarif& tariff)
{
    return tariff.GetRegistrationDate().m_dt != 0.0;
}

}  // namespace

CTarifRuleParam::CTarifRuleParam(const COleDateTime& now, bool isHoliday) : m_isHoliday(isHoliday)
{
    SetNow(now);
}

void CTarifRuleParam::SetNow(const COleDateTime& now)
{
    m_now = now;
    m_year = now.GetYear();
    m_month = now.GetMonth();
    m_day = now.GetDay();
    m_hour = now.GetHour();
    m_minute = now.GetMinute();
    m_weekDay = now.GetDayOfWeek() - 1;
    m_dayOfYear = now.GetDayOfYear();
    m_nowValid = m_year != COleDateTime::kError;
    m_today = m_nowValid ? COleDateTime(m_year, m_month, m_day, 0, 0, 0) : COleDateTime();
    if (!m_nowValid)
        m_today.SetStatus(COleDateTime::invalid);
}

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

void CRuleBool::AddChild(std::unique_ptr<CRuleCondition> child)
{
    m_children.push_back(std::move(child));
}

CRuleQuery::CRuleQuery(int32_t op, const std::string& keyword, int32_t operand1, int32_t operand2)
    : m_op(op), m_keyword(keyword), m_operand1(operand1), m_operand2(operand2), m_variable(LookUp(keyword))
{
}

bool CRuleQuery::Evaluate(const CTarif& tariff, const CTarifRuleParam& param) const
{
    switch (m_op) {
    case kInRange:
        return RuleKeywordValue(tariff, param, m_operand1) >= 0 &&
               RuleKeywordValue(tariff, param, m_operand2) <= 0;
    case kEq: return RuleKeywordValue(tariff, param, m_operand1) == 0;
    case kGt: return RuleKeywordValue(tariff, param, m_operand1) > 0;
    case kLt: return RuleKeywordValue(tariff, param, m_operand1) < 0;
    case kGe: return RuleKeywordValue(tariff, param, m_operand1) >= 0;
    case kLe: return RuleKeywordValue(tariff, param, m_operand1) <= 0;
    case kNe: return RuleKeywordValue(tariff, param, m_operand1) != 0;
    default: return false;
    }
}

int32_t CRuleQuery::RuleKeywordValue(const CTarif& tariff, const CTarifRuleParam& param, int32_t a) const
{
    auto minus = [a](int64_t value) { return tariff::Saturate32(value - a); };
    const bool needsNow = m_variable != Variable::Calls && m_variable != Variable::OnlineMinutes &&
                          m_variable != Variable::Unknown && m_variable != Variable::Holiday &&
                          m_variable != Variable::RegisteredOn;
    if (needsNow && !param.NowValid())
        return 0;

    const int64_t w = param.WeekDay();
    const int64_t hour = param.Hour();
    const int64_t day = param.Day();
    switch (m_variable) {
    case Variable::DayOfYear: return minus(param.DayOfYear());
    case Variable::DayOfMonth: return minus(day);
    case Variable::DayOfWeek: return minus(w);
    case Variable::HourOfDay: return minus(hour);
    case Variable::HourOfWeek: return minus(w * 24 + hour);
    case Variable::HourOfMonth: return minus((day - 1) * 24 + hour);
    case Variable::MinuteOfDay: return minus(hour * 60 + param.Minute());
    case Variable::MinuteOfWeek: return minus((w * 24 + hour) * 60 + param.Minute());
    case Variable::MinuteOfMonth: return minus(((day - 1) * 24 + hour) * 60 + param.Minute());
    case Variable::Holiday:
        return minus(param.IsHoliday() || (param.NowValid() && param.WeekDay() == 0) ? 1 : 0);
    case Variable::Calls: return minus(tariff.GetCalls());
    case Variable::OnlineMinutes: return minus(tariff.GetOnlineMinutes());
    case Variable::RegisteredFor: {
        if (!HasRegistration(tariff))
            return 0;
        COleDateTimeSpan span = param.GetNow() - tariff.GetRegistrationDate();
        if (span.GetStatus() != COleDateTimeSpan::valid)
            return 0;
        return tariff::Saturate32(span.GetTotalMinutes() - a);
    }
    case Variable::RegisteredOn: {
        if (!HasRegistration(tariff)) {
            // No registration date: no comparison on it may hold.
            if (m_op == kLt || m_op == kLe)
                return 1;
            return m_op == kNe ? 0 : -1;
        }
        COleDateTimeSpan span = tariff.GetRegistrationDate() - DateFromNumber(a);
        if (span.GetStatus() != COleDateTimeSpan::valid)
            return 0;
        return tariff::Saturate32(span.GetTotalDays());
    }
    case Variable::DateIso: {
        COleDateTimeSpan span = param.Today() - DateFromNumber(a);
        if (span.GetStatus() != COleDateTimeSpan::valid)
            return 0;
        return tariff::Saturate32(span.GetTotalDays());
    }
    case Variable::Year: return minus(param.Year());
    case Variable::Month: return minus(param.Month());
    case Variable::Unknown: break;
    }
    return 0;
}
