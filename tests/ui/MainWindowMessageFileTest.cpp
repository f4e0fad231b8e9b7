/*
 * Checks that the main window, when it is initialised, reads a scrambled message file from its
 * data folder and takes the daily tip, the address of the day and the tariff threshold into its
 * settings. The file has to be in place before Initialise runs.
 */
#include <string>

#include <gtest/gtest.h>

#include "tariff/DataFileScramble.h"
#include "tests/ui/Vorlando2xDlgTestSupport.h"

namespace {

using mainwndtest::MainWindowTest;

// Works on its own copy, in place, so the result is as long as the plain text.
std::string Scrambled(std::string plain)
{
    ScrambleDataFile(reinterpret_cast<unsigned char*>(plain.data()), plain.size());
    return plain;
}

}  // namespace

TEST_F(MainWindowTest, StartReadsTheStoredMessageFileWithoutGoingOnline)
{
    testsupport::WriteFile(dataFolder / "ServerInfo.dat",
                           Scrambled("<?xml version=\"1.0\"?><vorlando><tip typ=\"daily\">Guten Tag</tip>"
                                     "<url typ=\"urlofday\">https://tag.example/</url>"
                                     "<days typ=\"TariffThreshold\">9</days></vorlando>"));
    CVorlando2xDlg window;
    Initialise(window);
    EXPECT_EQ(window.GetSettings().GetDailyTip(), "Guten Tag");
    EXPECT_EQ(window.GetSettings().GetUrlOfDay(), "https://tag.example/");
    EXPECT_EQ(window.GetSettings().GetTariffThreshold(), 9);
    EXPECT_FALSE(std::filesystem::exists(dataFolder / "ServerInfo.sic"));
}
