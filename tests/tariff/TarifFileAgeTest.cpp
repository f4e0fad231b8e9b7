/*
 * Checks when a tariff file counts as fresh: its modification time may lie up to the given number
 * of days before a pinned clock, exact to the second, or even in the future.
 */
#include "tariff/TarifFileAgeCheck.h"

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/Clock.h"
#include "tests/support/TestRoot.h"

namespace fs = std::filesystem;

namespace {

void SetModified(const fs::path& file, std::time_t when)
{
    // utimensat takes the access time first and the modification time second.
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

}  // namespace

TEST(TarifFileAgeCheck, FreshUpToTheAllowedSecond)
{
    fs::path root = testsupport::FreshMachine("TarifFileAge");
    fs::path data = root / "data";
    fs::path program = root / "program";
    testsupport::WriteFile(program / "tarif.dat", "x");
    EXPECT_FALSE(CTarifFileAgeCheck(14, data).IsFresh());  // only the program folder has one

    testsupport::WriteFile(data / "tarif.dat", "x");
    const std::time_t now = 1'800'000'000;
    // A pinned clock makes the limit testable: 14 days are 1209600 seconds, fresh at that age and
    // stale one second later.
    platform::clock::Pin(platform::clock::WallClock::from_time_t(now));
    struct Case {
        std::time_t modified;
        int days;
        bool fresh;
    } cases[] = {
        {now - 14 * 86400, 14, true},
        {now - 14 * 86400 - 1, 14, false},
        {now - 20 * 86400, 21, true},
        {now + 3600, 14, true},
        {now, 0, true},
    };
    for (const auto& c : cases) {
        SetModified(data / "tarif.dat", c.modified);
        EXPECT_EQ(CTarifFileAgeCheck(c.days, data).IsFresh(), c.fresh) << c.modified - now << " " << c.days;
    }
    // Ends the pin so that it cannot reach later tests in the same process.
    platform::clock::Unpin();
}
