#include "ui/DirDialog.h"

#include <filesystem>

#include <QDir>
#include <QFileDialog>
#include <QUrl>

namespace {

CDirDialog::Picker& TestPicker()
{
    static CDirDialog::Picker picker;
    return picker;
}

std::optional<std::string> ShowPicker(QWidget* owner, const std::string& title, const std::string& startFolder)
{
    if (TestPicker())
        return TestPicker()(owner, title, startFolder);
    // Qt's own picker speaks English unless told otherwise; the rest of the
    // program is German. Without a start folder it opens at the user's
    // home, where the shell's picker would show the desktop, not at the
    // working folder.
    QFileDialog dialog(owner, QString::fromStdString(title),
                       startFolder.empty() ? QDir::homePath() : QString::fromStdString(startFolder));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The detail view's column headings and the "Computer" place have no
    // German text without Qt's translations: a list of folders below the
    // home and the root folder is all the choice needs.
    dialog.setViewMode(QFileDialog::List);
    dialog.setSidebarUrls({QUrl::fromLocalFile(QDir::homePath()), QUrl::fromLocalFile(QDir::rootPath())});
    dialog.setNameFilter(QString::fromUtf8("Ordner"));
    dialog.setLabelText(QFileDialog::LookIn, QString::fromUtf8("Suchen in:"));
    dialog.setLabelText(QFileDialog::FileName, QString::fromUtf8("Ordner:"));
    dialog.setLabelText(QFileDialog::FileType, QString::fromUtf8("Typ:"));
    dialog.setLabelText(QFileDialog::Accept, QString::fromUtf8("OK"));
    dialog.setLabelText(QFileDialog::Reject, QString::fromUtf8("Abbrechen"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.toStdString();
}

}  // namespace

void CDirDialog::SetPickerForTest(Picker picker) { TestPicker() = std::move(picker); }

bool CDirDialog::Browse(QWidget* owner)
{
    std::error_code ec;
    if (!m_startFolder.empty() && !std::filesystem::is_directory(m_startFolder, ec))
        return false;
    const std::optional<std::string> chosen = ShowPicker(owner, m_title.empty() ? "Open" : m_title, m_startFolder);
    if (!chosen)
        return false;
    m_imageIndex = 0;
    // Only a folder of the file system counts as chosen.
    if (chosen->empty() || !std::filesystem::is_directory(*chosen, ec))
        return false;
    m_path = *chosen;
    return true;
}
