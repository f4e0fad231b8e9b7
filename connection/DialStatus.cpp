#include "connection/DialStatus.h"

#include "foundation/KelpoStrings.h"
#include "tariff/Tarif.h"

DialStatusTexts GetDialStatusTexts(platform::WPARAM first, platform::LPARAM second, const std::string& dialedNumber,
                                   bool cancelled, const CTarif* provider, const KelpoStrings& strings)
{
    DialStatusTexts texts;
    switch (platform::LOWORD(first)) {
    case 0:
        texts.statusLine = strings.GetString(5746);
        break;
    case 1:
        texts.statusLine = strings.GetString(5747);
        break;
    case 2: {
        // The number goes in as text: it is the user's, never a format.
        std::string line = strings.GetString(5748);
        const size_t at = line.find("%s");
        if (at != std::string::npos)
            line.replace(at, 2, dialedNumber);
        texts.statusLine = line;
        break;
    }
    case 3:
        texts.statusLine = strings.GetString(5752);
        break;
    case 5:
        texts.statusLine = strings.GetString(5750);
        break;
    case 14:
        texts.statusLine = strings.GetString(5751);
        break;
    case 19:
        texts.statusLine = strings.GetString(5749);
        break;
    case kDialStatusAttempt:
        if (provider)
            texts.infoField = "Verbindungsaufbau Versuch-Nr.  " + std::to_string(platform::LOWORD(second)) + " mit '" +
                              provider->GetName() + "'";
        break;
    case kDialStatusMailRequest:
        texts.statusLine = "Sende POP3 Request ..... ";
        break;
    default:
        break;
    }
    // After a cancel the notices still on their way belong to the dial that
    // has ended: a step of it shown now would say that the line is being
    // set up while nothing is.
    if (cancelled && texts.statusLine && platform::LOWORD(first) != kDialStatusMailRequest)
        texts.statusLine = std::string();
    return texts;
}
