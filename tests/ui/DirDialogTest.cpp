#include "ui/DirDialog.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/TestRoot.h"

namespace fs = std::filesystem;

namespace {

class DirDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = testsupport::FreshMachine(testing::UnitTest::GetInstance()->current_test_info()->name());
        CDirDialog::SetPickerForTest([this](QWidget*, const std::string& title, const std::string& start) {
            m_titles.push_back(title);
            m_starts.push_back(start);
            return m_answer;
        });
    }
    void TearDown() override { CDirDialog::SetPickerForTest({}); }

    fs::path m_root;
    std::optional<std::string> m_answer;
    std::vector<std::string> m_titles;
    std::vector<std::string> m_starts;
};

TEST_F(DirDialogTest, ChosenFolderIsTheResultAndAnEmptyTitleReadsOpen)
{
    fs::create_directories(m_root / "Kosten");
    m_answer = (m_root / "Kosten").string();
    CDirDialog picker;
    picker.m_startFolder = m_root.string();
    EXPECT_TRUE(picker.Browse(nullptr));
    EXPECT_EQ(picker.m_path, (m_root / "Kosten").string());
    EXPECT_EQ(m_titles, std::vector<std::string>{"Open"});
    EXPECT_EQ(m_starts, std::vector<std::string>{m_root.string()});

    picker.m_title = "Zielordner wählen";
    m_answer.reset();
    EXPECT_FALSE(picker.Browse(nullptr));
    EXPECT_EQ(m_titles.back(), "Zielordner wählen");
}

TEST_F(DirDialogTest, MissingStartFolderShowsNoPicker)
{
    m_answer = m_root.string();
    CDirDialog picker;
    picker.m_startFolder = (m_root / "gibt-es-nicht").string();
    EXPECT_FALSE(picker.Browse(nullptr));
    EXPECT_TRUE(m_titles.empty());
    EXPECT_TRUE(picker.m_path.empty());
}

TEST_F(DirDialogTest, AnAnswerThatIsNoFolderIsNotChosen)
{
    testsupport::WriteFile(m_root / "datei.txt", "x");
    m_answer = (m_root / "datei.txt").string();
    CDirDialog picker;
    EXPECT_FALSE(picker.Browse(nullptr));
    EXPECT_TRUE(picker.m_path.empty());
}

}  // namespace
