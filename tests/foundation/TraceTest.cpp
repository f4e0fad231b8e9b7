/*
 * Checks the trace writer through its two outputs: the debugger sink, which the fixture gathers in
 * a string, and the trace file, which is read back from the test's own folder. Tracing, sink and
 * clock are set through free functions and outlive a test, so TearDown puts all three back. A test
 * calls Configure with its path first and traces afterwards. The last test traces nothing itself
 * but lets two helper programs append to one file.
 */
#include "foundation/Trace.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include "platform/Clock.h"
#include "platform/Debug.h"
#include "tests/support/TestRoot.h"

namespace {

// Captures the debugger output and switches tracing off again afterwards.
class TraceTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = testsupport::FreshMachine(testing::UnitTest::GetInstance()->current_test_info()->name());
        platform::SetDebugSink([this](const std::string& text) { m_debug += text; });
        trace::SetModuleName("vorlando");
    }
    void TearDown() override
    {
        trace::Configure(false, "");
        // The sink holds a pointer to this fixture; left installed, the next trace would append to
        // a destroyed m_debug.
        platform::SetDebugSink({});
        platform::clock::Unpin();
    }

    std::filesystem::path m_root;
    // Grows over the whole test, so a test either clears it between messages or searches for the
    // newest text.
    std::string m_debug;
};

// 3 August 2006 15:26:54.042 in the local zone.
platform::clock::TimePoint LocalMoment()
{
    std::tm tm{};
    // tm counts years from 1900 and months from 0: 106 is 2006 and 7 is August.
    tm.tm_year = 106;
    tm.tm_mon = 7;
    tm.tm_mday = 3;
    tm.tm_hour = 15;
    tm.tm_min = 26;
    tm.tm_sec = 54;
    // Lets mktime find out whether summer time applies, so the local hour reads 15 in whatever
    // zone the test runs.
    tm.tm_isdst = -1;
    return platform::clock::WallClock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(42);
}

}  // namespace

TEST_F(TraceTest, OffWritesNothingAnywhere)
{
    auto file = m_root / "trace.log";
    trace::Configure(false, file.string());
    TraceMessage("nothing %d", 1);
    EXPECT_EQ(m_debug, "");
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(TraceTest, LineCarriesYearTimeMillisecondsAndModule)
{
    platform::clock::Pin(LocalMoment());
    auto file = m_root / "trace.log";
    trace::Configure(true, file.string());
    TraceMessage("bRichEdit = %d", 1);
    // The day is padded to two places with a blank, the milliseconds are not padded: 42 ms gives
    // ".42", not ".042".
    const std::string expected = "2006 Thu Aug  3 15:26:54.42: vorlando: bRichEdit = 1\r\n";
    EXPECT_EQ(m_debug, expected);
    EXPECT_EQ(testsupport::ReadFile(file), expected);

    // The clock is still pinned, so only the text differs; the first line must survive, as the
    // file is appended to.
    TraceMessage("second");
    EXPECT_EQ(testsupport::ReadFile(file), expected + "2006 Thu Aug  3 15:26:54.42: vorlando: second\r\n");
}

TEST_F(TraceTest, WrittenLineBreaksOfTheFormatOnly)
{
    trace::Configure(true, "");
    // Both strings hold a backslash and a letter, not a real break. In the format the pair becomes
    // the control character; in the argument it stays two characters, and the argument's own %s is
    // not expanded.
    TraceMessage("a\\nb\\rc %s", "outside\\ntext %s");
    size_t body = m_debug.find(": vorlando: ");
    ASSERT_NE(body, std::string::npos) << m_debug;
    // 12 is the length of ": vorlando: "; the time before it is not pinned here and is left out.
    EXPECT_EQ(m_debug.substr(body + 12), "a\nb\rc outside\\ntext %s\r\n");
}

TEST_F(TraceTest, NoFileWithoutAPathOrItsFolder)
{
    trace::Configure(true, "");
    TraceMessage("debugger only");
    EXPECT_NE(m_debug.find("debugger only"), std::string::npos);

    m_debug.clear();
    auto missing = m_root / "nofolder" / "trace.log";
    trace::Configure(true, missing.string());
    TraceMessage("still debugger only");
    EXPECT_NE(m_debug.find("still debugger only"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));

    trace::Configure(true, "trace.log");  // no folder part at all
    TraceMessage("x");
    EXPECT_FALSE(std::filesystem::exists("trace.log"));
}

TEST_F(TraceTest, ALinkInTheTraceFilesPlaceIsNotFollowed)
{
    // What a stranger could leave where a trace path points into a folder
    // every user may write: a link to one of the user's own files.
    const auto victim = m_root / "victim.txt";
    testsupport::WriteFile(victim, "mine\n");
    const auto file = m_root / "trace.log";
    std::filesystem::create_symlink(victim, file);
    trace::Configure(true, file.string());
    TraceMessage("secret line");
    EXPECT_EQ(testsupport::ReadFile(victim), "mine\n");
    EXPECT_NE(m_debug.find("secret line"), std::string::npos) << "the debugger still gets it";

    // A pipe nobody reads would hold every trace line's open for ever.
    const auto pipe = m_root / "pipe.log";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    trace::Configure(true, pipe.string());
    TraceMessage("not held");
    EXPECT_NE(m_debug.find("not held"), std::string::npos);
}

TEST_F(TraceTest, TwoProgramsAppendingLoseNoLine)
{
    auto file = m_root / "shared.log";
    const int kLines = 400;
    QProcess first;
    QProcess second;
    const QString helper = TEST_BIN_DIR "/trace_writer";
    // Both are started before either is waited for, so that their writing can overlap.
    first.start(helper, {QString::fromStdString(file.string()), QString::number(kLines), "first"});
    second.start(helper, {QString::fromStdString(file.string()), QString::number(kLines), "second"});
    ASSERT_TRUE(first.waitForFinished(60000));
    ASSERT_TRUE(second.waitForFinished(60000));
    ASSERT_EQ(first.exitCode(), 0);
    ASSERT_EQ(second.exitCode(), 0);

    std::istringstream in(testsupport::ReadFile(file));
    std::string line;
    int firsts = 0;
    int seconds = 0;
    // The 19 characters are weekday, month, day and time, as in "Thu Aug  3 15:26:54". \1 demands
    // the same tag as module and in the text, so a line mixed from both programs fails. The \r
    // remains because getline takes off only the \n.
    std::regex whole(R"(^\d{4} .{19}\.\d{1,3}: (first|second): line \d+ of \1 with some text.*\r$)");
    while (std::getline(in, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
        (m[1] == "first" ? firsts : seconds)++;
    }
    EXPECT_EQ(firsts, kLines);
    EXPECT_EQ(seconds, kLines);
}
