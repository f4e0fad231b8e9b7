// The pictures the bill's page shows, as the build draws them beside the
// program: GIFs a browser decodes to what was drawn.
#include <filesystem>
#include <string>

#include <QColor>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include "tests/support/Programs.h"
#include "tests/support/TestRoot.h"

namespace {

QImage ReadGif(const std::filesystem::path& file)
{
    QImageReader reader(QString::fromStdString(file.string()), "gif");
    return reader.read();
}

}  // namespace

TEST(BillPictures, TheProgramFolderHoldsTheBillsGifs)
{
    for (const char* name : {"logo.gif", "rechnung.gif", "brisko.gif"}) {
        const std::filesystem::path file = std::filesystem::path(PROGRAM_DIR) / name;
        ASSERT_TRUE(std::filesystem::exists(file)) << name;
        EXPECT_EQ(testsupport::ReadFile(file).substr(0, 6), "GIF89a") << name;
        const QImage image = ReadGif(file);
        EXPECT_FALSE(image.isNull()) << name;
        EXPECT_GT(image.width(), 40) << name;
    }
}

// 256 flat colours over 65,536 pixels: the coder's table fills and starts
// again many times, and every pixel must come back exactly.
TEST(BillPictures, EveryPixelSurvivesTheCoding)
{
    const std::filesystem::path root = testsupport::FreshMachine("gif");
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">";
    auto colour = [](int x, int y) { return QColor((x * 16) & 0xF8, (y * 16) & 0xF8, ((x ^ y) * 8) & 0xF8); };
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            svg += "<rect x=\"" + std::to_string(x * 16) + "\" y=\"" + std::to_string(y * 16) +
                   "\" width=\"16\" height=\"16\" fill=\"" + colour(x, y).name().toStdString() + "\"/>";
    svg += "</svg>";
    testsupport::WriteFile(root / "grid.svg", svg);
    const std::filesystem::path gif = root / "grid.gif";
    ASSERT_EQ(testsupport::RunProgram({"artgen", (root / "grid.svg").string(), gif.string()}).exitCode, 0);

    const QImage image = ReadGif(gif);
    ASSERT_EQ(image.size(), QSize(256, 256));
    int wrong = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            if (QColor(image.pixel(x, y)) != colour(x / 16, y / 16))
                ++wrong;
    EXPECT_EQ(wrong, 0);
}
