#include "ui/DlgAusgabeProviderTest.h"

#include <algorithm>
#include <vector>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

#include "connection/ActiveProvider.h"
#include "foundation/KelpoStrings.h"
#include "foundation/Settings.h"
#include "foundation/gui/ControlId.h"
#include "foundation/gui/DialogFont.h"
#include "online/ProviderCheck.h"
#include "platform/MessageTarget.h"
#include "platform/MessageBox.h"
#include "ui/DataExchange.h"
#include "platform/Env.h"
#include "tariff/Tarif.h"
#include "tariff/TarifModul.h"
#include "ui/DialogHelp.h"

namespace {

constexpr int kMargin = 10;
constexpr int kGap = 6;
// The columns share the list's width in these parts of 372.
constexpr int kColumnParts[] = {25, 195, 55, 97};
constexpr double kColumnWhole = 372.0;

}  // namespace

CDlgAusgabeProviderTest::CDlgAusgabeProviderTest(CActiveProvider* provider, const std::string& providerId,
                                                 const std::string& speed, QWidget* parent, int /*flag*/)
    // A window of its own, not a child of the parent: it stays usable while
    // a modal window (the options sheet that opens it) blocks the parent.
    : QDialog(nullptr), m_pActiveProvider(provider), m_owner(parent)
{
    if (m_pActiveProvider) {
        m_pSettings = m_pActiveProvider->GetSettings();
        m_pTarifModul = m_pActiveProvider->GetTarifModul();
    }
    setWindowTitle(QStringLiteral("Anbieter-Test"));
    setFont(QFont(kShellDialogFace, 8));
    setWindowIcon(QIcon(QString::fromStdString((platform::ProgramFolder() / "icon.ico").string())));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    m_now = COleDateTime::GetCurrentTime();

    m_heading = WithControlId(
        new QLabel(QStringLiteral("Die Geschwindigkeit der von Ihnen getesteten Anbieter:"), this), IDC_HEADING);
    m_list = WithControlId(new QTreeWidget(this), IDC_LIST);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAllColumnsShowFocus(true);
    m_list->setUniformRowHeights(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHeaderLabels({QString(), QStringLiteral("Anbieter"), QStringLiteral("kbyte/s"), QStringLiteral("Datum")});
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionsMovable(false);
    m_legend = WithControlId(
        new QLabel(QStringLiteral("A - Anmeldepflicht  |  R - Registriert  |  F - Freiminuten"), this), IDC_LEGEND);
    m_ok = WithControlId(new QPushButton(QStringLiteral("OK"), this), platform::IDOK);
    m_ok->setDefault(true);
    m_help = WithControlId(new QPushButton(QStringLiteral("&Hilfe"), this), IDC_HELP);
    m_help->setAutoDefault(false);
    QObject::connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(m_help, &QPushButton::clicked, this, [this] { OnHelp(); });

    if (!providerId.empty())
        m_highlight = providerId;
    else if (m_pActiveProvider && m_pActiveProvider->GetConnectionState(-1) == 1 &&
             m_pActiveProvider->GetCurrentTarif())
        m_highlight = m_pActiveProvider->GetCurrentTarif()->GetId();

    std::vector<CProviderCheckData> records;
    if (m_pSettings) {
        const std::filesystem::path folder = m_pSettings->GetDataFolder();
        records = providercheck::Load(folder);
        // A fresh measurement goes into the file before the list shows it.
        if (!providerId.empty() && !speed.empty()) {
            providercheck::Record(records, providerId, speed, m_now);
            providercheck::Save(folder, records);
        }
    }
    OnInitDialog();
    FillList(records);
    show();
    LayoutControls();
}

void CDlgAusgabeProviderTest::OnInitDialog()
{
    KelpoStrings().LocalizeDialog(this, "DlgAusgabeProviderTest");
    setMinimumSize(kMinWidth, kMinHeight);
    PlaceWindow();
}

void CDlgAusgabeProviderTest::PlaceWindow()
{
    SettingsRect stored;
    if (m_pSettings)
        m_pSettings->GetProviderGroesse(stored);
    if (stored == SettingsRect{}) {
        resize(kMinWidth, kMinHeight);
        return;
    }
    const QRect place(stored.left, stored.top, std::max(stored.right - stored.left, kMinWidth),
                      std::max(stored.bottom - stored.top, kMinHeight));
    // A place on a screen that is no longer there keeps only the size.
    if (QGuiApplication::screenAt(place.center()))
        setGeometry(place);
    else
        resize(place.size());
}

void CDlgAusgabeProviderTest::FillList(const std::vector<CProviderCheckData>& records)
{
    m_list->clear();
    CTarifModul* modul = m_pTarifModul;
    const auto rows = providercheck::ListRows(
        records, [modul](const std::string& id) -> const CTarif* { return modul ? modul->FindTarif(id) : nullptr; },
        m_highlight);
    QTreeWidgetItem* highlighted = nullptr;
    for (const providercheck::Row& row : rows) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, QString::fromStdString(row.marker));
        item->setText(1, QString::fromStdString(row.rankAndName));
        item->setText(2, QString::fromStdString(row.speed));
        item->setText(3, QString::fromStdString(row.date));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        if (!row.providerId.empty() && row.providerId == m_highlight && !highlighted)
            highlighted = item;
    }
    if (highlighted) {
        m_list->setCurrentItem(highlighted);
        m_list->scrollToItem(highlighted);
    }
}

void CDlgAusgabeProviderTest::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutControls();
}

void CDlgAusgabeProviderTest::LayoutControls()
{
    const int w = width();
    const int h = height();
    if (w < kMinWidth || h < kMinHeight)
        return;
    const int inner = w - 2 * kMargin;
    const int buttonHeight = std::max(m_ok->sizeHint().height(), 23);
    const int buttonWidth = std::max({75, m_ok->sizeHint().width(), m_help->sizeHint().width()});
    const int headingHeight = m_heading->sizeHint().height();
    const int legendHeight = m_legend->sizeHint().height();

    m_heading->setGeometry(kMargin, kMargin, inner, headingHeight);
    const int buttonTop = h - kMargin - buttonHeight;
    m_ok->setGeometry(w - kMargin - 2 * buttonWidth - kGap, buttonTop, buttonWidth, buttonHeight);
    m_help->setGeometry(w - kMargin - buttonWidth, buttonTop, buttonWidth, buttonHeight);
    const int legendTop = buttonTop - kGap - legendHeight;
    m_legend->setGeometry(kMargin, legendTop, inner, legendHeight);
    const int listTop = kMargin + headingHeight + kGap;
    m_list->setGeometry(kMargin, listTop, inner, legendTop - kGap - listTop);

    // The shares of the width, except that marker, speed and date are never
    // cut: what they need more comes off the provider's name, and what the
    // name needs more comes from their room to spare.
    const double unit = m_list->viewport()->width() / kColumnWhole;
    int widths[4];
    int needed[4];
    for (int column = 0; column < 4; ++column) {
        widths[column] = static_cast<int>(kColumnParts[column] * unit);
        needed[column] = std::max(static_cast<QAbstractItemView*>(m_list)->sizeHintForColumn(column),
                                  m_list->header()->sectionSizeHint(column));
    }
    for (int column : {0, 2, 3}) {
        if (widths[column] < needed[column]) {
            widths[1] -= needed[column] - widths[column];
            widths[column] = needed[column];
        }
    }
    for (int column : {3, 2, 0}) {
        const int spare = std::min(widths[column] - needed[column], needed[1] - widths[1]);
        if (spare > 0) {
            widths[column] -= spare;
            widths[1] += spare;
        }
    }
    for (int column = 0; column < 4; ++column)
        m_list->setColumnWidth(column, widths[column]);
}

void CDlgAusgabeProviderTest::OnOK()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_pSettings) {
        const QRect place = geometry();
        m_pSettings->SetProviderGroesse(
            SettingsRect{place.left(), place.top(), place.left() + place.width(), place.top() + place.height()});
    }
    hide();
    if (auto* target = dynamic_cast<platform::MessageTarget*>(m_owner.data()))
        target->PostMessage(kClosedMessage, 1, 0);
}

// Escape and the title bar's close button end the window as OK does: it is
// never left hidden and forgotten.
void CDlgAusgabeProviderTest::reject() { OnOK(); }

void CDlgAusgabeProviderTest::closeEvent(QCloseEvent* event)
{
    event->ignore();
    OnOK();
}

void CDlgAusgabeProviderTest::OnHelp()
{
    ShowHelpContext(m_pSettings ? m_pSettings->GetProgramFolder() : platform::ProgramFolder().string(), kHelpContext);
}
