/*
 * Drives an expat parser over a document held in memory, in pieces of 1 MiB, and stops at the
 * first error.
 */
#include "tariff/XmlParse.h"

#include <algorithm>

namespace tariff {

bool ParseWholeDocument(XML_Parser parser, std::string_view xml, std::string& error)
{
    // Pieces, because the parser counts lengths in int.
    constexpr std::size_t kChunk = 1 << 20;
    std::size_t pos = 0;
    // The body runs once even for empty input, so the parser still gets its final call and reports
    // the missing root element.
    do {
        std::size_t n = std::min(kChunk, xml.size() - pos);
        bool last = pos + n == xml.size();
        if (XML_Parse(parser, xml.data() + pos, static_cast<int>(n), last ? 1 : 0) != XML_STATUS_OK) {
            error = "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
                    std::to_string(XML_GetCurrentColumnNumber(parser)) + ": " +
                    XML_ErrorString(XML_GetErrorCode(parser));
            return false;
        }
        pos += n;
    } while (pos < xml.size());
    return true;
}

}  // namespace tariff
