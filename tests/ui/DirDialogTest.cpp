#include "ui/DirDialog.h"

#include <filesystem>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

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

// The real picker (no test hook): German labels, and without a start folder
// the user's home rather than whatever folder the program was started in.
TEST(DirDialogPicker, SpeaksGermanAndStartsAtHomeWithoutAStartFolder)
{
    testsupport::FreshMachine("DirDialogPicker");
    QString shownFolder;
    QStringList buttons, labels;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shownFolder = dialog->directory().absolutePath();
        for (const QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->isVisible() && !button->text().isEmpty())
                buttons << button->text();
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            if (label->isVisible())
                labels << label->text();
        dialog->reject();
    });
    CDirDialog picker;
    EXPECT_FALSE(picker.Browse(nullptr));
    EXPECT_EQ(shownFolder, QDir::homePath());
    EXPECT_TRUE(buttons.contains("OK")) << buttons.join("|").toStdString();
    EXPECT_TRUE(buttons.contains("Abbrechen")) << buttons.join("|").toStdString();
    EXPECT_FALSE(buttons.contains("Cancel")) << buttons.join("|").toStdString();
    EXPECT_TRUE(labels.contains("Suchen in:")) << labels.join("|").toStdString();
}

}  // namespace
