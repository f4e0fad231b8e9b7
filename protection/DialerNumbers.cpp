/*
 * Reduces numbers to their digits and compares them with "00", the listed prefixes and the
 * program's own numbers. IsDialerNumber sends every search through StandsAtDialPosition, while
 * IsOwnNumber needs the whole number to match.
 */
#include "protection/DialerNumbers.h"

#include "brindl/UT_RAS.h"
#include "foundation/ProtectedValues.h"

namespace protection {

bool IsPrefixedCallByCall(const std::string& digits, size_t position)
{
    return CUT_RAS::CheckCallByCall(digits, static_cast<int>(position));
}

bool StandsAtDialPosition(const std::string& digits, const std::string& text)
{
    // Empty text would match at the start of every number, so a list line without digits would
    // make every number a dialer number.
    if (text.empty())
        return false;
    if (digits.compare(0, text.size(), text) == 0)
        return true;
    for (size_t position : {size_t{5}, size_t{7}}) {
        // The length is tested first because compare throws when position lies beyond the end.
        // "0109000491" has "00" at 5, which counts if CheckCallByCall accepts "01090".
        if (digits.size() >= position + text.size() && digits.compare(position, text.size(), text) == 0 &&
            IsPrefixedCallByCall(digits, position))
            return true;
    }
    return false;
}

bool IsDialerNumber(const std::string& number, const std::vector<std::string>& prefixLines)
{
    const std::string digits = GetDigitsOnly(number);
    if (StandsAtDialPosition(digits, "00"))
        return true;
    for (const std::string& line : prefixLines) {
        std::string prefix, description;
        SplitAtLastComma(line, prefix, description);
        if (StandsAtDialPosition(digits, GetDigitsOnly(prefix)))
            return true;
    }
    return false;
}

bool IsOwnNumber(const std::string& number, const std::vector<std::string>& ownNumbers,
                 const std::string& dialPrefix)
{
    const std::string digits = GetDigitsOnly(number);
    const std::string prefix = GetDigitsOnly(dialPrefix);
    for (const std::string& own : ownNumbers) {
        const std::string ownDigits = GetDigitsOnly(own);
        if (ownDigits.empty())
            continue;
        // With prefix "0" and own number "12345", both "12345" and "012345" match.
        if (digits == ownDigits || (!prefix.empty() && digits == prefix + ownDigits))
            return true;
    }
    return false;
}

}  // namespace protection
