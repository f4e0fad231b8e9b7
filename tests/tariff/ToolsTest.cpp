/*
 * Runs the command-line tools as child processes and checks their exit code, output and error
 * text. RunTool starts a program and collects all three, Drain empties its output pipe, and Line
 * cuts one provider out of the result. The error file is named after the tool and written anew by
 * each run, so it is read back before the next one starts. Files the tests make themselves go to
 * the test root.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TestRoot.h"

namespace fs = std::filesystem;

namespace {

// An exit code of -1 means that no pipe could be made or that the program did not end by exiting,
// for example after a signal.
struct Output {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads until every write end of the pipe is closed, then closes fd itself; the caller must not
// use it again.
std::string Drain(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// Runs a program of the program folder; standard error goes to a file so
// neither pipe can fill up while the other is read.
Output RunTool(const std::string& tool, const std::vector<std::string>& args)
{
    std::string program = std::string(PROGRAM_DIR) + "/" + tool;
    std::vector<char*> argv{program.data()};
    // execv wants pointers to writable characters, which the const arguments cannot give. The
    // copies must not be changed or go out of scope once argv points into them.
    std::vector<std::string> copies = args;
    for (auto& a : copies)
        argv.push_back(a.data());
    // execv finds the end of the list by this null pointer.
    argv.push_back(nullptr);

    fs::path errFile = testsupport::TestRoot() / (tool + ".err");
    int out[2];
    if (pipe(out) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        FILE* err = std::fopen(errFile.c_str(), "w");
        if (err)
            dup2(fileno(err), 2);
        close(out[0]);
        execv(program.c_str(), argv.data());
        // Reached only if execv failed. _exit leaves without flushing stdio buffers inherited from
        // the test program, whose text would otherwise come out twice; 127 is the shell's code for
        // a command not found.
        _exit(127);
    }
    // As long as the parent holds a write end, Drain never sees the end of the output and would
    // hang.
    close(out[1]);
    Output result;
    // Reading comes before waiting: a child that fills the pipe blocks until someone reads, and
    // would never end.
    result.out = Drain(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = testsupport::ReadFile(errFile);
    return result;
}

// The line of one provider in tarifdump's output.
std::string Line(const std::string& out, const std::string& id)
{
    // The semicolon keeps a shorter id from matching a longer one: "id-2000;" is not found in
    // "id-20005;1.69". An unknown id gives an empty string, which fails the comparison.
    std::size_t at = out.find(id + ";");
    if (at == std::string::npos)
        return {};
    return out.substr(at, out.find('\n', at) - at);
}

// The round trip test scrambles resources/tarif.xml and expects exactly these bytes, so the two
// files have to change together.
const std::string kTariffFile = std::string(PROGRAM_DIR) + "/tarif.dat";
const std::string kHolidays = std::string(SOURCE_DIR) + "/resources/Feiertags.dat";

}  // namespace

TEST(TarifDump, PricesOfTheSampleFileAtTheirMoments)
{
    // After id and price, the fourth field holds the free minutes, the fifth the interval and the
    // sixth the dial-in fee. 9 May 2024 appears with and without the holiday file, since only the
    // file makes that Thursday a holiday. For the 30 days, registering on 1 May is 9 days back and
    // gives 0.59, on 1 March 70 days back and gives 1.29.
    struct Case {
        std::vector<std::string> args;
        std::string id;
        std::string line;
    } cases[] = {
        // Alpenfunk: night tariff from 18:00.
        {{kTariffFile, "06.05.2024 17:59:59"}, "id-20005", "id-20005;1.69;0;0;60;0"},
        {{kTariffFile, "06.05.2024 18:00:00"}, "id-20005", "id-20005;0.89;0;0;60;0"},
        // Spreewelle: dearer on working days 9 to 18, not on a holiday.
        {{kTariffFile, "08.05.2024 10:00:00"}, "id-20002", "id-20002;1.89;0;0;1;0"},
        {{"--holidays", kHolidays, kTariffFile, "09.05.2024 10:00:00"}, "id-20002", "id-20002;0.99;0;0;1;0"},
        {{kTariffFile, "09.05.2024 10:00:00"}, "id-20002", "id-20002;1.89;0;0;1;0"},
        // Moselnetz: weekend and holiday price, dial-in fee, 10 s interval.
        {{kTariffFile, "--at", "11.05.2024 10:00:00"}, "id-20003", "id-20003;0.79;0;0;10;4.9"},
        {{kTariffFile, "10.05.2024 10:00:00"}, "id-20003", "id-20003;1.49;0;0;10;4.9"},
        // Kranich: free minutes while fewer than 300 are used.
        {{"--online", "299", kTariffFile, "10.05.2024 10:00:00"}, "id-20004", "id-20004;0;4.95;300;60;0"},
        {{"--online", "300", kTariffFile, "10.05.2024 10:00:00"}, "id-20004", "id-20004;0.5;4.95;0;60;0"},
        // Mueller & Soehne: new customers for 30 days.
        {{kTariffFile, "10.05.2024 10:00:00"}, "id-20006", "id-20006;1.29;0;0;60;0"},
        {{"--registered", "01.05.2024 00:00:00", kTariffFile, "10.05.2024 10:00:00"}, "id-20006", "id-20006;0.59;0;0;60;0"},
        {{"--registered", "01.03.2024 00:00:00", kTariffFile, "10.05.2024 10:00:00"}, "id-20006", "id-20006;1.29;0;0;60;0"},
        // Elbkiesel: Sunday price.
        {{kTariffFile, "12.05.2024 08:00:00"}, "id-20008", "id-20008;0.49;0;0;1;0"},
        {{kTariffFile, "13.05.2024 08:00:00"}, "id-20008", "id-20008;1.19;0;0;1;0"},
        // The readable source gives the same.
        {{"--plain", std::string(SOURCE_DIR) + "/resources/tarif.xml", "06.05.2024 18:00:00"}, "id-20005",
         "id-20005;0.89;0;0;60;0"},
    };
    for (const auto& c : cases) {
        Output o = RunTool("tarifdump", c.args);
        ASSERT_EQ(o.exitCode, 0) << o.err;
        EXPECT_EQ(Line(o.out, c.id), c.line) << c.args.back();
    }

    // Without a heading, the first line is already a provider; eight line ends mean eight
    // providers.
    Output all = RunTool("tarifdump", {kTariffFile, "06.05.2024 12:00:00"});
    EXPECT_EQ(all.out.substr(0, all.out.find('\n')), "id-20001;1.39;0;0;60;0");
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 8);
}

TEST(TarifDump, FailsWithAnErrorLineOnABadFile)
{
    fs::path bad = testsupport::TestRoot() / "broken.dat";
    testsupport::WriteFile(bad, "\x01\x02\x03 kaputt");
    Output o = RunTool("tarifdump", {bad.string(), "06.05.2024 12:00:00"});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.out.empty());
    EXPECT_NE(o.err.find("tariff file not loaded"), std::string::npos) << o.err;

    Output missing = RunTool("tarifdump", {(testsupport::TestRoot() / "none.dat").string(), "06.05.2024 12:00:00"});
    EXPECT_EQ(missing.exitCode, 1);
    // The tariff file is good here, so the code 2 comes from 31 April: bad arguments give 2, a
    // file that cannot be loaded gives 1.
    EXPECT_EQ(RunTool("tarifdump", {kTariffFile, "31.04.2024 12:00:00"}).exitCode, 2);
}

TEST(TarifScramble, RoundTripsBothWays)
{
    fs::path source = fs::path(SOURCE_DIR) / "resources/tarif.xml";
    fs::path scrambled = testsupport::TestRoot() / "sample.dat";
    fs::path plain = testsupport::TestRoot() / "sample.xml";
    // Later steps read what this one writes, so a failure ends the test here.
    ASSERT_EQ(RunTool("tarifscramble", {"scramble", source.string(), scrambled.string()}).exitCode, 0);
    ASSERT_EQ(RunTool("tarifscramble", {"descramble", scrambled.string(), plain.string()}).exitCode, 0);
    EXPECT_EQ(testsupport::ReadFile(plain), testsupport::ReadFile(source));
    EXPECT_EQ(testsupport::ReadFile(scrambled), testsupport::ReadFile(kTariffFile));
    EXPECT_NE(RunTool("tarifscramble", {"scramble", "/nonexistent/x", plain.string()}).exitCode, 0);
}

TEST(TarifDump, RanksTheProvidersAfterTheFilter)
{
    const std::string file = std::string(FIXTURES_DIR) + "/tariff2/rank.xml";
    // The whole output is compared, so order and omissions count. At 18:00 id-a drops from 2 to 1
    // and moves from last to first. id-b and id-c tie at 1.5, and id-b leads with no dial-in fee
    // and the shorter interval. id-d, the cheapest at 0.5, shows up only in 2100, when the others
    // have expired too.
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--rank", file, "09.12.2026 17:59:00"}, "id-b;1.5;0;0;1;0\nid-c;1.5;0;0;60;5\nid-a;2;0;0;60;0\n"},
        {{"--rank", file, "09.12.2026 18:00:00"}, "id-a;1;0;0;60;0\nid-b;1.5;0;0;1;0\nid-c;1.5;0;0;60;5\n"},
        {{"--rank", "--filter", "001000", file, "09.12.2026 18:00:00"}, "id-a;1;0;0;60;0\nid-b;1.5;0;0;1;0\n"},
        {{"--rank", "--filter", "000001", file, "09.12.2026 18:00:00"}, "id-a;1;0;0;60;0\nid-c;1.5;0;0;60;5\n"},
        // Once every provider has expired, all of them are ranked.
        {{"--rank", file, "09.12.2100 18:00:00"},
         "id-d;0.5;0;0;30;0\nid-a;1;0;0;60;0\nid-b;1.5;0;0;1;0\nid-c;1.5;0;0;60;5\n"},
    };
    for (const auto& c : cases) {
        Output o = RunTool("tarifdump", c.args);
        ASSERT_EQ(o.exitCode, 0) << o.err;
        EXPECT_EQ(o.out, c.out) << c.args.back();
    }
    // One digit short, one too many, and a letter among six characters.
    for (const char* bad : {"00100", "0010002", "00x000"})
        EXPECT_EQ(RunTool("tarifdump", {"--rank", "--filter", bad, file}).exitCode, 2) << bad;
    // This filter is well formed, but without --rank it is refused.
    EXPECT_EQ(RunTool("tarifdump", {"--filter", "000000", file}).exitCode, 2);
}
