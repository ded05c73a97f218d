// SPDX-License-Identifier: Apache-2.0
// Routes, L3 interfaces and ports of the L3 service, and the next-hop lookups
// the library calls.
#include <algorithm>
#include <cstring>

#include "sim/codes.h"
#include "sim/l3.h"

namespace sim {
namespace {

// Stores routes in one FIB per VRF and answers next-hop queries from them. Prefixes arrive as text
// and are parsed on the way in; a query picks the FIB by its VRF, takes the longest match and
// copies the hops into the caller's array. The two conversion overloads let one template write
// both address families. Interfaces and ports are plain maps, where the interface setters create
// what is absent and the queries treat it as a no.
NhpItem toItem(const NextHop4& hop)
{
    NhpItem item{};
    item.valid = hop.valid;
    item.nhIp = hop.ip;
    item.ifIndex = hop.ifIndex;
    return item;
}

NhpItemV6 toItem(const NextHop6& hop)
{
    NhpItemV6 item{};
    item.valid = hop.valid;
    std::copy(hop.ip.begin(), hop.ip.end(), item.nhIp);
    item.ifIndex = hop.ifIndex;
    item.nhKind = hop.nhKind;
    return item;
}

// Writes at most capacity items of the route; a miss writes nothing.
template <class Route, class Item>
uint32_t writeItems(const Route* route, Item* items, uint32_t capacity, uint32_t* flags)
{
    // With no route the caller's flags stay unset, so a result of 0 says nothing about them.
    if (route == nullptr) {
        return 0;
    }
    // With 5 hops and capacity 2, the first two are written and 2 is returned. Hops marked invalid
    // are copied and counted too, so the caller has to look at each valid field.
    const uint32_t count =
        std::min<uint32_t>(capacity, static_cast<uint32_t>(route->nextHops.size()));
    for (uint32_t i = 0; i < count; ++i) {
        items[i] = toItem(route->nextHops[i]);
    }
    if (flags != nullptr) {
        *flags = route->flags;
    }
    return count;
}

}  // namespace

void L3Service::addRoute(Vrf vrf, std::string_view prefix, std::vector<NextHop4> nextHops,
                         uint32_t flags)
{
    fib4(vrf).add(Route4{prefix4(prefix), std::move(nextHops), flags});
}

void L3Service::addRoute6(Vrf vrf, std::string_view prefix, std::vector<NextHop6> nextHops,
                          uint32_t flags)
{
    fib6(vrf).add(Route6{prefix6(prefix), std::move(nextHops), flags});
}

bool L3Service::removeRoute(Vrf vrf, std::string_view prefix)
{
    // Removes the exact prefix only; a longer one inside it stays.
    return fib4(vrf).remove(prefix4(prefix));
}

bool L3Service::removeRoute6(Vrf vrf, std::string_view prefix)
{
    return fib6(vrf).remove(prefix6(prefix));
}

uint32_t L3Service::nextHops(const RouteKey& key, NhpItem* items, uint32_t capacity,
                             uint32_t* flags) const
{
    // An unknown VRF is a miss; no other VRF is tried.
    const auto fib = fib4_.find(Vrf{key.vrId, key.vrfIndex});
    const Route4* route = fib == fib4_.end() ? nullptr : fib->second.lookup(key.dipV4);
    return writeItems(route, items, capacity, flags);
}

uint32_t L3Service::nextHopsV6(const RouteKeyV6& key, NhpItemV6* items, uint32_t capacity,
                               uint32_t* flags) const
{
    const auto fib = fib6_.find(Vrf{key.vrId, key.vrfIndex});
    Ipv6Key addr{};
    // Words are copied unswapped, so the key must already hold them in host order.
    std::copy(key.dipV6, key.dipV6 + 4, addr.begin());
    const Route6* route = fib == fib6_.end() ? nullptr : fib->second.lookup(addr);
    return writeItems(route, items, capacity, flags);
}

void L3Service::addInterface(uint32_t ifIndex, std::optional<uint32_t> vsi, bool erspanSupport)
{
    // Replaces both properties of an existing interface, whereas the setters below change one and
    // create the interface if needed.
    interfaces_[ifIndex] = L3Interface{erspanSupport, vsi};
}

void L3Service::setErspanSupport(uint32_t ifIndex, bool on)
{
    interfaces_[ifIndex].erspanSupport = on;
}

void L3Service::setVsi(uint32_t ifIndex, std::optional<uint32_t> vsi)
{
    interfaces_[ifIndex].vsi = vsi;
}

bool L3Service::supportsErspan(uint32_t ifIndex) const
{
    const auto found = interfaces_.find(ifIndex);
    return found != interfaces_.end() && found->second.erspanSupport;
}

uint32_t L3Service::vsiOf(uint32_t ifIndex, uint32_t* vsi) const
{
    const auto found = interfaces_.find(ifIndex);
    // An unknown interface and one without a VSI give the same code, and *vsi is not written.
    if (found == interfaces_.end() || !found->second.vsi) {
        return code::kNoVsi;
    }
    *vsi = *found->second.vsi;
    return code::kOk;
}

bool L3Service::linkUp(uint32_t port) const
{
    const auto found = ports_.find(port);
    return found != ports_.end() && found->second;
}

}  // namespace sim
