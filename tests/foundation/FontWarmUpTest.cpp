#include "foundation/gui/FontWarmUp.h"

#include <string>

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <QFont>
#include <QFontInfo>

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

}  // namespace

// The windows' thread asks for the faces while the thread still looks them
// up: both go through Qt's lock, and the windows keep the face they name
// drawn in fontconfig's stand-in.
TEST(FontWarmUp, FacesLookedUpBesideKeepTheirNameAndFontconfigsStandIn)
{
    FontWarmUp warmUp;
    warmUp.LookUp({kWindowFace, kShellDialogFace});
    for (const char* face : {kWindowFace, kShellDialogFace}) {
        const QFont font(face, 8);
        EXPECT_EQ(font.family().toStdString(), face);
        EXPECT_EQ(QFontInfo(font).family().toStdString(), FontconfigChoice(face)) << face;
    }
    warmUp.Wait();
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
        warmUp.LookUp({kWindowFace});
        EXPECT_EQ(QFontInfo(QFont(kWindowFace, 8)).family().toStdString(), FontconfigChoice(kWindowFace));
        warmUp.Wait();
    };
    EXPECT_NO_THROW(start());
}
