/*
 * Runs the four-page options sheet and the small modem dialog. DoModal loads the values and shows
 * the sheet, and Activate initialises a page when it is first shown in that opening. Closing with
 * OK stores nothing by itself: StoreSettings is a separate call that collects the values of the
 * visited pages and writes the settings. Tab order, Page(), m_initialised and kHelpContexts share
 * one index from 0 to 3 and must change together. The modem dialog works on its own copies, which
 * the caller fetches with GetSetup.
 */
#include "ui/PshSheet.h"

#include <algorithm>
#include <cctype>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "connection/ActiveProvider.h"
#include "foundation/KelpoStrings.h"
#include "foundation/Settings.h"
#include "foundation/Trace.h"
#include "foundation/WindowsVersion.h"
#include "foundation/gui/ControlId.h"
#include "platform/MessageBox.h"
#include "ui/DataExchange.h"
#include "ui/DialogHelp.h"
#include "ui/OptionsPages.h"
#include "ui/OptionsSheetHost.h"

namespace {

constexpr int kTitle = 138;
constexpr int kOwnEntryFailed = 5588;

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The unsigned char parameters keep umlauts from reaching tolower as negative values, which is
    // undefined.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// StoreSettings passes its text values through here, so an empty one is stored as a single blank.
// The provider list treats a default connection shorter than two characters as not set.
std::string OrBlank(const std::string& text) { return text.empty() ? " " : text; }

}  // namespace

// Pages --------------------------------------------------------------------

void CPropertyPage::CreateToolTips()
{
    KelpoStrings strings;
    // findChildren also descends into group boxes. A control whose number has no text keeps the
    // tooltip it has.
    for (QWidget* child : findChildren<QWidget*>()) {
        const QVariant id = child->property(kControlIdProperty);
        if (!id.isValid() || id.toInt() == -1)
            continue;
        const std::string tip = strings.GetString(id.toInt());
        if (!tip.empty())
            child->setToolTip(QString::fromStdString(tip));
    }
}

CDlgProvidercheck::CDlgProvidercheck() : CPropertyPage("Anbieter-Test", 182)
{
    auto* test = new QGroupBox(QStringLiteral("Anbieter-Test"), this);
    auto* grid = new QGridLayout(test);
    m_activeBox = WithControlId(new QCheckBox(QStringLiteral("Anbieter-Test aktivieren bei"), test), IDC_ACTIVE);
    m_intervalBox = WithControlId(new QComboBox(test), IDC_INTERVAL);
    // The order matters: the index is saved as the interval, one higher in the settings, so "jeder
    // Einwahl" is stored as 1 and "Ersteinwahl des Tages" as 2.
    for (const char* each : {"jeder Einwahl", "Ersteinwahl des Tages"})
        m_intervalBox->addItem(QString::fromUtf8(each));
    grid->addWidget(m_activeBox, 0, 0);
    grid->addWidget(m_intervalBox, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Rangliste der getesteten Anbieter:"), test), 1, 0);
    m_showButton = WithControlId(new QPushButton(QStringLiteral("Anzeigen"), test), IDC_SHOW);
    grid->addWidget(m_showButton, 1, 1);
    grid->setColumnStretch(0, 1);
    auto* quick = new QGroupBox(QStringLiteral("Quick-Test"), this);
    auto* quickLayout = new QVBoxLayout(quick);
    m_quickTestBox = WithControlId(new QCheckBox(QStringLiteral("Hinweisdialog für Quick-Test aktivieren"), quick),
                                   IDC_QUICKTEST_INFO);
    quickLayout->addWidget(m_quickTestBox);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(test);
    layout->addWidget(quick);
    layout->addStretch();
    QObject::connect(m_activeBox, &QCheckBox::toggled, m_showButton, &QWidget::setEnabled);
    QObject::connect(m_showButton, &QPushButton::clicked, this, [this] { OnShow(); });
}

void CDlgProvidercheck::OnInitDialog()
{
    CreateToolTips();
    m_activeBox->setChecked(m_active);
    m_intervalBox->setCurrentIndex(m_interval);
    m_quickTestBox->setChecked(m_showQuickTestInfo);
    // Set directly because toggled fires only on a change: with the box already clear and m_active
    // false, no signal would disable the button.
    m_showButton->setEnabled(m_activeBox->isChecked());
}

void CDlgProvidercheck::OnShow()
{
    if (OptionsSheetHost* host = Sheet() ? Sheet()->GetHost() : nullptr)
        host->OpenProviderTestWindow();
}

void CDlgProvidercheck::OnOK()
{
    m_active = m_activeBox->isChecked();
    // currentIndex is -1 when nothing is selected; that is taken as the first interval.
    m_interval = std::max(m_intervalBox->currentIndex(), 0);
    m_showQuickTestInfo = m_quickTestBox->isChecked();
}

// Sheet --------------------------------------------------------------------

// The sheet's pages. Where the screen has room for them they are shown
// whole, without a frame or a bar, as if nothing held them; on a screen
// too small for them (a large font on a small screen) they scroll, and the
// button row below them stays within reach.
class SheetPageArea : public QScrollArea {
public:
    explicit SheetPageArea(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        // Lets the tabs grow with the area instead of staying at their own size.
        setWidgetResizable(true);
        // No tab stop of its own between the pages' controls and the buttons.
        setFocusPolicy(Qt::NoFocus);
    }

    // The most room the pages' least size may ask for.
    void SetRoom(QSize room)
    {
        // The layout caches size hints, so a new limit takes effect only after updateGeometry; an
        // unchanged one causes no new layout.
        if (room != m_room) {
            m_room = room;
            updateGeometry();
        }
    }

    // The hint of QScrollArea itself is capped at a size derived from the font, which would open
    // the sheet smaller than its pages.
    QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QScrollArea::sizeHint(); }
    QSize minimumSizeHint() const override
    {
        // With pages that need 500 x 460 and room for 480 x 400, the minimum becomes 480 x 400 and
        // the rest is reached by scrolling.
        return widget() ? widget()->minimumSizeHint().boundedTo(m_room) : QScrollArea::minimumSizeHint();
    }

private:
    // No limit until FitToScreen sets one.
    QSize m_room{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
};

namespace {

// Room for the widest page: the texts of the pages stay readable.
constexpr QSize kLeastSize(480, 440);

}  // namespace

CPsh_Sheet::CPsh_Sheet(const std::string& caption, QWidget* parent, int selectPage)
    : QDialog(parent),
      m_optionen(std::make_unique<CPpg_Optionen>()),
      m_erweitert(std::make_unique<CPpg_Erweitert>()),
      m_providerCheck(std::make_unique<CDlgProvidercheck>()),
      m_kosten(std::make_unique<CPpg_Kosten>())
{
    setWindowTitle(QString::fromStdString(caption));
    m_tabs = new QTabWidget(this);
    for (int i = 0; i < 4; ++i) {
        CPropertyPage* page = Page(i);
        page->SetSheet(this);
        m_tabs->addTab(page, QString::fromUtf8(page->TabTitle()));
    }
    m_tabs->setCurrentIndex(std::clamp(selectPage, 0, 3));
    // Connected only after the tabs are added and the first index is set, so building the sheet
    // does not activate a page before the settings are known.
    QObject::connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { Activate(index); });

    m_pageArea = new SheetPageArea(this);
    m_pageArea->setWidget(m_tabs);

    auto* buttons = new QHBoxLayout;
    // Kept because FitToScreen has to subtract the height of this row from the room for the pages.
    m_buttonRow = buttons;
    buttons->addStretch();
    auto* ok = WithControlId(new QPushButton(QStringLiteral("OK"), this), platform::IDOK);
    ok->setDefault(true);
    auto* cancel = WithControlId(new QPushButton(QStringLiteral("Abbrechen"), this), platform::IDCANCEL);
    auto* help = WithControlId(new QPushButton(QStringLiteral("&Hilfe"), this), 9);
    QObject::connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QObject::connect(help, &QPushButton::clicked, this, [this] { OnHelp(); });
    for (QPushButton* button : {ok, cancel, help})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pageArea);
    layout->addLayout(buttons);
    setMinimumSize(kLeastSize);
    KeepFrameOnScreenWhenShown(this, [this] { FitToScreen(); });
}

void CPsh_Sheet::FitToScreen()
{
    // A sheet with a parent is measured against the screen of the parent's window, where that
    // window is now.
    const QScreen* where = parentWidget() ? parentWidget()->window()->screen() : screen();
    if (!where || !layout())
        return;
    const QSize room = where->availableGeometry().size() - FrameExtent(this);
    const QMargins margins = layout()->contentsMargins();
    // What the sheet needs besides the pages: the margins, the gap above the buttons and the
    // button row. With a room of 800 x 560 and 22 x 60 of this, the pages may ask for 778 x 500.
    const QSize around(margins.left() + margins.right(),
                       margins.top() + margins.bottom() + layout()->spacing() + m_buttonRow->minimumSize().height());
    const QSize whole = (m_tabs->minimumSizeHint() + around).expandedTo(kLeastSize);
    m_pageArea->SetRoom(room - around);
    // The fixed minimum gives way on a small screen, as the sheet could not be made to fit
    // otherwise.
    setMinimumSize(kLeastSize.boundedTo(room));
    // Too small for the pages: the sheet takes the room there is rather
    // than the part of it a new window gets.
    if (!isVisible() && (whole.width() > room.width() || whole.height() > room.height()))
        resize(sizeHint().boundedTo(room));
}

CPsh_Sheet::~CPsh_Sheet()
{
    // The pages are members, not children the dialog may delete.
    for (int i = 0; i < 4; ++i)
        Page(i)->setParent(nullptr);
}

CPropertyPage* CPsh_Sheet::Page(int index) const
{
    // An index outside 0 to 2 gives the costs page, so callers must check the range themselves.
    switch (index) {
    case 0: return m_optionen.get();
    case 1: return m_erweitert.get();
    case 2: return m_providerCheck.get();
    default: return m_kosten.get();
    }
}

void CPsh_Sheet::SetSettings(CSettings* settings)
{
    m_pSettings = settings;
    // Remembers the device type before any change; CheckChannelBundlingTip compares the stored
    // type with it.
    if (m_pSettings)
        m_lastDeviceType = m_pSettings->GetDefaultDFUDeviceTyp();
    TraceMessage("m_lastDeviceType = %s", m_lastDeviceType.c_str());
}

void CPsh_Sheet::SetStartPage(int page)
{
    m_startPage = page;
    // Reads the device type again, so that the comparison starts from the type in force at this
    // opening and not from the one when the settings were first set.
    SetSettings(m_pSettings);
}

int CPsh_Sheet::DoModal()
{
    // The sheet object is reused, so the flags of the previous opening must go, or the pages would
    // keep showing their old values.
    std::fill(std::begin(m_initialised), std::end(m_initialised), false);
    OnInitDialog();
    // Follows OnInitDialog because localised texts and filled controls can change the space the
    // pages need.
    FitToScreen();
    // Modal to the main window only: the ranking that the provider-test
    // page opens stays usable beside it.
    setWindowModality(Qt::WindowModal);
    return exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}

void CPsh_Sheet::OnInitDialog()
{
    KelpoStrings().LocalizeDialog(this, "Ppg_Kosten");
    if (m_pSettings) {
        // 0 means off, and a higher number is the interval index plus one: 2 gives active with
        // index 1. StoreSettings reverses this. The values are loaded even if the page is not
        // visited, so storing then writes back what was read.
        const int check = m_pSettings->GetProviderCheck();
        m_providerCheck->m_active = check > 0;
        m_providerCheck->m_interval = check > 0 ? check - 1 : 0;
        m_providerCheck->m_showQuickTestInfo = m_pSettings->GetShowQuickTestInfo();
    }
    // The sheet opens on the Standard page, whose values the storing needs,
    // and only then turns to the page asked for.
    {
        // Blocked because page 0 is activated directly below. The signal could not be relied on,
        // as none comes when tab 0 is already current.
        const QSignalBlocker blocker(m_tabs);
        m_tabs->setCurrentIndex(0);
    }
    Activate(0);
    // Start pages count differently from tabs: 1, 2, 3 and 4 lead to tabs 0, 1, 3 and 2, and other
    // values to tab 0. This change does signal, which activates the page if it is not tab 0.
    const int page = m_startPage == 2 ? 1 : m_startPage == 3 ? 3 : m_startPage == 4 ? 2 : 0;
    m_tabs->setCurrentIndex(page);
}

void CPsh_Sheet::Activate(int index)
{
    if (index < 0 || index > 3)
        return;
    CPropertyPage* page = Page(index);
    if (!m_initialised[index]) {
        // Set before the call, so a nested activation during OnInitDialog does not initialise the
        // page twice.
        m_initialised[index] = true;
        page->OnInitDialog();
    }
    page->OnSetActive();
}

void CPsh_Sheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        OnHelp();
        return;
    }
    // Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PageDown and Ctrl+PageUp turn the pages
    // from anywhere in the sheet, the buttons below the pages included (the
    // tabs only see the keys of their own pages' controls).
    if ((event->modifiers() & Qt::ControlModifier) && m_tabs->count() > 1) {
        int step = 0;
        // Qt usually reports Shift+Tab as Key_Backtab; the Shift test also covers a plain Key_Tab.
        if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
            step = (event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier)) ? -1 : 1;
        else if (event->key() == Qt::Key_PageDown)
            step = 1;
        else if (event->key() == Qt::Key_PageUp)
            step = -1;
        if (step != 0) {
            const int count = m_tabs->count();
            // Adding count keeps the left side of % from going negative: from tab 0 one step back
            // is (0 - 1 + 4) % 4 = 3.
            m_tabs->setCurrentIndex((m_tabs->currentIndex() + step + count) % count);
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void CPsh_Sheet::OnHelp()
{
    const std::string folder = m_pSettings ? m_pSettings->GetProgramFolder() : std::string();
    const int index = m_tabs->currentIndex();
    // The check guards the array access; without a valid tab the contents page opens instead.
    if (index >= 0 && index < 4)
        ShowHelpContext(folder, kHelpContexts[index]);
    else
        ShowHelpContents(folder);
}

void CPsh_Sheet::StoreSettings()
{
    if (!m_pSettings)
        return;
    // The pages shown in this opening hand over what their controls hold.
    for (int i = 0; i < 4; ++i)
        if (m_initialised[i])
            Page(i)->OnOK();
    CPpg_Optionen& page = *m_optionen;
    m_pSettings->SetDefaultDialString(OrBlank(page.m_dialString));
    m_pSettings->SetDefaultDFUDeviceTyp(OrBlank(page.m_deviceType));
    // Letters in the dial string override the device type stored just above. The test for m comes
    // second, so a string with both letters ends up as "modem".
    if (page.m_dialString.find_first_of("iI") != std::string::npos)
        m_pSettings->SetDefaultDFUDeviceTyp("isdn");
    if (page.m_dialString.find_first_of("mM") != std::string::npos)
        m_pSettings->SetDefaultDFUDeviceTyp("modem");
    m_pSettings->SetDefaultDFUDeviceName(OrBlank(page.m_deviceName));
    m_pSettings->SetDefaultConnection(OrBlank(page.m_defaultConnection));
    m_pSettings->SetAutomatic(OrBlank(page.m_automatic));
    // The own entry is reset only when the device differs from the one at opening. A result other
    // than 0 is reported, and the remaining settings are stored all the same.
    if (page.m_deviceNow != page.m_deviceAtOpening && m_pActiveProvider) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const int failed = m_pActiveProvider->ResetOwnEntry();
        if (failed != 0)
            platform::MessageBox(this, KelpoStrings().GetString(kOwnEntryFailed), KelpoStrings().GetString(kTitle),
                                 platform::MB_ICONERROR);
        QApplication::restoreOverrideCursor();
    }
    // Reverses the split made in OnInitDialog: active with index 0 is stored as 1, inactive as 0.
    m_pSettings->SetProviderCheck(m_providerCheck->m_active ? m_providerCheck->m_interval + 1 : 0);
    m_pSettings->SetShowQuickTestInfo(m_providerCheck->m_showQuickTestInfo);
    m_pSettings->SetAutostart(page.m_autostart, m_host ? m_host->KnownAutostarts() : nullptr);
    // Must follow the storing of the device type, which it reads back from the settings.
    CheckChannelBundlingTip();
}

void CPsh_Sheet::CheckChannelBundlingTip()
{
    if (!m_pSettings || !m_pActiveProvider)
        return;
    const std::string type = m_pSettings->GetDefaultDFUDeviceTyp();
    const bool bundling = m_pSettings->GetChannelBundling();
    TraceMessage("deviceType = %s, m_lastDeviceType = %s", type.c_str(), m_lastDeviceType.c_str());
    // The tip is switched on by a change to ISDN, for example from "modem". With ISDN before and
    // after, the stored flag stays as it is, and an empty earlier type does not count as a change.
    if (EqualsNoCase(type, "isdn") && !m_lastDeviceType.empty() && !EqualsNoCase(type, m_lastDeviceType)) {
        TraceMessage("SetChannelBundlingTip(true)");
        m_pSettings->SetChannelBundlingTip(true);
    } else if (EqualsNoCase(type, "modem")) {
        m_pSettings->SetChannelBundlingTip(false);
    }
    // Comes last so that it overrules the branches above: no tip when bundling is already on or
    // Windows is older than NT 4.
    if (bundling || !IsWinNT4OrLater())
        m_pSettings->SetChannelBundlingTip(false);
}

// The modem dialog ---------------------------------------------------------

namespace {

bool IsTunnelDevice(const std::string& name)
{
    // The search is case-sensitive, hence two spellings of PPPoE. A name such as "WAN Miniport
    // (L2TP)" matches because the word may stand anywhere.
    for (const char* tunnel : {"L2TP", "PPTP", "PPPOE", "PPPoE"})
        if (name.find(tunnel) != std::string::npos)
            return true;
    return false;
}

}  // namespace

Options::Options(QWidget* parent, CActiveProvider* provider, const std::string& deviceName,
                 const std::string& dialString)
    : QDialog(parent), m_pActiveProvider(provider), m_deviceName(deviceName), m_dialString(dialString)
{
    setWindowTitle(QStringLiteral("Einstellungen"));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Modem:"), this), 0, 0);
    m_devices = WithControlId(new QComboBox(this), IDC_DEVICE);
    grid->addWidget(m_devices, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Wählstring:"), this), 1, 0);
    // No member holds this field; OnInitDialog and accept reach it through its control id.
    grid->addWidget(WithControlId(new QLineEdit(this), IDC_DIALSTRING), 1, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), platform::IDOK);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), platform::IDCANCEL);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    // activated fires on a user's choice only, so OnInitDialog has to call OnSelect itself after
    // setting the index.
    QObject::connect(m_devices, &QComboBox::activated, this, [this](int index) { OnSelect(index); });
}

int Options::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}

void Options::OnInitDialog()
{
    m_devices->clear();
    m_deviceType.clear();
    if (m_pActiveProvider) {
        const std::vector<std::string> devices = m_pActiveProvider->GetRasDevices();
        for (int i = 0; i < static_cast<int>(devices.size()); ++i) {
            std::string name, type;
            m_pActiveProvider->GetRasDeviceInfo(name, type, i);
            // The device index is kept as item data because skipped devices shift the rows: if
            // device 0 is a tunnel and device 1 a modem, row 0 holds 1.
            if ((EqualsNoCase(type, "isdn") || EqualsNoCase(type, "modem")) && !IsTunnelDevice(devices[i]))
                m_devices->addItem(QString::fromStdString(devices[i]), i);
        }
    }
    // A combo box selects its first item when filled. Clearing that avoids showing a device that
    // m_deviceName does not name; if none matches below, the name stays and the type remains
    // empty.
    m_devices->setCurrentIndex(-1);
    for (int i = 0; i < m_devices->count(); ++i) {
        if (EqualsNoCase(m_devices->itemText(i).toStdString(), m_deviceName)) {
            m_devices->setCurrentIndex(i);
            OnSelect(i);
            break;
        }
    }
    WriteTextField(this, IDC_DIALSTRING, m_dialString);
}

void Options::OnSelect(int index)
{
    if (!m_pActiveProvider || index < 0)
        return;
    // Looks the device up by the stored index and not by the row, and overwrites name and type at
    // once, without waiting for OK.
    m_pActiveProvider->GetRasDeviceInfo(m_deviceName, m_deviceType, m_devices->itemData(index).toInt());
}

void Options::accept()
{
    // The dial string is taken over only here, so after Cancel the one passed to the constructor
    // still stands.
    ReadTextField(this, IDC_DIALSTRING, m_dialString);
    QDialog::accept();
}

void Options::GetSetup(std::string& deviceName, std::string& deviceType, std::string& dialString) const
{
    deviceName = m_deviceName;
    // Empty unless a listed device matched the given name or the user chose one.
    deviceType = m_deviceType;
    dialString = m_dialString;
}
