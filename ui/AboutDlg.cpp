#include "ui/AboutDlg.h"

#include <QLabel>
#include <QPushButton>

#include "foundation/KelpoStrings.h"
#include "foundation/Settings.h"
#include "foundation/SystemTime.h"
#include "foundation/gui/ControlId.h"
#include "foundation/gui/SkinKit.h"
#include "foundation/gui/SkinMagicTools.h"
#include "platform/MessageBox.h"

namespace {

enum : int {
    kDateId = 1048,
    kVersionId = 1093,
    kMakerId = 1214,
    kLogoId = 1216,
    kBriskoId = 1217,
};

QLabel* AddLabel(QWidget* dialog, int controlId, const QString& text, const QRect& place)
{
    auto* label = new QLabel(text, dialog);
    label->setGeometry(place);
    if (controlId != 0)
        SetControlId(label, controlId);
    return label;
}

}  // namespace

CAboutDlg::CAboutDlg(CSettings* settings, QWidget* parent) : QDialog(parent), m_settings(settings)
{
    // Fixed places, as the dialog template has them: the skin aligns the two
    // logo areas to its pictures' sizes.
    setWindowTitle(QStringLiteral("Info über Vorlando "));
    setFixedSize(414, 160);
    AddLabel(this, kBriskoId, QString(), QRect(10, 10, 160, 40));
    AddLabel(this, kLogoId, QString(), QRect(180, 10, 120, 40));
    AddLabel(this, 0,
             QStringLiteral(".... für alle auf der Suche nach\nden günstigsten Internet-Tarifen\nder Galaxie!"),
             QRect(10, 58, 300, 50));
    AddLabel(this, 0, QStringLiteral("Version:"), QRect(10, 114, 80, 18));
    AddLabel(this, kVersionId, QStringLiteral("3.0a"), QRect(95, 114, 215, 18));
    AddLabel(this, 0, QStringLiteral("Programm:"), QRect(10, 134, 80, 18));
    AddLabel(this, kDateId, QStringLiteral("08.08.2000, 00:00"), QRect(95, 134, 215, 18));
    QLabel* maker = AddLabel(this, kMakerId, QStringLiteral("© Xaldo\nwww.xaldo.de"), QRect(318, 114, 90, 38));
    maker->setWordWrap(true);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, platform::IDOK);
    ok->setGeometry(328, 10, 75, 24);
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
    // Stored as "yyyy-mm-dd ..."; an empty value stays empty.
    std::string date = m_settings ? m_settings->GetCurrentDialer() : std::string();
    ConvertDateToGerman(date);
    static_cast<QLabel*>(FindControl(this, kDateId))->setText(QString::fromStdString(date));
}
