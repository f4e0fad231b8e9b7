#include "ui/DirDialog.h"

#include <filesystem>

#include <QFileDialog>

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
    const QString chosen = QFileDialog::getExistingDirectory(owner, QString::fromStdString(title),
                                                             QString::fromStdString(startFolder),
                                                             QFileDialog::ShowDirsOnly);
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
