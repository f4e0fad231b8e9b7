/*
 * Shows a modal dialog with the text of string 138 as title and label and a Close button, and
 * returns when it is closed. SetStartedByDialingLibrary has to come before RunModal, which reads
 * the flag once while it builds the label.
 */
#include "program/PlaceholderWindow.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "foundation/KelpoStrings.h"

namespace {

class PlaceholderWindow : public CVorlando2xApp::MainWindow {
public:
    bool SettleSingleInstance() override { return true; }
    void SetStartedByDialingLibrary(bool started) override { m_startedByDialingLibrary = started; }

    void RunModal() override
    {
        KelpoStrings strings;
        // The dialog lives on the stack and owns the layout, label and buttons through their
        // parent, so they go with it when RunModal returns.
        QDialog dialog;
        dialog.setWindowTitle(QString::fromStdString(strings.GetString(138)));
        auto* layout = new QVBoxLayout(&dialog);
        QString text = QString::fromStdString(strings.GetString(138));
        if (m_startedByDialingLibrary)
            text += "\n(AfterDll)";
        layout->addWidget(new QLabel(text, &dialog));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
        // Close has the reject role, so its click arrives as rejected; without this connection the
        // button would do nothing.
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(buttons);
        dialog.exec();
    }

private:
    bool m_startedByDialingLibrary = false;
};

}  // namespace

std::unique_ptr<CVorlando2xApp::MainWindow> MakePlaceholderWindow(CVorlando2xApp&)
{
    return std::make_unique<PlaceholderWindow>();
}
