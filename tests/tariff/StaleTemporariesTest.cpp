/*
 * Checks that loading a data file clears away abandoned temporary files beside it and spares those
 * that are locked, recent or named differently. The table pairs a data file with the load that has
 * to sweep it; the loop plants six files, locks one, runs the load and looks at what is left.
 */
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tariff/TarifModul.h"
#include "tariff/TarifProtocol.h"
#include "tariff/Zuordnung.h"
#include "tests/tariff/TarifModulSupport.h"

namespace fs = std::filesystem;
using namespace tarifftest;

namespace {

class StaleTemporariesTest : public TariffMachineTest {
protected:
    fs::path Temp(const std::string& name, bool old)
    {
        fs::path p = host->ProgramFolder() / name;
        testsupport::WriteFile(p, "half a file");
        // An hour in the past is old enough that age no longer protects the file.
        if (old)
            fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1));
        return p;
    }
};

}  // namespace

// A write that was killed leaves its temporary file beside the data file;
// the next start's load removes those of its own file that nobody writes.
TEST_F(StaleTemporariesTest, LoadingRemovesWhatKilledWritesLeft)
{
    struct Case {
        std::string file;
        std::function<void()> load;
    };
    const Case cases[] = {
        {"free.log",
         [&] {
             CTarifProtocolMap log;
             log.SetSettings(&host->settings);
             log.Load(nullptr);
         }},
        {"Gavro.dat",
         [&] {
             CTarifModul modul;
             modul.Attach(host.get());
             CZuordnung store;
             store.SetTarifModul(&modul);
             store.Load();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path crashed1 = Temp(c.file + ".tmpAb12Cd", true);
        const fs::path crashed2 = Temp(c.file + ".tmp9XyZ00", true);
        const fs::path writing = Temp(c.file + ".tmpLive01", true);
        // Nobody locks this one, so its recent modification time is what has to save it.
        const fs::path justMade = Temp(c.file + ".tmpFresh1", false);
        // Nothing follows .tmp here, so despite its age the name does not count as a leftover.
        const fs::path notOurs = Temp(c.file + ".tmp", true);
        const fs::path other = Temp("rechnung.log.tmpAb12Cd", true);
        // A write in progress holds the lock on its temporary file.
        int fd = ::open(writing.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // flock ties the lock to this open file description, so a try through another descriptor
        // conflicts even within the same process. The descriptor stays open until the checks are
        // done.
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);

        c.load();

        EXPECT_FALSE(fs::exists(crashed1));
        EXPECT_FALSE(fs::exists(crashed2));
        EXPECT_TRUE(fs::exists(writing));
        EXPECT_TRUE(fs::exists(justMade));
        EXPECT_TRUE(fs::exists(notOurs));
        EXPECT_TRUE(fs::exists(other));
        ::close(fd);
    }
}
