#include "connection/DialStatus.h"

#include <gtest/gtest.h>

#include "foundation/KelpoStrings.h"
#include "tariff/Tarif.h"

namespace {

TEST(DialStatus, EachStateHasItsStatusText)
{
    KelpoStrings strings;
    const struct {
        platform::WPARAM first;
        const char* text;
    } cases[] = {
        {0, "Initialisiere DFÜ-Device ."},
        {1, "DFÜ-Device initialisiert ..."},
        {2, "Wähle -0193101 ........"},
        {3, "Verbindung hergestellt ..."},
        {5, "Passwortüberprüfung ......."},
        {14, "Passwortüberprüfung erfolgreich ......."},
        {19, "Passwortüberprüfung ......."},
        {1028, "Sende POP3 Request ..... "},
        // the RAS error in the high word does not change the text
        {(676u << 16) | 2u, "Wähle -0193101 ........"},
    };
    for (const auto& c : cases) {
        DialStatusTexts texts = GetDialStatusTexts(c.first, 0, "0193101", false, nullptr, strings);
        ASSERT_TRUE(texts.statusLine.has_value()) << c.first;
        EXPECT_EQ(*texts.statusLine, c.text);
        EXPECT_FALSE(texts.infoField.has_value());
    }
}

TEST(DialStatus, OtherStatesChangeNothing)
{
    KelpoStrings strings;
    for (platform::WPARAM state : {4u, 8192u, 22u, 1027u}) {
        DialStatusTexts texts = GetDialStatusTexts(state, 0, "0", false, nullptr, strings);
        EXPECT_FALSE(texts.statusLine.has_value()) << state;
        EXPECT_FALSE(texts.infoField.has_value()) << state;
    }
}

// A notice of the cancelled dial can reach the window after the cancel has
// emptied the status line (it was on its way): it leaves the line empty.
TEST(DialStatus, StepsAfterCancelShowAnEmptyLine)
{
    KelpoStrings strings;
    for (platform::WPARAM state : {0u, 1u, 2u, 3u, 5u, 14u, 19u, (691u << 16) | 5u}) {
        DialStatusTexts texts = GetDialStatusTexts(state, 0, "0193101", true, nullptr, strings);
        EXPECT_EQ(texts.statusLine, std::string()) << state;
    }
    // a number that looks like a format is shown as it is
    DialStatusTexts texts = GetDialStatusTexts(2, 0, "%s%n", false, nullptr, strings);
    EXPECT_EQ(texts.statusLine, std::string("Wähle -%s%n ........"));
}

TEST(DialStatus, AttemptNamesTheProviderInTheInformationField)
{
    KelpoStrings strings;
    CTarif tarif;
    tarif.SetName("Nordlicht Surf");
    DialStatusTexts texts = GetDialStatusTexts(1026, 0x70002, "", false, &tarif, strings);
    EXPECT_EQ(texts.infoField, std::string("Verbindungsaufbau Versuch-Nr.  2 mit 'Nordlicht Surf'"));
    EXPECT_FALSE(texts.statusLine.has_value());
    texts = GetDialStatusTexts(1026, 1, "", false, nullptr, strings);
    EXPECT_FALSE(texts.infoField.has_value());
}

}  // namespace
