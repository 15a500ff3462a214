/*
 * Checks the VethPair helper. A pair of interfaces exists only while the object lives and keeps
 * NetworkSandbox's private check passing. A name that would make the network look public is
 * refused before anything is created.
 */
#include "NetworkSandbox.h"
#include "VethPair.h"

#include <gtest/gtest.h>

#include <net/if.h>

namespace
{
bool InterfaceExists (const std::string& name) { return ::if_nametoindex (name.c_str()) != 0; }

TEST (NetworkSupportTest, AVethPairExistsForItsLifetimeAndKeepsTheNetworkPrivate)
{
    REQUIRE_PRIVATE_NETWORK();
    {
        // The inner scope makes the pair's destructor run before the checks that both interfaces
        // are gone.
        VethPair veth;
        if (! veth.Available())
            GTEST_SKIP() << veth.Why();
        EXPECT_TRUE (InterfaceExists ("qtest0"));
        EXPECT_TRUE (InterfaceExists ("qtest1"));
        std::string why;
        EXPECT_TRUE (NetworkSandbox::IsPrivate (why)) << why;
    }
    EXPECT_FALSE (InterfaceExists ("qtest0"));
    EXPECT_FALSE (InterfaceExists ("qtest1"));
}

TEST (NetworkSupportTest, AVethPairRefusesNamesThatWouldMakeTheNetworkLookPublic)
{
    REQUIRE_PRIVATE_NETWORK();
    VethPair::Settings settings;
    settings.firstName = "veth7";
    VethPair veth (settings);
    EXPECT_FALSE (veth.Available());
    EXPECT_FALSE (veth.Why().empty());
    // The refused pair must not leave either name behind, including the second name it kept from
    // the default settings.
    EXPECT_FALSE (InterfaceExists ("veth7"));
    EXPECT_FALSE (InterfaceExists ("qtest1"));
}
} // namespace
