#include "updater/UpdaterLog.h"

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "tests/support/TestRoot.h"

namespace {

std::tm At(int h, int m, int s)
{
    std::tm t{};
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    return t;
}

}  // namespace

TEST(UpdaterLog, LineCarriesTimeModuleAndTagOfTheExactLevel)
{
    struct Case {
        int level;
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {LOG_INF1, "50% done", "09:05:03,007 [KelpoUpd] INF1 50_ done"},
        {LOG_INFO, "plain", "09:05:03,007 [KelpoUpd] plain"},
        {LOG_ERR, "bad", "09:05:03,007 [KelpoUpd] ERR! bad"},
        {LOG_WARN, "w", "09:05:03,007 [KelpoUpd] WARN w"},
        {LOG_IN, "stage\r\n", "09:05:03,007 [KelpoUpd] IN   stage\r"},
        {LOG_OUT, "o", "09:05:03,007 [KelpoUpd] OUT  o"},
        // Bits outside the mask do not change the tag.
        {LOG_ERR | 0x100, "masked", "09:05:03,007 [KelpoUpd] ERR! masked"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatLogLine(c.level, At(9, 5, 3), 7, c.text), c.line) << c.text;
}

TEST(UpdaterLog, LongTextIsCutTo512CharactersWithoutLineFeed)
{
    const std::string line = FormatLogLine(LOG_INFO, At(1, 2, 3), 4, std::string(600, 'x'));
    EXPECT_EQ(line.size(), 512u);
    EXPECT_NE(line.back(), '\n');
}

TEST(UpdaterLog, LogLineStampsWithTheClockAndWritesCrLfFile)
{
    const auto root = testsupport::FreshMachine("UpdaterLogFile");
    UpdaterLog::Instance().Clear();
    const std::time_t moment = 1798300000;
    platform::clock::Pin(std::chrono::system_clock::from_time_t(moment) + std::chrono::milliseconds(345));
    const std::tm local = platform::clock::ToLocal(moment);
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d,345", local.tm_hour, local.tm_min, local.tm_sec);
    LogLine(0, "never");
    LogLine(LOG_INFO, "Result: %s", "YES");
    LogLine(LOG_ERR, "Error %d", 7);
    platform::clock::Unpin();
    const std::vector<std::string> lines = UpdaterLog::Instance().Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(stamp) + " [KelpoUpd] Result: YES");
    ASSERT_TRUE(UpdaterLog::Instance().WriteLogFile(root / "run.log"));
    EXPECT_EQ(testsupport::ReadFile(root / "run.log"),
              std::string(stamp) + " [KelpoUpd] Result: YES\r\n" + stamp + " [KelpoUpd] ERR! Error 7\r\n");
    UpdaterLog::Instance().Clear();
}

TEST(UpdaterLog, FullLogSaysSoAndTakesNoMore)
{
    UpdaterLog log;
    for (size_t i = 0; i < UpdaterLog::kMaxLines + 10; ++i)
        log.Append("line " + std::to_string(i));
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), UpdaterLog::kMaxLines);
    EXPECT_EQ(lines[UpdaterLog::kMaxLines - 2], "line " + std::to_string(UpdaterLog::kMaxLines - 2));
    EXPECT_NE(lines.back().find("full"), std::string::npos);
}
