#pragma once

#include <optional>
#include <string>

#include "platform/WinTypes.h"

class CTarif;
class KelpoStrings;

// First parameters of the main window's dial progress messages besides the
// RAS connection states: the attempt number follows in the second
// parameter; the mailbox check is being asked.
inline constexpr int kDialStatusAttempt = 1026;
inline constexpr int kDialStatusMailRequest = 1028;

// What one dial progress message writes into the main window: the status
// line, the information field, or neither.
struct DialStatusTexts {
    std::optional<std::string> statusLine;
    std::optional<std::string> infoField;
};

// The texts of a progress message (first parameter: a DialStateWord or one
// of the codes above). dialedNumber is shown while dialing; once the user
// has cancelled, the dial's steps leave the status line empty; provider
// names the attempt (null: none chosen).
DialStatusTexts GetDialStatusTexts(platform::WPARAM first, platform::LPARAM second, const std::string& dialedNumber,
                                   bool cancelled, const CTarif* provider, const KelpoStrings& strings);
