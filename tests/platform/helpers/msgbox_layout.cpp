// Lays out a warning box for the text given, as the program shows it, and
// prints how it sits: the box's width, the right edge of its text and the
// height of the text in lines. The test runs it on an offscreen screen of
// the width it chose.
#include <cstdio>
#include <memory>
#include <string>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>

#include "platform/MessageBox.h"
#include "platform/gui/MessageBoxDialog.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::string text = argc > 1 ? argv[1] : "";
    std::unique_ptr<QMessageBox> box(
        platform::BuildMessageBoxDialog(nullptr, text, "Warnung", platform::MB_OK | platform::MB_ICONEXCLAMATION));
    box->show();
    QApplication::processEvents();
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return 1;
    const int lines = label->height() / QFontMetrics(label->font()).lineSpacing();
    std::printf("%d %d %d\n", box->width(), label->geometry().right(), lines);
    return 0;
}
