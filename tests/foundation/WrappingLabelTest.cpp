#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPixmap>

#include "foundation/gui/WrappingLabel.h"
#include "tests/support/Programs.h"
#include "tests/support/TestRoot.h"

namespace {

const QString kLong = QStringLiteral(
    "Ihre Tarifdaten sind älter als 14 Tage. Möchten Sie jetzt über den kostenlosen Zugang die neuesten Tarife "
    "laden? Die Verbindung wird danach sofort wieder getrennt und kostet Sie nichts.");

// Each step changes one thing a wrapped text's height depends on; after
// each, the kept heights must be those a label made afresh gives.
struct Step {
    const char* what;
    std::function<void(QLabel&)> change;
};

void Apply(const std::vector<Step>& steps, size_t upTo, QLabel& label)
{
    for (size_t i = 0; i <= upTo; ++i)
        steps[i].change(label);
}

TEST(WrappingLabelTest, HeightsForAWidthFollowEveryChangeAsAFreshLabelsDo)
{
    const std::vector<Step> steps = {
        {"first text", [](QLabel& l) { l.setText(kLong); }},
        {"another text", [](QLabel& l) { l.setText(kLong + kLong); }},
        {"a larger font", [](QLabel& l) { l.setFont(QFont(l.font().family(), 14)); }},
        {"a bold font", [](QLabel& l) { QFont f = l.font(); f.setBold(true); l.setFont(f); }},
        {"a margin", [](QLabel& l) { l.setMargin(7); }},
        {"an indent", [](QLabel& l) { l.setIndent(12); }},
        {"a frame", [](QLabel& l) { l.setFrameStyle(QFrame::Box | QFrame::Plain); l.setLineWidth(3); }},
        {"contents margins", [](QLabel& l) { l.setContentsMargins(5, 2, 9, 4); }},
        {"a minimum width", [](QLabel& l) { l.setMinimumWidth(150); }},
        {"a minimum height", [](QLabel& l) { l.setMinimumHeight(300); }},
        {"right alignment", [](QLabel& l) { l.setAlignment(Qt::AlignRight | Qt::AlignBottom); }},
        {"rich text", [](QLabel& l) { l.setText(QStringLiteral("<b>fett</b> ") + kLong); }},
        {"plain again", [](QLabel& l) { l.setTextFormat(Qt::PlainText); l.setText(kLong); }},
        {"a picture", [](QLabel& l) { QPixmap p(40, 30); p.fill(Qt::red); l.setPixmap(p); }},
        {"text after the picture", [](QLabel& l) { l.setText(kLong); }},
        {"no wrapping", [](QLabel& l) { l.setWordWrap(false); }},
    };
    const int widths[] = {0, 1, 60, 93, 200, 438, 2000};

    WrappingLabel kept;
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].change(kept);
        QLabel fresh;
        fresh.setWordWrap(true);
        Apply(steps, i, fresh);
        // Asked twice, as layouts ask: the second answer is the kept one.
        for (int pass = 0; pass < 2; ++pass) {
            for (int width : widths)
                EXPECT_EQ(kept.heightForWidth(width), fresh.heightForWidth(width))
                    << "after " << steps[i].what << ", width " << width << ", pass " << pass;
        }
    }
}

}  // namespace

// Moved to a screen of another density, the label's font is the same font
// with other metrics: the heights kept for the first screen are no answer
// on the second, nor those of the second back on the first.
TEST(WrappingLabelTest, HeightsFollowTheLabelToAScreenOfAnotherDensity)
{
    const std::filesystem::path folder = testsupport::FreshMachine("wrapscreens");
    const std::filesystem::path screens = folder / "screens.json";
    testsupport::WriteFile(screens, R"({"screens": [
        {"name": "normal", "x": 0, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96},
        {"name": "dense", "x": 1024, "y": 0, "width": 800, "height": 600, "logicalDpi": 144, "logicalBaseDpi": 96}
    ]})");
    const testsupport::ProgramRun run = testsupport::RunProgram({TEST_BIN_DIR "/wrapping_label_screens", screens.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::istringstream lines(run.output);
    std::set<int> densities;
    int dpi = 0, width = 0, kept = 0, fresh = 0, rows = 0;
    while (lines >> dpi >> width >> kept >> fresh) {
        densities.insert(dpi);
        EXPECT_EQ(kept, fresh) << "at " << dpi << " dpi, width " << width;
        ++rows;
    }
    EXPECT_EQ(rows, 9) << run.output;
    EXPECT_EQ(densities, (std::set<int>{96, 144}));
}
