/*
 * Runs the provider list against a real tariff module and real Qt widgets, with hooks standing in
 * for the dialer and the connection. The fixture builds a window holding the list and the labels
 * and buttons below it. A test loads a tariff file, where needed pins the clock, refreshes, and
 * then reads back rows, selection and control states. The hooks share the fixture's fields with
 * the tests: choosing a provider writes current, and the live connection hook hands the same
 * pointer back at the next refresh. Load has to come before the first Refresh, since the rows are
 * ranked from the loaded tariffs.
 */
#include "ui/ProviderList.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "foundation/Settings.h"
#include "foundation/gui/ControlId.h"
#include "platform/Env.h"
#include "tariff/TarifModul.h"
#include "tests/tariff/TarifModulSupport.h"
#include "ui/SortHeaderCtrl.h"
#include "ui/SortListCtrl.h"

namespace fs = std::filesystem;
using namespace tarifftest;
using namespace providerlist;

namespace {

// Costs 2.0, but 1.0 from 18 to 23 o'clock. Against kFlat at a steady 1.5 the order of the two
// therefore flips at 18:00, which the clock tests below build on.
const std::string kEvening = Provider("id-abend", "Abend", "2.0",
                                      "<rule><in-range var=\"stunde.tag\" wert=\"18-23\"/>"
                                      "<set art=\"preis\" wert=\"1.0\"/></rule>");
const std::string kFlat = Provider("id-flat", "Flat", "1.5", "<set art=\"takt\" wert=\"60\"/>");
// The lowest price of all, yet it needs a registration. Tests use it to tell the cheapest provider
// from the cheapest usable one.
const std::string kSignUp = Provider("id-anmeld", "Anmeldung", "0.5",
                                     "<anmeldepflichtig>J</anmeldepflichtig><freiminuten>J</freiminuten>"
                                     "<set art=\"pfgeinwahl\" wert=\"4.9\"/>");
const std::string kMember = Provider("id-mitglied", "Mitglied", "3.25", "<anmeldepflichtig>J</anmeldepflichtig>");
const std::string kBtx = Provider("id-10052", "Btx", "4.0");

// The main window as far as the provider list sees it: the controls below
// the list and what its hooks report.
class ProviderListTest : public TariffMachineTest {
protected:
    void SetUp() override
    {
        // Has to run first: host, used in the next lines, comes from the base fixture.
        TariffMachineTest::SetUp();
        platform::SetProgramFolder(host->ProgramFolder());
        fs::copy_file(fs::path(SOURCE_DIR) / "resources/secrets.ini", host->ProgramFolder() / "secrets.ini");
        settings = std::make_unique<CSettings>();

        auto* layout = new QVBoxLayout(&window);
        list = new CSortListCtrl(&window);
        layout->addWidget(list);
        // Text and Enabled find these controls by id, so an id missing here would give them no
        // control to read.
        for (int id : {1210, 1063, 1064}) {
            auto* label = new QLabel(&window);
            SetControlId(label, id);
            layout->addWidget(label);
        }
        for (int id : {1065, 1156}) {
            auto* button = new QPushButton(&window);
            SetControlId(button, id);
            layout->addWidget(button);
        }
        SetupProviderList(*list);
        // Selecting a row with SelectItem reaches OnSelectProvider through this signal, and from
        // there the setCurrentTarif hook. That is how a test sees its pick in current.
        QObject::connect(list, &CSortListCtrl::itemSelected, [this](int) { OnSelectProvider(context); });

        context.window = &window;
        context.list = list;
        context.modul = &modul;
        context.settings = settings.get();
        context.hooks.hasDialController = [] { return true; };
        // The hooks capture this and read the fields when called, so a test can flip pulseHeld or
        // connected between two refreshes without installing a hook again.
        context.hooks.pulseBillingHeld = [this] { return pulseHeld; };
        // The return value and the tariff are separate answers: true with a null tariff means that
        // a live connection object exists but no provider has been chosen yet.
        context.hooks.liveConnectionTarif = [this](CTarif*& tarif) {
            tarif = current;
            return true;
        };
        context.hooks.isConnected = [this] { return connected; };
        context.hooks.setCurrentTarif = [this](CTarif* tarif) { current = tarif; };
    }

    void Load(const std::string& providers)
    {
        WriteTariffFile(providers);
        modul.Init(host.get());
    }
    // With wParam 0 the ranking is recalculated, with 1 the list is refilled from the last
    // ranking. An lParam of 1 forces the refresh even while the list is disabled.
    void Refresh(platform::WPARAM wParam = 0, platform::LPARAM lParam = 0)
    {
        RefreshProviderList(context, wParam, lParam);
    }
    // Texts in display order, top row first. Column 0 holds the flags, 1 the price, 2 the speed
    // and 3 the name.
    std::vector<std::string> Column(int column) const
    {
        std::vector<std::string> texts;
        for (int row = 0; row < list->GetItemCount(); ++row)
            texts.push_back(list->GetItemText(row, column));
        return texts;
    }
    // An empty string means that no row is selected.
    std::string Selected(int column = 3) const
    {
        const int row = list->GetSelectedItem();
        return row < 0 ? "" : list->GetItemText(row, column);
    }
    // The cast is unchecked, so pass only the id of one of the three labels.
    QString Text(int controlId) { return static_cast<QLabel*>(FindControl(&window, controlId))->text(); }
    bool Enabled(int controlId) { return FindControl(&window, controlId)->isEnabled(); }

    CTarifModul modul;
    // A pointer because CSettings is to be constructed in SetUp, after the program folder is set
    // and secrets.ini is copied.
    std::unique_ptr<CSettings> settings;
    // Owns the list and the other controls. Declared after modul and settings, it is destroyed
    // before them, so the widgets never outlive the data they show.
    QWidget window;
    CSortListCtrl* list = nullptr;
    ProviderListContext context;
    CTarif* current = nullptr;
    bool connected = false;
    bool pulseHeld = false;
};

}  // namespace

TEST_F(ProviderListTest, RowsFollowTheRankingOfTheMomentAndTheCheapestIsSelected)
{
    Load(kEvening + kFlat);
    // One minute before the evening price: Abend still costs 2.00 and Flat leads with 1.50. At
    // 18:00 Abend drops to 1.00 and takes over both the first row and the selection.
    PinLocal(2026, 12, 9, 17, 59);
    Refresh();
    EXPECT_EQ(Column(3), (std::vector<std::string>{"Flat", "Abend"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"1.50 Ct", "2.00 Ct"}));
    EXPECT_EQ(Column(2), (std::vector<std::string>{"0 unbek.", "0 unbek."}));
    EXPECT_EQ(Selected(), "Flat");
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetId(), "id-flat");
    EXPECT_EQ(Text(1063), "60 ");
    EXPECT_EQ(Text(1064), "0.00 Ct");
    EXPECT_EQ(Text(1210), "31.12.2099");

    PinLocal(2026, 12, 9, 18, 0);
    Refresh();
    EXPECT_EQ(Column(3), (std::vector<std::string>{"Abend", "Flat"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"1.00 Ct", "1.50 Ct"}));
    EXPECT_EQ(Selected(), "Abend");
    EXPECT_EQ(current->GetId(), "id-abend");
    // Abend sets no takt and shows 1, padded to three characters like the "60 " of Flat.
    EXPECT_EQ(Text(1063), " 1 ");
}

TEST_F(ProviderListTest, FlagsAndIconsTellWhatCanBeDialedAtOnce)
{
    Load(kFlat + kSignUp + kMember + Provider("id-reg", "Registriert", "2.5",
                                             "<anmeldepflichtig>J</anmeldepflichtig><freiminuten>J</freiminuten>"));
    // Same registration and free minute entries as Anmeldung, but registered: both show "_F", so
    // the flags alone don't tell them apart.
    modul.FindTarif("id-reg")->SetRegistered(true);
    Refresh();
    EXPECT_EQ(Column(3), (std::vector<std::string>{"Anmeldung", "Flat", "Registriert", "Mitglied"}));
    // Free minutes replace the second character, the "A" of a missing registration too.
    EXPECT_EQ(Column(0), (std::vector<std::string>{"_F", "__", "_F", "_A"}));
    // Readable from the first paint, beside the row's icon, not cut to "...".
    window.show();
    for (int row = 0; row < list->GetItemCount(); ++row) {
        const QRect cell = list->visualRect(list->model()->index(row, 0));
        const QString flags = QString::fromStdString(list->GetItemText(row, 0));
        // 16 pixels for the icon and 4 to spare around the text. A lower bound, because the text
        // width depends on the font.
        EXPECT_GE(cell.width(), 16 + list->fontMetrics().horizontalAdvance(flags) + 4) << row;
    }
    std::vector<int> images;
    for (int row = 0; row < list->GetItemCount(); ++row)
        images.push_back(list->GetItemImage(row));
    EXPECT_EQ(images, (std::vector<int>{kImageReady, kImageReady, kImageReady, kImageNeedsRegistration}));

    // The cheapest usable one, not the cheapest.
    EXPECT_EQ(Selected(), "Flat");
    // The two buttons are opposites here: 1065 is enabled for a provider still to be registered,
    // 1156 for one that can be used at once.
    EXPECT_FALSE(Enabled(1065));
    EXPECT_TRUE(Enabled(1156));

    list->SelectItem(0, false);
    EXPECT_EQ(current->GetId(), "id-anmeld");
    EXPECT_EQ(Text(1064), "4.90 Ct");
    EXPECT_TRUE(Enabled(1065));
    EXPECT_FALSE(Enabled(1156));  // no quick test before the registration
}

TEST_F(ProviderListTest, TheDefaultConnectionIsSelectedUnlessItNamesTheCheapest)
{
    Load(kEvening + kFlat + kMember);
    settings->SetDefaultConnection("id-abend");
    Refresh();
    EXPECT_EQ(Selected(), "Abend");

    // This text takes the place of an id and asks for the cheapest usable provider. Flat is the
    // answer only outside 18 to 23 o'clock, when Abend costs 2.0.
    settings->SetDefaultConnection("- Günstigstem Anbieter -");
    Refresh();
    EXPECT_EQ(Selected(), "Flat");

    settings->SetDefaultConnection("id-gone");  // in no row: the first row
    Refresh();
    EXPECT_EQ(list->GetSelectedItem(), 0);
}

TEST_F(ProviderListTest, TheChosenSortOrderSurvivesARefresh)
{
    Load(kEvening + kFlat + kSignUp);
    // Differs from the provider picked later, so a refresh that fell back to the default would
    // show up as Flat.
    settings->SetDefaultConnection("id-flat");
    Refresh();
    EXPECT_EQ(Column(3), (std::vector<std::string>{"Anmeldung", "Flat", "Abend"}));

    // The first click sorts the names ascending, the second descending.
    emit list->GetHeaderCtrl()->sectionClicked(3);
    emit list->GetHeaderCtrl()->sectionClicked(3);
    EXPECT_EQ(Column(3), (std::vector<std::string>{"Flat", "Anmeldung", "Abend"}));
    list->SelectItem(2, false);
    EXPECT_EQ(current->GetId(), "id-abend");

    // The user's pick stays selected, not the default provider.
    Refresh();
    EXPECT_EQ(Column(3), (std::vector<std::string>{"Flat", "Anmeldung", "Abend"}));
    EXPECT_EQ(Selected(), "Abend");
    EXPECT_EQ(current->GetId(), "id-abend");
    // Both start with values other than the expected ones, so the checks pass only if GetSortState
    // fills them in.
    int column = -1;
    bool ascending = true;
    ASSERT_TRUE(list->GetSortState(column, ascending));
    EXPECT_EQ(column, 3);
    EXPECT_FALSE(ascending);
}

// The list, the line below it and the online display name one provider:
// while connected the connected one, afterwards still the one last used.
TEST_F(ProviderListTest, TheConnectedProviderStaysSelectedThroughRefills)
{
    Load(kEvening + kFlat + kSignUp);
    settings->SetDefaultConnection("- Günstigstem Anbieter -");
    Refresh();
    EXPECT_EQ(Selected(), "Flat");

    CTarif* evening = modul.FindTarif("id-abend");
    // Set directly, without touching the list, as a connection would: the refresh has to move the
    // selection from Flat to Abend by itself.
    current = evening;
    connected = true;
    Refresh();
    EXPECT_EQ(Selected(), "Abend");
    EXPECT_EQ(current, evening);
    EXPECT_EQ(Text(1063), " 1 ");

    // Hung up, the ranking of the moment chooses again: an automatic connect
    // must not dial the provider that was connected hours before.
    connected = false;
    Refresh();
    // Refilling from the last ranking must keep the choice that the recalculation just made.
    Refresh(1);
    EXPECT_EQ(Selected(), "Flat");
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetId(), "id-flat");

    // A provider gone from the list: the default again.
    current = nullptr;
    // The pointer was cleared first so that the hook doesn't hand out a tariff from the previous
    // load.
    Load(kFlat + kSignUp);
    Refresh();
    EXPECT_EQ(Selected(), "Flat");
}

TEST_F(ProviderListTest, BtxListsOnlyItsOwnProvider)
{
    // Btx is the dearest of the three at 4.0, so it is alone in the list because of the mode and
    // not its rank.
    Load(kFlat + kBtx + kEvening);
    context.btx = true;
    Refresh();
    EXPECT_EQ(Column(3), (std::vector<std::string>{"Btx"}));
    EXPECT_EQ(list->GetItemImage(0), kImageReady);
    EXPECT_EQ(Selected(), "Btx");
}

TEST_F(ProviderListTest, SpeedsComeFromTheProviderTestResults)
{
    Load(kEvening + kFlat);
    const fs::path results = fs::path(settings->GetDataFolder()) / kProviderCheckFile;
    // The hook below supplies the speeds, so the content is arbitrary.
    testsupport::WriteFile(results, "results");
    bool damaged = false;
    context.hooks.readSpeeds = [&](const fs::path& file) {
        EXPECT_EQ(file, results);
        if (damaged)
            throw std::runtime_error("damaged");
        // An id without a row is ignored, and of two entries for one id the first counts: Flat
        // shows 12, not 7. Abend has no entry and stays unknown.
        return std::vector<ProviderSpeed>{{"id-unbekannt", "99"}, {"id-flat", "12"}, {"id-flat", "7"}};
    };
    Refresh();
    EXPECT_EQ(Column(3), (std::vector<std::string>{"Flat", "Abend"}));
    EXPECT_EQ(Column(2), (std::vector<std::string>{"12 KB", "0 unbek."}));

    // A reader that throws costs only the speeds: the rows stay, and the 12 KB of the previous
    // refresh is not kept.
    damaged = true;
    Refresh();
    EXPECT_EQ(Column(2), (std::vector<std::string>{"0 unbek.", "0 unbek."}));
    EXPECT_EQ(list->GetItemCount(), 2);
}

TEST_F(ProviderListTest, RefreshRules)
{
    Load(kEvening + kFlat);
    list->setEnabled(false);  // a dial runs
    Refresh();
    EXPECT_EQ(list->GetItemCount(), 0);
    Refresh(0, 1);  // forced
    EXPECT_EQ(list->GetItemCount(), 2);
    list->setEnabled(true);

    // Emptied so that a count of 0 proves the refresh was held back, instead of rows being left
    // over from before.
    list->DeleteAllItems();
    pulseHeld = true;
    Refresh();
    EXPECT_EQ(list->GetItemCount(), 0);
    pulseHeld = false;

    context.hooks.liveConnectionTarif = [](CTarif*&) { return false; };
    Refresh(0);  // recalculation needs the live connection object
    EXPECT_EQ(list->GetItemCount(), 0);
    // Uses the ranking calculated by the forced refresh above.
    Refresh(1);  // the last ranking does not
    EXPECT_EQ(Column(3), (std::vector<std::string>{"Flat", "Abend"}));
}

TEST_F(ProviderListTest, WhileConnectedALostRankOffersACheaperTariff)
{
    Load(kEvening + kFlat);
    std::vector<int> kinds;
    bool switched = false;
    int offers = 0;
    context.hooks.offerTarifForExpired = [&] {
        ++offers;
        return switched;
    };
    context.hooks.checkCheaperTarif = [&](int kind) { kinds.push_back(kind); };
    PinLocal(2026, 12, 9, 17, 59);
    Refresh();
    ASSERT_EQ(current->GetId(), "id-flat");
    connected = true;
    // The connection stays on its tariff; keep it when the selection moves.
    CTarif* flat = current;
    context.hooks.liveConnectionTarif = [flat](CTarif*& tarif) {
        tarif = flat;
        return true;
    };

    Refresh();  // nothing changed
    // The offer is made at a connected refresh even if no rank changed; the refresh before
    // connecting made none.
    EXPECT_EQ(offers, 1);
    EXPECT_TRUE(kinds.empty());

    PinLocal(2026, 12, 9, 18, 0);
    Refresh();  // the evening tariff overtakes the connected one
    EXPECT_EQ(offers, 2);
    // Flat fell from first to second place and the offer hook returned false, so the cheaper
    // tariff check follows.
    EXPECT_EQ(kinds, (std::vector<int>{2}));
    EXPECT_TRUE(Enabled(1156));  // untouched while connected

    switched = true;
    // Back before 18:00 Flat leads again, which gives it a rank to lose at 18:01. Only the answer
    // of the offer hook then differs from the earlier step.
    PinLocal(2026, 12, 9, 17, 58);
    Refresh();
    PinLocal(2026, 12, 9, 18, 1);
    Refresh();  // the offer switched tariffs: no second question
    EXPECT_EQ(kinds, (std::vector<int>{2}));
}
