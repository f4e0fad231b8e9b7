/*
 * Turns a tariff ranking into list rows and keeps one provider selected across refills.
 * RefreshProviderList obtains the ranking, FillProviderList writes the rows and works out which to
 * select, and OnSelectProvider passes that row's tariff to the hooks and the fields below the
 * list. The rows carry plain CTarif pointers, so the tariffs must outlive the rows that refer to
 * them. The context carries the state between calls: keptTarifId and keptIsLive say what a refill
 * holds on to, and refilling tells the code's own selections from the user's.
 */
#include "ui/ProviderList.h"

#include <cstdint>
#include <exception>
#include <system_error>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "foundation/Settings.h"
#include "foundation/gui/ControlId.h"
#include "platform/Text.h"
#include "tariff/Tarif.h"
#include "tariff/TarifModul.h"
#include "ui/SortListCtrl.h"

namespace providerlist {

namespace {

constexpr int kPriceColumn = 1;
constexpr int kValidDateControl = 1210;
constexpr int kPulseControl = 1063;
constexpr int kDialInFeeControl = 1064;
constexpr int kEditLoginButton = 1065;
constexpr int kQuickTestButton = 1156;
// A stored default connection that contains this text is a choice and not a tariff id;
// DefaultTarifId replaces it with a real id.
constexpr const char* kCheapestProvider = "- Günstigstem Anbieter -";
constexpr const char* kUnknownSpeed = "0 unbek.";

QIcon DrawRowImage(const QColor& colour)
{
    QPixmap image(16, 16);
    // A new pixmap has undefined contents, so it is cleared before the circle is drawn. The circle
    // spans 2.5 to 13.5 and leaves the same margin on both sides of the 16 pixels.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colour.darker(150));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return QIcon(image);
}

// A missing control or one of another type is passed over silently, because qobject_cast then
// gives null.
void SetControlText(QWidget* window, int controlId, const std::string& text)
{
    QWidget* control = FindControl(window, controlId);
    const QString qtext = QString::fromStdString(text);
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(qtext);
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(qtext);
}

void EnableControl(QWidget* window, int controlId, bool enable)
{
    if (QWidget* control = FindControl(window, controlId))
        control->setEnabled(enable);
}

template <typename Hook>
bool Ask(const Hook& hook)
{
    // Calling an empty std::function would throw, so emptiness is tested first and counts as
    // false.
    return hook && hook();
}

// The focus goes to the list only while the user looks at the window.
bool MayTakeFocus(const ProviderListContext& context)
{
    // A value from the tray hook settles the question: icon shown means no focus, icon hidden
    // means focus. The focus widget is consulted only when the hook is empty or gives no value.
    if (context.hooks.trayIconShown) {
        if (const std::optional<bool> shown = context.hooks.trayIconShown())
            return !*shown;
    }
    const QWidget* focus = QApplication::focusWidget();
    return focus && context.window && (focus == context.window || context.window->isAncestorOf(focus));
}

std::vector<ProviderSpeed> ReadSpeeds(ProviderListContext& context)
{
    if (!context.hooks.readSpeeds || !context.settings)
        return {};
    const std::filesystem::path file = std::filesystem::path(context.settings->GetDataFolder()) / kProviderCheckFile;
    std::error_code error;
    // On failure file_size returns the largest value and not 0, so the error code has to be tested
    // after it.
    if (!std::filesystem::is_regular_file(file, error) || std::filesystem::file_size(file, error) == 0 || error)
        return {};
    try {
        return context.hooks.readSpeeds(file);
    } catch (const std::exception&) {
        return {};  // a damaged file: every speed unknown
    }
}

std::string SpeedText(const CTarif& tarif, const std::vector<ProviderSpeed>& speeds)
{
    // The first entry with the tariff's id wins; a speed text of "12" becomes "12 KB".
    for (const ProviderSpeed& speed : speeds) {
        if (speed.tarifId == tarif.GetId())
            return speed.speedText + " KB";
    }
    return kUnknownSpeed;
}

std::string DefaultTarifId(ProviderListContext& context)
{
    std::string id = context.settings ? context.settings->GetDefaultConnection() : std::string();
    // The options sheet stores an empty choice as a single blank, which the length test catches.
    // Without a usable tariff the stored text is returned unchanged.
    if ((id.size() < 2 || id.find(kCheapestProvider) != std::string::npos) && context.modul &&
        !context.modul->GetUsableList().empty())
        id = context.modul->GetUsableList().front()->GetId();
    return id;
}

// While connected the connected provider, which the next refills keep.
// Once the line is down the user's pick stays; a provider the ranking chose
// does not: a connect hours later would dial what was cheapest back then.
std::string KeptTarifId(ProviderListContext& context)
{
    CTarif* live = nullptr;
    if (Ask(context.hooks.isConnected) && context.hooks.liveConnectionTarif &&
        context.hooks.liveConnectionTarif(live) && live) {
        // If the user picked A and A is then connected, the ids match and keptIsLive stays false,
        // so A survives the end of the connection. If B is connected instead, it replaces the kept
        // id and is dropped again once the line is down.
        if (live->GetId() != context.keptTarifId || context.keptIsLive) {
            context.keptTarifId = live->GetId();
            context.keptIsLive = true;
        }
    } else if (context.keptIsLive) {
        context.keptTarifId.clear();
        context.keptIsLive = false;
    }
    return context.keptTarifId;
}

CTarif* SelectedTarif(const CSortListCtrl& list)
{
    const int row = list.GetSelectedItem();
    return row < 0 ? nullptr : reinterpret_cast<CTarif*>(list.GetItemData(row));
}

}  // namespace

// The positions must match kImageNeedsRegistration (0, red) and kImageReady (1, green), since rows
// refer to their image by index.
QList<QIcon> DefaultRowImages() { return {DrawRowImage(QColor(200, 60, 40)), DrawRowImage(QColor(40, 160, 60))}; }

void SetupProviderList(CSortListCtrl& list, QIcon needsRegistration, QIcon ready)
{
    SetControlId(&list, kListControlId);
    list.setSelectionBehavior(QAbstractItemView::SelectRows);
    list.SetHeadings(kHeadings);
    list.LoadState();
    const QList<QIcon> drawn = DefaultRowImages();
    list.SetImageList({needsRegistration.isNull() ? drawn.at(kImageNeedsRegistration) : needsRegistration,
                       ready.isNull() ? drawn.at(kImageReady) : ready});
}

std::string FlagText(const CTarif& tarif)
{
    std::string flags = !tarif.IsRegistrationRequired() ? "__" : (tarif.IsRegistered() ? "_R" : "_A");
    // The F overwrites the second character, so "__" and "_R" both become "_F".
    if (tarif.HasFreeMinutes())
        flags[1] = 'F';
    return flags;
}

std::string PriceText(const CTarif& tarif) { return platform::FormatDouble(tarif.GetPrice(), 2) + " Ct"; }

int FillProviderList(ProviderListContext& context, const std::vector<CTarif*>& ranking)
{
    if (!context.list)
        return 0;
    CSortListCtrl& list = *context.list;
    // Price ascending holds unless GetSortState changes these two values.
    int sortColumn = kPriceColumn;
    bool ascending = true;
    list.GetSortState(sortColumn, ascending);
    list.DeleteAllItems();

    const std::string defaultId = DefaultTarifId(context);
    const std::string keptId = KeptTarifId(context);
    const std::vector<ProviderSpeed> speeds = ReadSpeeds(context);
    const CTarif* toSelect = nullptr;
    const CTarif* toKeep = nullptr;
    for (CTarif* tarif : ranking) {
        if (!tarif || (context.btx && tarif->GetId() != kBtxTarifId))
            continue;
        const std::string flags = FlagText(*tarif);
        // A new row is expected at the end. Any other index from AddItem ends the filling, and the
        // rows added so far remain.
        const int expected = list.GetItemCount();
        const int row = list.AddItem({flags, PriceText(*tarif), SpeedText(*tarif, speeds), tarif->GetName()});
        if (row != expected)
            break;
        list.SetItemImage(row, context.btx || flags != "_A" ? kImageReady : kImageNeedsRegistration);
        // SelectedTarif and the search after sorting turn this number back into the pointer.
        list.SetItemData(row, reinterpret_cast<uintptr_t>(tarif));
        if (context.btx || (!toSelect && tarif->GetId() == defaultId))
            toSelect = tarif;
        if (!toKeep && !keptId.empty() && tarif->GetId() == keptId)
            toKeep = tarif;
    }
    if (toKeep && !context.btx)
        toSelect = toKeep;

    // Sorting moves rows, so the one to select is found by its tariff pointer and not by the index
    // it was added at.
    list.Sort(sortColumn, ascending);
    for (int row = 0; row < list.GetItemCount(); ++row) {
        if (reinterpret_cast<const CTarif*>(list.GetItemData(row)) == toSelect)
            return row;
    }
    // Also the result for an empty list, which is why the caller compares the row with the item
    // count before selecting.
    return 0;
}

void RefreshProviderList(ProviderListContext& context, platform::WPARAM wParam, platform::LPARAM lParam)
{
    const ProviderListHooks& hooks = context.hooks;
    if (!context.list || !context.modul || !Ask(hooks.hasDialController) || Ask(hooks.pulseBillingHeld))
        return;
    if (!context.list->isEnabled() && lParam != 1)
        return;

    // Stays 0 when the last ranking is reused, and then no check for a cheaper tariff follows
    // below.
    int lost = 0;
    const CTarifListSorted* ranking = nullptr;
    if (wParam == 0) {
        CTarif* current = nullptr;
        // A false answer ends the refresh, while true with a null tariff still recalculates.
        if (!hooks.liveConnectionTarif || !hooks.liveConnectionTarif(current))
            return;
        ranking = &context.modul->Recalculate(lost, current);
    } else {
        ranking = &context.modul->GetTarifList().GetSortedList();
    }

    // Must be set before the first selection: otherwise OnSelectProvider would record the row
    // chosen here as the user's pick.
    context.refilling = true;
    const int row = FillProviderList(context, ranking->GetAll());
    if (row < context.list->GetItemCount())
        context.list->SelectItem(row, MayTakeFocus(context));
    OnSelectProvider(context);
    context.refilling = false;

    if (Ask(hooks.isConnected)) {
        // The expired tariff comes first; if that offer switched tariffs, the check for a cheaper
        // one is skipped.
        const bool switched = Ask(hooks.offerTarifForExpired);
        if (!switched && lost != 0 && hooks.checkCheaperTarif)
            hooks.checkCheaperTarif(lost);
    }
}

void OnSelectProvider(ProviderListContext& context)
{
    if (!context.list || !context.modul || Ask(context.hooks.pulseBillingHeld))
        return;
    if (context.list->GetSelectedItem() < 0 || context.modul->GetListByName().empty())
        return;
    CTarif* tarif = SelectedTarif(*context.list);
    if (!tarif)
        return;
    // Clearing keptIsLive makes the pick outlast the connection. A different provider picked while
    // connected lasts only until the next refill, when KeptTarifId puts the live one back.
    if (!context.refilling) {
        context.keptTarifId = tarif->GetId();
        context.keptIsLive = false;
    }
    if (context.hooks.setCurrentTarif)
        context.hooks.setCurrentTarif(tarif);
    ShowTarifInfo(context.window, tarif);
    // While connected the button keeps the state it has. Otherwise it is enabled unless the tariff
    // still lacks a required registration.
    if (!Ask(context.hooks.isConnected))
        EnableControl(context.window, kQuickTestButton, !tarif->IsRegistrationRequired() || tarif->IsRegistered());
}

void ShowTarifInfo(QWidget* window, const CTarif* tarif)
{
    if (!tarif || !window)
        return;
    SetControlText(window, kValidDateControl, tarif->GetValidDate());
    std::string pulse = std::to_string(tarif->GetPulse());
    // Pads to two characters: 6 becomes " 6" and 60 stays as it is, each followed by the blank
    // added below.
    if (pulse.size() < 2)
        pulse.insert(0, 2 - pulse.size(), ' ');
    SetControlText(window, kPulseControl, pulse + " ");
    SetControlText(window, kDialInFeeControl, platform::FormatDouble(tarif->GetDialInFee(), 2) + " Ct");
    EnableControl(window, kEditLoginButton, tarif->IsRegistrationRequired());
}

}  // namespace providerlist
