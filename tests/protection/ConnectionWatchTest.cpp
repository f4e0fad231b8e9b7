/*
 * Runs the connection watch against lines that separate programs dial, then checks what the
 * recording host was shown: a warning, a balloon, a box for a failed hang-up, or nothing. A test
 * stores the watch levels, makes a phone-book entry, dials it and then runs the watch, which must
 * find the line already up. The verdict depends on the level, the number dialed, the allowed
 * numbers, the program's own numbers and a pass given for one connection. A protection object
 * remembers the connections it has examined, so a test that wants the same line judged again
 * builds a new object.
 */
#include <cstring>

#include "tests/protection/ProtectionTestSupport.h"

using protectiontest::ProtectionTest;
using protectiontest::RecordingHost;

namespace {

class ConnectionWatch : public ProtectionTest {
protected:
    // One run of the watch that meets a new connection, and what it started.
    unsigned Watch(protection::DialerProtection& protection)
    {
        // The period comes back directly, while warnings and hang-ups arrive as jobs posted to the
        // host. Settle runs those jobs, so a check on the host or on the line has to come after
        // it.
        const unsigned period = protection.DoConnectionWatch();
        EXPECT_TRUE(host.Settle(protection));
        return period;
    }

    // Both are built after the base constructor has set up the machine. The protection objects are
    // locals of the test bodies, so they are gone before the host and the settings they were
    // given.
    CSettings settings;
    RecordingHost host;
};

}  // namespace

TEST_F(ConnectionWatch, ForeignPremiumDialIsHungUpAtLevelTwoAndWarned)
{
    // The order is connection, entry, autostart: the first 2 is the level under test here.
    SetLevels(settings, 2, 2, 1);
    MakeEntry("Gewinnspiel", "0190123456");
    DialElsewhere("Gewinnspiel");
    // Without a line that is really up, the later check for zero connections would pass with
    // nothing hung up.
    ASSERT_EQ(Connections(), 1u);

    protection::DialerProtection protection(settings, host);
    // The run that meets the line answers with the busy period even though the line is gone by the
    // time the host has settled.
    EXPECT_EQ(Watch(protection), protection::DialerProtection::kBusyMs);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0].kind, protection::DialerProtection::kConnectionWarning);
    EXPECT_EQ(host.warnings[0].name, "Gewinnspiel");
    EXPECT_EQ(host.warnings[0].number, "0190123456");
    EXPECT_TRUE(host.warnings[0].hungUp);
    EXPECT_TRUE(host.failedHangUps.empty());
    EXPECT_EQ(Connections(), 0u);

    // Once the line is gone the watch polls fast again and forgets it.
    EXPECT_EQ(Watch(protection), protection::DialerProtection::kFastMs);
    // A remembered handle would keep a later connection from being examined.
    EXPECT_TRUE(protection.GetSeenConnections().empty());
    EXPECT_EQ(host.warnings.size(), 1u);
}

TEST_F(ConnectionWatch, LevelZeroOnlyOffersTheBalloonAndLevelOneWarnsWithoutHangingUp)
{
    MakeEntry("Gewinnspiel", "0190123456");
    DialElsewhere("Gewinnspiel");
    {
        // The line stays up through both blocks. Each block builds its own protection, which has
        // seen nothing yet, so the same connection is judged once at level 0 and once at level 1.
        SetLevels(settings, 0, 2, 1);
        protection::DialerProtection protection(settings, host);
        EXPECT_EQ(Watch(protection), protection::DialerProtection::kBusyMs);
        EXPECT_EQ(host.balloons, 1);
        EXPECT_TRUE(host.warnings.empty());
    }
    {
        SetLevels(settings, 1, 2, 1);
        protection::DialerProtection protection(settings, host);
        Watch(protection);
        ASSERT_EQ(host.warnings.size(), 1u);
        EXPECT_FALSE(host.warnings[0].hungUp);
        EXPECT_EQ(Connections(), 1u);
        // Examined once while it exists.
        Watch(protection);
        EXPECT_EQ(host.warnings.size(), 1u);
    }
}

TEST_F(ConnectionWatch, OrdinaryAndAllowedNumbersPassAndLevelThreeHangsUpTheRest)
{
    // An ordinary number gives neither a warning nor a balloon at level 2, and the line stays up
    // for the blocks below.
    MakeEntry("Buero", "030 1234567");
    DialElsewhere("Buero");
    SetLevels(settings, 2, 2, 1);
    {
        protection::DialerProtection protection(settings, host);
        Watch(protection);
        EXPECT_TRUE(host.warnings.empty());
        EXPECT_EQ(host.balloons, 0);
    }
    // A row is a name and a number, each closed by three tabs. The number is stored as 0301234567
    // while the entry has 030 1234567, so the comparison has to ignore the blank.
    protection::StoreProtected(settings, "ValidRasNumbers", "Chef\t\t\t0301234567\t\t\t\n",
                               &CSettings::SetValidRasNumbers);
    SetLevels(settings, 3, 2, 1);
    {
        protection::DialerProtection protection(settings, host);
        Watch(protection);
        EXPECT_TRUE(host.warnings.empty());
        // At level 3 the allowed number still brings the balloon, which level 2 did not show for
        // it.
        EXPECT_EQ(host.balloons, 1);
    }
    // The empty list takes away the cover, and the line that passed twice is now hung up.
    protection::StoreProtected(settings, "ValidRasNumbers", "", &CSettings::SetValidRasNumbers);
    {
        protection::DialerProtection protection(settings, host);
        Watch(protection);
        ASSERT_EQ(host.warnings.size(), 1u);
        EXPECT_TRUE(host.warnings[0].hungUp);
        EXPECT_EQ(Connections(), 0u);
    }
}

TEST_F(ConnectionWatch, TheProgramsNamesExemptOnlyTheProgramsNumbers)
{
    SetLevels(settings, 2, 2, 1);
    const std::string own = settings.GetConfig().GetEntryName();
    // The host hands these numbers to the protection as the program's own.
    host.ownNumbers = {"019231760"};
    MakeEntry(own, "019231760");
    DialElsewhere(own);
    {
        protection::DialerProtection protection(settings, host);
        Watch(protection);
        EXPECT_TRUE(host.warnings.empty());
        EXPECT_EQ(host.balloons, 0);
    }
    // The line to the own number has to go first, so that the dial in the loop is a new connection
    // with the new number.
    ASSERT_EQ(testsupport::RunProgram({"rasphone", "hangup", own}).exitCode, 0);
    MakeEntry(own, "0190666666");
    MakeEntry("Vorlando", "0190777777");
    protection::DialerProtection protection(settings, host);
    // One protection serves both names, so the warnings add up: one after the first name, two
    // after the second.
    for (const std::string& name : {own, std::string("Vorlando")}) {
        DialElsewhere(name);
        Watch(protection);
        ASSERT_EQ(host.warnings.size(), name == own ? 1u : 2u);
        EXPECT_EQ(host.warnings.back().name, name);
        EXPECT_EQ(Connections(), 0u);
        // This run finds the line gone, so the next dial is met as a new connection.
        Watch(protection);
    }
}

TEST_F(ConnectionWatch, AnEntryDialingAnotherNumberIsJudgedByTheNumberDialed)
{
    SetLevels(settings, 2, 2, 1);
    MakeEntry("Harmlos", "030 1234567");
    // The entry holds 030 1234567, but a number in the dial parameters takes its place for this
    // one dial.
    RASDIALPARAMS params{};
    params.dwSize = sizeof params;
    std::strcpy(params.szEntryName, "Harmlos");
    std::strcpy(params.szPhoneNumber, "09005123456");
    HRASCONN handle = 0;
    // Without a notifier the call returns once the dial has ended, so the line is up before the
    // watch runs.
    ASSERT_EQ(RasDialA(nullptr, nullptr, &params, 0, nullptr, &handle), 0u);

    protection::DialerProtection protection(settings, host);
    Watch(protection);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0].number, "09005123456");
    EXPECT_TRUE(host.warnings[0].hungUp);
}

TEST_F(ConnectionWatch, AllowedOnceLetsOneConnectionPass)
{
    SetLevels(settings, 2, 2, 1);
    MakeEntry("Gewinnspiel", "0190123456");
    protection::DialerProtection protection(settings, host);
    protection.AllowOnce("Gewinnspiel");
    DialElsewhere("Gewinnspiel");
    Watch(protection);
    EXPECT_TRUE(host.warnings.empty());
    EXPECT_EQ(host.balloons, 1);
    // The pass is used up by the first connection, which is why the second dial below is hung up.
    EXPECT_TRUE(protection.GetAllowedOnce().empty());

    ASSERT_EQ(testsupport::RunProgram({"rasphone", "hangup", "Gewinnspiel"}).exitCode, 0);
    // The watch has to see the line gone before the entry is dialed again.
    Watch(protection);
    DialElsewhere("Gewinnspiel");
    Watch(protection);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_TRUE(host.warnings[0].hungUp);
}

TEST_F(ConnectionWatch, ALineThatWillNotDropGetsTheBoxAndAWarningThatSaysSo)
{
    SetLevels(settings, 2, 2, 1);
    MakeEntry("Gewinnspiel", "0190123456");
    DialElsewhere("Gewinnspiel");
    // Written after the dial, so that the fault meets just the hang-up.
    testsupport::WriteFile(rasapi::FaultsFile(), "wontdrop\n");
    protection::DialerProtection protection(settings, host);
    Watch(protection);
    ASSERT_EQ(host.failedHangUps.size(), 1u);
    EXPECT_NE(host.failedHangUps[0].find("Gewinnspiel mit der Rufnummer 0190123456"), std::string::npos);
    ASSERT_EQ(host.warnings.size(), 1u);
    // The warning must not claim a hang-up that did not take effect.
    EXPECT_FALSE(host.warnings[0].hungUp);
}
