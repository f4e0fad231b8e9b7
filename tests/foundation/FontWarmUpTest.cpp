#include "foundation/gui/FontWarmUp.h"

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QtGui/private/qfont_p.h>

#include "foundation/gui/DialogFont.h"
#include "tests/support/ThreadRefusal.h"

namespace {

// The family fontconfig itself puts in place of a face.
std::string FontconfigChoice(const char* face)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string family;
    FcChar8* name = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
        family = reinterpret_cast<const char*>(name);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return family;
}

// A line of the window's face, as the windows' thread draws it.
QImage Drawn(const QFont& font)
{
    QImage image(240, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.drawText(4, 28, QString::fromUtf8("Günstigste Tarife: 1,48 ct/Min."));
    return image;
}

}  // namespace

// The windows' thread asks for the faces while the thread still looks them
// up: both go through Qt's lock, and the windows keep the face they name
// drawn in fontconfig's stand-in.
TEST(FontWarmUp, FacesLookedUpBesideKeepTheirNameAndFontconfigsStandIn)
{
    FontWarmUp warmUp;
    warmUp.LookUp({{kWindowFace, 8}, {kShellDialogFace, 8}});
    for (const char* face : {kWindowFace, kShellDialogFace}) {
        const QFont font(face, 8);
        EXPECT_EQ(font.family().toStdString(), face);
        EXPECT_EQ(QFontInfo(font).family().toStdString(), FontconfigChoice(face)) << face;
    }
    warmUp.Wait();
}

// The engines handed over are the ones the windows' thread asks Qt for (it
// makes none of its own) and draw as that thread's own would, also after
// the warm-up has ended: their FreeType faces stay open. A size no other
// test uses keeps this thread's cache free of the faces beforehand.
TEST(FontWarmUp, HandedEnginesServeTheWindowsThreadAndOutliveTheWarmUp)
{
    const QFont regular(kWindowFace, 13);
    QFont bold(kWindowFace, 13);
    bold.setBold(true);

    QImage ownRegular;
    QImage ownBold;
    std::thread([&] {
        ownRegular = Drawn(QFont(kWindowFace, 13));
        QFont ownBoldFont(kWindowFace, 13);
        ownBoldFont.setBold(true);
        ownBold = Drawn(ownBoldFont);
    }).join();

    {
        FontWarmUp warmUp;
        warmUp.LookUp({{kWindowFace, 13}, {kWindowFace, 13, true}});
        warmUp.WaitUntilMade();
        warmUp.HandOver();
        EXPECT_GE(warmUp.HandedEngines(), 4);  // a face's own engine and Qt's merging one, each face
        const auto enginesBefore = QFontCache::instance()->engineCache.size();
        EXPECT_EQ(Drawn(regular), ownRegular);
        EXPECT_EQ(Drawn(bold), ownBold);
        EXPECT_EQ(QFontCache::instance()->engineCache.size(), enginesBefore);
        warmUp.Wait();
    }
    QFont again(kWindowFace, 13);
    EXPECT_EQ(Drawn(again), ownRegular);
    QFont wider(kWindowFace, 13);
    wider.setBold(true);
    EXPECT_EQ(Drawn(wider), ownBold);
}

// A start that ends before the QApplication hands over no faces.
TEST(FontWarmUp, EndsWithoutFaces)
{
    FontWarmUp warmUp;
    warmUp.Wait();
    FontWarmUp dropped;
}

// Where the machine gives no thread, the start goes on without the look-up
// beside it: the windows' thread reads the faces itself.
TEST(FontWarmUp, StartsWithoutAThread)
{
    testsupport::ThreadRefusal noThreads;
    if (!noThreads.Refused())
        GTEST_SKIP() << "this machine gives a thread any stack";
    auto start = [] {
        FontWarmUp warmUp;
        warmUp.LookUp({{kWindowFace, 8}});
        warmUp.HandOver();
        EXPECT_EQ(QFontInfo(QFont(kWindowFace, 8)).family().toStdString(), FontconfigChoice(kWindowFace));
        warmUp.Wait();
    };
    EXPECT_NO_THROW(start());
}
