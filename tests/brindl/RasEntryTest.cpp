#include <cstdlib>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "brindl/BrindlApp.h"
#include "brindl/RasEntry.h"
#include "platform/Registry.h"
#include "rasapi/Machine.h"
#include "tests/brindl/BrindlTestSupport.h"
#include "tests/support/TestRoot.h"

using namespace brindltest;

namespace {

const std::string kFolder = "/opt/xaldo";
// The registry's ERROR_SUCCESS; RAS defines the same name as a macro.
constexpr int32_t kRegistryOk = 0;

class PhoneBookEntries : public BrindlTest {
protected:
    // The entry's section of the phone book, without its name line.
    std::string section(const std::string& name)
    {
        std::istringstream lines(testsupport::ReadFile(rasapi::PhoneBookFile()));
        std::string out;
        bool inside = false;
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line[0] == '[') {
                inside = line == "[" + name + "]";
                continue;
            }
            if (inside && !line.empty())
                out += line + "\n";
        }
        return out;
    }

    std::string field(const std::string& name, const std::string& key)
    {
        std::istringstream lines(section(name));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(key + "=", 0) == 0)
                return line.substr(key.size() + 1);
        }
        return {};
    }

    int add(const std::string& name, const std::string& type = "isdn", const std::string& device = "ISDN-Adapter")
    {
        return entries.AddEntry(name, &ras, "0192658", type, device, kFolder, "nordlicht", "surfen", true);
    }

    const std::string own = CBrindlApp::GetEntryName();
    CRasEntry entries;
};

}  // namespace

TEST_F(PhoneBookEntries, AddEntryWritesTheFixedRecordAndTheLogin)
{
    ASSERT_EQ(add(own), 0);
    // Options 0x318; the country code stays 0 and is left out with the other zero fields.
    EXPECT_EQ(section(own), "Options=792\n"
                            "CountryID=49\n"
                            "PhoneNumber=0192658\n"
                            "NetProtocols=4\n"
                            "FramingProtocol=1\n"
                            "AutodialDll=/opt/xaldo/brindl.dll\n"
                            "AutodialFunc=AutoDialFunc\n"
                            "DeviceType=isdn\n"
                            "DeviceName=ISDN-Adapter\n"
                            "CustomDialDll=/opt/xaldo/brindl.dll\n"
                            "UserName=nordlicht\n"
                            "PasswordSaved=1\n");
    std::string user, password;
    bool saved = false;
    EXPECT_EQ(entries.GetSimpleDialEntryProperties(own, &ras, user, password, saved), 0);
    EXPECT_EQ(user, "nordlicht");
    EXPECT_TRUE(saved);
    EXPECT_FALSE(password.empty());
    EXPECT_TRUE(entries.DoesEntryExist(&ras, own));
    EXPECT_FALSE(entries.DoesEntryExist(&ras, "Fehlt"));
}

// Which entries Windows hands to us for custom dialing, and by which function.
struct HookCase {
    const char* windows;
    bool ownEntry;
    bool edit;
    const char* customDialDll;
    const char* autodialFunc;
};

void PrintTo(const HookCase& c, std::ostream* os)
{
    *os << c.windows << (c.ownEntry ? " own entry" : " other entry") << (c.edit ? " edited" : " added");
}

class EntryHooks : public PhoneBookEntries, public ::testing::WithParamInterface<HookCase> {};

TEST_P(EntryHooks, CustomDialOnlyForTheOwnEntryFromWindows2000)
{
    const HookCase c = GetParam();
    useWindows(c.windows);
    const std::string name = c.ownEntry ? own : "Anbieter";
    ASSERT_EQ(add(name), 0);
    if (c.edit) {
        ASSERT_EQ(entries.EditEntry(name, &ras, "0191011", "", "", kFolder, "nordlicht", "surfen", true, true, false),
                  0);
    }
    EXPECT_EQ(field(name, "CustomDialDll"), c.customDialDll);
    EXPECT_EQ(field(name, "AutodialFunc"), c.autodialFunc);
    EXPECT_EQ(field(name, "AutodialDll"), "/opt/xaldo/brindl.dll");
}

INSTANTIATE_TEST_SUITE_P(
    Classes, EntryHooks,
    ::testing::Values(HookCase{"xp", true, false, "/opt/xaldo/brindl.dll", "AutoDialFunc"},
                      HookCase{"xp", true, true, "/opt/xaldo/brindl.dll", "AutoDialFunc"},
                      HookCase{"xp", false, false, "", "AutoDialFunc"},
                      HookCase{"xp", false, true, "", "AutoDialFunc"},
                      HookCase{"2000", true, true, "/opt/xaldo/brindl.dll", "AutoDialFunc"},
                      HookCase{"nt4", true, true, "", "AutoDialFunc"},
                      HookCase{"98", true, true, "", "AutoDialFunc"}),
    [](const ::testing::TestParamInfo<HookCase>& info) {
        return std::string("Windows") + info.param.windows + (info.param.ownEntry ? "Own" : "Other") +
               (info.param.edit ? "Edited" : "Added");
    });

TEST_F(PhoneBookEntries, DevicesFallBackAndAreKeptOnRequest)
{
    ASSERT_EQ(add("Ohne Typ", "", "Standardmodem"), 0);
    EXPECT_EQ(field("Ohne Typ", "DeviceType"), "modem");

    ASSERT_EQ(add("Unbekannt", "isdn", "Gibt es nicht"), 0) << "RAS refuses it: the first device instead";
    EXPECT_EQ(field("Unbekannt", "DeviceName"), "Standardmodem");

    ASSERT_EQ(add("Fest"), 0);
    ASSERT_EQ(entries.EditEntry("Fest", &ras, "0191011", "modem", "Standardmodem", kFolder, "nordlicht", "surfen",
                                true, true, false),
              0);
    EXPECT_EQ(field("Fest", "DeviceName"), "ISDN-Adapter");
    EXPECT_EQ(field("Fest", "PhoneNumber"), "0191011");
    ASSERT_EQ(entries.EditEntry("Fest", &ras, "0191011", "modem", "Standardmodem", kFolder, "nordlicht", "surfen",
                                false, true, false),
              0);
    EXPECT_EQ(field("Fest", "DeviceName"), "Standardmodem");

    EXPECT_EQ(entries.EditEntry("Fehlt", &ras, "1", "", "", kFolder, "", "", false, true, false), -1);
    EXPECT_EQ(entries.ResetEntry("Fehlt", &ras, "1", "modem", "Standardmodem"), -1);
    EXPECT_EQ(entries.SetSubEntries("Fehlt", &ras, "1", "isdn", "ISDN-Adapter"), -1);
    EXPECT_EQ(entries.CheckSubEntries("Fehlt", &ras), -1);
    EXPECT_EQ(entries.SetMultiLinkfunctionality("Fest", nullptr, "1", "isdn", "ISDN-Adapter"), -1);
}

TEST_F(PhoneBookEntries, ChannelBundlingAddsAndRemovesTheSecondLink)
{
    ras.SetChannelBundling(true);
    ASSERT_EQ(add("Bündel"), 0);
    EXPECT_EQ(field("Bündel", "DialMode"), "1");
    EXPECT_EQ(field("Bündel", "Sub2.DeviceName"), "ISDN-Adapter");
    EXPECT_EQ(field("Bündel", "Sub2.PhoneNumber"), "0192658");
    EXPECT_EQ(entries.CheckSubEntries("Bündel", &ras), 0);

    ras.SetChannelBundling(false);
    ASSERT_EQ(entries.SetMultiLinkfunctionality("Bündel", &ras, "0192659", "isdn", "ISDN-Adapter"), 0);
    EXPECT_EQ(field("Bündel", "Sub2.DeviceName"), "") << "one link again";
    EXPECT_EQ(field("Bündel", "DialMode"), "");
    EXPECT_EQ(field("Bündel", "PhoneNumber"), "0192659");
    EXPECT_EQ(field("Bündel", "AutodialDll"), "/opt/xaldo/brindl.dll");
    EXPECT_EQ(field("Bündel", "UserName"), "nordlicht") << "the login stays with the entry";
    EXPECT_EQ(runTool({"rasphone", "entries"}), "Bündel;;0192659;isdn;ISDN-Adapter;1\n")
        << "nothing of the old entry is left";
}

TEST_F(PhoneBookEntries, AFailedResetKeepsTheEntryAndItsLogin)
{
    ras.SetChannelBundling(true);
    ASSERT_EQ(add("Bündel"), 0);
    const std::string before = section("Bündel");
    ras.SetChannelBundling(false);
    EXPECT_NE(entries.ResetEntry("Bündel", &ras, "0192659", "isdn", "Gibt es nicht"), 0);
    EXPECT_EQ(section("Bündel"), before);
    EXPECT_EQ(runTool({"rasphone", "entries"}), "Bündel;;0192658;isdn;ISDN-Adapter;2\n");
    std::string user, password;
    bool saved = false;
    ASSERT_EQ(entries.GetSimpleDialEntryProperties("Bündel", &ras, user, password, saved), 0);
    EXPECT_TRUE(saved);
    EXPECT_FALSE(password.empty()) << "the saved password is still there";
}

TEST_F(PhoneBookEntries, ControlCharactersNeverReachThePhoneBook)
{
    EXPECT_EQ(add("Zwei\nZeilen"), 123);
    EXPECT_EQ(entries.AddEntry("Tab", &ras, "0192\t658", "isdn", "ISDN-Adapter", kFolder, "", "", false), 87);
    ASSERT_EQ(add("Gut"), 0);
    EXPECT_EQ(entries.EditEntry("Gut", &ras, "01\x7f", "", "", kFolder, "", "", true, true, false), 87);
    EXPECT_EQ(entries.SetSubEntries("Gut", &ras, "1\r", "isdn", "ISDN-Adapter"), 87);
    EXPECT_EQ(runTool({"rasphone", "entries"}), "Gut;;0192658;isdn;ISDN-Adapter;1\n");
}

TEST_F(PhoneBookEntries, LoginIsStoredWithOrWithoutPassword)
{
    ASSERT_EQ(entries.AddEntry("Anbieter", &ras, "0192658", "isdn", "ISDN-Adapter", kFolder, "gast", "gast", false), 0);
    std::string user, password;
    bool saved = true;
    ASSERT_EQ(entries.GetSimpleDialEntryProperties("Anbieter", &ras, user, password, saved), 0);
    EXPECT_EQ(user, "gast");
    EXPECT_FALSE(saved);
    EXPECT_EQ(password, "");

    const std::string longUser(120, 'u');
    ASSERT_EQ(entries.UpdateDialEntryProperties("Anbieter", &ras, longUser, "geheim", true), 0);
    ASSERT_EQ(entries.GetSimpleDialEntryProperties("Anbieter", &ras, user, password, saved), 0);
    EXPECT_EQ(user, longUser);
    EXPECT_TRUE(saved);
    EXPECT_NE(entries.UpdateDialEntryProperties("Fehlt", &ras, "a", "b", true), 0);
}

TEST_F(PhoneBookEntries, DefaultConnectionOnlyWhereRemoteAccessExists)
{
    std::string name = "alt";
    EXPECT_EQ(entries.SetDefaultConnection("Anbieter"), 0);
    EXPECT_EQ(entries.GetDefaultConnection(&name), 0);
    EXPECT_EQ(name, "");
    platform::HKEY key = nullptr;
    EXPECT_NE(platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, "RemoteAccess", 0, platform::KEY_READ, &key),
              kRegistryOk)
        << "a missing key stays missing";

    ASSERT_EQ(platform::registry::WriteString(platform::HKEY_CURRENT_USER, "RemoteAccess", "Andere", "x"),
              kRegistryOk);
    const std::string longName(200, 'n');
    for (const std::string& entry : {std::string("Anbieter"), longName}) {
        EXPECT_EQ(entries.SetDefaultConnection(entry), 0);
        std::string stored;
        EXPECT_EQ(platform::registry::ReadString(platform::HKEY_CURRENT_USER, "RemoteAccess", "InternetProfile",
                                                 stored),
                  kRegistryOk);
        EXPECT_EQ(stored, entry);
        EXPECT_EQ(entries.GetDefaultConnection(&name), 0);
        EXPECT_EQ(name, entry);
    }
    EXPECT_EQ(entries.GetDefaultConnection(nullptr), 1);
}
