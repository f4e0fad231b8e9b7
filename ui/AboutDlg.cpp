#include "ui/AboutDlg.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <QLabel>
#include <QPushButton>

#include "foundation/KelpoStrings.h"
#include "foundation/Settings.h"
#include "foundation/SystemTime.h"
#include "foundation/gui/ControlId.h"
#include "foundation/gui/SkinKit.h"
#include "foundation/gui/SkinMagicTools.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"

namespace {

enum : int {
    kDateId = 1048,
    kVersionId = 1093,
    kMakerId = 1214,
    kLogoId = 1216,
    kBriskoId = 1217,
};

constexpr char kProgramFile[] = "vorlando";

QLabel* AddLabel(QWidget* dialog, int controlId, const QString& text, const QRect& place)
{
    auto* label = new QLabel(text, dialog);
    label->setGeometry(place);
    if (controlId != 0)
        SetControlId(label, controlId);
    return label;
}

// "yyyy-mm-dd hh:mm" of the dialer's file in the program folder; empty
// without one.
std::string ProgramFileDate(const std::string& programFolder)
{
    std::error_code error;
    const auto written = std::filesystem::last_write_time(std::filesystem::path(programFolder) / kProgramFile, error);
    if (error)
        return {};
    const auto seconds = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
    const std::tm local = platform::clock::ToLocal(seconds);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

}  // namespace

CAboutDlg::CAboutDlg(CSettings* settings, QWidget* parent) : QDialog(parent), m_settings(settings)
{
    // Fixed places, as the dialog template has them: the skin aligns the two
    // logo areas to its pictures' sizes.
    setWindowTitle(QStringLiteral("Info über Vorlando "));
    setFixedSize(460, 176);
    AddLabel(this, kBriskoId, QString(), QRect(10, 8, 120, 60));
    AddLabel(this, kLogoId, QString(), QRect(135, 8, 240, 60));
    AddLabel(this, 0,
             QStringLiteral(".... für alle auf der Suche nach\nden günstigsten Internet-Tarifen\nder Galaxie!"),
             QRect(10, 74, 340, 50));
    AddLabel(this, 0, QStringLiteral("Version:"), QRect(10, 130, 80, 18));
    AddLabel(this, kVersionId, QStringLiteral("3.0a"), QRect(95, 130, 215, 18));
    AddLabel(this, 0, QStringLiteral("Programm:"), QRect(10, 150, 80, 18));
    AddLabel(this, kDateId, QStringLiteral("08.08.2000, 00:00"), QRect(95, 150, 215, 18));
    QLabel* maker = AddLabel(this, kMakerId, QStringLiteral("© Xaldo\nwww.xaldo.de"), QRect(350, 130, 100, 38));
    maker->setWordWrap(true);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, platform::IDOK);
    ok->setGeometry(380, 10, 70, 24);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void CAboutDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CAboutDlg::OnInitDialog()
{
    KelpoStrings strings;
    strings.LocalizeDialog(this, "AboutBox");
    SkinMagicTools::AlignControlToSkin(this, kLogoId, "Logo", 0, 0);
    SkinMagicTools::AlignControlToSkin(this, kBriskoId, "Brisko", 0, 0);
    skinkit::DrawObject(FindControl(this, kLogoId), "Logo", "Vorlando");
    skinkit::DrawObject(FindControl(this, kBriskoId), "Brisko", "Vorlando");

    const std::string version = strings.GetString(116) + strings.GetString(117);
    static_cast<QLabel*>(FindControl(this, kVersionId))->setText(QString::fromStdString(version));
    // Stored as "yyyy-mm-dd ..." by an installation; a program that no
    // installation recorded shows the date of its own file.
    std::string date = m_settings ? m_settings->GetCurrentDialer() : std::string();
    if (date.empty() && m_settings)
        date = ProgramFileDate(m_settings->GetProgramFolder());
    ConvertDateToGerman(date);
    static_cast<QLabel*>(FindControl(this, kDateId))->setText(QString::fromStdString(date));
}
