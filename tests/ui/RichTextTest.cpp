/*
 * Checks how tip and provider texts become formatted, clickable text. The first tests call the
 * markup and link functions directly: markers are converted to control characters, then taken out
 * of the text and kept as positions. The MessageWindowTest cases go through the dialogs, with and
 * without the newer rich edit control, and read the result back from the QTextEdit. Code for a
 * modal window is handed to WhenModal before ShowModal, and launches are recorded, so that a
 * clicked link can be compared as a string.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include "tests/support/TestRoot.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/DlgMessage.h"
#include "ui/DlgProviderDetails.h"
#include "ui/RichEditCtrlEx.h"
#include "ui/RichTextMarkup.h"

namespace {

// The character format at a position of the control's text.
QTextCharFormat FormatAt(QTextEdit* control, int position)
{
    QTextCursor cursor(control->document());
    cursor.setPosition(position);
    // charFormat() reports the character before the cursor, so the cursor has to end one past the
    // wanted one. Stopping at position would give the format of its left neighbour. The position
    // must be less than the text length.
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    return cursor.charFormat();
}

bool IsBold(QTextEdit* control, int position) { return FormatAt(control, position).fontWeight() >= QFont::Bold; }
bool IsUnderlined(QTextEdit* control, int position) { return FormatAt(control, position).fontUnderline(); }

// Where a link is shown in the control, in its viewport.
QPoint PointOf(QTextEdit* control, int position)
{
    QTextCursor cursor(control->document());
    cursor.setPosition(position);
    // The cursor rectangle sits at the left edge of the character, in viewport coordinates; two
    // pixels to the right puts the click inside the character.
    return control->cursorRect(cursor).center() + QPoint(2, 0);
}

TEST(RichTextMarkupTest, MarkersBecomePositionsOfTheFinalText)
{
    const std::string converted = richtext::ConvertMarkup("Heute \\bgratis\\b und \\vnur\\v hier\\");
    // A backslash without a marker letter stays, here the one at the end.
    EXPECT_EQ(converted, "Heute \x08gratis\x08 und \x0Bnur\x0B hier\\");
    const richtext::MarkedText marked = richtext::ExtractMarkers(QString::fromStdString(converted));
    EXPECT_EQ(marked.text, "Heute gratis und nur hier\\");
    // Positions count in the text without markers: "gratis" fills 6 to 11, so its pair is 6 and
    // 12, the second being one past the last bold character.
    EXPECT_EQ(marked.bold, (std::vector<int>{6, 12}));
    EXPECT_EQ(marked.underline, (std::vector<int>{17, 20}));

    // A Windows line break is one character in the control.
    const richtext::MarkedText lines = richtext::ExtractMarkers("a\r\n\x08" "b\x08");
    EXPECT_EQ(lines.text, "a\nb");
    EXPECT_EQ(lines.bold, (std::vector<int>{2, 3}));
}

TEST(RichTextMarkupTest, KeepsTheFirstHundredPositionsOfAKind)
{
    std::string text;
    for (int i = 0; i < 102; ++i)
        text += "x\x08";
    // The n-th marker stands after n letters, so the kept positions run from 1 to 100. Markers 101
    // and 102 are dropped as positions but still leave the text.
    const richtext::MarkedText marked = richtext::ExtractMarkers(QString::fromStdString(text));
    EXPECT_EQ(marked.text, QString(102, 'x'));
    ASSERT_EQ(marked.bold.size(), 100u);
    EXPECT_EQ(marked.bold.front(), 1);
    EXPECT_EQ(marked.bold.back(), 100);
}

TEST(RichEditCtrlExTest, DetectsWebAddressesWithoutTrailingPunctuation)
{
    const QString text =
        "Siehe www.xaldo.de/tipp, http://a.example/x?y=1&z=2. file:///etc/passwd oder mailto:hilfe@xaldo.de";
    const auto links = CRichEditCtrlEx::FindUrls(text);
    // The file: address is not taken as a link, and the comma and full stop after the first two
    // links are not part of them.
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(links[0].url, "www.xaldo.de/tipp");
    EXPECT_EQ(text.mid(links[0].start, links[0].end - links[0].start), "www.xaldo.de/tipp");
    EXPECT_EQ(links[1].url, "http://a.example/x?y=1&z=2");
    EXPECT_EQ(links[2].url, "mailto:hilfe@xaldo.de");
}

class MessageWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::FreshMachine(testing::UnitTest::GetInstance()->current_test_info()->name());
        // The fresh machine has the newer control; a test for the older one calls
        // MarkRichEdit20Absent before it creates its dialog.
        ASSERT_TRUE(InitRichEdit20());
        uitest::RecordShellLaunches();
    }

    static void MarkRichEdit20Absent()
    {
        testsupport::WriteFile(testsupport::PlatformRoot() / "absent", "RICHED20.DLL\n");
    }
};

TEST_F(MessageWindowTest, OlderControlShowsPairsBoldAndUnderlinedAndDropsUnpairedKinds)
{
    MarkRichEdit20Absent();
    CDlgMessage_95 message(nullptr, "");
    // Three underline markers: removed, nothing underlined; the bold pair stays.
    message.SetText("Ein \\bfetter\\b Tipp \\vmit\\v drei\\v Strichen");
    // The checks sit in a callback, which would pass unnoticed if no window opened; the flag
    // proves that it ran.
    bool shown = false;
    uitest::WhenModal([&](QWidget* modal) {
        shown = true;
        // With the older control the dialog itself is the modal window.
        ASSERT_EQ(modal, &message);
        QTextEdit* control = message.RichText();
        EXPECT_FALSE(message.IsRichEdit20());
        EXPECT_FALSE(control->isReadOnly());
        EXPECT_EQ(message.windowTitle(), "Vorlando Tipp des Tages");
        EXPECT_EQ(control->toPlainText(), "Ein fetter Tipp mit drei Strichen");
        // "fetter" fills 4 to 9; both ends and their outer neighbours are checked, so a shift by
        // one shows.
        EXPECT_FALSE(IsBold(control, 3));
        EXPECT_TRUE(IsBold(control, 4));
        EXPECT_TRUE(IsBold(control, 9));
        EXPECT_FALSE(IsBold(control, 10));
        for (int i = 0; i < control->toPlainText().size(); ++i)
            EXPECT_FALSE(IsUnderlined(control, i)) << i;
        EXPECT_EQ(control->textCursor().position(), 0);
    });
    message.ShowModal(0);
    EXPECT_TRUE(shown);
}

TEST_F(MessageWindowTest, NewerControlRunsInsteadWithHelpTitleAndClickableLinks)
{
    CDlgMessage_95 message(nullptr, "Neuigkeiten");
    message.SetHelpMode(1);
    message.SetText("\\vWichtig:\\v Tarife unter www.xaldo.de/tarife ansehen.");
    bool shown = false;
    uitest::WhenModal([&](QWidget* modal) {
        shown = true;
        // With the newer control, ShowModal on the same class brings up a CDlgMessage instead,
        // which takes over the text and the help mode.
        auto* window = qobject_cast<CDlgMessage*>(modal);
        ASSERT_NE(window, nullptr);
        QTextEdit* control = window->RichText();
        EXPECT_TRUE(control->isReadOnly());
        // Help mode wins over the title given to the constructor.
        EXPECT_EQ(window->windowTitle(), "Hilfesystem Vorlando");
        EXPECT_EQ(control->toPlainText(), "Wichtig: Tarife unter www.xaldo.de/tarife ansehen.");
        EXPECT_TRUE(IsUnderlined(control, 0));
        EXPECT_FALSE(IsUnderlined(control, 9));
        // The link fills 22 to 40, and "ansehen" begins at 42.
        EXPECT_TRUE(FormatAt(control, 22).isAnchor());
        EXPECT_EQ(FormatAt(control, 22).anchorHref(), "www.xaldo.de/tarife");
        EXPECT_FALSE(FormatAt(control, 42).isAnchor());
        QTest::mouseClick(control->viewport(), Qt::LeftButton, {}, PointOf(control, 25));
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->result(), QDialog::Accepted);
    });
    message.ShowModal(0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(uitest::ShellLaunches(), std::vector<std::string>{"http://www.xaldo.de/tarife"});
}

TEST_F(MessageWindowTest, ATextWithNothingToReadOpensNoWindow)
{
    // Markers alone count as nothing to read, just like blanks and line breaks.
    for (const char* text : {"", " \r\n\t ", "\\b\\b"}) {
        CDlgMessage_95 message(nullptr, "");
        message.SetText(text);
        QWidget* opened = nullptr;
        uitest::WhenModal([&](QWidget* modal) { opened = modal; });
        message.ShowModal(0);
        QApplication::processEvents();
        EXPECT_EQ(opened, nullptr) << '"' << text << '"';
    }
}

TEST_F(MessageWindowTest, CallerTitleReplacesTheTemplateTitle)
{
    MarkRichEdit20Absent();
    CDlgMessage_95 message(nullptr, "Tarif-Update");
    message.SetText("Neue Tarife sind da.");
    message.show();
    EXPECT_EQ(message.windowTitle(), "Tarif-Update");
    EXPECT_EQ(message.RichText()->toPlainText(), "Neue Tarife sind da.");
}

TEST_F(MessageWindowTest, ProviderDetailsLinkOpensAndClosesTheWindow)
{
    CDlgProviderdetails_95 details(nullptr);
    details.SetTitle("Anbieter XY");
    details.SetText("Tarif \\bXY\\b: https://xy.example/preise");
    bool shown = false;
    uitest::WhenModal([&](QWidget* modal) {
        shown = true;
        auto* window = qobject_cast<CDlgProviderDetails*>(modal);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->parentWidget(), nullptr);
        EXPECT_EQ(window->windowTitle(), "Anbieter XY");
        QTextEdit* control = window->RichText();
        // No markup in provider details.
        EXPECT_EQ(control->toPlainText(), "Tarif \\bXY\\b: https://xy.example/preise");
        // The backslash markers stay in the text and count as characters, so the address starts at
        // 14 and position 20 lies within it.
        QTest::mouseClick(control->viewport(), Qt::LeftButton, {}, PointOf(control, 20));
        EXPECT_FALSE(window->isVisible());
    });
    details.ShowModal();
    EXPECT_TRUE(shown);
    EXPECT_EQ(uitest::ShellLaunches(), std::vector<std::string>{"https://xy.example/preise"});
}

TEST_F(MessageWindowTest, WithoutRichEdit20ProviderLinksArePlainText)
{
    MarkRichEdit20Absent();
    CDlgProviderdetails_95 details(nullptr);
    details.SetText("https://xy.example/preise");
    details.show();
    EXPECT_FALSE(details.IsRichEdit20());
    // Position 3 is inside the address, so a link would show here.
    EXPECT_FALSE(FormatAt(details.RichText(), 3).isAnchor());
    EXPECT_EQ(details.windowTitle(), "Providerdetails");
}

}  // namespace
