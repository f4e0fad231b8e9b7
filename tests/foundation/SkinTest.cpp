/*
 * Exercises skin files from the text up to the pixels: parsing them, splitting their style sheets
 * into rules per widget class, and drawing their objects into real Qt widgets. The kit's tests
 * share a fixture that starts the kit before a test and ends it afterwards; in between, a test
 * writes a skin into its own program folder, loads it and looks at return codes, rectangles or
 * grabbed images. Where the kit takes over styling from Qt, the same widgets are drawn first with
 * the sheet on the whole application and then through the kit, and the two pictures must be equal.
 * The kit keeps its state between calls, so those comparisons end and restart it after each sheet.
 */
#include <filesystem>
#include <tuple>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTreeWidget>
#include <QWidget>
#include <QWizard>

#include "foundation/SkinFile.h"
#include "foundation/gui/ControlId.h"
#include "foundation/gui/DialogTemplate.h"
#include "foundation/gui/SkinKit.h"
#include "foundation/gui/SkinSheet.h"
#include "foundation/gui/SkinStyle.h"
#include "foundation/gui/SkinMagicTools.h"
#include "tests/support/TestRoot.h"
#include "tests/support/ThreadRefusal.h"

namespace fs = std::filesystem;

namespace {

// One text mixes CRLF and LF line ends, comments in both styles, loose spacing and incomplete
// entries. The second argument is the folder against which a relative image path is resolved.
TEST(SkinFileTest, ReadsStyleVerbatimAndObjectsRelativeToTheFile)
{
    const SkinFile skin = ParseSkinFile("# made by hand\r\n"
                                        "[Style]\r\n"
                                        "#status { color: red; }\r\n"
                                        "QLabel[flat=\"true\"] { border: none; }\r\n"
                                        "[Object Logo]\r\n"
                                        "; a comment\r\n"
                                        "Image=skin/logo.png\r\n"
                                        "[Object Brisko]\n"
                                        "rect = 1, 2, 31 ,42\n"
                                        "[Object Splash]\n"
                                        "Rect=1,2,3\n"
                                        "Colour=blue\n",
                                        "/opt/vorlando");

    // A leading # is a comment before the first section but an id selector inside [Style], so the
    // style lines must come through untouched apart from their line ends, which become a plain \n.
    EXPECT_EQ(skin.styleSheet, "#status { color: red; }\nQLabel[flat=\"true\"] { border: none; }\n");
    // Splash counts as an object although neither of its lines is usable: a bad entry costs the
    // value, not the object.
    ASSERT_EQ(skin.objects.size(), 3u);
    EXPECT_EQ(skin.objects.at("Logo").image, fs::path("/opt/vorlando/skin/logo.png"));
    EXPECT_FALSE(skin.objects.at("Logo").rect);
    // This rectangle was written with a lower-case key and stray spaces around the equals sign and
    // the commas. value() throws if it was not parsed, which fails the test here.
    const SkinRect rect = skin.objects.at("Brisko").rect.value();
    EXPECT_EQ(std::tie(rect.left, rect.top, rect.right, rect.bottom), std::make_tuple(1, 2, 31, 42));
    // Three numbers make no rectangle; the fourth is not filled in with a default.
    EXPECT_FALSE(skin.objects.at("Splash").rect);
    // A file that cannot be read gives an empty optional, which is different from a skin without
    // content.
    EXPECT_FALSE(ReadSkinFile("/nonexistent/kelpo.smf"));
}

// Gives each test a started kit without a skin and a program folder path of its own. Tests write
// their skin below m_folder and load it themselves.
class SkinKitTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The tests create widgets, which need a QApplication and not just a core one. A fatal
        // failure in SetUp keeps the test body from running.
        ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
        m_folder = testsupport::FreshMachine(testing::UnitTest::GetInstance()->current_test_info()->name()) / "program";
        ASSERT_EQ(skinkit::Initialize(nullptr, "Vorlando", 0, nullptr), 1);
    }
    // Also runs after tests that have called Exit themselves, so a second Exit in a row has to be
    // harmless.
    void TearDown() override { skinkit::Exit(); }

    // Saves a one-coloured picture in the skin folder. The format is passed explicitly because Qt
    // would otherwise choose it from the file name's suffix, and one test picture needs a suffix
    // that disagrees with its content.
    void WritePicture(const std::string& name, int width, int height, QColor colour, const char* format = "PNG")
    {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(colour);
        fs::create_directories(m_folder / "skin");
        ASSERT_TRUE(picture.save(QString::fromStdString((m_folder / "skin" / name).string()), format));
    }

    // A skin with a 40 x 30 "Logo" and a "Brisko" that has only a rectangle.
    std::string WriteSkin()
    {
        WritePicture("logo.png", 40, 30, Qt::red);
        // A picture whose name says another type than it is.
        WritePicture("named.gif", 12, 8, Qt::green, "BMP");
        // Covers the kinds of object the tests need: with a picture, with a misnamed picture, with
        // a rectangle alone, and with a picture file that does not exist. The image paths are
        // relative to kelpo.smf, so they lead to what WritePicture saved.
        testsupport::WriteFile(m_folder / "kelpo.smf",
                               "[Style]\nQDialog { background: #123456; }\n"
                               "[Object Logo]\nImage=skin/logo.png\n"
                               "[Object Named]\nImage=skin/named.gif\n"
                               "[Object Brisko]\nRect=5,5,25,15\n"
                               "[Object Broken]\nImage=skin/missing.png\n");
        return (m_folder / "kelpo.smf").string();
    }

    // Goes through the whole handle cycle, open, query and close, and reports a failure under the
    // object's name without ending the calling test.
    static SkinRect RectOf(const std::string& name)
    {
        // Starts from -1 because 0 is a valid result, such as the left edge of a picture; a field
        // left unwritten would otherwise pass unnoticed.
        SkinRect rect{-1, -1, -1, -1};
        skinkit::ObjectHandle object = skinkit::OpenObject(name);
        int value = -1;
        EXPECT_NE(skinkit::GetObjectRect(object, &rect, &value), 0) << name;
        EXPECT_EQ(value, 0);
        skinkit::CloseObject(object);
        return rect;
    }

    fs::path m_folder;
};

// Nothing has written kelpo.smf here, so the load fails with 0. The later calls must then report
// failure quietly and leave the label and the application's sheet as they were.
TEST_F(SkinKitTest, WithoutSkinFileTheProgramRunsUnskinned)
{
    const QString styleBefore = qApp->styleSheet();
    EXPECT_EQ(skinkit::LoadSkinFile((m_folder / "kelpo.smf").string()), 0);
    EXPECT_EQ(skinkit::OpenObject("Logo"), 0u);
    QLabel logo;
    EXPECT_EQ(skinkit::DrawObject(&logo, "Logo", "Vorlando"), 0);
    EXPECT_TRUE(logo.pixmap().isNull());
    EXPECT_EQ(qApp->styleSheet(), styleBefore);
}

TEST_F(SkinKitTest, LoadedSkinStylesTheProgramAndKnowsItsObjects)
{
    // Polished before the skin is loaded, so that the test covers restyling a window that already
    // has its style as well as one created later.
    QDialog before;
    before.ensurePolished();
    ASSERT_EQ(skinkit::LoadSkinFile(WriteSkin()), 1);
    QDialog after;
    after.resize(20, 20);
    for (QDialog* window : {&before, &after})
        EXPECT_EQ(window->grab().toImage().pixelColor(10, 10), QColor(0x12, 0x34, 0x56));

    // Logo has no Rect, so its rectangle comes from the picture: origin 0, 0 and the 40 x 30 size
    // as right and bottom. Right and bottom are therefore exclusive, and width is right minus
    // left.
    const SkinRect logo = RectOf("Logo");
    EXPECT_EQ(std::tie(logo.left, logo.top, logo.right, logo.bottom), std::make_tuple(0, 0, 40, 30));
    const SkinRect brisko = RectOf("Brisko");
    EXPECT_EQ(std::tie(brisko.left, brisko.top, brisko.right, brisko.bottom), std::make_tuple(5, 5, 25, 15));
    // The size is found although named.gif holds a BMP, so the type is taken from the content and
    // not from the suffix.
    const SkinRect named = RectOf("Named");
    EXPECT_EQ(std::tie(named.right, named.bottom), std::make_tuple(12, 8));
    // An object whose picture cannot be read opens as handle 0, just like an unknown name. Names
    // are also case-sensitive, as the next check shows.
    EXPECT_EQ(skinkit::OpenObject("Broken"), 0u);
    EXPECT_EQ(skinkit::OpenObject("logo"), 0u);
    SkinRect rect;
    // A number that was not handed out as a handle is refused with 0.
    EXPECT_EQ(skinkit::GetObjectRect(12345, &rect, nullptr), 0);

    // Ending the kit must take its styling off windows that are still open; the dialog is grabbed
    // again to see that.
    skinkit::Exit();
    EXPECT_NE(after.grab().toImage().pixelColor(10, 10), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(skinkit::OpenObject("Logo"), 0u);
    EXPECT_EQ(skinkit::LoadSkinFile(WriteSkin()), 0);  // ended kit loads nothing
}

// A label receives the object as its pixmap, while a plain widget has it painted on its surface.
// The test checks both ways.
TEST_F(SkinKitTest, ObjectsAreDrawnIntoLabelsAndPlainWindows)
{
    ASSERT_EQ(skinkit::LoadSkinFile(WriteSkin()), 1);
    QLabel logo;
    EXPECT_EQ(skinkit::DrawObject(&logo, "Logo", "Vorlando"), 1);
    EXPECT_EQ(logo.pixmap().size(), QSize(40, 30));

    QWidget splash;
    splash.resize(60, 60);
    EXPECT_EQ(skinkit::DrawObject(&splash, "Logo", "Vorlando"), 1);
    const QImage shown = splash.grab().toImage();
    // The picture sits unscaled at the top left corner: 39, 29 is the last pixel of 40 x 30, and
    // 50, 50 lies outside it but still inside the 60 x 60 window.
    EXPECT_EQ(shown.pixelColor(39, 29), QColor(Qt::red));
    EXPECT_NE(shown.pixelColor(50, 50), QColor(Qt::red));

    QLabel named;
    EXPECT_EQ(skinkit::DrawObject(&named, "Named", "Vorlando"), 1);
    EXPECT_EQ(named.pixmap().toImage().pixelColor(11, 7), QColor(Qt::green));

    EXPECT_EQ(skinkit::DrawObject(&splash, "Brisko", "Vorlando"), 0);  // a rectangle without picture
    EXPECT_EQ(skinkit::DrawObject(nullptr, "Logo", "Vorlando"), 0);
}

// Pictures with an alpha channel, opaque or not, whole or only in places,
// show as Qt shows their files, in labels and painted over plain windows.
TEST_F(SkinKitTest, PicturesWithAlphaShowAsTheirFiles)
{
    struct Case {
        const char* name;
        int opaqueFrom;  // rows above it are translucent
    };
    // With 40 rows, 0 makes no row translucent, 40 makes all of them so, and 1 affects row 0
    // alone. The last case catches a check for transparency that looks at too few pixels.
    const Case cases[] = {{"opaque.png", 0}, {"translucent.png", 40}, {"edge.png", 1}};
    std::string skin = "[Style]\n";
    for (const Case& c : cases) {
        QImage picture(50, 40, QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y) {
            // The factors keep each channel in range for 50 x 40 pixels: red reaches 245, green
            // 234, and blue falls from 200 to 53. In translucent rows alpha runs from 0 at the
            // left to 245 at the right.
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgba(x * 5, y * 6, 200 - x * 3, y < c.opaqueFrom ? x * 5 : 255));
        }
        fs::create_directories(m_folder / "skin");
        const QString file = QString::fromStdString((m_folder / "skin" / c.name).string());
        ASSERT_TRUE(picture.save(file, "PNG"));
        // Even the fully opaque picture must keep an alpha channel in its file, or the first case
        // would not test what it is meant to.
        ASSERT_TRUE(QImage(file).hasAlphaChannel()) << c.name;
        skin += std::string("[Object ") + c.name + "]\nImage=skin/" + c.name + "\n";
    }
    testsupport::WriteFile(m_folder / "kelpo.smf", skin);
    ASSERT_EQ(skinkit::LoadSkinFile((m_folder / "kelpo.smf").string()), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage file(QString::fromStdString((m_folder / "skin" / c.name).string()));
        QLabel label;
        ASSERT_EQ(skinkit::DrawObject(&label, c.name, "Vorlando"), 1);
        // The file goes through QPixmap as well, because that conversion may change the pixel
        // format and round translucent colours; comparing with the raw file could fail for that
        // reason alone.
        EXPECT_TRUE(label.pixmap().toImage() == QPixmap::fromImage(file).toImage());

        QWidget painted;
        painted.resize(60, 50);
        painted.setPalette(QPalette(QColor(0x20, 0x80, 0x40)));
        // The window fills its background so that translucent pixels blend with a known colour.
        painted.setAutoFillBackground(true);
        // Must be grabbed before DrawObject; afterwards the window would already show the picture
        // and it would be blended in twice.
        QImage expected = painted.grab().toImage();
        {
            QPainter painter(&expected);
            painter.drawImage(0, 0, file);
        }
        ASSERT_EQ(skinkit::DrawObject(&painted, c.name, "Vorlando"), 1);
        EXPECT_TRUE(painted.grab().toImage() == expected);
    }
}

// A window with a control of every kind the program's windows have, laid
// out from a template, as the program's own window is.
struct ControlsWindow {
    // Builds the same window on every call, so that two instances differ only by the style in
    // force. The default, disabled and checked controls give state rules something to match.
    ControlsWindow()
    {
        window.setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
        DialogTemplate layout(&window, {200, 180});
        auto* ok = layout.Place(new QPushButton(QStringLiteral("&Verbinden"), &window), {4, 4, 40, 14});
        ok->setDefault(true);
        layout.Place(new QPushButton(QStringLiteral("&Trennen"), &window), {48, 4, 40, 14})->setEnabled(false);
        layout.Place(new QLabel(QStringLiteral("Nicht verbunden"), &window), {92, 4, 100, 10});
        layout.Place(new QCheckBox(QStringLiteral("doppelt so schnell"), &window), {4, 22, 90, 10})->setChecked(true);
        layout.Place(new QLineEdit(QStringLiteral("Name"), &window), {100, 22, 90, 12});
        auto* group = layout.Place(new QGroupBox(QStringLiteral("Anbieter"), &window), {4, 38, 192, 118});
        // The list and the inner button are children of the group and get pixel positions of their
        // own instead of going through the template.
        auto* list = new QTreeWidget(group);
        list->setGeometry(6, 50, 300, 100);
        (new QPushButton(QStringLiteral("Innen"), group))->setGeometry(6, 20, 60, 24);
        list->setAlternatingRowColors(true);
        list->setHeaderLabels({QStringLiteral("Anbieter"), QStringLiteral("Preis")});
        for (const char* name : {"Alpha", "Beta", "Gamma"})
            new QTreeWidgetItem(list, {QString::fromLatin1(name), QStringLiteral("1,5 Ct")});
        layout.Place(new QGroupBox(&window), {4, 158, 192, 18});  // untitled: its frame sits higher
        layout.Apply();
        window.show();
    }
    // Handles pending events first, so that layout and style changes still in the queue are in the
    // picture.
    QImage Drawn()
    {
        QCoreApplication::processEvents();
        return window.grab().toImage();
    }

    // Parent of all the controls, which are deleted with it when the struct goes out of scope.
    QDialog window;
};

// The skin's rules go only on the widgets of the classes they name; what the
// windows show and how large they are stays as with the sheet on the whole
// application.
TEST_F(SkinKitTest, SampleSkinDrawsAsItsSheetOnTheWholeApplication)
{
    // Only the sheet of the shipped skin is used; the files written below have no objects.
    const std::optional<SkinFile> skin = ReadSkinFile(PROGRAM_DIR "/kelpo.smf");
    ASSERT_TRUE(skin);
    // The shipped skin, and one whose button rules set what the sheet's
    // style puts on the button itself (its font and size limits).
    const std::string sizedButtons = skin->styleSheet +
                                     "QPushButton { font-weight: bold; min-width: 90px; color: #802020; }\n";
    for (const std::string& sheet : {skin->styleSheet, sizedButtons}) {
        SCOPED_TRACE(sheet);
        QImage applicationWide;
        {
            // The reference picture: Qt applies the sheet to the whole application. The sheet is
            // cleared again before the kit loads its skin, or the second window would be styled by
            // both.
            qApp->setStyleSheet(QString::fromStdString(sheet));
            ControlsWindow controls;
            applicationWide = controls.Drawn();
            qApp->setStyleSheet(QString());
        }
        testsupport::WriteFile(m_folder / "kelpo.smf", "[Style]\n" + sheet);
        ASSERT_EQ(skinkit::LoadSkinFile((m_folder / "kelpo.smf").string()), 1);
        {
            ControlsWindow controls;
            const QImage drawn = controls.Drawn();
            // An empty application sheet shows that the rules really went to single widgets; with
            // the sheet on the application the pictures would match without proving anything.
            EXPECT_EQ(qApp->styleSheet(), QString());
            // The label has no rule: it is drawn by the plain style.
            EXPECT_NE(dynamic_cast<SkinStyle*>(controls.window.findChild<QLabel*>()->style()), nullptr);
            // Checked apart from the pixels, so that a failure tells a changed layout from changed
            // painting.
            EXPECT_EQ(drawn.size(), applicationWide.size());
            EXPECT_TRUE(drawn == applicationWide);
        }
        // An ended kit refuses to load, so it is started again for the next sheet. This also
        // leaves TearDown a running kit to end.
        skinkit::Exit();
        ASSERT_EQ(skinkit::Initialize(nullptr, "Vorlando", 0, nullptr), 1);
    }
}

// A plain button's face (background, border, round corners) is painted by
// the skin's style itself; in every state and at every size it is the
// sheet's style's to the pixel.
TEST_F(SkinKitTest, PlainButtonFacesAreTheSheetsInEveryStateAndSize)
{
    const std::optional<SkinFile> skin = ReadSkinFile(PROGRAM_DIR "/kelpo.smf");
    ASSERT_TRUE(skin);
    // Adds a pressed face and a border that depends on focus without hover; the state list below
    // therefore has focus both with and without the mouse over the button.
    const std::string states = skin->styleSheet +
                               "QPushButton:pressed { background-color: #B0C4D8; border-radius: 5px; }\n"
                               "QPushButton:focus:!hover { border: 2px solid #CC3300; }\n";
    // Corners that fit no button, as large as a skin can write them.
    const std::string huge = skin->styleSheet + "QPushButton { border-radius: 2147483647px; }\n";
    // The smallest size is below what round corners need: two corners of the 5px pressed radius
    // take 10 pixels, but the button has 5.
    const QSize sizes[] = {{75, 23}, {41, 13}, {120, 40}, {5, 5}};
    const QStyle::State kinds[] = {
        QStyle::State_Enabled,
        QStyle::State_Enabled | QStyle::State_MouseOver,
        QStyle::State_Enabled | QStyle::State_Sunken | QStyle::State_MouseOver,
        QStyle::State_Enabled | QStyle::State_HasFocus,
        QStyle::State_Enabled | QStyle::State_HasFocus | QStyle::State_MouseOver,
        QStyle::State_None,
        QStyle::State_MouseOver,
    };
    // Draws one button straight into an image. The state is put into the option by hand, so no
    // real mouse or focus is involved. A new button each time, polished before its style is asked
    // for, picks up whichever sheet is in force at the call.
    auto draw = [&](QStyle::State state, QSize size) {
        QPushButton button(QStringLiteral("W\u00e4hlen"));
        button.resize(size);
        button.ensurePolished();
        QStyleOptionButton option;
        // Fills palette, font and the like from the widget, and also sets rect and state; the
        // test's own values must come after it.
        option.initFrom(&button);
        option.text = button.text();
        option.rect = QRect(QPoint(), size);
        option.state = state;
        QImage picture(size, QImage::Format_ARGB32_Premultiplied);
        // A fixed backdrop, because round corners leave pixels of the image uncovered and those
        // are compared too.
        picture.fill(QColor(0xEE, 0xF3, 0xF8));
        QPainter painter(&picture);
        button.style()->drawControl(QStyle::CE_PushButton, &option, &painter, &button);
        return picture;
    };
    for (const std::string& sheet : {skin->styleSheet, states, huge}) {
        // Holds 28 pictures per sheet, 7 states by 4 sizes, in loop order. The second pair of
        // loops must run in the same order, since it finds its partner by counting: state 2 with
        // size 1 is picture 9.
        std::vector<QImage> applicationWide;
        qApp->setStyleSheet(QString::fromStdString(sheet));
        for (QStyle::State state : kinds) {
            for (QSize size : sizes)
                applicationWide.push_back(draw(state, size));
        }
        qApp->setStyleSheet(QString());
        testsupport::WriteFile(m_folder / "kelpo.smf", "[Style]\n" + sheet);
        ASSERT_EQ(skinkit::LoadSkinFile((m_folder / "kelpo.smf").string()), 1);
        size_t at = 0;
        for (QStyle::State state : kinds) {
            for (QSize size : sizes) {
                EXPECT_TRUE(draw(state, size) == applicationWide[at++])
                    << sheet << " state " << state << " size " << size.width() << "x" << size.height();
            }
        }
        skinkit::Exit();
        ASSERT_EQ(skinkit::Initialize(nullptr, "Vorlando", 0, nullptr), 1);
    }
}

// What only the whole application can carry (here an id) stays there.
TEST_F(SkinKitTest, SheetWithOtherSelectorsGoesOnTheApplication)
{
    // One id selector is enough to move the whole sheet, the QDialog rule included, to the
    // application. It arrives there unchanged, and Exit takes it away again.
    testsupport::WriteFile(m_folder / "kelpo.smf", "[Style]\nQDialog { background: #123456; }\n#status { color: red; }\n");
    ASSERT_EQ(skinkit::LoadSkinFile((m_folder / "kelpo.smf").string()), 1);
    EXPECT_EQ(qApp->styleSheet(), "QDialog { background: #123456; }\n#status { color: red; }\n");
    skinkit::Exit();
    EXPECT_EQ(qApp->styleSheet(), "");
}

// Split gives a value only if every selector is a plain class name, with pseudo states or a
// subcontrol allowed. Ids, attributes, combinators, the dot and the star refuse the whole sheet,
// as do unclosed or bare declarations and a url in a value. Braces inside a comment must not
// confuse it, and an empty sheet counts as split.
TEST(SkinSheetTest, SplitsOnlySheetsOfClassSelectors)
{
    const struct {
        const char* sheet;
        bool split;
    } cases[] = {
        {"QPushButton:hover:!pressed, QHeaderView::section:checked { color: red; }", true},
        {"/* a { } comment */ QDialog { background: #fff; } ", true},
        {"", true},
        {"#status { color: red; }", false},
        {"QLabel[flat=\"true\"] { border: none; }", false},
        {"QDialog QPushButton { color: red; }", false},
        {"QDialog > QPushButton { color: red; }", false},
        {".QPushButton { color: red; }", false},
        {"* { color: red; }", false},
        {"QPushButton { color: red; ", false},
        {"color: red;", false},
        {"QPushButton { image: url('a.png'); }", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SkinSheet::Split(QString::fromUtf8(c.sheet)).has_value(), c.split) << c.sheet;
}

// The skin's style paints only faces it can paint as the sheet's style does.
TEST(SkinSheetTest, ButtonFaceOnlyOfBackgroundsAndSolidRoundBorders)
{
    // Accepted are hex and named colours, one width for all sides, a solid border with its colour,
    // a single px radius, and padding or text colour beside them. Two-value lengths, em,
    // gradients, rgb(), margin, outline, the default state and subcontrols each rule the face out.
    const struct {
        const char* sheet;
        bool face;
    } cases[] = {
        {"QPushButton { background-color: #DDE6EE; border: 1px solid #1F4E79; border-radius: 3px; padding: 3px; }\n"
         "QPushButton:hover:!pressed { background: red; }\nQPushButton:disabled { color: gray; border-color: gray; }",
         true},
        {"QPushButton { border-style: solid; border-width: 2px; border-color: #123; border-radius: 4px; }", true},
        {"QPushButton { border: 1px dashed red; }", false},
        {"QPushButton { border: 1px solid; }", false},  // the text's colour
        {"QPushButton { border: 1px 2px solid red; }", false},
        {"QPushButton { border-radius: 3px 5px; }", false},
        {"QPushButton { border-radius: 1em; }", false},
        {"QPushButton { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 red, stop: 1 blue); }", false},
        {"QPushButton { background-color: rgb(1, 2, 3); }", false},
        {"QPushButton { margin: 2px; }", false},
        {"QPushButton { outline: none; }", false},
        {"QPushButton:default { border-color: red; }", false},
        {"QPushButton::menu-indicator { width: 0px; }", false},
    };
    for (const auto& c : cases) {
        const std::optional<SkinSheet> sheet = SkinSheet::Split(QString::fromUtf8(c.sheet));
        // Each sheet must split first, so that a missing face below can come only from the face
        // check.
        ASSERT_TRUE(sheet) << c.sheet;
        EXPECT_EQ(SkinButtonFace::Of(sheet->RulesFor(QPushButton())).has_value(), c.face) << c.sheet;
    }
}

TEST(SkinSheetTest, RulesForAWidgetAreItsClassesInOrderWithWindowBackgrounds)
{
    // A rule with two selectors becomes one rule for each of them. The wizard thus gets three:
    // QDialog and QWizard from the first line, then QWizard from the last.
    const std::optional<SkinSheet> sheet = SkinSheet::Split(QStringLiteral(
        "QDialog, QWizard { background-color: #EEF3F8; }\n"
        "QAbstractButton { color: blue; }\n"
        "QPushButton:hover { background: #C9D9E8; }\n"
        "QWizard { background: red; border: none; }\n"));
    ASSERT_TRUE(sheet);
    QWizard wizard;
    // The rules come back as plain pointers, which the test does not free; the sheet stays alive
    // while they are read.
    std::vector<const SkinSheetRule*> rules = sheet->RulesFor(wizard);
    ASSERT_EQ(rules.size(), 3u);  // a wizard is a dialog too
    EXPECT_EQ(rules[0]->text, "QDialog { background-color: #EEF3F8; }\n");
    // The background is set only for a rule without a state that sets nothing else. The wizard's
    // last rule also has a border, so it has none.
    EXPECT_EQ(rules[0]->background, QColor(0xEE, 0xF3, 0xF8));
    EXPECT_EQ(rules[1]->className, "QWizard");
    EXPECT_FALSE(rules[2]->background);  // not only the background

    QPushButton button;
    rules = sheet->RulesFor(button);
    // The base class rule QAbstractButton applies to a push button too, and sheet order is kept.
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_FALSE(rules[0]->background);
    EXPECT_FALSE(rules[1]->background);  // only when hovered
    EXPECT_TRUE(sheet->RulesFor(QLabel()).empty());
}

// Follows a prepared picture through its life: drawing uses it up, loading a skin discards it, and
// ending the kit does too.
TEST_F(SkinKitTest, PreparedPictureIsDrawnOnceAndOnlyFromItsOwnSkin)
{
    ASSERT_EQ(skinkit::LoadSkinFile(WriteSkin()), 1);
    EXPECT_EQ(skinkit::PrepareObject("Brisko"), 0);  // nothing to decode
    EXPECT_EQ(skinkit::PrepareObject("Nowhere"), 0);
    // A 1 means that decoding was started, not that it is finished; DrawObject may be called
    // straight away.
    ASSERT_EQ(skinkit::PrepareObject("Logo"), 1);
    QLabel first;
    EXPECT_EQ(skinkit::DrawObject(&first, "Logo", "Vorlando"), 1);
    EXPECT_EQ(first.pixmap().toImage().pixelColor(0, 0), QColor(Qt::red));

    // A picture prepared for a skin that was replaced is not drawn; nor is
    // one already taken drawn again in place of the file.
    ASSERT_EQ(skinkit::PrepareObject("Logo"), 1);
    WritePicture("logo.png", 40, 30, Qt::blue);
    // The same path is loaded again, but the prepared red picture belongs to the earlier load, so
    // the blue file must be read.
    ASSERT_EQ(skinkit::LoadSkinFile((m_folder / "kelpo.smf").string()), 1);
    QLabel second;
    EXPECT_EQ(skinkit::DrawObject(&second, "Logo", "Vorlando"), 1);
    EXPECT_EQ(second.pixmap().toImage().pixelColor(0, 0), QColor(Qt::blue));
    ASSERT_EQ(skinkit::PrepareObject("Logo"), 1);
    skinkit::Exit();  // waits for the decode, then forgets it
}

// Several pictures prepared at once come from one thread, each for its own
// object; objects without a picture, unknown or named twice start nothing.
TEST_F(SkinKitTest, PicturesPreparedTogetherAreEachDrawnForTheirObject)
{
    ASSERT_EQ(skinkit::LoadSkinFile(WriteSkin()), 1);
    // Of five names two start a decode: Logo and Named. Brisko has no picture, Nowhere is unknown,
    // and the second Logo is a repeat.
    EXPECT_EQ(skinkit::PrepareObjects({"Logo", "Brisko", "Nowhere", "Named", "Logo"}), 2);
    EXPECT_EQ(skinkit::PrepareObjects({"Logo"}), 0);  // still on its way
    QLabel named, logo;
    // Drawn in the opposite order to the request, so each picture has to be found by its object
    // and not by its turn.
    EXPECT_EQ(skinkit::DrawObject(&named, "Named", "Vorlando"), 1);
    EXPECT_EQ(skinkit::DrawObject(&logo, "Logo", "Vorlando"), 1);
    EXPECT_EQ(named.pixmap().size(), QSize(12, 8));
    EXPECT_EQ(named.pixmap().toImage().pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(logo.pixmap().size(), QSize(40, 30));
    EXPECT_EQ(logo.pixmap().toImage().pixelColor(0, 0), QColor(Qt::red));
    skinkit::Exit();
}

// Where the machine gives no thread to decode a picture ahead, nothing is
// prepared and the picture is read when it is drawn.
TEST_F(SkinKitTest, WithoutAThreadAPictureIsReadWhenDrawn)
{
    // The skin is loaded and the label built before threads are refused, so that PrepareObject
    // alone meets the shortage. The inner block ends the refusal before the drawing.
    ASSERT_EQ(skinkit::LoadSkinFile(WriteSkin()), 1);
    QLabel label;
    {
        testsupport::ThreadRefusal noThreads;
        if (!noThreads.Refused())
            GTEST_SKIP() << "this machine gives a thread any stack";
        // Starts at -1 so that the 0 checked below must come from the call. A std::thread that
        // cannot start throws, and that must not reach the caller.
        int prepared = -1;
        EXPECT_NO_THROW(prepared = skinkit::PrepareObject("Logo"));
        EXPECT_EQ(prepared, 0);
    }
    EXPECT_EQ(skinkit::DrawObject(&label, "Logo", "Vorlando"), 1);
    EXPECT_EQ(label.pixmap().toImage().pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(SkinKitTest, SampleSkinHasEveryObjectTheWindowsDraw)
{
    // Loaded from the program folder itself, because the skin's relative picture paths are
    // resolved from where the file lies.
    ASSERT_EQ(skinkit::LoadSkinFile(PROGRAM_DIR "/kelpo.smf"), 1);
    for (const char* name : {"Logo", "Brisko", "Splash", "WizardLogo"}) {
        const SkinRect rect = RectOf(name);
        EXPECT_GT(rect.right - rect.left, 0) << name;
        EXPECT_GT(rect.bottom - rect.top, 0) << name;
        QLabel window;
        EXPECT_EQ(skinkit::DrawObject(&window, name, "Vorlando"), 1) << name;
    }
}

// A 101 x 51 control at (10, 20) and a skin object of 41 x 31.
struct AlignCase {
    // For the horizontal mode 1 is right and 2 is left; for the vertical mode 3 is top and 4 is
    // bottom. The other values used here centre. The place is the expected top left corner in
    // dialog coordinates.
    int horizontal;
    int vertical;
    QPoint place;
};

// Serves both the parameterized test and plain ones. GetParam works in the TEST_P alone, so the
// TEST_F tests must not call it.
class AlignControlTest : public SkinKitTest, public testing::WithParamInterface<AlignCase> {
protected:
    void SetUp() override
    {
        // Comes first because it sets m_folder and starts the kit, both needed by the lines below.
        SkinKitTest::SetUp();
        // A rectangle alone is enough for aligning. Its size is 141 - 100 by 231 - 200, or 41 x
        // 31; its position of 100, 200 must have no influence on the result.
        testsupport::WriteFile(m_folder / "kelpo.smf", "[Object Logo]\nRect=100,200,141,231\n");
        ASSERT_EQ(skinkit::LoadSkinFile((m_folder / "kelpo.smf").string()), 1);
        m_dialog.resize(300, 200);
        m_control = new QLabel(&m_dialog);
        m_control->setGeometry(10, 20, 101, 51);
        SetControlId(m_control, 1216);
    }

    QWidget m_dialog;
    // Owned by m_dialog, its parent, and kept here only for reading its geometry.
    QLabel* m_control = nullptr;
};

// The control takes over the object's size and is then placed within its own former area, not
// within the dialog.
TEST_P(AlignControlTest, PlacesTheObjectsSizeAsTheModesSay)
{
    const AlignCase c = GetParam();
    EXPECT_TRUE(SkinMagicTools::AlignControlToSkin(&m_dialog, 1216, "Logo", c.horizontal, c.vertical));
    EXPECT_EQ(m_control->geometry(), QRect(c.place, QSize(41, 31)));
}

INSTANTIATE_TEST_SUITE_P(Modes, AlignControlTest,
                         testing::Values(AlignCase{0, 0, {40, 30}},  // 10 + 50 - 20, 20 + 25 - 15
                                         AlignCase{1, 4, {70, 40}},  // right 111 - 41, bottom 71 - 31
                                         AlignCase{2, 3, {10, 20}},  // left, top
                                         AlignCase{3, 1, {40, 30}}));  // the other axis' modes centre

// A missing object still returns true, whereas a missing dialog or an unknown id returns false.
// Modes 1 and 4 would have moved the control to 70, 40, so the unchanged geometry shows that none
// of the calls touched it.
TEST_F(AlignControlTest, MissingObjectOrDialogLeavesTheControl)
{
    EXPECT_TRUE(SkinMagicTools::AlignControlToSkin(&m_dialog, 1216, "Brisko", 1, 4));
    EXPECT_FALSE(SkinMagicTools::AlignControlToSkin(nullptr, 1216, "Logo", 1, 4));
    EXPECT_FALSE(SkinMagicTools::AlignControlToSkin(&m_dialog, 1217, "Logo", 1, 4));
    EXPECT_EQ(m_control->geometry(), QRect(10, 20, 101, 51));
}

TEST_F(AlignControlTest, ControlInAContainerIsPlacedInDialogCoordinates)
{
    auto* box = new QWidget(&m_dialog);
    box->setGeometry(5, 7, 200, 150);
    auto* inner = new QLabel(box);
    inner->setGeometry(5, 13, 101, 51);  // (10, 20) in the dialog
    SetControlId(inner, 1241);

    // In the dialog the result is 70, 40, as for the direct child with the same modes. Less the
    // box's origin of 5, 7, that is 65, 33 in the label's own parent.
    EXPECT_TRUE(SkinMagicTools::AlignControlToSkin(&m_dialog, 1241, "Logo", 1, 4));
    EXPECT_EQ(inner->geometry(), QRect(65, 33, 41, 31));
}

}  // namespace
