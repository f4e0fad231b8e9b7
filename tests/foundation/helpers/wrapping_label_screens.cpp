// Moves a wrapped label between two screens of different density and
// prints, on each, its heights for some widths beside those of a plain
// label: wrapping_label_screens SCREENS.json
// Each line: dpi width kept fresh.
#include <cstdio>

#include <QApplication>
#include <QScreen>
#include <QWindow>

#include "foundation/gui/WrappingLabel.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    // Fonts follow the screen's dots per inch, not a scale of the whole window.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + argv[1]);
    int qargc = 1;
    QApplication app(qargc, argv);
    if (QApplication::screens().size() != 2)
        return 3;
    const QString text = QStringLiteral(
        "Ihre Tarifdaten sind älter als 14 Tage. Möchten Sie jetzt über den kostenlosen Zugang die neuesten "
        "Tarife laden? Die Verbindung wird danach sofort wieder getrennt.");
    WrappingLabel kept(text);
    QLabel fresh(text);
    fresh.setWordWrap(true);
    kept.show();
    fresh.show();
    QScreen* first = kept.screen();
    for (QScreen* screen : {first, QApplication::screens()[first == QApplication::screens()[0] ? 1 : 0], first}) {
        kept.windowHandle()->setScreen(screen);
        fresh.windowHandle()->setScreen(screen);
        QApplication::processEvents();
        for (int width : {120, 200, 350})
            std::printf("%d %d %d %d\n", kept.logicalDpiY(), width, kept.heightForWidth(width),
                        fresh.heightForWidth(width));
    }
    return 0;
}
