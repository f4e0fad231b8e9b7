#pragma once

#include <string>
#include <string_view>

// The program's URL encoding: a blank becomes "+", the characters that
// would break a query (% < > ? & + = " | #) and the German umlauts and
// sharp s become "%" with the two upper-case hex digits of their
// Windows-1252 byte; everything else is copied. Umlauts may come as UTF-8
// or as Windows-1252 bytes.
std::string UrlEncode(std::string_view text);

// Every byte that is not an ASCII letter or digit as "%" and two upper-case
// hex digits.
std::string PercentEncode(std::string_view text);
