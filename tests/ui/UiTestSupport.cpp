/*
 * Lets tests act on a modal window from inside its event loop and read back recorded shell
 * launches.
 */
#include "tests/ui/UiTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "platform/Shell.h"
#include "tests/support/TestRoot.h"

namespace uitest {

void WhenModal(std::function<void(QWidget*)> act)
{
    // Queued, so call this before exec(), whose loop then runs it; act receives null if nothing is
    // modal.
    QTimer::singleShot(0, [act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        act(modal);
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()); dialog && dialog == modal)
            dialog->reject();
    });
}

void RecordShellLaunches() { testsupport::WriteFile(platform::ShellLaunchLogFile(), ""); }

std::vector<std::string> ShellLaunches() { return platform::ReadShellLaunchLog(); }

}  // namespace uitest
