#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/Env.h"
#include "tests/brindl/BrindlTestSupport.h"
#include "tests/support/TestRoot.h"

using namespace brindltest;

class Binding : public BrindlTest {};

TEST_F(Binding, BindsTheStandInAndProbesItsManager)
{
    EXPECT_EQ(ras.InitRAS(), 0);
    EXPECT_EQ(ras.GetLastRASError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << "the probe asks for no connection";
}

TEST_F(Binding, WithoutRasApiEveryOperationAnswers92)
{
    markAbsent("RASAPI32.DLL\n");
    EXPECT_EQ(ras.InitRAS(), 92);
    char text[500] = {};
    RASDEVINFO device{};
    RASCONN connection{};
    RASENTRYNAME entry{};
    RASENTRY props{};
    DWORD size = sizeof props;
    RASDIALPARAMS params{};
    RASSUBENTRY sub{};
    HRASCONN handle = 0;
    bool saved = false;
    const std::pair<const char*, std::function<int()>> operations[] = {
        {"Dial", [&] { return ras.Dial(platform::HWND{}, "Anbieter", "", "u", "p", "", 0); }},
        {"HangUp", [&] { return ras.HangUp(HRASCONN{7}); }},
        {"EnumDevices", [&] { return ras.EnumDevices(); }},
        {"GetDevice", [&] { return ras.GetDevice(&device, 0); }},
        {"EnumConnections", [&] { return ras.EnumConnections(); }},
        {"GetConnection", [&] { return ras.GetConnection(&connection, 0); }},
        {"EnumEntries", [&] { return ras.EnumEntries(); }},
        {"GetEntry", [&] { return ras.GetEntry(&entry, 0); }},
        {"DoesEntryExist", [&] { return ras.DoesEntryExist("Anbieter"); }},
        {"ValidateEntryName", [&] { return ras.ValidateEntryName("Neu"); }},
        {"DeleteEntry", [&] { return ras.DeleteEntry("Anbieter"); }},
        {"RenameEntry", [&] { return ras.RenameEntry("Anbieter", "Neu"); }},
        {"SetEntryProperties", [&] { return ras.SetEntryProperties("Anbieter", &props, sizeof props); }},
        {"GetEntryProperties", [&] { return ras.GetEntryProperties("Anbieter", &props, &size); }},
        {"SetSubEntryProperties", [&] { return ras.SetSubEntryProperties("Anbieter", 1, &sub, sizeof sub); }},
        {"GetSubEntryHandle", [&] { return ras.GetSubEntryHandle(1, &handle); }},
        {"SetDialEntryParams", [&] { return ras.SetDialEntryParams("Anbieter", &params, 0); }},
        {"GetDialEntryParams", [&] { return ras.GetDialEntryParams("Anbieter", &params); }},
        {"GetEntryUserName", [&] { return ras.GetEntryUserName("Anbieter", text, sizeof text); }},
        {"GetEntryPassword", [&] { return ras.GetEntryPassword("Anbieter", text, sizeof text, &saved); }},
        {"EditPhonebookEntryDlg", [&] { return ras.EditPhonebookEntryDlg(platform::HWND{}, "Anbieter"); }},
        {"RasDialCheck", [&] { return ras.RasDialCheck("Anbieter", "", "u", "p", 1); }},
        {"RasDeviceCheck", [&] { return ras.RasDeviceCheck(platform::HWND{}, "Anbieter"); }},
    };
    for (const auto& [name, operation] : operations)
        EXPECT_EQ(operation(), 92) << name;
    EXPECT_EQ(ras.IsConnected(-1), 0);
    EXPECT_EQ(ras.GetDeviceCount(), static_cast<DWORD>(-1));
    EXPECT_EQ(ras.GetConnectionCount(), static_cast<DWORD>(-1));
    EXPECT_EQ(ras.GetEntryCount(), static_cast<DWORD>(-1));
    DWORD sent = 5;
    EXPECT_EQ(ras.GetStatistics(&sent, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(sent, 5u);
}

TEST_F(Binding, Windows95TakesThePhoneBookFunctionsFromRnaph)
{
    namespace fs = std::filesystem;
    useWindows("95");
    const fs::path folder = testsupport::TestRoot() / "win95";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(fs::path(TEST_BIN_DIR) / "librasapi95.so", folder / "librasapi32.so");
    fs::create_symlink(fs::path(PROGRAM_DIR) / "librnaph.so", folder / "librnaph.so");
    platform::SetProgramFolder(folder);
    {
        CUT_RAS old;
        EXPECT_EQ(old.InitRAS(), 0);
        EXPECT_EQ(old.EnumDevices(), 96);
        EXPECT_EQ(old.GetLastRASError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED))
            << "RNAPH answered: it found no RasEnumDevicesA in this RASAPI32 either";
    }
    markAbsent("RNAPH.DLL\n");
    CUT_RAS withoutRnaph;
    EXPECT_EQ(withoutRnaph.InitRAS(), 92);
    platform::SetProgramFolder(PROGRAM_DIR);
}

TEST_F(Binding, ManagerThatCannotStartLeavesTheObjectUnboundUntilItCan)
{
    writeFaults("managerdown\n");
    EXPECT_EQ(ras.InitRAS(), 92);
    EXPECT_EQ(ras.GetLastRASError(), static_cast<DWORD>(ERROR_RASMAN_CANNOT_INITIALIZE));
    EXPECT_EQ(ras.EnumDevices(), 92);
    writeFaults("");
    EXPECT_EQ(ras.EnumDevices(), 0) << "the next operation probes again";
}

TEST_F(Binding, EveryOverrideOfOnErrorSeesEachFailure)
{
    struct Watching : CUT_RAS {
        int OnError(int code) override
        {
            seen.push_back(code);
            return code + 1000;
        }
        std::vector<int> seen;
    } watching;
    markAbsent("rasapi32.dll\n");
    EXPECT_EQ(watching.EnumDevices(), 1092);
    EXPECT_EQ(watching.seen, std::vector<int>{92});
}

// The structure sizes each Windows class writes.
struct ClassSizes {
    const char* profile;
    int osClass;
    DWORD entry, dialParams, connStatus, conn, entryName;
};

class StructureSizes : public BrindlTest, public ::testing::WithParamInterface<ClassSizes> {};

TEST_P(StructureSizes, FollowTheWindowsClass)
{
    useWindows(GetParam().profile);
    EXPECT_EQ(CUT_RAS::OsClass(), GetParam().osClass);
    EXPECT_EQ(CUT_RAS::RasEntrySize(), GetParam().entry);
    EXPECT_EQ(CUT_RAS::RasDialParamsSize(), GetParam().dialParams);
    EXPECT_EQ(CUT_RAS::RasConnStatusSize(), GetParam().connStatus);
    EXPECT_EQ(CUT_RAS::RasConnSize(), GetParam().conn);
    EXPECT_EQ(CUT_RAS::RasEntryNameSize(), GetParam().entryName);
}

INSTANTIATE_TEST_SUITE_P(Classes, StructureSizes,
                         ::testing::Values(ClassSizes{"98", 1, 1768, 1052, 160, 412, 264},
                                           ClassSizes{"nt4", 2, 1796, 1060, 288, 676, 264},
                                           ClassSizes{"2000", 3, 2088, 1060, 288, 692, 532},
                                           ClassSizes{"xp", 4, 2884, 1060, 288, 704, 532}),
                         [](const auto& info) { return std::string("Windows") + info.param.profile; });

TEST_F(Binding, ErrorTextsCarryTheCodeAndEndWithABlank)
{
    char text[323];
    for (DWORD code = 600; code <= 781; ++code) {
        if (code == 759 || code == 762)
            continue;
        std::memset(text, 'x', sizeof text);
        ASSERT_EQ(ras.GetRASErrorString(code, text), 0);
        const std::string t = text;
        EXPECT_EQ(t.rfind(std::to_string(code) + " ", 0), 0u) << t;
        EXPECT_EQ(t.back(), ' ') << code;
        EXPECT_LE(t.size(), 322u);
    }
    ras.GetRASErrorString(630, text);
    EXPECT_STREQ(text,
                 "630 Das Modem (oder ein anderes angeschlosssenes Gerät) wurde aufgrund eines Hardwarefehlers "
                 "getrennt. ");
    ras.GetRASErrorString(682, text);
    EXPECT_STREQ(text, "682 ERROR_WRITING_SECTIONNAME ");
    ras.GetRASErrorString(759, text);
    EXPECT_STREQ(text, "Unbekannter Fehler. Bitte versuchen sie es erneut");
    ras.GetRASErrorString(782, text);
    EXPECT_STREQ(text, "Unbekannter Fehler. Bitte versuchen sie es erneut");
    ras.GetRASErrorString(ERROR_CANCELLED, text);
    EXPECT_STREQ(text, "Der Vorgang wurde vom Benutzer abgebrochen.\r\n") << "the system's own text";
}

TEST_F(Binding, DialErrorTextOfAChannelAboveOneIsRefused)
{
    char text[8] = "keep";
    EXPECT_EQ(ras.GetRASDialErrorString(2, text), -1);
    EXPECT_STREQ(text, "keep");
    EXPECT_EQ(ras.GetRASDialErrorString(0, nullptr), 36);
}
