#pragma once

#include <string>
#include <vector>

// The number rules of the dialer protection. Numbers are compared on their
// digits only. A searched text counts at the start of the number, or at the
// place right behind a call-by-call prefix: at position 5 behind a "010xx"
// prefix, at 7 behind a "019xxxx" one. Anywhere else it is part of an
// ordinary number, and a first occurrence somewhere inside the prefix must
// not hide the one that matters ("01090" + "00...").
namespace protection {

// Whether a call-by-call prefix of the length that ends at position opens the digits.
bool IsPrefixedCallByCall(const std::string& digits, size_t position);

// Whether text stands at the start of the digits or right behind a call-by-call prefix.
bool StandsAtDialPosition(const std::string& digits, const std::string& text);

// International numbers ("00") and the prefixes of the list (each line's
// part before its last comma, digits only; a line without digits counts for
// nothing), at the start or behind a call-by-call prefix.
bool IsDialerNumber(const std::string& number, const std::vector<std::string>& prefixLines);

// Whether number is one of the program's own numbers, dialed as it is or
// behind the dial prefix (digits compared).
bool IsOwnNumber(const std::string& number, const std::vector<std::string>& ownNumbers,
                 const std::string& dialPrefix);

}  // namespace protection
