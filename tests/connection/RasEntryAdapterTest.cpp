// The dial controller's entry work done by the dialing library's entry class,
// read back from the RAS stand-in's phone book.
#include "tests/connection/ConnectionTestSupport.h"

#include <sstream>

#include <gmock/gmock.h>

#include "connection/RasEntryAdapter.h"
#include "rasapi/Machine.h"
#include "tests/support/TestRoot.h"

using namespace conntest;

namespace {

class LibraryEntries : public ConnectionTest {
protected:
    void SetUp() override
    {
        ConnectionTest::SetUp();
        own = settings->GetConfig().GetEntryName();
        library = (programFolder / "brindl.dll").string();
    }

    void makeLibraryProvider()
    {
        makeProvider();
        provider->SetRasEntry(&adapter);
    }

    // The entry's lines of the phone book, without its name line; empty
    // when the entry is not there.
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

    RasEntryAdapter adapter;
    std::string own;
    std::string library;
};

TEST_F(LibraryEntries, StartUpCreatesTheOwnEntryThenResetsItsNumber)
{
    makeLibraryProvider();
    ASSERT_TRUE(provider->Initialize());
    EXPECT_TRUE(boxes().empty());
    const FallbackTarifValues& fallback = settings->GetDefaultTarifValues();
    EXPECT_EQ(field(own, "PhoneNumber"), fallback.phoneNumber);
    EXPECT_EQ(field(own, "DeviceType"), "modem");
    EXPECT_EQ(field(own, "DeviceName"), "Standardmodem");
    EXPECT_EQ(field(own, "AutodialDll"), library);
    EXPECT_EQ(field(own, "AutodialFunc"), "AutoDialFunc");
    EXPECT_EQ(field(own, "CustomDialDll"), library);
    EXPECT_EQ(field(own, "UserName"), fallback.userName);
    EXPECT_EQ(field(own, "PasswordSaved"), "1");
    EXPECT_EQ(field(own, "Sub2.DeviceName"), "") << "no bundling: one link";

    // The next start: the number back to "0", the hand-over to the library kept.
    ASSERT_TRUE(provider->Initialize());
    EXPECT_EQ(field(own, "PhoneNumber"), "0");
    EXPECT_EQ(field(own, "DeviceName"), "Standardmodem");
    EXPECT_EQ(field(own, "CustomDialDll"), library);
    EXPECT_EQ(field(own, "AutodialFunc"), "AutoDialFunc");
    EXPECT_TRUE(boxes().empty());
}

TEST_F(LibraryEntries, BundledIsdnOwnEntryGetsTheSecondChannel)
{
    settings->SetDefaultDFUDeviceTyp("isdn");
    settings->SetDefaultDFUDeviceName("ISDN-Adapter");
    settings->SetChannelBundling(true);
    makeLibraryProvider();
    ASSERT_TRUE(provider->Initialize());
    EXPECT_EQ(field(own, "DialMode"), "1");
    EXPECT_EQ(field(own, "Sub2.DeviceName"), "ISDN-Adapter");
    EXPECT_EQ(field(own, "Sub2.PhoneNumber"), settings->GetDefaultTarifValues().phoneNumber);
    EXPECT_EQ(runTool({"rasphone", "entries"}),
              own + ";;" + settings->GetDefaultTarifValues().phoneNumber + ";isdn;ISDN-Adapter;2\n");
}

TEST_F(LibraryEntries, ProviderEntryIsWrittenWithItsLoginAndDeletedAgain)
{
    settings->SetDefaultDFUDeviceTyp("isdn");
    settings->SetDefaultDFUDeviceName("ISDN-Adapter");
    settings->SetChannelBundling(true);
    CTarif& tarif = makeTarif("id-7", "0193101");
    tarif.SetRegistrationRequired(true);
    makeLibraryProvider();
    useModule();
    ASSERT_TRUE(provider->Initialize());
    testsupport::WriteFile(platform::MessageBoxAnswersFile(), "YES Anmeldung\n");
    dialogs.newConnectionResult = platform::IDOK;
    dialogs.newConnection.entryName = "Mein Zugang";
    dialogs.newConnection.userName = "kunde";
    dialogs.newConnection.password = "geheim";
    dialogs.newConnection.savePassword = true;

    std::string entry, password;
    ASSERT_EQ(provider->CreateProviderEntry(&modul, &tarif, entry, password), 0);
    EXPECT_EQ(entry, "Mein Zugang");
    EXPECT_EQ(field(entry, "PhoneNumber"), "0193101");
    EXPECT_EQ(field(entry, "AutodialDll"), library);
    EXPECT_EQ(field(entry, "AutodialFunc"), "AutoDialFunc");
    EXPECT_EQ(field(entry, "CustomDialDll"), "") << "only the program's own entry hands dialing over";
    EXPECT_EQ(field(entry, "Sub2.DeviceName"), "ISDN-Adapter");
    EXPECT_EQ(field(entry, "Sub2.PhoneNumber"), "0193101");
    std::string user, stored;
    bool saved = false;
    EXPECT_EQ(adapter.GetSimpleDialEntryProperties(entry, provider->GetActiveConnection(), user, stored, saved), 0);
    EXPECT_EQ(user, "kunde");
    EXPECT_TRUE(saved);
    EXPECT_EQ(stored, rasapi::kPasswordPlaceholder);

    // The login dialog's values go into the entry through the library too.
    dialogs.loginResult = platform::IDOK;
    dialogs.login = {"kundin", "anders", false};
    provider->SetCurrentTarif(&tarif);
    ASSERT_EQ(provider->EditLoginData(password, false, false), 0);
    EXPECT_EQ(field(entry, "UserName"), "kundin");
    EXPECT_NE(field(entry, "PasswordSaved"), "1");

    EXPECT_TRUE(provider->DeleteProviderEntry(&tarif));
    EXPECT_EQ(section(entry), "");
    EXPECT_FALSE(adapter.DoesEntryExist(provider->GetActiveConnection(), entry));
    EXPECT_NE(section(own), "") << "the own entry stays";
}

}  // namespace
