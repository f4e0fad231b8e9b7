/*
 * Reads numbers and dates from the front of a text. ParseDateTime lets TakeLeadingInt eat one
 * field after another from a copy, so the caller's text stays whole.
 */
#include "foundation/TextParse.h"

#include "platform/Text.h"

int TakeLeadingInt(std::string& text, char separator)
{
    size_t at = text.find(separator);
    if (at == std::string::npos)
        return -1;
    int value = platform::LeadingInt(std::string_view(text).substr(0, at));
    text.erase(0, at + 1);
    return value;
}

bool ParseDateTime(const std::string& text, COleDateTime& date)
{
    std::string rest = text;
    int fields[5];
    const char separators[] = {'-', '-', ' ', ':', ':'};
    for (int n = 0; n < 5; ++n) {
        // A missing separator is told apart from a field reading -1.
        if (rest.find(separators[n]) == std::string::npos)
            return false;
        fields[n] = TakeLeadingInt(rest, separators[n]);
    }
    // Five separators part six fields: from "2006-08-30 15:26:54" the loop leaves "54". Parsing
    // into a local date keeps the caller's date unchanged on failure.
    int second = platform::LeadingInt(rest);
    COleDateTime parsed;
    if (parsed.SetDateTime(fields[0], fields[1], fields[2], fields[3], fields[4], second) != 0)
        return false;
    date = parsed;
    return true;
}
