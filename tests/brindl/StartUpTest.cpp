#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "tests/brindl/BrindlTestSupport.h"
#include "tests/support/TestRoot.h"

using namespace brindltest;
namespace fs = std::filesystem;

namespace {

// The library as installed: a copy in a folder of its own with the files
// that sit beside it, loaded by a process of its own.
class StartUp : public BrindlTest {
protected:
    void SetUp() override
    {
        BrindlTest::SetUp();
        m_folder = installLibrary();
    }

    void writeConfig(const std::string& fileName, const std::string& text)
    {
        BrindlTest::writeConfig(m_folder, fileName, text);
    }

    std::string probe(const std::vector<std::string>& args)
    {
        const std::string path = m_folder.string() + ":" + PROGRAM_DIR;
        ::setenv("LD_LIBRARY_PATH", path.c_str(), 1);
        std::vector<std::string> command = {std::string(TEST_BIN_DIR) + "/brindl_probe"};
        command.insert(command.end(), args.begin(), args.end());
        std::string output = runTool(command);
        ::unsetenv("LD_LIBRARY_PATH");
        return output;
    }

    std::map<std::string, std::string> values()
    {
        std::map<std::string, std::string> out;
        std::istringstream lines(probe({"values"}));
        for (std::string line; std::getline(lines, line);) {
            if (size_t eq = line.find('='); eq != std::string::npos && line.rfind("debug: ", 0) != 0)
                out[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return out;
    }

    fs::path m_folder;
};

const char* const kConfig =
    "[RAS]\nEntryName=Testzugang\n[Registry]\nRegHKLM=SOFTWARE\\Test\\Maschine\nRegHKCU=SOFTWARE\\Test\\Nutzer\n"
    "[Version]\npartnerID=4711\n";

}  // namespace

TEST_F(StartUp, ReadsItsValuesFromTheConfigurationBesideIt)
{
    writeConfig("config.dat", kConfig);
    auto v = values();
    EXPECT_EQ(v["EntryName"], "Testzugang");
    EXPECT_EQ(v["PartnerId"], "4711");
    EXPECT_EQ(v["RegHKLM"], "SOFTWARE\\Test\\Maschine");
    EXPECT_EQ(v["RegHKCU"], "SOFTWARE\\Test\\Nutzer");
    EXPECT_EQ(v["Trace"], "0");
    EXPECT_EQ(v["LibraryFolder"], m_folder.string());
    for (const auto& entry : fs::recursive_directory_iterator(testsupport::TestRoot()))
        EXPECT_FALSE(entry.path().filename().string().rfind("con", 0) == 0 && entry.path().extension() == ".tmp")
            << "no plain copy: " << entry.path();
}

TEST_F(StartUp, FallsBackToKelpoDll)
{
    writeConfig("kelpo.dll", kConfig);
    EXPECT_EQ(values()["EntryName"], "Testzugang");
}

TEST_F(StartUp, WithoutAnEntryNameTheDefaultsStay)
{
    writeConfig("config.dat", "[Version]\npartnerID=4711\n");
    testsupport::WriteFile(m_folder / "kelpo.dll", "");
    auto v = values();
    EXPECT_EQ(v["EntryName"], "Vorlando2000");
    EXPECT_EQ(v["PartnerId"], "0");
    EXPECT_EQ(v["RegHKLM"], "SOFTWARE\\Xaldo\\Vorlando");
}

TEST_F(StartUp, RegistersTheSameMessageNumbersInEveryProcess)
{
    auto v = values();
    EXPECT_EQ(v["RasMsg"], std::to_string(CUT_RAS::mg_nDefaultRasMsg));
    EXPECT_EQ(v["RasCheckMsg"], std::to_string(CUT_RAS::mg_nDefaultRasCheckMsg));
    EXPECT_GE(CUT_RAS::mg_nDefaultRasMsg, 0xC000u);
    EXPECT_NE(CUT_RAS::mg_nDefaultRasMsg, CUT_RAS::mg_nDefaultRasCheckMsg);
}

TEST_F(StartUp, TracesWhenSwitchedOnForTheUserAndNeverThePassword)
{
    writeConfig("config.dat", kConfig);
    const fs::path traceFile = testsupport::TestRoot() / "trace" / "brindl.log";
    fs::create_directories(traceFile.parent_path());
    platform::registry::WriteDword(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Test\\Maschine", "Trace", 0);
    platform::registry::WriteDword(platform::HKEY_CURRENT_USER, "SOFTWARE\\Test\\Nutzer", "Trace", 1);
    platform::registry::WriteString(platform::HKEY_CURRENT_USER, "SOFTWARE\\Test\\Nutzer", "TraceFile",
                                    traceFile.string());
    addEntry("Anbieter", "0192");
    const std::string output = probe({"dial", "Anbieter", "nutzer", "Geheimwort"});
    EXPECT_NE(output.find("result=0"), std::string::npos) << output;
    const std::string trace = testsupport::ReadFile(traceFile);
    EXPECT_NE(trace.find(": libbrindl: Dial: user = nutzer, number = 0192\r\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Einwahl erfolgreich"), std::string::npos);
    EXPECT_NE(output.find("debug: "), std::string::npos) << "the debugger output gets the lines too";
    EXPECT_EQ(trace.find("Geheimwort"), std::string::npos);
    EXPECT_EQ(output.find("Geheimwort"), std::string::npos);
    for (const auto& entry : fs::recursive_directory_iterator(testsupport::PlatformRoot())) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(testsupport::ReadFile(entry.path()).find("Geheimwort"), std::string::npos) << entry.path();
        }
    }
}

TEST_F(StartUp, TraceFileInAMissingFolderGetsNothing)
{
    writeConfig("config.dat", kConfig);
    const fs::path traceFile = testsupport::TestRoot() / "fehlt" / "brindl.log";
    platform::registry::WriteDword(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Test\\Maschine", "Trace", 1);
    platform::registry::WriteString(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Test\\Maschine", "TraceFile",
                                    traceFile.string());
    addEntry("Anbieter", "0192");
    const std::string output = probe({"dial", "Anbieter", "nutzer", "Geheimwort"});
    EXPECT_NE(output.find("debug: "), std::string::npos);
    EXPECT_FALSE(fs::exists(traceFile.parent_path()));
}
