// The offers of a cheaper tariff answered from the box script, the
// tariff-validity notice, the provider-test state, the survey balloon and
// the idle timers.
#include <algorithm>
#include <filesystem>
#include <ctime>

#include <gmock/gmock.h>

#include "connection/ActiveProvider.h"
#include "connection/MainWindowIds.h"
#include "platform/Clock.h"
#include "tests/ui/OnlineDisplayTestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/MainWindowTimers.h"

using namespace onlinetest;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Starts each test with two valid tariffs, one dearer than the other, already ranked. The offers
// compare the connected tariff with the cheapest one, so a test picks its case by connecting to
// dear or to cheap.
class TarifOffers : public OnlineDisplayTest {
protected:
    void SetUp() override
    {
        OnlineDisplayTest::SetUp();
        // The last two numbers are the price per minute and the dial-in fee: dear costs 6 and 10,
        // cheap costs 3 and 0, as the offer texts below show.
        dear = &makeTarif("id-dear", "0193101", 60, 6, 10);
        cheap = &makeTarif("id-cheap", "0193102", 60, 3, 0);
        // A date this far ahead keeps both valid until a test sets an earlier one.
        dear->SetValidDate("31.12.2099");
        cheap->SetValidDate("31.12.2099");
        rank();
        // The front of the usable list is the cheapest tariff; the expected offers rest on this
        // order.
        ASSERT_EQ(modul.GetUsableList().front(), cheap);
    }

    // The box log holds all boxes of the test so far, so a count here includes earlier calls.
    std::vector<platform::LoggedMessageBox> boxesContaining(const std::string& text)
    {
        std::vector<platform::LoggedMessageBox> found;
        for (const auto& box : boxes()) {
            if (box.text.find(text) != std::string::npos)
                found.push_back(box);
        }
        return found;
    }

    CTarif* dear = nullptr;
    CTarif* cheap = nullptr;
};

TEST_F(TarifOffers, CheaperTarifOfferSwitchesOnlyOnYes)
{
    connect(*dear);
    // Each line is an answer followed by words from the box it is meant for: the first offer is
    // declined, the second accepted.
    answerBoxes("NO günstigeren\nYES günstigeren\n");
    // The argument selects the kind of check: 2 only makes the offer, 1 only bills and tells that
    // the free minutes are gone, and 3 does both.
    display->CheckCheaperTarif(2);
    auto offers = boxesContaining("Es gibt einen günstigeren Anbieter!");
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_THAT(offers[0].text, HasSubstr("Aktuelle Verbindung: Anbieter id-dear\nPreis: 6,00 Ct/Min, Einwahlgebühr: 10,00 Ct"));
    EXPECT_THAT(offers[0].text, HasSubstr("Günstigster Anbieter: Anbieter id-cheap\nPreis: 3,00 Ct/Min, Einwahlgebühr: 0,00 Ct"));
    EXPECT_EQ(offers[0].caption, "Vorlando 3.2");
    EXPECT_EQ(offers[0].flags, platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_SYSTEMMODAL);
    // After NO the line stays up and keeps its tariff.
    EXPECT_EQ(host.hangUps, 0);
    EXPECT_EQ(provider->GetActiveConnection().GetTarif(), dear);

    display->CheckCheaperTarif(2);
    // YES hangs up once and dials once, and the new connection runs on the cheap tariff.
    EXPECT_EQ(host.hangUps, 1);
    EXPECT_EQ(host.dials, 1);
    EXPECT_EQ(provider->GetConnectionState(-1), 1);
    EXPECT_EQ(provider->GetCurrentTarif(), cheap);
    EXPECT_EQ(provider->GetActiveConnection().GetTarif(), cheap);
    // The mark must be cleared after the answer, because while it is set no further offer is
    // shown.
    EXPECT_FALSE(display->State().offerOpen);
}

TEST_F(TarifOffers, NoOfferWhileOnTheCheapestTarif)
{
    connect(*cheap);
    // Scripted as YES so that an offer shown by mistake would end in a hang-up and fail the checks
    // below.
    answerBoxes("YES\n");
    display->CheckCheaperTarif(2);
    EXPECT_TRUE(boxesContaining("Es gibt einen günstigeren Anbieter!").empty());
    EXPECT_EQ(host.hangUps, 0);
    EXPECT_EQ(provider->GetActiveConnection().GetTarif(), cheap);
}

TEST_F(TarifOffers, UsedUpFreeMinutesBillAPulseAndTell)
{
    // Free minutes: the line runs at no price until they are used up.
    dear->SetPrice(0);
    connect(*dear);
    advance(30);
    dear->SetPrice(6);
    // The recalculation that finds them used up ranks it anew.
    int flags = 0;
    // Needed after the price change: the ranking is not updated by SetPrice alone.
    modul.Recalculate(flags, nullptr);
    // Meant for the offer of kind 3 further down; the notice about used-up free minutes has only
    // an OK button.
    answerBoxes("NO günstigeren\n");
    // The cost goes from free to 16: the dial-in fee of 10 plus one interval at 6.
    display->CheckCheaperTarif(1);
    // The pulse at once pays the first paid interval, nothing more.
    EXPECT_DOUBLE_EQ(provider->GetActiveConnection().GetCost(0), 10 + 6);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Ihre Freiminuten sind verbraucht!");
    EXPECT_EQ(boxes()[0].flags, platform::MB_OK | platform::MB_ICONINFORMATION | platform::MB_SYSTEMMODAL);

    // Kind 3: the same pulse and box, then the offer; the interval is paid already.
    display->CheckCheaperTarif(3);
    // Still 16, because the interval that the first call paid has not run out.
    EXPECT_DOUBLE_EQ(provider->GetActiveConnection().GetCost(0), 10 + 6);
    EXPECT_EQ(boxesContaining("günstigeren Anbieter").size(), 1u);

    // An offer that is open already is not shown twice; kind 4 is nothing.
    display->State().offerOpen = true;
    display->CheckCheaperTarif(2);
    display->CheckCheaperTarif(4);
    // One notice from kind 1, then a notice and an offer from kind 3, make three; the last two
    // calls added none.
    EXPECT_EQ(boxes().size(), 3u);
    EXPECT_EQ(host.hangUps, 0);
}

TEST_F(TarifOffers, PriceRiseOfferWaitsForThePostConnectWork)
{
    connect(*dear);
    // The arguments are the old price, the new price and the tariff's id. The id and the old price
    // are kept until a timer tick can make the offer.
    display->OnCurrentTarifPriceRose(5, 10, "id-dear");
    EXPECT_EQ(display->State().priceRiseTarifId, "id-dear");
    EXPECT_DOUBLE_EQ(display->State().oldPrice, 5);

    // Two conditions hold the offer back, tried one after the other: first the unfinished
    // post-connect work, then held pulse billing. Neither tick may show a box, and neither may
    // drop the waiting offer.
    host.postConnectDone = false;
    display->OnTimer(mainwnd::TIMER_CHEAPER_TARIF);
    provider->HoldPulseBilling();
    host.postConnectDone = true;
    display->OnTimer(mainwnd::TIMER_CHEAPER_TARIF);
    EXPECT_TRUE(boxes().empty());
    provider->BillPendingPulses();

    // Not the cheapest any more: the offer, with the prices as they are now.
    answerBoxes("NO Preise\n");
    // Both conditions are now met, so this third tick brings the offer that the first two held
    // back.
    display->OnTimer(mainwnd::TIMER_CHEAPER_TARIF);
    auto offers = boxesContaining("Die Preise von Anbieter id-dear haben sich geändert.");
    ASSERT_EQ(offers.size(), 1u);
    // The tariff's present price of 6 is shown, not the 10 that was reported with the rise.
    EXPECT_THAT(offers[0].text, HasSubstr("Neuer Preis: 6,00 Ct/Min"));
    EXPECT_THAT(offers[0].text, HasSubstr("Günstigster Anbieter ist jetzt Anbieter id-cheap"));
    EXPECT_EQ(host.hangUps, 0);

    // Still the cheapest: only a notice.
    cheap->SetPrice(20);
    // At 20 the other tariff is now dearer than the 6 of the connected one, and the recalculation
    // moves the connected one to the front.
    int flags = 0;
    modul.Recalculate(flags, nullptr);
    display->OfferCheaperTarifAfterPriceRise();
    offers = boxesContaining("weiterhin der günstigste");
    ASSERT_EQ(offers.size(), 1u);
    // There is nothing to switch to, so the box has only an OK button.
    EXPECT_EQ(offers[0].flags, platform::MB_OK | platform::MB_ICONINFORMATION | platform::MB_SYSTEMMODAL);
}

TEST_F(TarifOffers, ExpiredTarifIsOfferedOncePerConnection)
{
    connect(*dear);
    EXPECT_FALSE(display->OfferTarifForExpired()) << "still valid";
    // Lies before the test's present day, so the tariff counts as expired from here on.
    dear->SetValidDate("01.01.2005");
    answerBoxes("NO nicht mehr gültig\n");
    // False means that no switch took place, be it that the tariff is valid, the user declined or
    // the notice was shown before.
    EXPECT_FALSE(display->OfferTarifForExpired());
    auto offers = boxesContaining("Der Tarif von Anbieter id-dear ist nicht mehr gültig.");
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_THAT(offers[0].text, HasSubstr("Anbieter id-cheap\nPreis: 3,00 Ct/Min, Einwahlgebühr: 0,00 Ct"));
    // The mark is set although the answer was NO, which is why the next call returns without a
    // second box.
    EXPECT_TRUE(dear->GetExpiredNoticeShown());
    EXPECT_FALSE(display->OfferTarifForExpired());
    EXPECT_EQ(boxes().size(), 1u);

    // A new connection clears the mark; this time the user takes the offer.
    dear->SetExpiredNoticeShown(false);
    answerBoxes("YES nicht mehr gültig\n");
    // True only now that the user accepts: the line is hung up once and dialed again with the
    // cheap tariff.
    EXPECT_TRUE(display->OfferTarifForExpired());
    EXPECT_EQ(provider->GetActiveConnection().GetTarif(), cheap);
    EXPECT_EQ(host.hangUps, 1);
}

TEST_F(TarifOffers, ValidityNoticeAndProviderTestState)
{
    // Both tariffs are valid, so the info field and the test button show and the out-of-date
    // notice stays hidden.
    display->UpdateTarifValidity();
    EXPECT_TRUE(display->State().tarifsCurrent);
    EXPECT_TRUE(host.shown[OnlineDisplay::kInfoField]);
    EXPECT_FALSE(host.shown[OnlineDisplay::kNotCurrentNotice]);
    EXPECT_EQ(host.texts[OnlineDisplay::kInfoField], "Achtung - Anbieter-Test nicht aktiviert");
    EXPECT_EQ(host.texts[OnlineDisplay::kProviderTestButton], "A&ktivieren");
    EXPECT_TRUE(host.shown[OnlineDisplay::kProviderTestButton]);
    EXPECT_TRUE(host.enabled[OnlineDisplay::kQuickTest]);

    // Turning the provider test on changes the info text and makes the button show the test
    // instead of activating it.
    settings->SetProviderCheck(1);
    display->ShowProviderTestState();
    EXPECT_EQ(host.texts[OnlineDisplay::kInfoField], "Anbieter-Test aktiviert");
    EXPECT_EQ(host.texts[OnlineDisplay::kProviderTestButton], "A&nzeigen");

    dear->SetValidDate("01.01.2005");
    // Both have to expire, since one valid tariff could still keep the list current.
    cheap->SetValidDate("01.01.2005");
    display->UpdateTarifValidity();
    EXPECT_FALSE(display->State().tarifsCurrent);
    EXPECT_FALSE(host.shown[OnlineDisplay::kInfoField]);
    EXPECT_FALSE(host.shown[OnlineDisplay::kProviderTestButton]);
    EXPECT_TRUE(host.shown[OnlineDisplay::kNotCurrentNotice]);
    EXPECT_THAT(host.texts[OnlineDisplay::kNotCurrentNotice], HasSubstr("nicht mehr aktuell"));
    // Without current tariffs the provider-test button stays hidden.
    display->ShowProviderTestState();
    EXPECT_FALSE(host.shown[OnlineDisplay::kProviderTestButton]);

    // Online, neither touches the window.
    connect(*dear);
    // Emptied so that a text written by either call while online would show up.
    host.texts.clear();
    display->UpdateTarifValidity();
    display->ShowProviderTestState();
    EXPECT_TRUE(host.texts.empty());
}

TEST_F(TarifOffers, AutomaticDialTakesTheDefaultOrTheCheapest)
{
    settings->SetDefaultConnection("id-dear");
    display->OnTimer(mainwnd::TIMER_AUTOCONNECT);
    EXPECT_EQ(host.dials, 1);
    EXPECT_EQ(provider->GetActiveConnection().GetTarif(), dear);
    // The first connection must be down before the second automatic dial.
    host.OnTrennen();

    // No tariff has this id, so the dial falls back to the cheapest usable one.
    settings->SetDefaultConnection("id-gibt-es-nicht");
    display->AutoConnect();
    EXPECT_EQ(host.dials, 2);
    EXPECT_EQ(provider->GetActiveConnection().GetTarif(), cheap);
}

// Idle -------------------------------------------------------------------------

class IdleTimers : public OnlineDisplayTest {};

// Local time in the test's zone.
std::chrono::system_clock::time_point LocalTime(int hour, int minute, int second)
{
    // The fields of tm count years from 1900 and months from 0, so this is 9 March 2026.
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 9;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving time applies.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

TEST_F(IdleTimers, ListIsRefreshedAtEveryTenthMinute)
{
    // Minute 20 is a multiple of ten and posts the refresh; minute 21 below is not and posts
    // nothing.
    platform::clock::Pin(LocalTime(10, 20, 0));
    display->OnTimer(mainwnd::TIMER_LIST_REFRESH);
    EXPECT_THAT(host.messages, ElementsAre(mainwnd::WM_REFRESHLISTCTRL));
    platform::clock::Pin(LocalTime(10, 21, 0));
    display->OnTimer(mainwnd::TIMER_LIST_REFRESH);
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(IdleTimers, WatchesSkipTheDefaultHandling)
{
    // OnTimer returns false for timers it has dealt with in full, and true for those that should
    // still get the default handling.
    for (platform::UINT_PTR id : {mainwnd::TIMER_CONNECTION_WATCH, mainwnd::TIMER_ENTRY_WATCH,
                                  mainwnd::TIMER_AUTOSTART_WATCH})
        EXPECT_FALSE(display->OnTimer(id)) << id;
    for (platform::UINT_PTR id : {mainwnd::TIMER_POSTCONNECT_PAGE, mainwnd::TIMER_CREATE, mainwnd::TIMER_CLOCK,
                                  mainwnd::TIMER_BANNER})
        EXPECT_TRUE(display->OnTimer(id)) << id;
}

TEST_F(IdleTimers, SurveyBalloonAfterTheIdleDaysUntilItIsClicked)
{
    uitest::RecordShellLaunches();
    // Freezes the clock at the present time, so that idle time passes only through Advance.
    platform::clock::Pin(platform::clock::Now());
    settings->SetIdleSurveyThreshold(3);
    // Stores the pinned time as the last session, so it has to come after the pin; the idle days
    // count from here.
    settings->SetLastVorlandoSession();
    display->OnTimer(mainwnd::TIMER_SURVEY);
    EXPECT_TRUE(host.balloons.empty());

    // 73 hours, one more than the three days of the threshold.
    platform::clock::Advance(std::chrono::hours(24 * 3 + 1));
    display->OnTimer(mainwnd::TIMER_SURVEY);
    ASSERT_EQ(host.balloons.size(), 1u);
    EXPECT_THAT(host.balloons[0], HasSubstr("Ihre Meinung ist gefragt!||Bitte klicken Sie hier"));

    display->OnSurveyBalloonClicked();
    const auto launches = uitest::ShellLaunches();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_THAT(launches[0], HasSubstr("/unbenutzt.html"));
    // The program brings the page along.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(PROGRAM_DIR) / "unbenutzt.html"));
    // After the click the balloon is not shown again, even on a direct call, so the count stays at
    // one.
    display->ShowSurveyBalloon();
    EXPECT_EQ(host.balloons.size(), 1u);
}

}  // namespace
