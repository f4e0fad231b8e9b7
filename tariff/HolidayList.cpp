/*
 * Collects holiday dates from XML: Load reads the file into memory, Parse runs expat over it, and
 * OnStart turns each matching element into a date. IsHoliday then searches the collected list.
 */
#include "tariff/HolidayList.h"

#include <algorithm>
#include <cstring>

#include <expat.h>

#include "platform/Env.h"
#include "tariff/DataFile.h"
#include "tariff/Numbers.h"
#include "tariff/XmlParse.h"

namespace {

// "YYYYMMDD" by character position, each part read like atoi, so a short or
// odd text gives an invalid date that matches nothing.
COleDateTime DateFromText(std::string_view text)
{
    // A part that starts past the end counts as 0: "202412" gives year 2024, month 12 and day 0.
    auto part = [&](std::size_t pos, std::size_t len) {
        return pos < text.size() ? tariff::AtoiC(text.substr(pos, len)) : 0;
    };
    return COleDateTime(part(0, 4), part(4, 2), part(6, 2), 0, 0, 0);
}

void XMLCALL OnStart(void* userData, const XML_Char* name, const XML_Char** atts)
{
    // expat passes names and values in turn, ended by a null, so atts[1] is the first attribute's
    // value, whatever its name.
    if (std::strcmp(name, "feiertag") != 0 || !atts[0] || !atts[1])
        return;
    static_cast<std::vector<COleDateTime>*>(userData)->push_back(DateFromText(atts[1]));
}

}  // namespace

bool CHolidayList::Load()
{
    return Load(platform::ProgramFolder() / "Feiertags.dat");
}

bool CHolidayList::Load(const std::filesystem::path& file)
{
    std::string bytes;
    if (!tariff::ReadWholeFile(file, bytes, m_error))
        return false;
    if (Parse(bytes))
        return true;
    // Parse gives only the reason, so the path is put in front here; ReadWholeFile's message
    // already has it.
    m_error = file.string() + ": " + m_error;
    return false;
}

bool CHolidayList::Parse(std::string_view xml)
{
    // Filled by OnStart through the user data pointer, so a failed parse leaves m_dates untouched.
    std::vector<COleDateTime> found;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        m_error = "out of memory";
        return false;
    }
    XML_SetUserData(parser, &found);
    XML_SetStartElementHandler(parser, OnStart);
    bool ok = tariff::ParseWholeDocument(parser, xml, m_error);
    XML_ParserFree(parser);
    if (!ok)
        return false;
    m_error.clear();
    m_dates.insert(m_dates.end(), found.begin(), found.end());
    return true;
}

bool CHolidayList::IsHoliday(const COleDateTime& date) const
{
    return std::find(m_dates.begin(), m_dates.end(), date) != m_dates.end();
}
