#include "updater/views/UpdaterSettingsDlg.h"

#include <filesystem>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/Settings.h"
#include "platform/Env.h"
#include "platform/Shortcut.h"
#include "updater/QorUpdApp.h"
#include "updater/RegCheck.h"
#include "updater/ShellLinks.h"
#include "updater/UpdateFile.h"
#include "updater/UpdaterLog.h"

namespace updater {

namespace {

std::string AutoStartKey(const CQorUpdApp& app) { return app.GetConfig().GetRegHKCU() + "\\Settings\\KelpoUpd"; }

}  // namespace

CSettings::CSettings(CQorUpdApp& app, QWidget* parent) : QDialog(parent), m_app(app)
{
    setWindowTitle("Einstellungen");
    auto* layout = new QVBoxLayout(this);
    m_autoStart = new QCheckBox("AutoUpdater automatisch starten", this);
    m_autoStart->setObjectName("524");
    layout->addWidget(m_autoStart);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    buttons->addButton("Abbrechen", QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_autoStart->setChecked(CReg::ReadDword(platform::HKEY_CURRENT_USER, AutoStartKey(app), "AutoStart", 0) != 0);
}

CSettings::~CSettings() = default;

void CSettings::SetAutoStart(bool on) { m_autoStart->setChecked(on); }
bool CSettings::GetAutoStart() const { return m_autoStart->isChecked(); }

std::string CSettings::StartupLinkPath(int osClass)
{
    std::string folder = osClass == 1 ? GetUserShellFolder("Startup") : GetCommonShellFolder("Common Startup");
    if (folder.empty())
        return "";
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder + "/Kelpo Updater.lnk";
}

// The installed updater; where the product's "PATH" is missing, the updater
// that runs now (a shortcut to "/kelpoupd" would start nothing).
std::string CSettings::UpdaterTarget()
{
    std::string folder = CReg::ReadString(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Xaldo\\Vorlando2.0", "PATH");
    if (folder.empty())
        folder = platform::ProgramFolder().string();
    return folder + "/" + LocalFileName("KelpoUpd.exe");
}

void CSettings::accept()
{
    const bool on = m_autoStart->isChecked();
    CReg::WriteUserDword(AutoStartKey(m_app), "AutoStart", on ? 1 : 0);
    const std::string link = StartupLinkPath(m_app.GetOsClass());
    if (!link.empty()) {
        if (on) {
            std::error_code ec;
            std::filesystem::create_directories(std::filesystem::path(link).parent_path(), ec);
            if (CreateShellLink(UpdaterTarget(), link, "", "-p") != S_OK_RESULT)
                LogLine(LOG_ERR, "Error while creating %s", link.c_str());
        } else {
            // A cleared box means no start with the session: the shortcut goes.
            platform::DeleteShortcut(link);
        }
    }
    QDialog::accept();
}

}  // namespace updater
