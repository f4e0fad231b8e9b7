/*
 * Runs the built rechnungdump program as a separate process on a log in the test's own folder and
 * checks its exit code, output and error text. A test writes the log first and then calls Run,
 * which starts the program, waits for it and collects the results. Given a path alone the program
 * prints the records; with --sum, a path and two moments it prints the cost in whole cents.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "tests/tariff/RechnungTestSupport.h"

extern char** environ;

using namespace rechnungtest;
namespace fs = std::filesystem;

namespace {

// The exit code stays -1 when the program did not start or was ended by a signal. A normal exit
// gives 0 to 255, so the two cannot be confused.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class RechnungdumpTool : public CostLogTest {
protected:
    // Runs the program folder's rechnungdump with its output in two files.
    ToolRun Run(std::vector<std::string> args) const
    {
        std::string program = std::string(PROGRAM_DIR) + "/rechnungdump";
        // With files instead of pipes the program can write any amount while the test just waits.
        // O_TRUNC below keeps the text of an earlier run in the same test out of this one.
        fs::path out = m_root / "tool.out";
        fs::path err = m_root / "tool.err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // posix_spawn takes writable pointers with a null at the end. They point into program and
        // args, so both must stay unchanged until the call returns.
        std::vector<char*> argv{program.data()};
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ToolRun run;
        pid_t pid = 0;
        int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // ASSERT_EQ cannot stand in a function that returns a value. The early return below keeps
        // waitpid from being called without a child.
        EXPECT_EQ(spawned, 0) << program;
        if (spawned != 0)
            return run;
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = testsupport::ReadFile(out);
        run.err = testsupport::ReadFile(err);
        return run;
    }
};

}  // namespace

TEST_F(RechnungdumpTool, PrintsEveryRecordInClear)
{
    WriteLog(Fixture("mixed-forms.log"));
    ToolRun run = Run({LogFile().string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "default;3/4/2006 9:5:0;00:10:00;Alttarif;60;1.00;0.00;0.100;;;01901;\n"
              "default;3/5/2006 14:7:3;00:02:05;ª0;Südnetz;60;1.48;0.00;0.044;;;0191011;\n"
              "default;3/6/2006 23:59:59;00:01:00;Mitte;60;2.00;0.00;0.020;;;0192;\n");
}

TEST_F(RechnungdumpTool, SumsAPeriodAsTheCostPageDoes)
{
    WriteLog(Fixture("mixed-forms.log"));
    // The three records cost 0.100, 0.044 and 0.020 euro, 16.4 cents in all, printed as 16. The
    // second period begins and ends exactly on the last two records, and both count: 6.4 cents
    // give 6.
    struct Case {
        const char* from;
        const char* to;
        const char* sum;
    } cases[] = {
        {"01.03.2006 00:00:00", "31.03.2006 00:00:00", "16\n"},
        {"05.03.2006 14:07:03", "06.03.2006 23:59:59", "6\n"},
        {"01.04.2006 00:00:00", "30.04.2006 00:00:00", "0\n"},
    };
    for (const Case& c : cases) {
        ToolRun run = Run({"--sum", LogFile().string(), c.from, c.to});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, c.sum) << c.from;
    }

    // A decimal comma makes the cost unreadable, which turns the whole sum into -1.
    WriteLog(StoredRecord("3/5/2006 10:0:0", "0,1"));
    EXPECT_EQ(Run({"--sum", LogFile().string(), "01.03.2006 00:00:00", "31.03.2006 00:00:00"}).out, "-1\n");
    EXPECT_EQ(Run({"--sum", (m_data / "none.log").string(), "01.03.2006 00:00:00", "31.03.2006 00:00:00"}).out, "0\n");
    // The tool leaves a missing log missing, whereas GetBetrag creates an empty one.
    EXPECT_FALSE(fs::exists(m_data / "none.log"));
    EXPECT_EQ(Run({"--sum", LogFile().string(), "gestern", "31.03.2006 00:00:00"}).exitCode, 1);
}

TEST_F(RechnungdumpTool, CutOffLogIsReadAsFarAsItGoes)
{
    WriteLog(Fixture("cut-off.log"));
    ToolRun run = Run({LogFile().string()});
    // The dump prints the two whole records and reports the cut-off one with exit code 2. The sum
    // below still exits with 0 and counts the same two, 0.100 + 0.044 euro, as 14.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2);
    EXPECT_NE(run.err.find("cut off"), std::string::npos) << run.err;

    run = Run({"--sum", LogFile().string(), "01.03.2006 00:00:00", "31.03.2006 00:00:00"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "14\n");
    EXPECT_EQ(Run({}).exitCode, 1);
}
