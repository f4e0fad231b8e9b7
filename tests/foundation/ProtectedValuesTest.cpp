#include "foundation/ProtectedValues.h"

#include <string>

#include <gtest/gtest.h>

#include "foundation/Settings.h"
#include "platform/Registry.h"
#include "platform/Shortcut.h"
#include "tests/foundation/SettingsTestFixture.h"

using namespace platform;

namespace {

const std::string kProtectedKey = "SOFTWARE\\Xaldo\\Vorlando\\SecurityDialerprotectionSettings";

class ProtectedValuesTest : public settingstest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        WriteConfig(settingstest::kMinimalConfig);
    }

    // The one value under the protected key: its stored name and data.
    registry::Value OnlyStoredValue(std::string& name)
    {
        HKEY key = nullptr;
        registry::Value value;
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kProtectedKey, 0, KEY_READ, &key), ERROR_SUCCESS);
        EXPECT_EQ(registry::EnumValue(key, 0, name, &value), ERROR_SUCCESS);
        std::string next;
        EXPECT_EQ(registry::EnumValue(key, 1, next, nullptr), ERROR_NO_MORE_ITEMS);
        RegCloseKey(key);
        return value;
    }
};

}  // namespace

TEST_F(ProtectedValuesTest, ValuesAreStoredEncipheredAndReadBack)
{
    CSettings s;
    const std::string signedText = CSettings::SignText("2");
    s.WriteProtectedValue("RasEntryWatch", s.GetKeyString(), signedText);

    std::string name;
    registry::Value value = OnlyStoredValue(name);
    EXPECT_EQ(value.type, REG_BINARY);
    EXPECT_NE(name, "RasEntryWatch");
    EXPECT_EQ(value.data.size(), signedText.size());
    EXPECT_EQ(value.data.find("*###*"), std::string::npos);

    CSettings other;
    std::string text;
    ASSERT_TRUE(other.ReadProtectedValue("RasEntryWatch", other.GetKeyString(), text));
    EXPECT_EQ(text, signedText);
    EXPECT_FALSE(other.ReadProtectedValue("ConnectionWatch", other.GetKeyString(), text));
    other.LoadDialerProtection();
    EXPECT_EQ(other.GetRasEntryWatch(), 2);
}

TEST_F(ProtectedValuesTest, TamperedValueReadsAsMissing)
{
    {
        CSettings s;
        s.WriteProtectedValue("ConnectionWatch", s.GetKeyString(), CSettings::SignText("0"));
        s.WriteProtectedValue("ValidRasEntries", s.GetKeyString(),
                              CSettings::SignText("Evil\t\t\t0190123\t\t\t1\t\t\t\n"));
    }
    // Another program changes the stored bytes of each value.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kProtectedKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    for (uint32_t i = 0; i < 2; ++i) {
        std::string name;
        registry::Value value;
        ASSERT_EQ(registry::EnumValue(key, i, name, &value), ERROR_SUCCESS);
        value.data[0] = static_cast<char>(value.data[0] ^ 0x01);
        RegSetValueEx(key, name, REG_BINARY, value.data.data(), static_cast<uint32_t>(value.data.size()));
    }
    RegCloseKey(key);

    CSettings s;
    s.LoadDialerProtection();
    EXPECT_EQ(s.GetConnectionWatch(), 3);
    EXPECT_TRUE(s.GetValidRasEntries().empty());
}

TEST_F(ProtectedValuesTest, SignedTextsMustMatchTheirText)
{
    std::string text = CSettings::SignText("Entry\t\t\t123\t\t\t1\t\t\t\n");
    EXPECT_TRUE(CSettings::CheckSignedValue(text));
    EXPECT_EQ(text, "Entry\t\t\t123\t\t\t1\t\t\t\n");

    std::string changed = CSettings::SignText("3");
    changed[0] = '0';
    EXPECT_FALSE(CSettings::CheckSignedValue(changed));
    std::string unsigned_ = "3";
    EXPECT_FALSE(CSettings::CheckSignedValue(unsigned_));
    std::string fakeSignature = "3*###*xxxx";
    EXPECT_FALSE(CSettings::CheckSignedValue(fakeSignature));

    // The signature is the raw digest up to its first zero byte.
    EXPECT_EQ(CSettings::Md5String(""), "\xd4\x1d\x8c\xd9\x8f");  // d41d8cd98f00...
    EXPECT_EQ(CSettings::Md5String("abc"),
              std::string("\x90\x01\x50\x98\x3c\xd2\x4f\xb0\xd6\x96\x3f\x7d\x28\xe1\x7f\x72"));
}

TEST_F(ProtectedValuesTest, ListsTakeOnlyWellFormedLines)
{
    CSettings s;
    s.SetValidRasEntries(CSettings::SignText("A\t\t\t0101\t\t\t1\t\t\t\n"
                                             "B\t\t\t0102\t\t\t0\t\t\t\n"  // flag 0
                                             "C\t\t\t0103\t\t\t\n"         // two fields
                                             "D\t\t\t0104\t\t\t1\t\t\t\n"
                                             "E\t\t\t0105\t\t\t1\t\t\t"));  // no line feed
    ASSERT_EQ(s.GetValidRasEntries().size(), 2u);
    EXPECT_EQ(s.GetValidRasEntries()[0].GetName(), "A");
    EXPECT_EQ(s.GetValidRasEntries()[1].GetNumber(), "0104");
    s.SetValidRasEntries("unsigned\t\t\t1\t\t\t1\t\t\t\n");
    EXPECT_EQ(s.GetValidRasEntries().size(), 2u);  // a bad signature changes nothing

    s.SetValidRasNumbers(CSettings::SignText("N\t\t\t0201\t\t\t\nM\t\t\t0202\t\t\t1\t\t\t\n"));
    ASSERT_EQ(s.GetValidRasNumbers().size(), 1u);
    EXPECT_EQ(s.GetValidRasNumbers()[0].GetNumber(), "0201");

    s.SetDialerPreselection(CSettings::SignText("0190,Mehrwert\n0900,\n"));
    EXPECT_EQ(s.GetDialerPreselection(), (std::vector<std::string>{"0190,Mehrwert", "0900,"}));
    s.SetDialerPreselection("");
    const std::vector<std::string> builtin = {"0190,", "0900,", "0180,", "0137,", "0088,", "0191,", "0192,",
                                              "0193,", "0194,", "0195,", "012,",  "0700,", "118,"};
    EXPECT_EQ(s.GetDialerPreselection(), builtin);
    CSettings fresh;
    fresh.LoadDialerProtection();  // nothing stored
    EXPECT_EQ(fresh.GetDialerPreselection(), builtin);
}

TEST_F(ProtectedValuesTest, FirstRunStoresTheStartLevels)
{
    {
        CSettings s;
        std::vector<CAutostartValues> known;
        s.InitDialerProtection(&known);
        EXPECT_EQ(s.GetConnectionWatch(), 3);
        EXPECT_EQ(s.GetRasEntryWatch(), 2);
        EXPECT_EQ(s.GetAutoStartWatch(), 0);
        EXPECT_TRUE(s.GetProviderTyp());
        EXPECT_TRUE(s.IsAutostartLinkPresent());
        ASSERT_EQ(known.size(), 1u);
        EXPECT_EQ(known[0].GetLocation(), 7);
    }
    CSettings s;
    EXPECT_EQ(s.GetAutoStartWatch(), 1);
    s.LoadDialerProtection();
    EXPECT_EQ(s.GetAutoStartWatch(), 0);
}

// A full read buffer holds no terminator; the value's own length counts.
TEST_F(ProtectedValuesTest, LongValuesReadWithTheirOwnLength)
{
    std::string lines;
    while (lines.size() < 70000)
        lines += "Entry " + std::to_string(lines.size()) + "\t\t\t0101\t\t\t1\t\t\t\n";
    CSettings s;
    const std::string signedText = CSettings::SignText(lines);
    s.WriteProtectedValue("ValidRasEntries", s.GetKeyString(), signedText);
    std::string text;
    ASSERT_TRUE(s.ReadProtectedValue("ValidRasEntries", s.GetKeyString(), text));
    EXPECT_EQ(text, signedText);
}

TEST(ProtectedValueText, SplitAndDigits)
{
    std::string first;
    std::string second;
    SplitAtLastComma("0190,a,b", first, second);
    EXPECT_EQ(first, "0190,a");
    EXPECT_EQ(second, "b");
    SplitAtLastComma("0900", first, second);
    EXPECT_EQ(first, "0900");
    EXPECT_EQ(second, "");
    EXPECT_EQ(GetDigitsOnly("+49 (0)190-12 34"), "4901901234");
    EXPECT_EQ(GetDigitsOnly("abc"), "");
}
