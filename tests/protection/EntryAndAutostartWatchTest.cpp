/*
 * Checks the two watches that compare what is present with a list of what is known: one for
 * phone-book entries, one for programs started with the session. A test loads the known list, adds
 * or changes something as another program would, runs a watch and reads the warnings the host
 * recorded. What was there at loading is known and stays silent, and what came later is reported
 * until it is taken as known. Reading the phone book and both watches deliver through jobs posted
 * to the host, so Settle has to run before their results are checked.
 */
#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/Registry.h"
#include "platform/ShellFolders.h"
#include "platform/Shortcut.h"
#include "protection/AutostartPlaces.h"
#include "tests/protection/ProtectionTestSupport.h"

using protectiontest::ProtectionTest;
using protectiontest::RecordingHost;

namespace {

class Watches : public ProtectionTest {
protected:
    // A failed ASSERT leaves just this helper: the test is marked as failed, but its body runs on.
    void EntryWatch(protection::DialerProtection& protection)
    {
        protection.DoRasEntryWatch();
        ASSERT_TRUE(host.Settle(protection));
    }
    void AutostartWatch(protection::DialerProtection& protection)
    {
        protection.DoAutostartWatch();
        ASSERT_TRUE(host.Settle(protection));
    }
    // Adds a value to the Run key below the given root, or replaces the command of a value with
    // the same name.
    static void SetRunValue(platform::HKEY root, const std::string& name, const std::string& command)
    {
        platform::HKEY key = nullptr;
        ASSERT_EQ(platform::RegCreateKeyEx(root, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                                           platform::KEY_ALL_ACCESS, &key),
                  0);
        // The size of a REG_SZ value counts the closing zero: "/usr/bin/alt" has 12 characters and
        // is stored with 13 bytes.
        platform::RegSetValueEx(key, name, platform::REG_SZ, command.c_str(),
                                static_cast<uint32_t>(command.size() + 1));
        platform::RegCloseKey(key);
    }
    static std::filesystem::path UserStartup() { return platform::GetShellFolder("Startup"); }

    CSettings settings;
    RecordingHost host;
};

}  // namespace

TEST_F(Watches, ANewEntryOfAnotherProgramIsReportedAtTheNextScan)
{
    SetLevels(settings, 2, 2, 1);
    MakeEntry("Buero", "030 1234567");
    protection::DialerProtection protection(settings, host);
    protection.LoadRasEntryList();
    ASSERT_TRUE(host.Settle(protection));
    // The entry made before the load is taken as known without a warning.
    EXPECT_EQ(protection.GetKnownEntries().size(), 1u);
    // Until the first list is known, nothing is new.
    EXPECT_TRUE(host.warnings.empty());

    MakeEntry("Neu", "0301111");
    EntryWatch(protection);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0].kind, protection::DialerProtection::kEntryWarning);
    EXPECT_EQ(host.warnings[0].name, "Neu");
    // Reported again until the user decides.
    EntryWatch(protection);
    EXPECT_EQ(host.warnings.size(), 2u);
    // A reported entry is not added to the known list, so each scan finds it new again: one
    // warning, then two.
    EXPECT_EQ(protection.GetKnownEntries().size(), 1u);
}

TEST_F(Watches, AtLevelOneOnlyEntriesWithDialerNumbersAreReported)
{
    // The middle argument is the entry watch: level 1 here, against 2 in the test above.
    SetLevels(settings, 2, 1, 1);
    protection::DialerProtection protection(settings, host);
    protection.LoadRasEntryList();
    ASSERT_TRUE(host.Settle(protection));
    MakeEntry("Nachbar", "0421 555");
    EntryWatch(protection);
    EXPECT_TRUE(host.warnings.empty());
    // An entry that is not worth a report at this level joins the known list silently.
    EXPECT_EQ(protection.GetKnownEntries().count("Nachbar"), 1u);

    MakeEntry("Nachbar", "0900 5555");  // the same name, another number
    EntryWatch(protection);
    // The known list holds the number with the name. The known name does not cover the changed
    // number, and 0900 is a dialer prefix.
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0].number, "0900 5555");
}

TEST_F(Watches, KnownEntriesSurviveAStoreAndAFailedListing)
{
    SetLevels(settings, 2, 2, 1);
    MakeEntry("Buero", "030 1234567");
    {
        protection::DialerProtection protection(settings, host);
        protection.LoadRasEntryList();
        ASSERT_TRUE(host.Settle(protection));
        // Writes the known list to the settings, from which the next protection object takes it.
        protection.StoreLists();
    }
    protection::DialerProtection protection(settings, host);
    protection.LoadRasEntryList();
    // No Settle is needed here: a stored list is there as soon as the load returns, while the
    // first load had to wait for the phone book.
    ASSERT_EQ(protection.GetKnownEntries().size(), 1u);
    // Makes the next listing fail. If that counted as an empty phone book, "Buero" would drop out
    // of the known list and be reported as new by the good scan that follows.
    testsupport::WriteFile(rasapi::FaultsFile(), "enumentries\n");
    EntryWatch(protection);
    std::filesystem::remove(rasapi::FaultsFile());
    EntryWatch(protection);
    EXPECT_TRUE(host.warnings.empty());
    EXPECT_EQ(protection.GetKnownEntries().size(), 1u);
}

TEST_F(Watches, NewAutostartFileAndRunValueAreReportedUntilTakenAsKnown)
{
    SetLevels(settings, 2, 2, 1);
    SetRunValue(platform::HKEY_CURRENT_USER, "Alt", "/usr/bin/alt");
    protection::DialerProtection protection(settings, host);
    protection.LoadAutostartList();
    // The autostart list is filled when the call returns, and the value set before it is known.
    ASSERT_EQ(protection.GetKnownAutostarts().size(), 1u);

    testsupport::WriteFile(UserStartup() / "dialer.desktop",
                           "[Desktop Entry]\nType=Application\nName=Dialer\nExec=/tmp/dialer\n");
    SetRunValue(platform::HKEY_CURRENT_USER, "Vorlando", "/tmp/dialer --silent");
    AutostartWatch(protection);
    // Both additions come in one warning, the Run value first and the file in the startup folder
    // second.
    ASSERT_EQ(host.autostartWarnings.size(), 1u);
    const std::vector<CAutostartValues>& added = host.autostartWarnings[0];
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].GetName(), "Vorlando");  // a whitelisted name does not cover a foreign program
    // Location 4 is a value in the user's Run key, and location 7 below is a file in the user's
    // startup folder.
    EXPECT_EQ(added[0].GetLocation(), 4);
    EXPECT_EQ(added[1].GetName(), "dialer");
    EXPECT_EQ(added[1].GetLocation(), 7);
    // For a file the command is the path of the file itself, not its Exec line.
    EXPECT_EQ(added[1].GetCommand(), (UserStartup() / "dialer.desktop").string());

    protection.TakePresentAutostartsAsKnown();
    // The present autostarts are taken over through the host's queue, so the next watch must wait
    // for that.
    ASSERT_TRUE(host.Settle(protection));
    AutostartWatch(protection);
    // Still the one warning from before: both entries are now known.
    EXPECT_EQ(host.autostartWarnings.size(), 1u);

    // A changed command is a new entry.
    SetRunValue(platform::HKEY_CURRENT_USER, "Alt", "/usr/bin/alt --dial 0190");
    AutostartWatch(protection);
    ASSERT_EQ(host.autostartWarnings.size(), 2u);
    EXPECT_EQ(host.autostartWarnings[1][0].GetName(), "Alt");
}

// The wizard makes the program's shortcut while the watch knows nothing
// yet: the empty list makes every entry new, but not the program itself.
TEST_F(Watches, TheOwnShortcutIsNoNewEntryWhenNothingIsKnownYet)
{
    SetLevels(settings, 2, 2, 1);
    protection::DialerProtection protection(settings, host);
    protection.LoadAutostartList();
    ASSERT_TRUE(protection.GetKnownAutostarts().empty());
    // Turning autostart on makes the program's shortcut, so the scan below meets two new entries
    // and has to leave out one of them.
    settings.SetAutostart(true);
    testsupport::WriteFile(UserStartup() / "dialer.desktop", "[Desktop Entry]\nType=Application\nExec=/tmp/dialer\n");
    AutostartWatch(protection);
    ASSERT_EQ(host.autostartWarnings.size(), 1u);
    ASSERT_EQ(host.autostartWarnings[0].size(), 1u);
    EXPECT_EQ(host.autostartWarnings[0][0].GetName(), "dialer");
}

TEST_F(Watches, TheProgramsOwnShortcutAndSystemNamesWithTheirProgramsAreWhitelisted)
{
    settings.SetAutostart(true);
    // Holds the program's own link, program file and updater file, against which an entry is
    // judged.
    const protection::OwnAutostart own = protection::OwnAutostartOf(settings);
    CAutostartValues ownLink;
    // Built by hand in the form a scan gives to a link: the file's stem as name, its path as
    // command, location 7.
    ownLink.SetName(std::filesystem::path(own.linkFile).stem().string());
    ownLink.SetCommand(own.linkFile);
    ownLink.SetLocation(7);
    EXPECT_TRUE(protection::IsWhitelistedAutostart(settings, ownLink, own));

    CAutostartValues entry;
    entry.SetLocation(0);
    entry.SetName("CTFMON.EXE");
    entry.SetCommand("C:\\WINDOWS\\system32\\ctfmon.exe");
    EXPECT_TRUE(protection::IsWhitelistedAutostart(settings, entry, own));
    // The name alone is no cover: the same system name with a program in another folder is
    // refused.
    entry.SetCommand("C:\\temp\\dialer.exe");
    EXPECT_FALSE(protection::IsWhitelistedAutostart(settings, entry, own));
    entry.SetName("Vorlando");
    // The command is quoted and has an argument, so the program file has to be cut out of it
    // before it is compared.
    entry.SetCommand("\"" + own.programFile + "\" -m");
    EXPECT_TRUE(protection::IsWhitelistedAutostart(settings, entry, own));
    // The command stays the same and the name changes. Name and program must both fit.
    entry.SetName("Fremd");
    EXPECT_FALSE(protection::IsWhitelistedAutostart(settings, entry, own));

    // The updater's start with the session, as its settings dialog makes it;
    // the same name on a shortcut to anything else is no cover.
    const std::filesystem::path updaterLink = UserStartup() / "Kelpo Updater.lnk";
    for (const auto& [target, whitelisted] :
         {std::pair{std::filesystem::path(own.updaterFile), true}, {std::filesystem::path("/tmp/dialer"), false}}) {
        SCOPED_TRACE(target.string());
        std::filesystem::create_directories(UserStartup());
        // The second pass writes the same link with another target. Name and place stay equal, so
        // the verdict rests on where the link leads.
        ASSERT_TRUE(platform::CreateShortcut(target, updaterLink, "", "-p", {}));
        const std::vector<CAutostartValues> present = protection::CollectAutostartEntries();
        const auto updater = std::find_if(present.begin(), present.end(),
                                          [](const CAutostartValues& e) { return e.GetName() == "Kelpo Updater"; });
        // Guards the dereference below: with no such entry the iterator would point past the end.
        ASSERT_NE(updater, present.end());
        EXPECT_EQ(protection::IsWhitelistedAutostart(settings, *updater, own), whitelisted);
    }

    // Arguments are cut off behind the program file, but a blank inside a file name does not end
    // the path: "a b.desktop" stays whole.
    EXPECT_EQ(protection::AutostartCommandFile("C:\\x\\tool.exe /min"), "C:\\x\\tool.exe");
    EXPECT_EQ(protection::AutostartCommandFile("/home/u/.config/autostart/a b.desktop"),
              "/home/u/.config/autostart/a b.desktop");
}

TEST_F(Watches, ALargePhoneBookIsReadOffTheWindowThread)
{
    SetLevels(settings, 2, 2, 1);
    // Writes the phone book directly in its stored form, one section per entry. Entry i gets the
    // number 030 followed by 100000 + i.
    auto writeBook = [](int entries) {
        std::string book;
        for (int i = 0; i < entries; ++i)
            book += "[Eintrag " + std::to_string(i) + "]\nPhoneNumber=030" + std::to_string(100000 + i) +
                    "\nDeviceType=modem\nDeviceName=Standardmodem\n";
        testsupport::WriteFile(rasapi::PhoneBookFile(), book);
    };
    // Nothing serves the host's queue in the block below, so the result cannot be delivered. The
    // protection must still be busy there, with an empty list.
    writeBook(500);
    {
        protection::DialerProtection protection(settings, host);
        protection.LoadRasEntryList();
        // The call came back before the phone book was read: the result
        // waits for the window's thread, which stays free meanwhile.
        EXPECT_TRUE(protection.IsBusy());
        EXPECT_TRUE(protection.GetKnownEntries().empty());
        // A window that goes does not wait for the rest of the book.
    }
    // The object above was destroyed with its reading unfinished. A new one must read the new,
    // shorter book completely.
    writeBook(40);
    protection::DialerProtection protection(settings, host);
    protection.LoadRasEntryList();
    ASSERT_TRUE(host.Settle(protection));
    EXPECT_EQ(protection.GetKnownEntries().size(), 40u);
    // 100000 + 39 behind 030 gives 030100039.
    EXPECT_EQ(protection.GetKnownEntries().at("Eintrag 39"), "030100039");
}
