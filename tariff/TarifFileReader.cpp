#include "tariff/TarifFileReader.h"

#include <cstring>
#include <strings.h>
#include <unordered_map>

#include <expat.h>

#include "tariff/DataFile.h"
#include "tariff/DataFileScramble.h"
#include "tariff/Numbers.h"
#include "tariff/RuleList.h"
#include "tariff/TarifValueAssign.h"
#include "tariff/XmlParse.h"

namespace {

enum class Element : uint8_t {
    Other,
    Providerliste,
    Provider,
    Name,
    Telefonnummer,
    Username,
    Passwort,
    Anmeldepflichtig,
    Skipfirstpage,
    Freiminuten,
    Info,
    Validdate,
    Set,
    Rule,
    And,
    Or,
    Not,
    Eq,
    Ne,
    Gt,
    Lt,
    Ge,
    Le,
    InRange,
};

Element ElementOf(const char* name)
{
    struct Entry {
        const char* name;
        Element element;
    };
    static constexpr Entry kTable[] = {
        {"Provider", Element::Provider},
        {"rule", Element::Rule},
        {"set", Element::Set},
        {"eq", Element::Eq},
        {"in-range", Element::InRange},
        {"and", Element::And},
        {"or", Element::Or},
        {"not", Element::Not},
        {"ne", Element::Ne},
        {"gt", Element::Gt},
        {"lt", Element::Lt},
        {"ge", Element::Ge},
        {"le", Element::Le},
        {"name", Element::Name},
        {"telefonnummer", Element::Telefonnummer},
        {"username", Element::Username},
        {"passwort", Element::Passwort},
        {"anmeldepflichtig", Element::Anmeldepflichtig},
        {"skipfirstpage", Element::Skipfirstpage},
        {"freiminuten", Element::Freiminuten},
        {"info", Element::Info},
        {"validdate", Element::Validdate},
        {"Providerliste", Element::Providerliste},
    };
    for (const auto& entry : kTable) {
        if (entry.name[0] == name[0] && std::strcmp(entry.name, name) == 0)
            return entry.element;
    }
    return Element::Other;
}

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsCSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsCSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsNo(std::string_view text)
{
    return text.size() == 1 && (text[0] == 'N' || text[0] == 'n');
}

std::size_t CountStrings(const char** atts)
{
    std::size_t n = 0;
    while (atts[n])
        ++n;
    return n;
}

// Conditions are evaluated, copied and freed by recursion: a file nesting
// them deeper than any tariff needs is refused before it can exhaust the
// stack.
constexpr std::size_t kMaxRuleDepth = 64;

int32_t PeriodKindOf(std::string_view variable)
{
    if (variable == "online.monat" || variable == "anrufe.monat")
        return 1;
    if (variable == "online.woche" || variable == "anrufe.woche")
        return 2;
    if (variable == "online.tag" || variable == "anrufe.tag")
        return 3;
    return 0;
}

}  // namespace

struct CTarifFileReader::State {
    XML_Parser parser = nullptr;
    // Why the parse was stopped, when the file is well-formed but unusable.
    std::string refusal;
    TarifCollection tariffs;
    std::unordered_map<std::string, std::size_t> indexById;
    std::string tariffDate;

    std::unique_ptr<CTarif> tariff;
    CTarifValueAssign* values = nullptr;
    CRuleList* rules = nullptr;

    Element lastStarted = Element::Other;
    // Text is gathered until the next tag: the parser cuts it at line
    // breaks and at every entity or character reference.
    std::string text;
    // Per open element: the element if its start took effect, so the end
    // of one that was ignored (a nested Provider, an and outside a rule)
    // leaves the state alone.
    std::vector<Element> open;

    void StartElement(const char* name, const char** atts);
    void EndElement();
    void FlushText();
    void ApplyText(std::string_view line);

    bool StartProvider(const char** atts);
    bool StartRule();
    void ReadSet(const char** atts);
    bool StartBool(int32_t type);
    void ReadComparison(Element element, const char** atts);
    void AddQuery(int32_t op, RuleVariable variable, int32_t operand1, int32_t operand2 = 0);
    void EndProvider();
    // Whether text now goes anywhere: only that of the text elements of a
    // provider does, so the blanks between all other elements are not kept.
    bool TakesText() const;
};

void CTarifFileReader::State::StartElement(const char* name, const char** atts)
{
    FlushText();
    Element element = ElementOf(name);
    lastStarted = element;
    bool effect = false;
    switch (element) {
    case Element::Provider: effect = StartProvider(atts); break;
    case Element::Rule: effect = StartRule(); break;
    case Element::Set: ReadSet(atts); break;
    case Element::And: effect = StartBool(CRuleBool::kAnd); break;
    case Element::Or: effect = StartBool(CRuleBool::kOr); break;
    case Element::Not: effect = StartBool(CRuleBool::kNot); break;
    case Element::Eq:
    case Element::Ne:
    case Element::Gt:
    case Element::Lt:
    case Element::Ge:
    case Element::Le:
    case Element::InRange: ReadComparison(element, atts); break;
    case Element::Providerliste:
        for (std::size_t i = 0; atts[i] && atts[i + 1]; i += 2) {
            if (std::strcmp(atts[i], "date") == 0)
                tariffDate = atts[i + 1];
        }
        break;
    default: break;
    }
    open.push_back(effect ? element : Element::Other);
}

void CTarifFileReader::State::EndElement()
{
    FlushText();
    Element element = open.empty() ? Element::Other : open.back();
    if (!open.empty())
        open.pop_back();
    switch (element) {
    case Element::Provider: EndProvider(); break;
    case Element::Rule:
        if (rules)
            rules->EndRule();
        values = nullptr;
        break;
    case Element::And:
    case Element::Or:
    case Element::Not:
        // A rule nested in this node may have closed the tree already.
        if (rules)
            rules->CloseNode();
        break;
    default: break;
    }
}

bool CTarifFileReader::State::StartProvider(const char** atts)
{
    if (tariff)
        return false;  // a provider inside a provider has no place
    tariff = std::make_unique<CTarif>();
    auto defaults = std::make_unique<CTarifValueAssign>();
    values = defaults.get();
    tariff->SetDefaultValues(std::move(defaults));
    rules = nullptr;
    for (std::size_t i = 0; atts[i] && atts[i + 1]; i += 2) {
        if (std::strcmp(atts[i], "id") == 0)
            tariff->SetId(atts[i + 1]);
        else if (std::strcmp(atts[i], "active") == 0)
            tariff->SetActive(strcasecmp(atts[i + 1], "n") != 0);
    }
    return true;
}

bool CTarifFileReader::State::StartRule()
{
    if (!tariff)
        return false;
    if (!rules) {
        auto list = std::make_unique<CRuleList>();
        rules = list.get();
        tariff->SetRules(std::move(list));
    }
    values = &rules->BeginRule();
    return true;
}

void CTarifFileReader::State::ReadSet(const char** atts)
{
    if (!values)
        return;
    // Attributes count by position: wherever a string of the flat list
    // (names and values alike) is a keyword, the string two places on is
    // its number.
    std::size_t count = CountStrings(atts);
    for (std::size_t i = 0; i < count;) {
        std::string_view word = atts[i];
        if (i + 2 >= count) {
            ++i;
            continue;
        }
        const char* number = atts[i + 2];
        if (word == "takt")
            values->SetPulse(tariff::AtoiC(number));
        else if (word == "preis")
            values->SetPrice(static_cast<float>(tariff::AtofC(number)));
        else if (word == "grundgebuehr")
            values->SetBasicFee(static_cast<float>(tariff::AtofC(number)));
        else if (word == "freimin")
            values->SetFreeMinutes(tariff::AtoiC(number));
        else if (word == "pfgeinwahl")
            values->SetDialInFee(static_cast<float>(tariff::AtofC(number)));
        else {
            ++i;
            continue;
        }
        i += 3;
    }
}

bool CTarifFileReader::State::StartBool(int32_t type)
{
    if (rules && rules->OpenDepth() >= kMaxRuleDepth) {
        if (refusal.empty()) {
            refusal = "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
                      std::to_string(XML_GetCurrentColumnNumber(parser)) + ": rules nested deeper than " +
                      std::to_string(kMaxRuleDepth) + " levels";
            XML_StopParser(parser, XML_FALSE);
        }
        return false;
    }
    return rules && rules->OpenNode(type);
}

void CTarifFileReader::State::AddQuery(int32_t op, RuleVariable variable, int32_t operand1, int32_t operand2)
{
    rules->AddQuery(op, variable, operand1, operand2);
}

void CTarifFileReader::State::ReadComparison(Element element, const char** atts)
{
    if (!tariff || CountStrings(atts) < 4)
        return;
    const std::string_view name = atts[1];
    const std::string_view operand = atts[3];

    if (int32_t kind = PeriodKindOf(name))
        tariff->SetPeriodKind(kind);
    if (name.find("anrufe") != std::string_view::npos)
        tariff->SetCountsCalls(true);
    if (!rules || !rules->HasOpenNode())
        return;
    const RuleVariable variable = RuleVariableOf(name);

    switch (element) {
    case Element::Eq:
    case Element::Ne: {
        int32_t op = element == Element::Eq ? CRuleQuery::kEq : CRuleQuery::kNe;
        int32_t value = name == "feiertag" ? (operand == "N" ? 0 : 1) : tariff::AtoiC(operand);
        AddQuery(op, variable, value);
        return;
    }
    case Element::Gt: AddQuery(CRuleQuery::kGt, variable, tariff::AtoiC(operand)); return;
    case Element::Lt: AddQuery(CRuleQuery::kLt, variable, tariff::AtoiC(operand)); return;
    case Element::Ge: AddQuery(CRuleQuery::kGe, variable, tariff::AtoiC(operand)); return;
    case Element::Le: AddQuery(CRuleQuery::kLe, variable, tariff::AtoiC(operand)); return;
    default: break;
    }

    if (operand.find(',') == std::string_view::npos) {
        std::size_t dash = operand.find('-');
        if (dash == std::string_view::npos)
            AddQuery(CRuleQuery::kInRange, variable, 0, tariff::AtoiC(operand));
        else
            AddQuery(CRuleQuery::kInRange, variable, tariff::AtoiC(operand.substr(0, dash)),
                     tariff::AtoiC(operand.substr(dash + 1)));
        return;
    }

    // A list: any of its pieces, each a value, a range, "from-" or "-to".
    StartBool(CRuleBool::kOr);
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = operand.find(',', start);
        std::string_view piece = operand.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                       : comma - start);
        std::size_t dash = piece.find('-');
        if (dash == std::string_view::npos)
            AddQuery(CRuleQuery::kEq, variable, tariff::AtoiC(piece));
        else if (dash > 0 && dash + 1 < piece.size())
            AddQuery(CRuleQuery::kInRange, variable, tariff::AtoiC(piece.substr(0, dash)),
                     tariff::AtoiC(piece.substr(dash + 1)));
        else if (dash + 1 == piece.size())
            AddQuery(CRuleQuery::kGe, variable, tariff::AtoiC(piece.substr(0, dash)));
        else
            AddQuery(CRuleQuery::kLe, variable, tariff::AtoiC(piece.substr(dash + 1)));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    rules->CloseNode();
}

void CTarifFileReader::State::EndProvider()
{
    if (!tariff)
        return;
    if (rules)
        rules->FinishBuilding();
    if (!tariff->GetId().empty()) {
        std::string id = tariff->GetId();
        auto found = indexById.find(id);
        if (found != indexById.end()) {
            tariffs[found->second] = std::move(tariff);
        } else {
            indexById.emplace(id, tariffs.size());
            tariffs.push_back(std::move(tariff));
        }
    }
    tariff.reset();
    values = nullptr;
    rules = nullptr;
}

bool CTarifFileReader::State::TakesText() const
{
    if (!tariff)
        return false;
    switch (lastStarted) {
    case Element::Name:
    case Element::Telefonnummer:
    case Element::Username:
    case Element::Passwort:
    case Element::Anmeldepflichtig:
    case Element::Skipfirstpage:
    case Element::Freiminuten:
    case Element::Info:
    case Element::Validdate: return true;
    default: return false;
    }
}

void CTarifFileReader::State::FlushText()
{
    if (text.empty())
        return;
    std::string_view all = text;
    std::size_t start = 0;
    for (;;) {
        std::size_t newline = all.find('\n', start);
        std::string_view line = Trim(all.substr(start, newline == std::string_view::npos
                                                           ? std::string_view::npos
                                                           : newline - start));
        if (!line.empty())
            ApplyText(line);
        if (newline == std::string_view::npos)
            break;
        start = newline + 1;
    }
    text.clear();
}

void CTarifFileReader::State::ApplyText(std::string_view line)
{
    if (!tariff)
        return;  // text outside a provider belongs to nobody
    switch (lastStarted) {
    case Element::Name: {
        std::string name(line);
        if (name[0] >= 'a' && name[0] <= 'z')
            name[0] = static_cast<char>(name[0] - 'a' + 'A');
        tariff->SetName(name);
        break;
    }
    case Element::Telefonnummer: tariff->SetPhoneNumber(std::string(line)); break;
    case Element::Username: tariff->SetUserName(std::string(line)); break;
    case Element::Passwort: tariff->SetPassword(std::string(line)); break;
    case Element::Anmeldepflichtig: tariff->SetRegistrationRequired(!IsNo(line)); break;
    case Element::Skipfirstpage: tariff->SetSkipFirstPage(!IsNo(line)); break;
    case Element::Freiminuten: tariff->SetHasFreeMinutes(!IsNo(line)); break;
    case Element::Info: tariff->AppendInfo(std::string(line)); break;
    case Element::Validdate: tariff->SetValidDate(std::string(line)); break;
    default: break;
    }
}

namespace {

void XMLCALL OnStart(void* userData, const XML_Char* name, const XML_Char** atts)
{
    static_cast<CTarifFileReader::State*>(userData)->StartElement(name, atts);
}

void XMLCALL OnEnd(void* userData, const XML_Char*)
{
    static_cast<CTarifFileReader::State*>(userData)->EndElement();
}

void XMLCALL OnText(void* userData, const XML_Char* s, int len)
{
    auto* state = static_cast<CTarifFileReader::State*>(userData);
    if (!state->TakesText())
        return;
    // Blanks before the first word of a text are trimmed away anyway: most
    // pieces are the indentation between two elements.
    if (state->text.empty()) {
        int i = 0;
        while (i < len && IsCSpace(s[i]))
            ++i;
        s += i;
        len -= i;
    }
    state->text.append(s, static_cast<std::size_t>(len));
}

}  // namespace

CTarifFileReader::CTarifFileReader() = default;
CTarifFileReader::~CTarifFileReader() = default;

TarifCollection CTarifFileReader::TakeTariffs()
{
    return std::move(m_tariffs);
}

bool CTarifFileReader::Parse(std::string_view xml)
{
    m_tariffs.clear();
    m_tariffDate.clear();
    m_error.clear();

    State state;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        m_error = "out of memory";
        return false;
    }
    state.parser = parser;
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);

    bool ok = tariff::ParseWholeDocument(parser, xml, m_error);
    XML_ParserFree(parser);
    if (!ok) {
        if (!state.refusal.empty())
            m_error = state.refusal;
        return false;
    }
    m_tariffs = std::move(state.tariffs);
    m_tariffDate = std::move(state.tariffDate);
    return true;
}

bool CTarifFileReader::LoadFile(const std::filesystem::path& file, bool scrambled)
{
    std::string bytes;
    if (!tariff::ReadWholeFile(file, bytes, m_error)) {
        m_tariffs.clear();
        return false;
    }
    if (scrambled)
        DescrambleDataFile(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    if (Parse(bytes))
        return true;
    m_error = file.string() + ": not a valid tariff file (" + m_error + ")";
    return false;
}

bool CTarifFileReader::LoadScrambled(const std::filesystem::path& file)
{
    return LoadFile(file, true);
}

bool CTarifFileReader::LoadPlain(const std::filesystem::path& file)
{
    return LoadFile(file, false);
}
