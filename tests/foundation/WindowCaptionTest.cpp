#include "foundation/gui/WindowCaption.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace {

const QString kLongCaption = QStringLiteral("Vorlando Neue DFÜ-Verbindung anlegen");

// What the window manager cuts: a caption wider than its title bar.
TEST(WindowCaptionTest, WindowsGrowToHoldTheirCaptions)
{
    windowcaption::InstallCaptionFit();
    const int needed = windowcaption::WidthForCaption(kLongCaption);
    ASSERT_GT(needed, 200);

    QDialog fixed;
    fixed.setFixedSize(180, 90);
    fixed.setWindowTitle(kLongCaption);
    fixed.show();
    EXPECT_GE(fixed.width(), needed);
    EXPECT_EQ(fixed.minimumWidth(), fixed.maximumWidth());  // still not resizable
    EXPECT_EQ(fixed.height(), 90);

    QDialog sized;
    sized.resize(180, 90);
    sized.setWindowTitle(QStringLiteral("Kurz"));
    sized.show();
    EXPECT_EQ(sized.width(), 180);
    // A caption set while the window is open, as the login dialog names its provider.
    const QString named = QStringLiteral("Anmeldungsdaten für 'Kranich Surf' – bitte prüfen");
    sized.setWindowTitle(named);
    EXPECT_GE(sized.width(), windowcaption::WidthForCaption(named));
}

// A short caption given before the controls: the window is as wide as its
// layout needs, never cut to the caption's width.
TEST(WindowCaptionTest, AnEarlyCaptionLeavesTheLayoutItsWidth)
{
    windowcaption::InstallCaptionFit();
    QWidget owner;
    QDialog dialog(&owner);
    dialog.setWindowTitle(QStringLiteral("Kurz"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QLabel(QStringLiteral("Ein Text, der breiter ist als die Titelleiste"), &dialog);
    text->setMinimumWidth(420);
    layout->addWidget(text);
    dialog.show();
    EXPECT_GE(dialog.width(), 420);
}

TEST(WindowCaptionTest, WindowsWithoutTitleBarKeepTheirSize)
{
    windowcaption::InstallCaptionFit();
    QWidget splash(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
    splash.resize(120, 60);
    splash.setWindowTitle(kLongCaption);
    splash.show();
    EXPECT_EQ(splash.width(), 120);

    QWidget parent;
    QWidget child(&parent);
    child.resize(50, 20);
    child.setWindowTitle(kLongCaption);
    parent.show();
    EXPECT_EQ(child.width(), 50);
}

}  // namespace
