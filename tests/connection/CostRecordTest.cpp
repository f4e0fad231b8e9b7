// The cost records the hang-up writes, one per line that was up.
#include "tests/connection/ConnectionTestSupport.h"

#include <gmock/gmock.h>

#include "platform/Clock.h"

using namespace conntest;

namespace {

class CostRecord : public ConnectionTest {};

TEST_F(CostRecord, EveryLineThatWasUpWritesItsOwnRecord)
{
    const auto pinned = platform::clock::Now();
    platform::clock::Pin(pinned);
    CTarif& tarif = makeTarif("id-9", "0193101", 60, 6, 10);
    makeProvider();
    CActiveConnection& connection = provider->GetActiveConnection();
    const COleDateTime now = COleDateTime::GetCurrentTime();
    const COleDateTime from = now - COleDateTimeSpan(1.0);
    const COleDateTime to = now + COleDateTimeSpan(1.0);

    // One line up for 90 s: two intervals and the fee.
    connection.SetTarif(&tarif);
    connection.SetPrice(6);
    connection.SetDialSuccess(0, true);
    connection.SetDialSuccess(1, false);
    connection.SetBillingStart(0, now - COleDateTimeSpan(0, 0, 0, 90));
    EXPECT_TRUE(provider->HangUp());
    EXPECT_DOUBLE_EQ(provider->GetRechnungsprotokoll().GetBetrag(from, to), 10 + 12);
    EXPECT_EQ(connection.GetTarif(), nullptr);

    // Both lines, each with its own times: 30 s and 130 s.
    connection.SetTarif(&tarif);
    connection.SetPrice(6);
    connection.SetDialSuccess(1, true);
    connection.SetBillingStart(0, now - COleDateTimeSpan(0, 0, 0, 30));
    connection.SetBillingStart(1, now - COleDateTimeSpan(0, 0, 2, 10));
    EXPECT_TRUE(provider->HangUp());
    EXPECT_DOUBLE_EQ(provider->GetRechnungsprotokoll().GetBetrag(from, to), 22 + (10 + 6) + (10 + 18));
    platform::clock::Unpin();
}

TEST_F(CostRecord, PulsesCountedDuringTheHangUpAreDropped)
{
    CTarif& tarif = makeTarif("id-9", "0193101", 60, 6, 0);
    makeProvider();
    CActiveConnection& connection = provider->GetActiveConnection();
    connection.SetTarif(&tarif);
    connection.SetPrice(6);
    connection.SetDialSuccess(0, true);
    provider->HoldPulseBilling();
    provider->CountPendingPulse();
    provider->CountPendingPulse();
    EXPECT_TRUE(provider->HangUp());
    EXPECT_FALSE(provider->IsPulseBillingHeld());
    EXPECT_EQ(connection.GetCost(0), 0);

    // Without a hang-up they are billed on every line that is up: every
    // interval that began meanwhile, however few pulses came (here one late
    // pulse for the intervals that began at 0, 60 and 120 s).
    platform::clock::Pin(platform::clock::Now());
    connection.SetTarif(&tarif);
    connection.SetPrice(6);
    connection.SetBillingStart(0, LineMoment::Now());
    provider->HoldPulseBilling();
    platform::clock::Advance(std::chrono::seconds(125));
    provider->CountPendingPulse();
    EXPECT_EQ(provider->BillPendingPulses(), 3);
    EXPECT_DOUBLE_EQ(connection.GetCost(0), 18);
    EXPECT_DOUBLE_EQ(connection.GetCost(1), 0);
    platform::clock::Unpin();
}

TEST_F(CostRecord, SingleChannelWarningOnlyForAHalfBundle)
{
    makeProvider();
    CActiveConnection& connection = provider->GetActiveConnection();
    settings->SetChannelBundling(true);
    connection.SetMaxChannels(2);
    connection.SetDialSuccess(0, true);
    connection.SetDialSuccess(1, true);
    provider->ShowSingleChannelWarning();
    EXPECT_TRUE(boxes().empty());
    connection.SetDialSuccess(1, false);
    provider->ShowSingleChannelWarning();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, "Wichtiger Hinweis!");
    EXPECT_EQ(boxes()[0].flags & platform::MB_SYSTEMMODAL, platform::MB_SYSTEMMODAL);
}

}  // namespace
