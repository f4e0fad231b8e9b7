#pragma once

#include <string>

// Text helpers of the dialer protection's lists. The protected values
// themselves (enciphered names, signed enciphered data under the
// protection's own registry key) are operations of CSettings.

// Splits at the last comma; without a comma the whole text is the first part.
void SplitAtLastComma(const std::string& text, std::string& first, std::string& second);
// Only the decimal digits of the text.
std::string GetDigitsOnly(const std::string& text);
