/*
 * Builds the dialog that asks for one or two ISDN channels, fills it from the settings and applies
 * the answer. DoModal prepares the controls, runs the event loop and reduces the outcome to
 * platform::IDOK or platform::IDCANCEL. The two speed buttons go through ApplySpeed, which writes
 * the settings and the live connection, before they end the dialog; the key handlers end it
 * directly. Controls are looked up by control id, so the ids given in the constructor must match
 * those used later.
 */
#include "ui/ChannelBundlingTipDlg.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "brindl/UT_RAS.h"
#include "connection/ActiveProvider.h"
#include "foundation/KelpoStrings.h"
#include "foundation/Settings.h"
#include "foundation/gui/ControlId.h"
#include "foundation/gui/DialogFont.h"
#include "foundation/gui/SkinKit.h"
#include "foundation/gui/SkinMagicTools.h"
#include "foundation/gui/WrappingLabel.h"
#include "platform/MessageBox.h"
#include "ui/DataExchange.h"
#include "ui/DialogHelp.h"
#include "ui/HyperLink.h"

ChannelBundlingTipDlg::ChannelBundlingTipDlg(QWidget* parent, CActiveProvider* provider, CSettings* settings)
    : QDialog(parent), m_pActiveProvider(provider), m_pSettings(settings)
{
    setWindowTitle(QStringLiteral("Doppelte Geschwindigkeit aktivieren"));
    setFont(QFont(kShellDialogFace, 8));
    auto* top = new QHBoxLayout;
    top->addWidget(WithControlId(new QLabel(this), IDC_LOGO));
    auto* texts = new QVBoxLayout;
    auto* intro = WithControlId(new WrappingLabel(QStringLiteral("Von Ihnen gewünscht - von uns gebaut: Mit dem Vorlando "
                                                                 "jetzt doppelt so schnell ins Internet! "),
                                                  this),
                                1218);
    texts->addWidget(intro);
    texts->addWidget(WithControlId(new QLabel(QStringLiteral("Mit welcher Geschwindigkeit möchten Sie surfen?"), this), 1219));
    auto* choice = new QHBoxLayout;
    auto* fast = WithControlId(new QPushButton(QStringLiteral("Schnell"), this), IDC_FAST);
    fast->setDefault(true);
    auto* normal = WithControlId(new QPushButton(QStringLiteral("Normal"), this), IDC_NORMAL);
    choice->addWidget(fast);
    choice->addWidget(normal);
    texts->addLayout(choice);
    top->addLayout(texts);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    auto* keep = WithControlId(new QCheckBox(QStringLiteral("Geschwindigkeit speichern"), this), IDC_KEEP);
    auto* important = WithControlId(
        new WrappingLabel(QStringLiteral("WICHTIG: Beim Surfen mit doppelter Geschwindigkeit berechnet Ihnen der "
                                         "gewählte Anbieter die doppelten Verbindungsgebühren."),
                          this),
        IDC_IMPORTANT);
    auto* link = WithControlId(new CHyperLink(this), IDC_LINK);
    link->SetLinkText("Weitere Informationen zur ISDN-Kanalbündelung finden Sie in der Hilfe.");
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(line);
    layout->addWidget(keep);
    layout->addWidget(important);
    layout->addWidget(link);
    // The filter sees a key press before the button does, so it has to sit on both buttons. Keys
    // that a button leaves alone, such as Escape, travel on to keyPressEvent.
    fast->installEventFilter(this);
    normal->installEventFilter(this);
    QObject::connect(fast, &QPushButton::clicked, this, [this] {
        ApplySpeed(true);
        done(platform::IDOK);
    });
    QObject::connect(normal, &QPushButton::clicked, this, [this] {
        ApplySpeed(false);
        done(platform::IDCANCEL);
    });
}

int ChannelBundlingTipDlg::DoModal()
{
    OnInitDialog();
    const int result = exec();
    // Closing the window by its title bar ends exec with QDialog::Rejected, which is 0 and not
    // platform::IDCANCEL. Whatever is not an acceptance is therefore turned into IDCANCEL for the
    // caller.
    return result == platform::IDOK || result == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}

// Runs from DoModal before the dialog is shown. Calling exec directly would skip the translation,
// the fonts and the state of the check box.
void ChannelBundlingTipDlg::OnInitDialog()
{
    KelpoStrings().LocalizeDialog(this, "ChannelBundlingTipDlg");
    auto* link = static_cast<CHyperLink*>(FindControl(this, IDC_LINK));
    QFont small = link->font();
    small.setPixelSize(12);
    link->setFont(small);
    if (m_pSettings)
        link->SetHelpTopic(m_pSettings->GetProgramFolder() + "/" + kHelpFileName, kHelpContext);
    QWidget* important = FindControl(this, IDC_IMPORTANT);
    QFont importantFont = important->font();
    importantFont.setPixelSize(12);
    important->setFont(importantFont);
    SkinMagicTools::AlignControlToSkin(this, IDC_LOGO, "Logo", 1, 4);
    skinkit::DrawObject(FindControl(this, IDC_LOGO), "Logo", "Vorlando");
    // The box holds the opposite of the stored flag: a stored true, meaning the tip is on, shows
    // it empty, and ticking it makes ApplySpeed store false. Without settings it is empty.
    WriteCheckField(this, IDC_KEEP, m_pSettings && !m_pSettings->GetChannelBundlingTip());
    // Comes last because the height depends on the final texts and on the font sizes set above.
    FitToWrappedTexts(this, 560);
}

void ChannelBundlingTipDlg::ApplySpeed(bool fast)
{
    // Either pointer may be null; lacking one of them, not even the tip flag is stored.
    if (!m_pSettings || !m_pActiveProvider)
        return;
    m_pSettings->SetChannelBundling(fast);
    // Having no connection is no error here: the choice still goes into the settings.
    if (CUT_RAS* connection = m_pActiveProvider->GetConnection())
        connection->SetChannelBundling(fast);
    m_pSettings->SetChannelBundlingTip(!ReadCheckField(this, IDC_KEEP));
}

bool ChannelBundlingTipDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            done(platform::IDOK);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ChannelBundlingTipDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        done(platform::IDOK);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        done(platform::IDCANCEL);
        return;
    }
    QDialog::keyPressEvent(event);
}
