/*
 * Checks the texts in which the protection's lists are stored: rows whose fields each end in three
 * tabs, and prefix lines split at a comma. Writers have to leave out fields that would read back
 * as further rows, and readers have to drop rows they cannot use. The last test checks that a
 * protected value is refused when its text no longer fits its signature.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Settings.h"
#include "platform/Env.h"
#include "protection/ProtectionTexts.h"
#include "tests/support/TestRoot.h"

using protection::AllowedConnectionRow;
using protection::PrefixRow;

namespace {

class ListTexts : public ::testing::Test {
protected:
    // Runs before each test body, so the CSettings objects made there find the fresh machine. As a
    // member of the fixture, one would be built too early for that.
    void SetUp() override
    {
        testsupport::FreshMachine(::testing::UnitTest::GetInstance()->current_test_info()->name());
        platform::SetProgramFolder(PROGRAM_DIR);
    }
};

}  // namespace

TEST_F(ListTexts, KnownListsRoundTripThroughTheirStoredForm)
{
    const protection::KnownEntries entries = {{"T-Online", "0191011"}, {"Büro", "030 123"}};
    // Rows come out ordered by name, not in the order given: "Büro" stands before "T-Online".
    EXPECT_EQ(protection::SaveRasEntries(entries), "Büro\t\t\t030 123\t\t\t\nT-Online\t\t\t0191011\t\t\t\n");
    EXPECT_EQ(protection::LoadRasEntries(protection::SaveRasEntries(entries)), entries);

    CAutostartValues entry;
    entry.SetName("Updater");
    entry.SetCommand("/opt/x/update --quiet");
    entry.SetLocation(4);
    // Two bad rows follow the good one: the first has "x" where the location number belongs, the
    // second lacks the location. Both are dropped and one entry loads.
    const auto loaded = protection::LoadAutostartEntries(protection::SaveAutostartEntries({entry}) +
                                                         "a\t\t\tb\t\t\tx\t\t\t\nonly\t\t\ttwo\t\t\t\n");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].GetCommand(), "/opt/x/update --quiet");
    EXPECT_EQ(loaded[0].GetLocation(), 4);
}

TEST_F(ListTexts, WritersSkipFieldsThatWouldAddHiddenRows)
{
    // A name that smuggles a second allowed pair into the list.
    const std::string smuggler = "Nett\t\t\t0301\t\t\t1\t\t\t\nDialer";
    // The first name contains tabs and a line break, the second the mark *###*, and both rows are
    // left out whole. The row with flag 0 is written like any other.
    const std::string text = protection::ValidRasEntriesText(
        {{smuggler, "0190666", 1}, {"Cut*###*", "0301", 1}, {"Büro", "030 123", 1}, {"Verboten", "0301", 0}});
    EXPECT_EQ(text, "Büro\t\t\t030 123\t\t\t1\t\t\t\nVerboten\t\t\t0301\t\t\t0\t\t\t\n");

    CSettings settings;
    protection::StoreProtected(settings, "ValidRasEntries", text, &CSettings::SetValidRasEntries);
    CSettings reread;
    reread.LoadDialerProtection();
    // Two rows were stored, but the one with flag 0 does not count as valid when the list is
    // loaded.
    ASSERT_EQ(reread.GetValidRasEntries().size(), 1u);
    EXPECT_EQ(reread.GetValidRasEntries()[0].GetName(), "Büro");

    EXPECT_EQ(protection::ValidRasNumbersText({{"a\rb", "1"}, {"Oma", "0421 55"}}), "Oma\t\t\t0421 55\t\t\t\n");
}

// A line is split at its last comma: a prefix with a comma (a stored line
// "01,90,x") comes back as it was; a description with one would not.
TEST_F(ListTexts, PrefixLinesKeepCommasInThePrefixAndRefuseThemInTheDescription)
{
    // Of five lines three remain. The description with a comma and the one with a line break are
    // refused, while an empty description is fine and leaves "118,".
    const std::string text = protection::DialerPreselectionText(
        {{"0190", "Premium, teuer"}, {"01,90", "x"}, {"0900", "a\nb"}, {"0137", "Gewinnspiel"}, {"118", ""}});
    EXPECT_EQ(text, "01,90,x\n0137,Gewinnspiel\n118,\n");
}

TEST_F(ListTexts, AlwaysAllowStoresAnEntryOnce)
{
    const std::vector<CRasEntrySettings> allowed = {{"Büro", "030 123"}, {"Neu", "0301"}, {"Büro", "030 124"}};
    // "Neu" with 0301 is already allowed, so it moves to the front instead of appearing twice. The
    // two "Büro" rows stay, because their numbers differ.
    EXPECT_EQ(protection::AlwaysAllowText("Neu", "0301", allowed),
              "Neu\t\t\t0301\t\t\t1\t\t\t\nBüro\t\t\t030 123\t\t\t1\t\t\t\nBüro\t\t\t030 124\t\t\t1\t\t\t\n");
}

TEST_F(ListTexts, TamperedProtectedValuesReadAsMissing)
{
    CSettings settings;
    protection::StoreProtected(settings, "RasEntries", "A\t\t\t1\t\t\t\n");
    std::string text;
    ASSERT_TRUE(protection::ReadSignedProtected(settings, "RasEntries", text));
    EXPECT_EQ(text, "A\t\t\t1\t\t\t\n");
    // Encrypted with the right key, but the part behind *###* does not belong to the text. The
    // read must fail instead of returning the added row.
    settings.WriteProtectedValue("RasEntries", settings.GetKeyString(), "A\t\t\t1\t\t\t\nB\t\t\t2\t\t\t\n*###*x");
    EXPECT_FALSE(protection::ReadSignedProtected(settings, "RasEntries", text));
}
