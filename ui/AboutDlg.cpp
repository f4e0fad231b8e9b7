#include "ui/AboutDlg.h"

#include <QLabel>
#include <QPushButton>

#include "foundation/KelpoStrings.h"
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

CAboutDlg::CAboutDlg(std::string currentDialer, QWidget* parent)
    : QDialog(parent), m_currentDialer(std::move(currentDialer))
{
    // Fixed places, as the dialog template has them: the skin aligns the two
    // logo areas to its pictures' sizes.
    setWindowTitle(QStringLiteral("Info über Vorlando "));
    setFixedSize(414, 146);
    AddLabel(this, kBriskoId, QString(), QRect(10, 11, 90, 123));
    AddLabel(this, kLogoId, QString(), QRect(112, 11, 210, 32));
    AddLabel(this, 0,
             QStringLiteral(".... für alle auf der Suche nach\nden günstigsten Internet-Tarifen\nder Galaxie!"),
             QRect(112, 46, 210, 48));
    AddLabel(this, 0, QStringLiteral("Version:"), QRect(112, 97, 58, 16));
    AddLabel(this, kVersionId, QStringLiteral("3.0a"), QRect(172, 97, 150, 16));
    AddLabel(this, 0, QStringLiteral("Programm:"), QRect(112, 117, 58, 16));
    AddLabel(this, kDateId, QStringLiteral("08.08.2000, 00:00"), QRect(172, 117, 150, 16));
    QLabel* maker = AddLabel(this, kMakerId, QStringLiteral("© Xaldo\nwww.xaldo.de"), QRect(328, 97, 80, 36));
    maker->setWordWrap(true);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, platform::IDOK);
    ok->setGeometry(328, 11, 75, 23);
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
    std::string date = m_currentDialer;
    ConvertDateToGerman(date);
    static_cast<QLabel*>(FindControl(this, kDateId))->setText(QString::fromStdString(date));
}
