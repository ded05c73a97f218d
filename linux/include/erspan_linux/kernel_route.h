// SPDX-License-Identifier: Apache-2.0
// Route look-ups in the kernel: the route that the kernel's FIB matches for
// a destination, with all its next hops in the kernel's order, as
// `ip route get fibmatch ADDR [vrf DEV]` shows it.
#ifndef ERSPAN_LINUX_KERNEL_ROUTE_H
#define ERSPAN_LINUX_KERNEL_ROUTE_H

#include <cstdint>
#include <string>
#include <vector>

#include "erspan_linux/netlink.h"

namespace erspan_linux {

struct KernelNextHop {
    bool hasGateway = false;
    IpAddr gateway{};
    uint32_t ifIndex = 0;
    bool dead = false;      // RTNH_F_DEAD
    bool linkDown = false;  // RTNH_F_LINKDOWN
    // A gateway of the other family (an IPv4 route via an IPv6 gateway,
    // RTA_VIA or a nexthop object of the other family) cannot be written
    // into the route's next-hop record; gateway still holds it.
    bool otherFamily = false;

    bool usable() const { return !dead && !linkDown && !otherFamily; }
};

struct KernelRoute {
    IpAddr prefix{};
    uint8_t prefixLength = 0;
    uint32_t table = 0;
    uint32_t nexthopId = 0;  // RTA_NH_ID: the next hops are this object's
    std::vector<KernelNextHop> nextHops;

    // A route none of whose next hops has a gateway: the destination is a
    // neighbour itself.
    bool direct() const;
};

struct RouteQuery {
    IpAddr destination{};
    uint32_t vrfDevice = 0;  // ifindex of a VRF device; 0 = the default lookup
};

// 0 with route filled; an errno otherwise. isNoRoute() tells the answers
// that mean "the kernel has no usable route" from failures of the request.
int fibMatch(RtNetlink& netlink, const RouteQuery& query, KernelRoute& route);
bool isNoRoute(int err);

std::string describe(const KernelRoute& route);

}  // namespace erspan_linux

#endif
