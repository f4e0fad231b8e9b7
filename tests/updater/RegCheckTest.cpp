#include "updater/RegCheck.h"

#include <gtest/gtest.h>

#include "tests/support/TestRoot.h"
#include "tests/updater/UpdaterTestSupport.h"

using namespace platform;

namespace {

constexpr const char* kKey = "SOFTWARE\\Xaldo\\Vorlando";

class RegCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::FreshMachine(::testing::UnitTest::GetInstance()->current_test_info()->name());
        updatertest::CreateMachineKey(kKey);
    }
    void TearDown() override { SetMachineHiveReadOnly(false); }
};

}  // namespace

TEST_F(RegCheckTest, RecordsNeedPathAndVersionOthersAreGroups)
{
    CRegCheck records(kKey);
    ASSERT_TRUE(records.AddComponent({"vorlando", "/opt/v/vorlando", "3,2,1,7", "", "1798300000"}));
    ASSERT_TRUE(records.AddComponent({"libbrindl", "/opt/v/libbrindl.so", "3,2,1,7", "\"%P%\" -u", "1"}));
    registry::WriteString(HKEY_LOCAL_MACHINE, std::string(kKey) + "\\half", "Path", "/opt/v/half");
    registry::WriteString(HKEY_LOCAL_MACHINE, std::string(kKey) + "\\sub\\deeper", "Path", "/x");

    std::vector<RegComponent> components;
    std::vector<std::string> groups;
    EXPECT_EQ(records.EnumComponents(components, groups), 2);
    EXPECT_EQ(groups, (std::vector<std::string>{"half", "sub"}));

    // Three values without an uninstall command, four with one.
    uint32_t values = 0;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, std::string(kKey) + "\\vorlando", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegQueryInfoKey(key, nullptr, nullptr, &values, nullptr, nullptr);
    RegCloseKey(key);
    EXPECT_EQ(values, 3u);
    RegComponent brindl;
    brindl.keyName = "libbrindl";
    ASSERT_TRUE(records.GetComponent(brindl));
    EXPECT_EQ(brindl.uninstall, "\"%P%\" -u");
    EXPECT_EQ(brindl.path, "/opt/v/libbrindl.so");

    EXPECT_FALSE(records.AddComponent({"empty", "/opt/v/x", "", "", ""}));
    EXPECT_TRUE(records.DeleteComponent("vorlando"));
    EXPECT_EQ(records.EnumComponents(components, groups), 1);
}

TEST_F(RegCheckTest, ReadOnlyMachineHiveReadsButNeverWrites)
{
    CRegCheck writer(kKey);
    ASSERT_TRUE(writer.AddComponent({"vorlando", "/opt/v/vorlando", "1.0", "", "0"}));
    writer.Close();
    SetMachineHiveReadOnly(true);

    CRegCheck records(kKey);
    std::vector<RegComponent> components;
    std::vector<std::string> groups;
    EXPECT_EQ(records.EnumComponents(components, groups), 1);
    EXPECT_TRUE(records.IsReadOnly());
    EXPECT_FALSE(records.AddComponent({"kelpoupd", "/opt/v/kelpoupd", "1.0", "", "0"}));
    EXPECT_FALSE(records.DeleteComponent("vorlando"));
}

TEST_F(RegCheckTest, UserValuesAndKeyTrees)
{
    EXPECT_TRUE(CReg::WriteUserDword("SOFTWARE\\Xaldo\\Vorlando\\Settings", "LocalID", 0x1040c));
    CReg reg;
    EXPECT_EQ(reg.GetLocalID(0x407), 0);
    reg.SetUserKey("SOFTWARE\\Xaldo\\Vorlando\\Settings");
    EXPECT_EQ(reg.GetLocalID(0x407), 0x040c);
    EXPECT_EQ(CReg::ReadDword(HKEY_CURRENT_USER, "SOFTWARE\\Nothing", "LocalID", 5u), 5u);

    EXPECT_TRUE(CReg::WriteString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tree\\a\\b", "v", "text"));
    EXPECT_EQ(CReg::ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tree\\a\\b", "v"), "text");
    EXPECT_TRUE(CReg::WriteString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tree\\c", "v", "x"));
    EXPECT_TRUE(CReg::DeleteKeyTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tree"));
    EXPECT_EQ(CReg::OpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tree", KEY_READ), nullptr);

    EXPECT_TRUE(CReg::WriteUserDword("SOFTWARE\\Xaldo\\Vorlando\\KelpoUpd", "HintNrLink", 3));
    EXPECT_TRUE(CReg::DeleteHintNrLink("SOFTWARE\\Xaldo\\Vorlando\\KelpoUpd"));
    EXPECT_EQ(CReg::ReadDword(HKEY_CURRENT_USER, "SOFTWARE\\Xaldo\\Vorlando\\KelpoUpd", "HintNrLink", 0), 0u);
}
