#pragma once

#include <string>
#include <string_view>

#include <expat.h>

namespace tariff {

// Feeds a whole document to the parser, the last piece marked final, so a
// document cut short is an error rather than a shorter success. On error
// the reason ("line L, column C: ...") goes to error.
bool ParseWholeDocument(XML_Parser parser, std::string_view xml, std::string& error);

}  // namespace tariff
