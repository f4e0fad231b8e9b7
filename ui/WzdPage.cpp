#include "ui/WzdPage.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "brindl/UT_RAS.h"
#include "foundation/Settings.h"
#include "foundation/gui/ControlId.h"
#include "foundation/gui/DialogFont.h"
#include "foundation/gui/SkinKit.h"
#include "foundation/gui/SkinMagicTools.h"
#include "ui/WzdSheetOption.h"

bool IsRetryableCheckError(unsigned result) { return CUT_RAS::CheckError(result) != 0; }

CWzdPage::CWzdPage(CWzdSheetOption* sheet, int dialogId) : m_pSheet(sheet), m_dialogId(dialogId)
{
    m_normalFont = QFont(kWindowFace, 10, QFont::Normal);
    m_boldFont = QFont(kWindowFace, 10, QFont::Bold);
    m_layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* logo = new QLabel(this);
    SetControlId(logo, kLogo);
    logo->setFixedSize(81, 62);
    top->addWidget(logo);
    top->addStretch();
    m_layout->addLayout(top);
}

platform::LRESULT CWzdPage::WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM)
{
    if (msg == platform::WM_TIMER) {
        KillTimer(wParam);
        OnTimer(wParam);
    }
    return 0;
}

QWidget* CWzdPage::Control(int id) const { return FindControl(const_cast<CWzdPage*>(this), id); }

std::string CWzdPage::GetText(int id) const
{
    QWidget* control = Control(id);
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text().toStdString();
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text().toStdString();
    return {};
}

void CWzdPage::SetText(int id, const std::string& text)
{
    QWidget* control = Control(id);
    const QString value = QString::fromStdString(text);
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(value);
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(value);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(value);
}

void CWzdPage::SetTextId(int id, int stringId) { SetText(id, String(stringId)); }

std::string CWzdPage::String(int stringId) const
{
    return m_pSettings ? m_pSettings->GetStrings().GetString(stringId) : std::string();
}

std::string CWzdPage::Format(int stringId, const std::string& value) const
{
    std::string text = String(stringId);
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

void CWzdPage::ShowControl(int id, bool show)
{
    if (QWidget* control = Control(id))
        control->setVisible(show);
}

void CWzdPage::EnableControl(int id, bool enable)
{
    if (QWidget* control = Control(id))
        control->setEnabled(enable);
}

void CWzdPage::SetWizardButtons(int flags)
{
    if (m_pSheet)
        m_pSheet->SetWizardButtons(flags);
}

// Pressed after the handler that asks for it has returned, as a posted
// press is.
void CWzdPage::PressNext()
{
    if (m_pSheet)
        QTimer::singleShot(0, m_pSheet, [sheet = m_pSheet] { sheet->PressButton(CWzdSheetOption::kButtonNext); });
}

void CWzdPage::SetActivePage(int index)
{
    if (m_pSheet)
        m_pSheet->SetActivePage(index);
}

void CWzdPage::StoreDeviceAndDownload(const std::string& name, const std::string& type,
                                      const std::string& dialString)
{
    if (!m_pSheet)
        return;
    m_pSheet->SetDevice(name, type);
    m_pSheet->SetDialString(dialString);
    m_pSheet->StoreSettings();
    SetActivePage(CWzdSheetOption::kDownloadPage);
}

void CWzdPage::SetCancelEnabled(bool enabled)
{
    m_cancelEnabled = enabled;
    if (m_pSheet)
        m_pSheet->EnableCancel(enabled);
}

void CWzdPage::PlaceLogo()
{
    SkinMagicTools::AlignControlToSkin(this, kLogo, "WizardLogo", 0, 0);
    skinkit::DrawObject(Control(kLogo), "WizardLogo", "Vorlando");
}

void CWzdPage::Localize(const std::string& section)
{
    if (m_pSettings)
        m_pSettings->GetStrings().LocalizeDialog(this, section);
}

QLabel* CWzdPage::AddText(int id, const QString& text, bool bold)
{
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    label->setFont(bold ? m_boldFont : m_normalFont);
    SetControlId(label, id);
    m_layout->addWidget(label);
    return label;
}

QPushButton* CWzdPage::AddButton(int id, const QString& text)
{
    auto* button = new QPushButton(text, this);
    SetControlId(button, id);
    button->setAutoDefault(false);
    m_layout->addWidget(button, 0, Qt::AlignLeft);
    return button;
}
