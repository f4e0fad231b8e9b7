#include "tariff/Tarif.h"

#include <bit>
#include <cstring>

#include "tariff/Numbers.h"
#include "tariff/RuleList.h"
#include "tariff/TarifValueAssign.h"

namespace {

// Windows-1252 byte of each folded umlaut, by the second byte of its UTF-8 pair.
int FoldedUmlaut(unsigned char second)
{
    switch (second) {
    case 0x84: return 0xC4;  // Ä
    case 0x96: return 0xD6;  // Ö
    case 0x9C: return 0xDC;  // Ü
    case 0x9F: return 0xDF;  // ß
    case 0xA4: return 0xE4;  // ä
    case 0xB6: return 0xF6;  // ö
    case 0xBC: return 0xFC;  // ü
    default: return -1;
    }
}

void Fold(std::string& text, bool keepUtf8)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c != 0xC3) {
            out += text[i];
            continue;
        }
        if (i + 1 == text.size())
            break;
        int folded = FoldedUmlaut(static_cast<unsigned char>(text[i + 1]));
        if (folded >= 0) {
            if (keepUtf8) {
                out += text[i];
                out += text[i + 1];
            } else {
                out += static_cast<char>(folded);
            }
        }
        ++i;
    }
    text.swap(out);
}

std::string Folded(std::string text)
{
    FoldUtf8UmlautsKeepUtf8(text);
    return text;
}

}  // namespace

void FoldUtf8Umlauts(std::string& text)
{
    Fold(text, false);
}

void FoldUtf8UmlautsKeepUtf8(std::string& text)
{
    Fold(text, true);
}

CTarif::CTarif() = default;
CTarif::~CTarif() = default;

void CTarif::SetId(const std::string& id)
{
    MarkChanged();
    m_id = Folded(id);
}

void CTarif::SetName(const std::string& name)
{
    MarkChanged();
    m_name = Folded(name);
}

void CTarif::SetUserName(const std::string& userName)
{
    m_userName = Folded(userName);
}

void CTarif::SetPassword(const std::string& password)
{
    m_password = Folded(password);
}

void CTarif::AppendInfo(const std::string& line)
{
    if (m_info.empty()) {
        m_info = Folded(line);
    } else {
        m_info += "\n";
        m_info += Folded(line);
    }
}

uint8_t CTarif::StateOf(const Live& live)
{
    auto unset = [](const COleDateTime& date) {
        return date.m_status == COleDateTime::valid && std::bit_cast<uint64_t>(date.m_dt) == 0;
    };
    return static_cast<uint8_t>((live.active ? kActive : 0) | (live.registrationRequired ? kRegistrationRequired : 0) |
                                (live.registered ? kRegistered : 0) |
                                (live.registrationDate.m_dt != 0 ? kHasRegistration : 0) |
                                (live.calls == 0 && live.onlineMinutes == 0 && unset(live.registrationDate)
                                     ? kCountersUnset
                                     : 0) |
                                (unset(live.periodEnd) ? kPeriodEndUnset : 0));
}

void CTarif::KeepLiveIn(const LivePlace* place)
{
    Live& live = place ? *place->live : m_ownLive;
    Values& values = place ? *place->values : m_ownValues;
    uint8_t& state = place ? *place->state : m_ownState;
    if (&live == m_pLive)
        return;
    live = *m_pLive;
    values = *m_pValues;
    state = *m_pState;
    m_pLive = &live;
    m_pValues = &values;
    m_pState = &state;
}

void CTarif::SetDefaultValues(std::unique_ptr<CTarifValueAssign> values)
{
    MarkChanged();
    m_pDefaultValues = std::move(values);
}

void CTarif::SetRules(std::unique_ptr<CRuleList> rules)
{
    MarkChanged();
    m_pRules = std::move(rules);
}

void CTarif::ApplyValues(const CTarifRuleParam& param)
{
    if (m_pDefaultValues)
        m_pDefaultValues->Apply(*this, true);
    if (m_pRules)
        m_pRules->Apply(*this, param);
}

CTarif::RankKey CTarif::GetRankKey() const
{
    return {m_pValues->price,      m_pValues->dialInFee,           m_pValues->basicFee,
            m_pValues->pulse,      m_pLive->registered,            m_pLive->registrationRequired,
            m_pLive->periodEnd,    m_name.c_str()};
}

int CTarif::CompareKeys(const RankKey& a, const RankKey& b)
{
    return CompareFields(a, b, [](const RankKey& x, const RankKey& y) {
        int names = std::strcmp(x.name, y.name);
        return names < 0 ? -1 : (names > 0 ? 1 : 0);
    });
}

int CTarif::Compare(const CTarif& other, const CTarifSortParam*) const
{
    return CompareKeys(GetRankKey(), other.GetRankKey());
}

void CTarif::SetValidDate(const std::string& date)
{
    MarkChanged();
    m_validDate = date;
    int day = 1, month = 1, year = 2004;
    std::size_t firstPoint = m_validDate.find('.');
    if (firstPoint != std::string::npos) {
        day = tariff::AtoiC(std::string_view(m_validDate).substr(0, firstPoint));
        std::string_view rest = std::string_view(m_validDate).substr(firstPoint + 1);
        std::size_t secondPoint = rest.find('.');
        if (secondPoint != std::string_view::npos) {
            month = tariff::AtoiC(rest.substr(0, secondPoint));
            year = tariff::AtoiC(rest.substr(secondPoint + 1));
        }
    }
    m_lastValidDay = COleDateTime(year, month, day, 0, 0, 0);
}

bool CTarif::IsValid() const
{
    COleDateTime now = COleDateTime::GetCurrentTime();
    return IsValidOn(COleDateTime(now.GetYear(), now.GetMonth(), now.GetDay(), 0, 0, 0));
}

bool CTarif::IsValidOn(const COleDateTime& todayMidnight) const
{
    if (m_id == kFallbackTarifId)
        return true;
    if (m_lastValidDay.GetStatus() != COleDateTime::valid)
        return false;
    return m_lastValidDay >= todayMidnight;
}
