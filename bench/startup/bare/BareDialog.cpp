// The floor of the dialer's start-up: a plain Qt dialog program that links
// nothing of ours, shown the way the dialer shows its main window.
#include <QApplication>
#include <QDialog>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Bare dialog"));
    dialog.resize(400, 560);  // about the main window's size
    dialog.show();
    return dialog.exec();
}
