#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Library.h"
#include "rasapi/Machine.h"
#include "rasapi/PhoneBook.h"
#include "tests/rasapi/RasTestSupport.h"
#include "tests/support/TestRoot.h"

using namespace rastest;

class PhoneBookEntries : public RasTest {
protected:
    RASENTRY read(const char* name, DWORD* result = nullptr)
    {
        RASENTRY e{};
        e.dwSize = sizeof e;
        DWORD cb = sizeof e;
        DWORD rc = ras.RasGetEntryPropertiesA(nullptr, name, &e, &cb, nullptr, nullptr);
        if (result)
            *result = rc;
        return e;
    }
};

TEST_F(PhoneBookEntries, PropertiesComeBackAsWritten)
{
    RASENTRY e{};
    e.dwSize = sizeof e;
    e.dwfOptions = 0x318;
    e.dwCountryID = 49;
    std::strcpy(e.szAreaCode, "30");
    std::strcpy(e.szLocalPhoneNumber, "0101901929");
    e.dwfNetProtocols = RASNP_Ip;
    e.dwFramingProtocol = RASFP_Ppp;
    std::strcpy(e.szDeviceType, "isdn");
    std::strcpy(e.szDeviceName, "ISDN-Adapter");
    std::strcpy(e.szAutodialDll, "/opt/vorlando\\brindl.dll");
    std::strcpy(e.szAutodialFunc, "AutoDialFunc");
    std::strcpy(e.szCustomDialDll, "C:\\Programme\\Vorlando\\brindl.dll");
    std::strcpy(e.szScript, "line one\nline two ");
    e.ipaddrDns = {192, 168, 1, 2};
    e.guidId.data1 = 0xdeadbeef;
    e.dwDialMode = RASEDM_DialAll;
    e.dwSubEntries = 7;  // read-only: follows from the sub-entries
    ASSERT_EQ(ras.RasSetEntryPropertiesA(nullptr, "Vorlando2000", &e, sizeof e, nullptr, 0), 0u);

    DWORD rc = 1;
    RASENTRY back = read("Vorlando2000", &rc);
    ASSERT_EQ(rc, 0u);
    EXPECT_EQ(back.dwSubEntries, 1u);
    back.dwSubEntries = e.dwSubEntries;
    EXPECT_EQ(std::memcmp(&back, &e, sizeof e), 0);

    // A size query answers 603 with the size; a missing entry 623.
    DWORD cb = 0;
    EXPECT_EQ(ras.RasGetEntryPropertiesA(nullptr, "Vorlando2000", nullptr, &cb, nullptr, nullptr),
              static_cast<DWORD>(ERROR_BUFFER_TOO_SMALL));
    EXPECT_EQ(cb, sizeof(RASENTRY));
    EXPECT_EQ(ras.RasGetEntryPropertiesA(nullptr, "Fehlt", nullptr, &cb, nullptr, nullptr),
              static_cast<DWORD>(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY));

    // A device the machine does not have is refused with 87.
    std::strcpy(e.szDeviceName, "Kein Gerät");
    EXPECT_EQ(ras.RasSetEntryPropertiesA(nullptr, "Vorlando2000", &e, sizeof e, nullptr, 0),
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_STREQ(read("Vorlando2000").szDeviceName, "ISDN-Adapter");
}

TEST_F(PhoneBookEntries, SavingAnUnchangedEntryLeavesTheFileAlone)
{
    RASENTRY e{};
    e.dwSize = sizeof e;
    std::strcpy(e.szLocalPhoneNumber, "0101901929");
    std::strcpy(e.szDeviceType, "isdn");
    std::strcpy(e.szDeviceName, "ISDN-Adapter");
    ASSERT_EQ(ras.RasSetEntryPropertiesA(nullptr, "Vorlando2000", &e, sizeof e, nullptr, 0), 0u);
    auto inode = [] {
        struct stat st {};
        return ::stat(rasapi::PhoneBookFile().c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto first = inode();
    ASSERT_NE(first, 0u);
    // The dialer saves its entry at every start: the same bytes stay put.
    ASSERT_EQ(ras.RasSetEntryPropertiesA(nullptr, "Vorlando2000", &e, sizeof e, nullptr, 0), 0u);
    EXPECT_EQ(inode(), first);
    std::strcpy(e.szLocalPhoneNumber, "0101901930");
    ASSERT_EQ(ras.RasSetEntryPropertiesA(nullptr, "Vorlando2000", &e, sizeof e, nullptr, 0), 0u);
    EXPECT_NE(inode(), first);
    EXPECT_STREQ(read("Vorlando2000").szLocalPhoneNumber, "0101901930");
}

TEST_F(PhoneBookEntries, SubEntriesAddAndReadBack)
{
    addEntry("Bündel", "0192", "isdn", "ISDN-Adapter", true);
    EXPECT_EQ(read("Bündel").dwSubEntries, 2u);
    RASSUBENTRY sub{};
    sub.dwSize = sizeof sub;
    DWORD cb = sizeof sub;
    ASSERT_EQ(ras.RasGetSubEntryPropertiesA(nullptr, "Bündel", 2, &sub, &cb, nullptr, nullptr), 0u);
    EXPECT_STREQ(sub.szDeviceName, "ISDN-Adapter");
    EXPECT_STREQ(sub.szLocalPhoneNumber, "0192");
    EXPECT_EQ(ras.RasGetSubEntryPropertiesA(nullptr, "Bündel", 3, &sub, &cb, nullptr, nullptr),
              static_cast<DWORD>(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY));
    cb = 0;
    EXPECT_EQ(ras.RasGetSubEntryPropertiesA(nullptr, "Bündel", 1, nullptr, &cb, nullptr, nullptr),
              static_cast<DWORD>(ERROR_BUFFER_TOO_SMALL));
    EXPECT_EQ(cb, sizeof(RASSUBENTRY));
    // Writing the entry again keeps its sub-entries; deleting it drops them.
    RASENTRY e = read("Bündel");
    e.dwSubEntries = 0;
    ASSERT_EQ(ras.RasSetEntryPropertiesA(nullptr, "Bündel", &e, sizeof e, nullptr, 0), 0u);
    EXPECT_EQ(read("Bündel").dwSubEntries, 2u);
    ASSERT_EQ(ras.RasDeleteEntryA(nullptr, "Bündel"), 0u);
    ASSERT_EQ(ras.RasSetEntryPropertiesA(nullptr, "Bündel", &e, sizeof e, nullptr, 0), 0u);
    EXPECT_EQ(read("Bündel").dwSubEntries, 1u);
}

TEST_F(PhoneBookEntries, NamesAreCheckedAsWindowsDoes)
{
    addEntry("Anbieter", "0192", "modem", "Standardmodem");
    struct Case {
        std::string name;
        DWORD answer;
    };
    const Case cases[] = {
        {"Neu", 0},
        {"Anbieter", ERROR_ALREADY_EXISTS},
        {"anbieter", ERROR_ALREADY_EXISTS},
        {"", ERROR_INVALID_NAME},
        {"   ", ERROR_INVALID_NAME},
        {"mit\tTab", ERROR_INVALID_NAME},
        {"mit\nZeile", ERROR_INVALID_NAME},
        {"[Abschnitt]", ERROR_INVALID_NAME},
        {std::string(256, 'a'), 0},
        {std::string(257, 'a'), ERROR_INVALID_NAME},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ras.RasValidateEntryNameA(nullptr, c.name.c_str()), c.answer) << "\"" << c.name << "\"";
    EXPECT_EQ(ras.RasValidateEntryNameA(nullptr, nullptr), static_cast<DWORD>(ERROR_INVALID_NAME));
}

TEST_F(PhoneBookEntries, RenameAndDeleteCarryTheSavedLogin)
{
    addEntry("Alt", "0192", "modem", "Standardmodem");
    addEntry("Anderer", "0193", "modem", "Standardmodem");
    saveLogin("Alt", "anna", "geheim");
    EXPECT_EQ(ras.RasRenameEntryA(nullptr, "Alt", "Anderer"), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(ras.RasRenameEntryA(nullptr, "Alt", "ne[u]"), static_cast<DWORD>(ERROR_INVALID_NAME));
    EXPECT_EQ(ras.RasRenameEntryA(nullptr, "Fehlt", "Neu"), static_cast<DWORD>(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY));
    ASSERT_EQ(ras.RasRenameEntryA(nullptr, "Alt", "Neu"), 0u);
    EXPECT_EQ(rasapi::Credentials::Load().password("Neu").value_or(""), "geheim");
    EXPECT_FALSE(rasapi::Credentials::Load().password("Alt"));
    RASDIALPARAMS p = dialParams("Neu");
    BOOL saved = 0;
    ASSERT_EQ(ras.RasGetEntryDialParamsA(nullptr, &p, &saved), 0u);
    EXPECT_STREQ(p.szUserName, "anna");
    EXPECT_TRUE(saved);
    ASSERT_EQ(ras.RasDeleteEntryA(nullptr, "Neu"), 0u);
    EXPECT_EQ(ras.RasDeleteEntryA(nullptr, "Neu"), static_cast<DWORD>(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY));
    EXPECT_FALSE(rasapi::Credentials::Load().password("Neu"));
}

TEST_F(PhoneBookEntries, DamagedPhoneBookLinesAreSkippedNotFatal)
{
    testsupport::WriteFile(rasapi::PhoneBookFile(),
                           "garbage before any section\n[Gut]\nPhoneNumber=0192\nDialMode=viel\nnoequals\n"
                           "Guid=zz000000000000000000000000000000\n"
                           "[Auch gut]\nDeviceName=Standardmodem\n");
    DWORD rc = 1;
    RASENTRY e = read("Gut", &rc);
    ASSERT_EQ(rc, 0u);
    EXPECT_STREQ(e.szLocalPhoneNumber, "0192");
    EXPECT_EQ(e.dwDialMode, 0u);
    EXPECT_EQ(std::memcmp(&e.guidId, std::string(sizeof e.guidId, '\0').data(), sizeof e.guidId), 0);
    read("Auch gut", &rc);
    EXPECT_EQ(rc, 0u);
}

TEST_F(RasTest, ErrorStringsAndCountryInfo)
{
    char text[400];
    ASSERT_EQ(ras.RasGetErrorStringA(676, text, sizeof text), 0u);
    EXPECT_STREQ(text, "Die Telefonleitung ist besetzt.");
    ASSERT_EQ(ras.RasGetErrorStringA(720, text, sizeof text), 0u);
    EXPECT_NE(std::string(text).find("zwischem"), std::string::npos);
    EXPECT_EQ(ras.RasGetErrorStringA(759, text, sizeof text), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(ras.RasGetErrorStringA(676, text, 5), static_cast<DWORD>(ERROR_BUFFER_TOO_SMALL));

    alignas(4) char buffer[256] = {};
    auto* info = reinterpret_cast<RASCTRYINFO*>(buffer);
    info->dwSize = sizeof(RASCTRYINFO);
    info->dwCountryID = 49;
    DWORD size = sizeof(RASCTRYINFO);
    EXPECT_EQ(ras.RasGetCountryInfoA(info, &size), static_cast<DWORD>(ERROR_BUFFER_TOO_SMALL));
    size = sizeof buffer;
    ASSERT_EQ(ras.RasGetCountryInfoA(info, &size), 0u);
    EXPECT_EQ(info->dwCountryCode, 49u);
    EXPECT_STREQ(buffer + info->dwCountryNameOffset, "Deutschland");
}

TEST_F(RasTest, RnaphCarriesThePhoneBookFunctionsOfWindows95)
{
    void* rnaph = platform::LoadLibrary("RNAPH.DLL");
    ASSERT_NE(rnaph, nullptr);
    for (const char* name : {"RasEnumDevicesA", "RasCreatePhonebookEntryFuncA", "RasEditPhonebookEntryA",
                             "RasSetEntryDialParamsA", "RasGetEntryDialParamsA", "RasGetCountryInfoA",
                             "RasGetEntryPropertiesA", "RasSetEntryPropertiesA", "RasGetSubEntryPropertiesA",
                             "RasSetSubEntryPropertiesA", "RasGetSubEntryHandleA", "RasRenameEntryA",
                             "RasDeleteEntryA", "RasValidateEntryNameA"})
        EXPECT_NE(platform::GetProcAddress(rnaph, name), nullptr) << name;
    EXPECT_EQ(platform::GetProcAddress(rnaph, "RasDialA"), nullptr);
    auto enumDevices = reinterpret_cast<PFN_RasEnumDevicesA>(platform::GetProcAddress(rnaph, "RasEnumDevicesA"));
    DWORD cb = 0, count = 0;
    EXPECT_EQ(enumDevices(nullptr, &cb, &count), static_cast<DWORD>(ERROR_BUFFER_TOO_SMALL));
    EXPECT_EQ(count, 5u);
    platform::FreeLibrary(rnaph);
}
