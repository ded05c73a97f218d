// SPDX-License-Identifier: Apache-2.0
// Nexthop objects in the kernel (`ip nexthop`): a route that carries
// RTA_NH_ID leads through the object of that id, a single next hop or a
// group of them, instead of (or, with net.ipv4.nexthop_compat_mode=1, as
// well as) its own gateway, device and multipath attributes.
#ifndef ERSPAN_LINUX_KERNEL_NEXTHOP_H
#define ERSPAN_LINUX_KERNEL_NEXTHOP_H

#include <cstdint>
#include <vector>

#include "erspan_linux/kernel_route.h"
#include "erspan_linux/netlink.h"

namespace erspan_linux {

// The next hops that the object id leads to, in the group's order, with
// each member's own dead and linkdown marks; family is the route's (a
// gateway of the other one is marked otherFamily). 0 with hops filled;
// ENETUNREACH for a blackhole object or an empty group; ENOENT when the
// kernel has no such object; another errno when the request failed.
int resolveNexthop(RtNetlink& netlink, uint32_t id, int family, std::vector<KernelNextHop>& hops);

}  // namespace erspan_linux

#endif
