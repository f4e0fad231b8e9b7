#include "platform/MessageBox.h"

#include <cstdio>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/TestRoot.h"

using namespace platform;

TEST(MessageBox, ScriptAnswersByFragmentAndLogsEveryBox)
{
    testsupport::FreshMachine("msgbox-script");
    testsupport::WriteFile(MessageBoxAnswersFile(), "# the end-of-program question\nNO Verbindung\nidRetry\n");

    EXPECT_EQ(MessageBox(nullptr, "Fehler 633", "Xaldo Vorlando", MB_RETRYCANCEL | MB_ICONERROR), IDRETRY);
    EXPECT_EQ(MessageBox(nullptr, "Wollen Sie die Verbindung\ttrennen?\nJetzt", "Xaldo Vorlando",
                         MB_YESNO | MB_ICONQUESTION),
              IDNO);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "Nichts mehr im Skript", "Titel", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Titel: Nichts mehr im Skript"), std::string::npos);
    EXPECT_EQ(testsupport::ReadFile(MessageBoxAnswersFile()), "# the end-of-program question\n");

    auto log = ReadMessageBoxLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].text, "Fehler 633");
    EXPECT_EQ(log[0].flags, uint32_t(MB_RETRYCANCEL | MB_ICONERROR));
    EXPECT_EQ(log[0].answer, IDRETRY);
    EXPECT_EQ(log[0].source, "script");
    EXPECT_EQ(log[1].caption, "Xaldo Vorlando");
    EXPECT_EQ(log[1].text, "Wollen Sie die Verbindung\ttrennen?\nJetzt");
    EXPECT_EQ(log[1].answer, IDNO);
    EXPECT_EQ(log[2].answer, IDNO);
    EXPECT_EQ(log[2].source, "default");
}

TEST(MessageBox, UnknownScriptWordsAreSkippedWithAComplaint)
{
    testsupport::FreshMachine("msgbox-unknown");
    testsupport::WriteFile(MessageBoxAnswersFile(), "MAYBE\nCANCEL\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "x", "y", MB_OKCANCEL), IDCANCEL);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unknown answer \"MAYBE\""), std::string::npos);
}

TEST(MessageBox, DefaultAnswersFollowTheDefaultButton)
{
    const std::pair<uint32_t, int> cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_RETRYCANCEL | MB_DEFBUTTON2 | MB_ICONWARNING, IDCANCEL},
    };
    for (const auto& [flags, answer] : cases)
        EXPECT_EQ(DefaultMessageBoxAnswer(flags), answer) << std::hex << flags;
    EXPECT_EQ(ParseMessageBoxAnswer("yes"), IDYES);
    EXPECT_EQ(ParseMessageBoxAnswer("IDABORT"), IDABORT);
    EXPECT_EQ(ParseMessageBoxAnswer("7"), IDNO);
    EXPECT_FALSE(ParseMessageBoxAnswer("ID"));
    EXPECT_EQ(MessageBoxAnswerName(IDIGNORE), "IDIGNORE");
}

TEST(MessageBox, InstalledDisplayAnswersUnlessItCannotShow)
{
    testsupport::FreshMachine("msgbox-display");
    void* seenOwner = nullptr;
    int owner = 0;
    SetMessageBoxDisplay([&](void* o, const std::string&, const std::string&, uint32_t) {
        seenOwner = o;
        return IDIGNORE;
    });
    EXPECT_EQ(MessageBox(&owner, "t", "c", MB_ABORTRETRYIGNORE), IDIGNORE);
    EXPECT_EQ(seenOwner, &owner);

    SetMessageBoxDisplay([](void*, const std::string&, const std::string&, uint32_t) { return 0; });
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "t2", "c", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    testing::internal::GetCapturedStderr();
    SetMessageBoxDisplay(nullptr);

    auto log = ReadMessageBoxLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].source, "display");
    EXPECT_EQ(log[1].source, "default");
}

// Two processes answering boxes from one script never take the same line.
TEST(MessageBox, ProcessesShareTheScriptWithoutTakingALineTwice)
{
    testsupport::FreshMachine("msgbox-processes");
    std::string script;
    for (int i = 1; i <= 40; ++i)
        script += std::to_string(i) + "\n";
    testsupport::WriteFile(MessageBoxAnswersFile(), script);

    std::string command = std::string(TEST_BIN_DIR) + "/msgbox_helper 20";
    FILE* first = ::popen(command.c_str(), "r");
    FILE* second = ::popen(command.c_str(), "r");
    ASSERT_TRUE(first && second);
    std::multiset<int> answers;
    for (FILE* f : {first, second}) {
        char line[64];
        while (std::fgets(line, sizeof line, f))
            answers.insert(std::atoi(line));
        EXPECT_EQ(::pclose(f), 0);
    }
    std::multiset<int> expected;
    for (int i = 1; i <= 40; ++i)
        expected.insert(i);
    EXPECT_EQ(answers, expected);
    EXPECT_EQ(ReadMessageBoxLog().size(), 40u);
}
