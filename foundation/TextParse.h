#pragma once

#include <string>

#include "platform/OleDateTime.h"

// The decimal number in front of the first separator; the text is cut to
// what follows the separator. -1, and the text unchanged, without one.
int TakeLeadingInt(std::string& text, char separator);

// Reads "%Y-%m-%d %H:%M:%S". False, with the date untouched, when a
// separator is missing or the fields form no valid date and time.
bool ParseDateTime(const std::string& text, COleDateTime& date);
