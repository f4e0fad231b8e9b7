#include "tariff/Tarif.h"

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

template <typename T>
int Order(T a, T b)
{
    if (a < b)
        return -1;
    if (b < a)
        return 1;
    return 0;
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
    m_id = Folded(id);
}

void CTarif::SetName(const std::string& name)
{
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

void CTarif::SetDefaultValues(std::unique_ptr<CTarifValueAssign> values)
{
    m_pDefaultValues = std::move(values);
}

void CTarif::SetRules(std::unique_ptr<CRuleList> rules)
{
    m_pRules = std::move(rules);
}

void CTarif::ApplyValues(const CTarifRuleParam& param)
{
    if (m_pDefaultValues)
        m_pDefaultValues->Apply(*this, true);
    if (m_pRules)
        m_pRules->Apply(*this, param);
}

int CTarif::Compare(const CTarif& other, const CTarifSortParam*) const
{
    if (int o = Order(m_price, other.m_price))
        return o;
    if (m_periodEnd != other.m_periodEnd) {
        // Anything but two valid dates in order puts this one after.
        return m_periodEnd < other.m_periodEnd ? -1 : 1;
    }
    if (int o = Order(m_dialInFee, other.m_dialInFee))
        return o;
    if (int o = Order(m_pulse, other.m_pulse))
        return o;
    if (int o = Order(m_basicFee, other.m_basicFee))
        return o;
    if (m_registered != other.m_registered)
        return m_registered ? -1 : 1;
    if (m_registrationRequired != other.m_registrationRequired)
        return m_registrationRequired ? 1 : -1;
    int names = std::strcmp(m_name.c_str(), other.m_name.c_str());
    return names < 0 ? -1 : (names > 0 ? 1 : 0);
}

bool CTarif::IsValid() const
{
    return IsValid(COleDateTime::GetCurrentTime());
}

bool CTarif::IsValid(const COleDateTime& moment) const
{
    if (m_id == kFallbackTarifId)
        return true;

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
    COleDateTime lastDay(year, month, day, 0, 0, 0);
    if (lastDay.GetStatus() != COleDateTime::valid)
        return false;
    COleDateTime today(moment.GetYear(), moment.GetMonth(), moment.GetDay(), 0, 0, 0);
    return lastDay >= today;
}
