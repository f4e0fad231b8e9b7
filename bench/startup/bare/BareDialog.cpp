// The yardstick for the dialer's start-up: a bare Qt dialog, published the
// same way the main window is, so the benchmark finds and closes both alike.
#include <QApplication>
#include <QDialog>

#include "platform/MessageTarget.h"
#include "platform/Messages.h"

namespace {

class BareWindow : public platform::MessageTarget {
public:
    explicit BareWindow(QDialog& dialog) : platform::MessageTarget(Kind::TopLevel), m_dialog(dialog) {}

    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM, platform::LPARAM) override
    {
        if (msg == platform::WM_CLOSE) {
            m_dialog.close();
            QCoreApplication::quit();
        }
        return 0;
    }

private:
    QDialog& m_dialog;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Bare dialog"));
    dialog.resize(400, 300);
    dialog.show();
    BareWindow window(dialog);
    window.SetWindowText("Bare dialog");
    return app.exec();
}
