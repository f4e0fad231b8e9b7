#include "ui/WzdSheetOption.h"

#include <filesystem>

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "brindl/UT_RAS.h"
#include "connection/ActiveProvider.h"
#include "connection/RasDialHelper.h"
#include "foundation/Settings.h"
#include "foundation/Trace.h"
#include "foundation/gui/ControlId.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "ui/DialogHelp.h"
#include "ui/WzdCheckDialPages.h"
#include "ui/WzdPageOption2.h"
#include "ui/WzdPageOption7.h"
#include "ui/WzdPageOption8.h"
#include "ui/WzdSimplePages.h"

namespace {

// A wizard's title bar shows the caption of its pages' templates, not the
// sheet's own caption (string 123), which stays hidden.
constexpr const char* kPageCaption = "Vorlando Einrichtung";
constexpr uint32_t kTopMostMs = 2000;

std::string OrBlank(const std::string& text) { return text.empty() ? " " : text; }

}  // namespace

CWzdSheetOption::CWzdSheetOption(QWidget* parent, CUT_RAS* ras, RasEntryOperations* rasEntry)
    : QDialog(parent), m_pRasEntry(rasEntry), m_pRas(ras)
{
    m_pages[kIntroPage] = new CWzdPageOption1(this);
    m_pages[kSearchPage] = new CWzdPageOption2(this, ras, rasEntry);
    m_pages[kDevicePage] = new CWzdPageOption3(this, ras, rasEntry);
    m_pages[kPrefixPage] = new CWzdPageOption4(this, ras, rasEntry);
    m_pages[kNoModemPage] = new CWzdPageOption5(this);
    m_pages[kDownloadFailedPage] = new CWzdPageOption6(this);
    m_pages[kDownloadPage] = new CWzdPageOption7(this, ras);
    m_pages[kManualPage] = new CWzdPageOption8(this, ras, rasEntry);

    CSettings settings;
    setWindowTitle(QString::fromUtf8(kPageCaption));
    m_freeNumber = settings.GetFreeAccountNumber();
    m_freeUserName = settings.GetFreeAccountUserName();
    m_freePassword = settings.GetFreeAccountPassword();
    // Beside the program, wherever it was started from.
    m_icon = QIcon(QString::fromStdString((platform::ProgramFolder() / "icon.ico").string()));
    if (!m_icon.isNull())
        m_icon = QIcon(m_icon.pixmap(16, 16));

    m_stack = new QStackedWidget(this);
    for (CWzdPage* page : m_pages)
        m_stack->addWidget(page);
    auto* buttons = new QHBoxLayout;
    auto addButton = [&](int id, const QString& text, void (CWzdSheetOption::*handler)()) {
        auto* button = new QPushButton(text, this);
        SetControlId(button, id);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        buttons->addWidget(button);
        return button;
    };
    buttons->addStretch();
    addButton(kButtonBack, QStringLiteral("< &Zurück"), &CWzdSheetOption::OnBack);
    addButton(kButtonNext, QStringLiteral("&Weiter >"), &CWzdSheetOption::OnNext)->setDefault(true);
    addButton(kButtonFinish, QStringLiteral("Fertig stellen"), &CWzdSheetOption::OnFinish);
    addButton(kButtonCancel, QStringLiteral("Abbrechen"), &CWzdSheetOption::reject);
    addButton(kButtonHelp, QStringLiteral("Hilfe"), &CWzdSheetOption::OnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_stack, 1);
    layout->addLayout(buttons);
    setMinimumSize(620, 420);
    SetWizardButtons(0);
    TraceMessage("Wizard1");
}

CWzdSheetOption::~CWzdSheetOption() = default;

void CWzdSheetOption::SetActiveProvider(CActiveProvider* provider)
{
    m_pActiveProvider = provider;
    for (CWzdPage* page : m_pages)
        page->SetActiveProvider(provider);
    if (provider && provider->GetSettings())
        provider->GetSettings()->SetChannelBundling(false);
    if (m_pRas)
        m_pRas->SetChannelBundling(false);
}

int CWzdSheetOption::DoModal() { return exec() == kFinishCode ? kFinishCode : platform::IDCANCEL; }

void CWzdSheetOption::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised && !event->spontaneous()) {
        m_initialised = true;
        OnInitDialog();
    }
}

void CWzdSheetOption::OnInitDialog()
{
    CSettings* settings = m_pActiveProvider ? m_pActiveProvider->GetSettings() : nullptr;
    if (settings) {
        const std::string entryName = settings->GetConfig().GetEntryName();
        for (int i = 0; i <= kDownloadPage; ++i)
            m_pages[i]->SetSettings(settings);
        static_cast<CWzdPageOption2*>(m_pages[kSearchPage])->InitChecks(settings, entryName);
        static_cast<CWzdPageOption3*>(m_pages[kDevicePage])->InitChecks(settings, entryName);
        static_cast<CWzdPageOption4*>(m_pages[kPrefixPage])->InitChecks(settings, entryName);
    }
    if (!m_icon.isNull())
        setWindowIcon(m_icon);
    TraceMessage("Wizard2");
    // In front of everything for a moment, so the wizard is not lost behind
    // other windows at the first start.
    // On the native window: changing the widget's flags would hide the
    // dialog, which ends its modal run.
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowStaysOnTopHint, true);
    raise();
    activateWindow();
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(platform::clock::ToRealMs(kTopMostMs)),
                       this, [this] {
                           if (QWindow* window = windowHandle())
                               window->setFlag(Qt::WindowStaysOnTopHint, false);
                       });
    SetActivePage(kIntroPage);
}

void CWzdSheetOption::SetDevice(const std::string& name, const std::string& type)
{
    m_deviceName = name;
    m_deviceType = type;
}

void CWzdSheetOption::SetDialString(const std::string& dialString) { m_dialString = dialString; }

void CWzdSheetOption::GetSetup(std::string& dialString, std::string& deviceName, std::string& deviceType) const
{
    dialString = m_dialString;
    deviceName = m_deviceName;
    deviceType = m_deviceType;
}

void CWzdSheetOption::StoreSettings()
{
    CSettings* settings = m_pActiveProvider ? m_pActiveProvider->GetSettings() : nullptr;
    if (!settings)
        return;
    settings->SetDefaultDialString(OrBlank(m_dialString));
    settings->SetDefaultDFUDeviceTyp(OrBlank(m_deviceType));
    if (m_dialString.find_first_of("iI") != std::string::npos)
        settings->SetDefaultDFUDeviceTyp("isdn");
    if (m_dialString.find_first_of("mM") != std::string::npos)
        settings->SetDefaultDFUDeviceTyp("modem");
    settings->SetDefaultDFUDeviceName(OrBlank(m_deviceName));
    CRasDialHelper helper(settings, m_pRasEntry, m_pRas);
    helper.CreateOrEditEntry(settings->GetConfig().GetEntryName(), m_deviceName, m_deviceType, m_freeNumber,
                             m_freeUserName, m_freePassword);
    if (platform::EqualsNoCase(settings->GetDefaultDFUDeviceTyp(), "isdn"))
        settings->SetChannelBundlingTip(true);
}

QPushButton* CWzdSheetOption::Button(int id) const
{
    return qobject_cast<QPushButton*>(FindControl(const_cast<CWzdSheetOption*>(this), id));
}

void CWzdSheetOption::SetWizardButtons(int flags)
{
    const bool finish = flags & (CWzdPage::kFinish | CWzdPage::kDisabledFinish);
    Button(kButtonBack)->setEnabled(flags & CWzdPage::kBack);
    Button(kButtonNext)->setVisible(!finish);
    Button(kButtonNext)->setEnabled(flags & CWzdPage::kNext);
    Button(kButtonFinish)->setVisible(finish);
    Button(kButtonFinish)->setEnabled(flags & CWzdPage::kFinish);
    // Return presses the button that stands in Next's place.
    Button(kButtonNext)->setDefault(!finish);
    Button(kButtonFinish)->setDefault(finish);
}

void CWzdSheetOption::PressButton(int button)
{
    switch (button) {
    case kButtonBack: OnBack(); break;
    case kButtonNext: OnNext(); break;
    case kButtonFinish: OnFinish(); break;
    case kButtonCancel: reject(); break;
    default: break;
    }
}

CWzdPage* CWzdSheetOption::GetPage(int index) const
{
    return index >= 0 && index < kPageCount ? m_pages[index] : nullptr;
}

void CWzdSheetOption::SetActivePage(int index)
{
    CWzdPage* page = GetPage(index);
    if (!page)
        return;
    if (!page->IsInitialised()) {
        page->MarkInitialised();
        page->OnInitDialog();
    }
    const int previous = m_active;
    m_active = index;
    m_stack->setCurrentWidget(page);
    if (!page->OnSetActive() && previous >= 0 && previous != index) {
        m_active = previous;
        m_stack->setCurrentWidget(GetPage(previous));
    }
    FocusPage(GetActivePage());
}

// The keys go to the page's first field, where it has one, else to the
// button that leads on; never to a control of the page that was left.
void CWzdSheetOption::FocusPage(CWzdPage* page)
{
    for (QWidget* child : page->findChildren<QWidget*>()) {
        if ((qobject_cast<QLineEdit*>(child) || qobject_cast<QComboBox*>(child)) && child->isVisibleTo(page) &&
            child->isEnabled()) {
            child->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    for (int id : {kButtonNext, kButtonFinish}) {
        QPushButton* button = Button(id);
        if (button->isVisibleTo(this) && button->isEnabled()) {
            button->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void CWzdSheetOption::EnableCancel(bool enabled) { Button(kButtonCancel)->setEnabled(enabled); }

void CWzdSheetOption::OnBack()
{
    CWzdPage* page = GetActivePage();
    if (!page || !Button(kButtonBack)->isEnabled())
        return;
    const int before = m_active;
    if (page->OnWizardBack() == CWzdPage::kFollowing && m_active == before)
        SetActivePage(before - 1);
}

void CWzdSheetOption::OnNext()
{
    CWzdPage* page = GetActivePage();
    if (!page)
        return;
    const int before = m_active;
    if (page->OnWizardNext() == CWzdPage::kFollowing && m_active == before)
        SetActivePage(before + 1);
}

void CWzdSheetOption::OnFinish()
{
    CWzdPage* page = GetActivePage();
    if (page && page->OnWizardFinish())
        done(kFinishCode);
}

void CWzdSheetOption::reject()
{
    if (!Button(kButtonCancel)->isEnabled())
        return;
    CancelAtEnd();
}

void CWzdSheetOption::CancelAtEnd()
{
    for (CWzdPage* page : m_pages)
        page->OnCancel();
    done(platform::IDCANCEL);
}

void CWzdSheetOption::OnHelp()
{
    const int context = m_active == kSearchPage || m_active == kPrefixPage ? 5400 : m_active == kNoModemPage ? 5500 : 5600;
    ShowHelpContext(platform::ProgramFolder().string(), context);
}

void CWzdSheetOption::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        OnHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}
