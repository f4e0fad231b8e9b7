#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QIcon>
#include <QList>

#include "platform/WinTypes.h"

class CSettings;
class CSortListCtrl;
class CTarif;
class CTarifModul;
class QWidget;

// The main window's provider list: the ranked providers in list control
// 1173, filled from the tariff engine's ranking, refreshed on
// WM_REFRESHLISTCTRL; a selected row makes its provider the current tariff
// and shows its details below the list.
namespace providerlist {

inline constexpr int kListControlId = 1173;
inline constexpr const char* kHeadings = "Anm.,36;Preis,47;Speed,56;Name,120";
// The rows' images: a provider that still needs its registration, and one
// that can be dialed at once.
inline constexpr int kImageNeedsRegistration = 0;
inline constexpr int kImageReady = 1;
// The one provider listed with the btx option.
inline constexpr const char* kBtxTarifId = "id-10052";
inline constexpr const char* kProviderCheckFile = "providercheck.usr";

// One result of the provider speed test: the tested tariff and the speed text.
struct ProviderSpeed {
    std::string tarifId;
    std::string speedText;
};
// Reads the test results from the (existing, non-empty) file; throws on a
// damaged file.
using ProviderSpeedReader = std::function<std::vector<ProviderSpeed>(const std::filesystem::path& file)>;

// What the list needs of the main window and its dial controller. A hook
// left empty answers false (or does nothing).
struct ProviderListHooks {
    std::function<bool()> hasDialController;
    // Pulse billing holds the tariff of the running connection.
    std::function<bool()> pulseBillingHeld;
    // false when there is no live connection object; else its tariff (may be null).
    std::function<bool(CTarif*& tarif)> liveConnectionTarif;
    std::function<bool()> isConnected;
    // CActiveProvider::SetCurrentTarif.
    std::function<void(CTarif* tarif)> setCurrentTarif;
    // No value without a tray object; else whether its icon is shown.
    std::function<std::optional<bool>()> trayIconShown;
    // OfferTarifForExpired: true when it switched tariffs.
    std::function<bool()> offerTarifForExpired;
    // CheckCheaperTarif with the recalculation's report as kind.
    std::function<void(int kind)> checkCheaperTarif;
    // The provider-test results; empty: every speed is unknown.
    ProviderSpeedReader readSpeeds;
};

// Everything the list's operations work on; the main window keeps one.
struct ProviderListContext {
    QWidget* window = nullptr;  // the main window (controls by id, focus)
    CSortListCtrl* list = nullptr;
    CTarifModul* modul = nullptr;
    CSettings* settings = nullptr;
    bool btx = false;
    ProviderListHooks hooks;
    // The provider the user picked, or the connected one while the line is
    // up: a refill keeps it selected, so the list, the line below it and the
    // online display name the same one. Empty until then; the default
    // provider counts.
    std::string keptTarifId;
    // The kept one is the live connection's and no pick of the user's: it is
    // kept only as long as the line lasts.
    bool keptIsLive = false;
    // A refill selects rows itself; those selections are not the user's.
    bool refilling = false;
};

// Columns, full-row select, saved column widths and the two row images
// (null icons get drawn ones).
void SetupProviderList(CSortListCtrl& list, QIcon needsRegistration = {}, QIcon ready = {});
QList<QIcon> DefaultRowImages();

// "__", "_R" or "_A", the second character "F" with free minutes.
std::string FlagText(const CTarif& tarif);
// "%2.2f Ct" of the price.
std::string PriceText(const CTarif& tarif);

// WM_REFRESHLISTCTRL: wParam 0 recalculates, otherwise the last ranking;
// lParam 1 refreshes also while the list is disabled.
void RefreshProviderList(ProviderListContext& context, platform::WPARAM wParam, platform::LPARAM lParam);
// Refills the list from the ranking; the row of the provider to select:
// the connected one, else the one kept, else the default provider.
int FillProviderList(ProviderListContext& context, const std::vector<CTarif*>& ranking);
// The list's row-selected notice.
void OnSelectProvider(ProviderListContext& context);
// Validity date, billing interval and dial-in fee below the list.
void ShowTarifInfo(QWidget* window, const CTarif* tarif);

}  // namespace providerlist
