// SPDX-License-Identifier: Apache-2.0
// Building the two-gateway network.
#include "two_gateways.h"

#include <gtest/gtest.h>

#include "erspan_linux/netns.h"

namespace netns_lab {

// Builds the shared network in a lab and prepares the service to be tested on it. The addresses
// come before the ECMP routes, because the kernel accepts a gateway only if it can already reach
// it through a connected subnet. The first command that fails ends the setup with false. The
// service is opened afterwards, and a test that needs a known neighbour can then have it learned
// through that service's netlink socket.
bool makeTwoGateways(NetnsLab& lab)
{
    for (const char* n : {"1", "2"}) {
        const std::string s = std::string("a") + n;
        const std::string r = std::string("b") + n;
        if (!lab.veth(s, r) || !lab.sw("addr add 10." + std::string(n) + ".0.2/24 dev " + s) ||
            !lab.rt("addr add 10." + std::string(n) + ".0.1/24 dev " + r) ||
            !lab.sw("addr add 2001:db8:" + std::string(n) + "::2/64 dev " + s) ||
            !lab.rt("addr add 2001:db8:" + std::string(n) + "::1/64 dev " + r)) {
            return false;
        }
    }
    return lab.sw(
               "route add 10.9.0.0/16 nexthop via 10.1.0.1 dev a1 nexthop via 10.2.0.1 dev a2") &&
           lab.sw(
               "-6 route add 2001:db8:9::/48 nexthop via 2001:db8:1::1 dev a1 "
               "nexthop via 2001:db8:2::1 dev a2");
}

bool makeTwoGatewaysAndAQuietPort(NetnsLab& lab)
{
    return makeTwoGateways(lab) && lab.veth("s0", "h0") &&
           run("ip netns exec " + lab.routerNs() + " sysctl -qw net.ipv6.conf.h0.disable_ipv6=1")
                   .status == 0 &&
           run("ip netns exec " + lab.switchNs() + " sysctl -qw net.ipv6.conf.s0.disable_ipv6=1")
                   .status == 0;
}

std::unique_ptr<erspan_linux::KernelL3> openKernel(NetnsLab& lab,
                                                   const erspan_linux::KernelL3Config& config)
{
    // Held until open has returned, so that the service finds the switch's interfaces and not
    // those of the namespace the test started in.
    erspan_linux::NetnsScope inSwitch(lab.switchNs());
    EXPECT_TRUE(inSwitch.ok()) << inSwitch.error();
    std::string error;
    std::unique_ptr<erspan_linux::KernelL3> l3 = erspan_linux::KernelL3::open(config, error);
    EXPECT_NE(l3, nullptr) << error;
    return l3;
}

bool learnGateway(NetnsLab& lab, erspan_linux::KernelL3& l3, const std::string& swIf,
                  const std::string& gateway)
{
    erspan_linux::IpAddr addr;
    if (!erspan_linux::parseIp(gateway, addr)) {
        return false;
    }
    const uint32_t ifIndex = lab.ifIndex(swIf);
    // This only sends the request; the entry becomes usable when the router has answered, hence
    // the polling below.
    if (erspan_linux::solicitNeighbour(l3.netlink(), ifIndex, addr) != 0) {
        return false;
    }
    return waitFor(
        [&] {
            erspan_linux::KernelNeighbour n;
            return erspan_linux::getNeighbour(l3.netlink(), ifIndex, addr, n) == 0 &&
                   erspan_linux::neighbourUsable(n.state);
        },
        std::chrono::seconds(5));
}

}  // namespace netns_lab
