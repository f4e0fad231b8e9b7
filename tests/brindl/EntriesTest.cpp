#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/brindl/BrindlTestSupport.h"

using namespace brindltest;

class Lists : public BrindlTest {};

TEST_F(Lists, DevicesOfTheMachine)
{
    RASDEVINFO device{};
    EXPECT_EQ(ras.GetDevice(&device, 0), 1) << "nothing listed yet";
    EXPECT_EQ(ras.GetDeviceCount(), static_cast<DWORD>(-1));
    ASSERT_EQ(ras.EnumDevices(), 0);
    ASSERT_EQ(ras.GetDeviceCount(), 5u);
    ASSERT_EQ(ras.GetDevice(&device, 0), 0);
    EXPECT_STREQ(device.szDeviceType, "modem");
    EXPECT_STREQ(device.szDeviceName, "Standardmodem");
    ASSERT_EQ(ras.GetDevice(&device, 1), 0);
    EXPECT_STREQ(device.szDeviceType, "isdn");
    EXPECT_EQ(ras.GetDevice(&device, 5), 39);

    writeFaults("enumdevices=610\n");
    EXPECT_EQ(ras.EnumDevices(), 96);
    EXPECT_EQ(ras.GetLastRASError(), 610u);
}

TEST_F(Lists, NoConnectionIsAnEmptyList)
{
    ASSERT_EQ(ras.EnumConnections(), 0);
    EXPECT_EQ(ras.GetConnectionCount(), 0u);
    RASCONN connection{};
    EXPECT_EQ(ras.GetConnection(&connection, 0), 39);
    CONNECTION_DATA data{};
    std::strcpy(data.szEntryName, "unberührt");
    EXPECT_EQ(ras.GetConnectionData(&data, 0), 0);
    EXPECT_STREQ(data.szEntryName, "unberührt");

    writeFaults("enumconnections\n");
    EXPECT_EQ(ras.EnumConnections(), 96) << "a failed listing is not an empty one";
}

TEST_F(Lists, EntriesAndTheirProperties)
{
    addEntry("Erster", "1234", "30");
    addEntry("Zweiter", "5678");
    EXPECT_EQ(ras.DoesEntryExist("Erster"), 0);
    EXPECT_EQ(ras.DoesEntryExist("Fehlt"), 1);
    EXPECT_EQ(ras.ValidateEntryName("Erster"), 1);
    EXPECT_EQ(ras.ValidateEntryName("Dritter"), 0);
    EXPECT_EQ(ras.ValidateEntryName("mit [Klammer]"), 1);

    ASSERT_EQ(ras.EnumEntries(), 0);
    ASSERT_EQ(ras.GetEntryCount(), 2u);
    char name[300] = {};
    ASSERT_EQ(ras.GetEntryName(name, 1), 0);
    EXPECT_STREQ(name, "Zweiter");
    EXPECT_EQ(ras.GetEntryName(name, 2), 39);
    EXPECT_EQ(ras.GetEntryName(nullptr, 0), 1);

    char number[129] = {}, area[11] = {};
    ASSERT_EQ(ras.GetEntryPhoneNumber("Erster", number, sizeof number, area, sizeof area), 0);
    EXPECT_STREQ(number, "1234");
    EXPECT_STREQ(area, "30");
    EXPECT_EQ(ras.GetEntryPhoneNumber("Fehlt", number, sizeof number, area, sizeof area), 1);

    DWORD size = 0;
    EXPECT_EQ(ras.GetEntryProperties("Erster", nullptr, &size), 35) << "the size query";
    EXPECT_EQ(size, CUT_RAS::RasEntrySize());
    RASENTRY* entry = CUT_RAS::GetRasEntry("Erster", &ras, nullptr, &size);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->dwSize, CUT_RAS::RasEntrySize());
    EXPECT_STREQ(entry->szDeviceName, "Standardmodem");
    std::free(entry);
    EXPECT_EQ(CUT_RAS::GetRasEntry("Fehlt", &ras, nullptr, &size), nullptr);

    EXPECT_EQ(ras.RenameEntry("Zweiter", "Dritter"), 0);
    EXPECT_EQ(ras.DoesEntryExist("Dritter"), 0);
    EXPECT_EQ(ras.DeleteEntry("Dritter"), 0);
    EXPECT_EQ(ras.DeleteEntry("Dritter"), 1);
}

TEST_F(Lists, EntryListOfTheOldLayout)
{
    useWindows("98");
    addEntry("Alt", "1234");
    ASSERT_EQ(ras.EnumEntries(), 0);
    RASENTRYNAME entry{};
    ASSERT_EQ(ras.GetEntry(&entry, 0), 0);
    EXPECT_EQ(entry.dwSize, 264u);
    EXPECT_STREQ(entry.szEntryName, "Alt");
    writeFaults("enumentries\n");
    EXPECT_EQ(ras.EnumEntries(), 96);
    EXPECT_EQ(ras.GetEntryCount(), static_cast<DWORD>(-1)) << "the failed listing left no list";
}

TEST_F(Lists, StoredLoginReadsBackWithoutEverShowingThePassword)
{
    addEntry("Anbieter", "0192");
    saveLogin("Anbieter", "nutzer", "geheim");
    char user[64] = {};
    ASSERT_EQ(ras.GetEntryUserName("Anbieter", user, sizeof user), 0);
    EXPECT_STREQ(user, "nutzer");
    EXPECT_EQ(ras.GetEntryUserName("Anbieter", user, 6), 35) << "six letters need seven bytes";
    EXPECT_EQ(ras.GetEntryUserName("Anbieter", nullptr, 6), 36);
    EXPECT_EQ(ras.GetEntryUserName("Fehlt", user, sizeof user), static_cast<int>(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY));

    char password[300] = {};
    bool saved = false;
    ASSERT_EQ(ras.GetEntryPassword("Anbieter", password, sizeof password, &saved), 0);
    EXPECT_TRUE(saved);
    EXPECT_STRNE(password, "");

    RASDIALPARAMS params{};
    params.dwSize = CUT_RAS::RasDialParamsSize();
    int passwordSaved = 0;
    ASSERT_EQ(ras.GetDialEntryParams("Anbieter", &params, &passwordSaved), 0);
    EXPECT_EQ(passwordSaved, 1);
    EXPECT_STREQ(params.szEntryName, "Anbieter");

    ASSERT_EQ(ras.ClearEntryPassword("Anbieter"), 0);
    ASSERT_EQ(ras.GetEntryPassword("Anbieter", password, sizeof password, &saved), 0);
    EXPECT_FALSE(saved);
    EXPECT_STREQ(password, "");
    EXPECT_EQ(ras.SetDialEntryParams("Anbieter", nullptr, 0), 36);
}

TEST_F(Lists, StatisticsOnlyFromWindows2000On)
{
    addEntry("Anbieter", "0192");
    CUT_RAS dialer;
    ASSERT_EQ(dialer.Dial(platform::HWND{}, "Anbieter", "", "u", "p", "", 0), 0);
    DWORD sent = 0, received = 0, speed = 0, duration = 0;
    ASSERT_EQ(dialer.GetStatistics(&sent, &received, &speed, &duration), 1);
    EXPECT_GT(speed, 0u);

    useWindows("98");
    sent = 77;
    EXPECT_EQ(dialer.GetStatistics(&sent, &received, &speed, &duration), 0);
    EXPECT_EQ(sent, 77u);
    useWindows("xp");
    EXPECT_EQ(dialer.HangUp(), 0);
}
