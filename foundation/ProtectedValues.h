#pragma once

#include <string>
#include <vector>

// Text helpers of the dialer protection's lists. The protected values
// themselves (enciphered names, signed enciphered data under the
// protection's own registry key) are operations of CSettings.

// Splits at the last comma; without a comma the whole text is the first part.
void SplitAtLastComma(const std::string& text, std::string& first, std::string& second);
// Only the decimal digits of the text.
std::string GetDigitsOnly(const std::string& text);
// The fields of every complete line of a protected list ("\t\t\t" ends
// each field, "\n" each line); what follows the last separator of a line,
// and a last part without line feed, are dropped.
std::vector<std::vector<std::string>> ProtectedListLines(const std::string& text);
