/*
 * Lets the user narrow the providers by flags and move single ones between a shown and a hidden
 * list. Each change goes into the settings at once, and RefillLists then has the tariff engine
 * build both lists anew, so the lists show the effect immediately. OK therefore has nothing left
 * to store, while cancelling writes back the copies taken by OnInitDialog. The two id strings hold
 * the exceptions made by hand and work alongside the flags.
 */
#include "ui/DlgFilter.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/gui/ControlId.h"
#include "platform/MessageBox.h"
#include "tariff/Tarif.h"
#include "tariff/TarifFilter.h"
#include "tariff/TarifModul.h"
#include "ui/DataExchange.h"
#include "ui/DialogHelp.h"
#include "ui/PshSheet.h"

namespace {

// Ties a check box to its TarifFilter member. Creating, loading, reading and resetting the boxes
// all loop over this table, so a new flag needs only a row here.
struct FlagBox {
    int controlId;
    const char* text;
    bool TarifFilter::*flag;
};
const FlagBox kFlags[] = {
    {CDlgFilter::IDC_PULSE1, "mit 1 sec. Taktung", &TarifFilter::m_pulse1},
    {CDlgFilter::IDC_PULSE60, "mit 60 sec.Taktung", &TarifFilter::m_pulse60},
    {CDlgFilter::IDC_WITH_REG, "mit Anmeldung", &TarifFilter::m_onlyRegistration},
    {CDlgFilter::IDC_WITHOUT_REG, "ohne Anmeldung", &TarifFilter::m_onlyUsable},
    {CDlgFilter::IDC_NO_DIALIN, "ohne Einwahlgebühr", &TarifFilter::m_noDialInFee},
    {CDlgFilter::IDC_NO_BASIC, "ohne Grundgebühr", &TarifFilter::m_noBasicFee},
};

// Searches upwards from the parent, as the sheet need not be the direct one. Without a sheet the
// result is null and RefillLists leaves both lists empty.
CTarifModul* SheetTarifModul(QWidget* parent)
{
    for (QWidget* w = parent; w; w = w->parentWidget())
        if (auto* sheet = dynamic_cast<CPsh_Sheet*>(w))
            return sheet->GetTarifModul();
    return nullptr;
}

}  // namespace

CDlgFilter::CDlgFilter(QWidget* parent) : QDialog(parent), m_pTarifModul(SheetTarifModul(parent))
{
    setWindowTitle(QStringLiteral("Anbieterauswahl"));
    auto* flags = new QGroupBox(QStringLiteral("Nur Anbieter anzeigen"), this);
    auto* flagGrid = new QGridLayout(flags);
    int n = 0;
    for (const FlagBox& box : kFlags) {
        auto* check = WithControlId(new QCheckBox(QString::fromUtf8(box.text), flags), box.controlId);
        // Two boxes to a row: the third one (n = 2) lands in row 1, column 0.
        flagGrid->addWidget(check, n / 2, n % 2);
        // The clicked signal comes from the user only, not from setChecked, so loading or
        // resetting the boxes does not write the filter several times over.
        QObject::connect(check, &QCheckBox::clicked, this, [this] { OnFlagClicked(); });
        ++n;
    }
    auto* single = new QGroupBox(QStringLiteral("Einzelne Anbieter ein-/ausblenden"), this);
    auto* grid = new QGridLayout(single);
    grid->addWidget(new QLabel(QStringLiteral("Eingeblendete Anbieter:"), single), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Ausgeblendete Anbieter:"), single), 0, 2);
    m_shownList = WithControlId(new QListWidget(single), IDC_SHOWN);
    m_hiddenList = WithControlId(new QListWidget(single), IDC_HIDDEN);
    grid->addWidget(m_shownList, 1, 0);
    auto* arrows = new QVBoxLayout;
    auto* hide = WithControlId(new QPushButton(QStringLiteral(">>"), single), IDC_HIDE);
    auto* show = WithControlId(new QPushButton(QStringLiteral("<<"), single), IDC_SHOW);
    arrows->addStretch();
    arrows->addWidget(hide);
    arrows->addWidget(show);
    arrows->addStretch();
    grid->addLayout(arrows, 1, 1);
    grid->addWidget(m_hiddenList, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = WithControlId(new QPushButton(QStringLiteral("OK"), this), platform::IDOK);
    ok->setDefault(true);
    auto* reset = WithControlId(new QPushButton(QStringLiteral("Zurücksetzen"), this), IDC_RESET);
    auto* cancel = WithControlId(new QPushButton(QStringLiteral("Abbrechen"), this), platform::IDCANCEL);
    auto* help = WithControlId(new QPushButton(QStringLiteral("&Hilfe"), this), IDC_HELP);
    for (QPushButton* button : {ok, reset, cancel, help}) {
        // With auto-default off, focus on another button does not make it the default, so Enter
        // keeps meaning OK.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(flags);
    layout->addWidget(single);
    layout->addLayout(buttons);

    QObject::connect(hide, &QPushButton::clicked, this, [this] { OnHide(); });
    QObject::connect(show, &QPushButton::clicked, this, [this] { OnShow(); });
    QObject::connect(m_shownList, &QListWidget::itemDoubleClicked, this, [this] { OnHide(); });
    QObject::connect(m_hiddenList, &QListWidget::itemDoubleClicked, this, [this] { OnShow(); });
    QObject::connect(ok, &QPushButton::clicked, this, &CDlgFilter::accept);
    QObject::connect(reset, &QPushButton::clicked, this, [this] { OnReset(); });
    QObject::connect(cancel, &QPushButton::clicked, this, &CDlgFilter::reject);
    QObject::connect(help, &QPushButton::clicked, this,
                     [this] { ShowHelpContext(m_settings.GetProgramFolder(), kHelpContext); });
}

int CDlgFilter::DoModal()
{
    // Has to run before exec(): reject() writes the saved copies back, and they are filled there.
    OnInitDialog();
    return exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}

void CDlgFilter::OnInitDialog()
{
    // One copy stays untouched for cancelling, the other is the working value that the handlers
    // change.
    m_savedHidden = m_hidden = m_settings.GetFilterProvider();
    m_savedShown = m_shown = m_settings.GetNotInFilterProvider();
    // Starts from the defaults, so that nothing is carried over from an earlier opening.
    m_savedFilter = TarifFilter{};
    m_settings.GetFilter(m_savedFilter);
    m_filter = m_savedFilter;
    RefillLists();
    for (const FlagBox& box : kFlags)
        WriteCheckField(this, box.controlId, m_filter.*box.flag);
}

void CDlgFilter::RefillLists()
{
    m_shownList->clear();
    m_hiddenList->clear();
    if (!m_pTarifModul)
        return;
    auto fill = [](QListWidget* list, const std::vector<CTarif*>& tarifs) {
        for (CTarif* tarif : tarifs) {
            // Naming the list as parent inserts the item and makes the list its owner. The row
            // only borrows the tariff pointer: clear() deletes items, not tariffs, and the tariffs
            // must live as long as the rows.
            auto* item = new QListWidgetItem(QString::fromStdString(tarif->GetName()), list);
            item->setData(Qt::UserRole, QVariant::fromValue<void*>(tarif));
        }
    };
    // The build comes first, so that the filtered-out list is read in its state after it.
    fill(m_shownList, m_pTarifModul->BuildFilterLists(1));
    fill(m_hiddenList, m_pTarifModul->GetTarifList().GetFilteredOutList());
}

void CDlgFilter::OnFlagClicked()
{
    for (const FlagBox& box : kFlags)
        m_filter.*box.flag = ReadCheckField(this, box.controlId);
    // RefillLists passes no filter along, so the new flags must be in the settings before it is
    // called.
    m_settings.SetFilter(m_filter);
    RefillLists();
}

// Takes the first match out and joins the rest again: "id-1<id-2<id-3" without "id-2" becomes
// "id-1<id-3". An id that is not found leaves the string unchanged and gives false, which OnHide
// and OnShow use to choose between their two cases.
bool CDlgFilter::RemoveId(std::string& list, const std::string& id)
{
    // Whole ids only: taking "id-1003" out must leave "id-10034" alone.
    std::vector<std::string> ids = TarifFilterView::SplitIds(list);
    const auto found = std::find(ids.begin(), ids.end(), id);
    if (found == ids.end())
        return false;
    ids.erase(found);
    list.clear();
    for (const std::string& each : ids)
        AppendId(list, each);
    return true;
}

// The separator goes between ids only: "" plus "id-1" gives "id-1", and adding "id-2" gives
// "id-1<id-2". Duplicates are not checked for; the callers deal with that.
void CDlgFilter::AppendId(std::string& list, const std::string& id) { list += list.empty() ? id : "<" + id; }

namespace {

CTarif* SelectedTarif(QListWidget* list)
{
    QListWidgetItem* item = list->currentItem();
    // A list can have a current item that is not selected. Such an item counts as no choice, and
    // the arrow buttons then do nothing.
    return item && item->isSelected() ? static_cast<CTarif*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}

}  // namespace

// A provider that was shown by hand only loses that exception and is left to the flags again; any
// other is entered as hidden. With m_shown "id-1<id-2", hiding id-2 leaves "id-1" and does not
// touch m_hidden.
void CDlgFilter::OnHide()
{
    CTarif* tarif = SelectedTarif(m_shownList);
    if (!tarif)
        return;
    if (!RemoveId(m_shown, tarif->GetId()))
        AppendId(m_hidden, tarif->GetId());
    m_settings.SetNotInFilterProvider(m_shown);
    m_settings.SetFilterProvider(m_hidden);
    RefillLists();
}

// The reverse of OnHide. A provider hidden by hand is struck from m_hidden; one that only the
// flags filter out is not in there, so it goes into m_shown as an exception to them.
void CDlgFilter::OnShow()
{
    CTarif* tarif = SelectedTarif(m_hiddenList);
    if (!tarif)
        return;
    if (!RemoveId(m_hidden, tarif->GetId()))
        AppendId(m_shown, tarif->GetId());
    m_settings.SetNotInFilterProvider(m_shown);
    m_settings.SetFilterProvider(m_hidden);
    RefillLists();
}

// Clears the settings at once but leaves the saved copies alone, so cancelling after a reset still
// brings back the state from the opening.
void CDlgFilter::OnReset()
{
    m_settings.SetNotInFilterProvider("");
    m_settings.SetFilter(TarifFilter{});
    m_settings.SetFilterProvider("");
    m_filter = TarifFilter{};
    for (const FlagBox& box : kFlags)
        WriteCheckField(this, box.controlId, false);
    m_hidden.clear();
    m_shown.clear();
    // Comes last, since the lists are built from the settings cleared above.
    RefillLists();
}

void CDlgFilter::accept()
{
    // Counts the rows on display, so it also catches flags that together leave no provider over,
    // not only providers hidden by hand.
    if (m_shownList->count() == 0) {
        platform::MessageBox(this, "Achtung, Sie haben alle Anbieter ausgeblendet", "Fehler",
                             platform::MB_ICONEXCLAMATION);
        return;
    }
    QDialog::accept();
}

// Escape and closing the window come here too, and like the cancel button they undo the changes
// already written, including a reset.
void CDlgFilter::reject()
{
    m_settings.SetNotInFilterProvider(m_savedShown);
    m_settings.SetFilter(m_savedFilter);
    m_settings.SetFilterProvider(m_savedHidden);
    QDialog::reject();
}
