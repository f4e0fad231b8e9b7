// The splash's picture, which the start reads as a BMP: the same pixels as
// the picture drawn from its source, and no BMP of a translucent picture.
#include <filesystem>
#include <string>

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include "tests/support/Programs.h"
#include "tests/support/TestRoot.h"

namespace {

QImage Read(const std::filesystem::path& file, const char* format)
{
    QImageReader reader(QString::fromStdString(file.string()), format);
    reader.setAutoDetectImageFormat(false);
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

// The splash's source blends translucent shapes, gradients and text over an
// opaque ground: every pixel of the BMP is the PNG's.
TEST(SplashPicture, TheBmpHoldsThePixelsOfThePng)
{
    const std::filesystem::path root = testsupport::FreshMachine("splash-bmp");
    const std::string source = SOURCE_DIR "/resources/art/splash.svg";
    for (const char* name : {"splash.png", "splash.bmp"})
        ASSERT_EQ(testsupport::RunProgram({"artgen", "--set", "VERSION=9.8.7", source, (root / name).string()}).exitCode,
                  0)
            << name;
    const QImage png = Read(root / "splash.png", "png");
    const QImage bmp = Read(root / "splash.bmp", "bmp");
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(bmp.size(), png.size());
    EXPECT_TRUE(bmp == png);

    // What the program ships is such a BMP.
    const QImage shipped = Read(std::filesystem::path(PROGRAM_DIR) / "skin/splash.bmp", "bmp");
    EXPECT_EQ(shipped.size(), png.size());
}

TEST(SplashPicture, ATranslucentPictureIsNoBmp)
{
    const std::filesystem::path root = testsupport::FreshMachine("splash-bmp-alpha");
    testsupport::WriteFile(root / "glass.svg",
                           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\" viewBox=\"0 0 8 8\">"
                           "<rect x=\"0\" y=\"0\" width=\"8\" height=\"4\" fill=\"#336699\"/></svg>");
    EXPECT_NE(testsupport::RunProgram({"artgen", (root / "glass.svg").string(), (root / "glass.bmp").string()}).exitCode,
              0);
    EXPECT_FALSE(std::filesystem::exists(root / "glass.bmp"));
}
