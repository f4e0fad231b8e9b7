#include <gtest/gtest.h>

#include "rasapi/Network.h"
#include "tests/support/TestRoot.h"

using rasapi::ParseNetwork;

TEST(Network, LongestPrefixWinsAndDeviceRulesComeFirst)
{
    auto net = ParseNetwork(
        "[defaults]\nresult=noanswer   ; unknown numbers\ndelay=50\nusers=gast:gast\nhangup=700\n"
        "[number 0]\nresult=busy\n"
        "[number 01033]\n"
        "[number 0@ISDN-Adapter]\nresult=680\nstate=1\n"
        "[number 0193 101]\nusers=a:b\ndelay.5=900\n");
    EXPECT_EQ(net.hangUpLag, 700u);
    EXPECT_EQ(net.match("9999", "Standardmodem").outcome.error, 678u) << "no rule: the defaults";
    EXPECT_EQ(net.match("0999", "Standardmodem").outcome.error, 676u);
    const auto& device = net.match("0999", "isdn-adapter");
    EXPECT_EQ(device.outcome.error, 680u);
    EXPECT_EQ(device.outcome.state, 1u);
    const auto& prefix = net.match("01033-0193101", "Standardmodem");
    EXPECT_EQ(prefix.outcome.error, 0u) << "a rule does not take the default result";
    EXPECT_TRUE(prefix.acceptsLogin("gast", "gast")) << "but it takes the default logins";
    const auto& exact = net.match("0193101", "Standardmodem");
    EXPECT_EQ(exact.pattern, "0193101");
    EXPECT_TRUE(exact.acceptsLogin("a", "b"));
    EXPECT_FALSE(exact.acceptsLogin("a", "c"));
    EXPECT_EQ(exact.delayFor(5), 900u);
    EXPECT_EQ(exact.delayFor(2), 50u);
}

TEST(Network, SampleNetworkConnectsTheSampleProviders)
{
    auto net = ParseNetwork(testsupport::ReadFile(std::filesystem::path(SOURCE_DIR) / "resources/network.sample"));
    const auto& nordlicht = net.match("0193101", "ISDN-Adapter");
    EXPECT_EQ(nordlicht.outcome.error, 0u);
    EXPECT_TRUE(nordlicht.acceptsLogin("nordlicht", "surfen"));
    EXPECT_FALSE(nordlicht.acceptsLogin("nordlicht", "falsch"));
    EXPECT_TRUE(net.match("0193606", "Standardmodem").acceptsLogin("müller", "hafen"));
    EXPECT_EQ(net.match("0", "Standardmodem").outcome.error, 676u) << "the device check reaches the line";
    EXPECT_EQ(net.match("0301234", "Standardmodem").outcome.error, 678u) << "other numbers ring unanswered";
}
