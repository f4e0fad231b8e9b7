#pragma once

#include <string>

class CSettings;

// Recommendations of the program to a friend: queued in the registry while
// the user may be offline, sent after the next connect, one request each,
// with a validation code per person that tells the service the request came
// from the program.
struct Recommendation {
    std::string senderName, senderEmail, recipientName, recipientEmail;
};

void QueueRecommendation(CSettings* settings, const std::string& senderName, const std::string& senderEmail,
                         const std::string& recipientName, const std::string& recipientEmail);
// TRUE when every queued recommendation went out. One that went out is
// never sent again, even when a later one fails.
bool SendQueuedRecommendations(CSettings* settings);
// TRUE when the service took the request (an answer below 400).
bool SendRecommendation(CSettings* settings, const std::string& url, const Recommendation& recommendation);
// The validation code of one person (RC4 keyed by name and the shared
// number, Base64, URL-encoded); empty without the shared number.
std::string RecommendationValCode(CSettings* settings, const std::string& name, const std::string& email);
