#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brindl/UT_RAS.h"

// What the dialing-library tests share: a fresh machine per test whose RAS
// manager runs fifty times faster than real time, entries written through
// the class under test, and the RAS stand-in's files.
namespace brindltest {

class BrindlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void useWindows(const std::string& profile);  // "95", "98", "nt4", "2000", "xp"
    void writeNetwork(const std::string& text);
    void writeFaults(const std::string& text);
    void writeDevices(const std::string& text);
    void markAbsent(const std::string& libraries);
    // An entry on one device, or a bundle of two ISDN links.
    void addEntry(const std::string& name, const std::string& number, const std::string& areaCode = {},
                  const std::string& type = "modem", const std::string& device = "Standardmodem",
                  bool twoLinks = false);
    void saveLogin(const std::string& entry, const std::string& user, const std::string& password);
    // The numbers the network was dialed with, one "ENTRY;NUMBER;DEVICE;" line each.
    std::string dialedLog();
    // Runs a tool of the program folder to its end; its output.
    std::string runTool(const std::vector<std::string>& args, int* exitCode = nullptr);
    // Program time runs this many times slower than real time, here and in
    // every process started from now on.
    void useTimeScale(double realPerProgram);

    // The library as installed: a copy in a folder of its own (named after
    // the test) with the key file of its configuration beside it.
    std::filesystem::path installLibrary();
    // An enciphered configuration file in the folder.
    void writeConfig(const std::filesystem::path& folder, const std::string& fileName, const std::string& text);

    CUT_RAS ras;
};

// Everything the debugger output received while it lives.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    std::string text();
};

}  // namespace brindltest
