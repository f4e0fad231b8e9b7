#include "foundation/ProgramGlobals.h"

#include <string>
#include <thread>

#include <gtest/gtest.h>

TEST(ProgramGlobals, KeysStartAtTheMakersPathAndChangeSafelyUnderReaders)
{
    EXPECT_EQ(program_globals::LocalMachineKey(), "SOFTWARE\\Xaldo\\Vorlando");
    EXPECT_EQ(program_globals::CurrentUserKey(), "SOFTWARE\\Xaldo\\Vorlando");
    std::thread reader([] {
        for (int n = 0; n < 2000; ++n) {
            std::string key = program_globals::LocalMachineKey();
            ASSERT_TRUE(key == "SOFTWARE\\Xaldo\\Vorlando" || key == "SOFTWARE\\Xaldo\\Vorlando Test");
        }
    });
    for (int n = 0; n < 2000; ++n)
        program_globals::SetSettingsKeys(n % 2 ? "SOFTWARE\\Xaldo\\Vorlando Test" : "SOFTWARE\\Xaldo\\Vorlando",
                                         "SOFTWARE\\Xaldo\\Vorlando");
    reader.join();
    program_globals::SetSettingsKeys("SOFTWARE\\Xaldo\\Vorlando", "SOFTWARE\\Xaldo\\Vorlando");
}
