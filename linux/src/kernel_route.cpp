// SPDX-License-Identifier: Apache-2.0
// RTM_GETROUTE with RTM_F_FIB_MATCH: the kernel answers the FIB entry the
// destination matches (prefix, table, every next hop of a multipath route
// with its dead and linkdown flags) instead of a single resolved path. A
// route that leads through a nexthop object (RTA_NH_ID) is resolved through
// that object: with net.ipv4.nexthop_compat_mode=0 the route carries no
// next hop of its own, and the object's flags are the ones that count.
#include "erspan_linux/kernel_route.h"

#include <libmnl/libmnl.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "erspan_linux/kernel_nexthop.h"

namespace erspan_linux {
namespace {

// Netlink aligns every record to four bytes.
constexpr size_t align4(size_t size)
{
    // Adding 3 and clearing the two low bits rounds up: 13 becomes 16, and 16 stays 16.
    return (size + 3) & ~size_t{3};
}

// data must be a zeroed array of RTA_MAX + 1 pointers, as the callers declare it; slots of absent
// attributes stay null.
int collect(const nlattr* attr, void* data)
{
    const int type = mnl_attr_get_type(attr);
    if (type >= 0 && type <= RTA_MAX) {
        static_cast<const nlattr**>(data)[type] = attr;
    }
    return MNL_CB_OK;
}

void readFlags(unsigned flags, KernelNextHop& hop)
{
    hop.dead = (flags & RTNH_F_DEAD) != 0;
    hop.linkDown = (flags & RTNH_F_LINKDOWN) != 0;
}

// RTA_GATEWAY in the route's family, or RTA_VIA with a family of its own.
void readGateway(const nlattr* const* tb, int family, KernelNextHop& hop)
{
    if (tb[RTA_GATEWAY] != nullptr) {
        IpAddr gw;
        gw.family = family;
        const uint16_t size = mnl_attr_get_payload_len(tb[RTA_GATEWAY]);
        if (size == gw.size()) {
            std::memcpy(gw.bytes, mnl_attr_get_payload(tb[RTA_GATEWAY]), size);
            hop.hasGateway = true;
            hop.gateway = gw;
        }
    }
    if (tb[RTA_VIA] != nullptr) {
        // struct rtvia: the family, then the address.
        const auto* payload = static_cast<const uint8_t*>(mnl_attr_get_payload(tb[RTA_VIA]));
        const uint16_t size = mnl_attr_get_payload_len(tb[RTA_VIA]);
        if (size >= sizeof(rtvia)) {
            rtvia via{};
            std::memcpy(&via, payload, sizeof via);
            IpAddr gw;
            gw.family = via.rtvia_family;
            hop.hasGateway = true;
            hop.otherFamily = gw.family != family;
            if ((gw.family == AF_INET || gw.family == AF_INET6) && size - sizeof via == gw.size()) {
                std::memcpy(gw.bytes, payload + sizeof via, gw.size());
                hop.gateway = gw;
            }
        }
    }
}

// The rtnexthop records of RTA_MULTIPATH, each followed by its attributes.
void readMultipath(const nlattr* multipath, int family, std::vector<KernelNextHop>& hops)
{
    const auto* data = static_cast<const uint8_t*>(mnl_attr_get_payload(multipath));
    size_t left = mnl_attr_get_payload_len(multipath);
    while (left >= sizeof(rtnexthop)) {
        rtnexthop rtnh{};
        std::memcpy(&rtnh, data, sizeof rtnh);
        // rtnh_len covers the record and its attributes. A length below the record size is
        // malformed, and one above left would read past the payload. Hops read before the bad
        // record are kept.
        if (rtnh.rtnh_len < sizeof rtnh || rtnh.rtnh_len > left) {
            return;
        }
        KernelNextHop hop;
        hop.ifIndex = static_cast<uint32_t>(rtnh.rtnh_ifindex);
        readFlags(rtnh.rtnh_flags, hop);
        // A fresh table for each record keeps one hop's gateway from showing up in the next.
        const nlattr* tb[RTA_MAX + 1] = {};
        // The record takes 8 bytes, so with an rtnh_len of 16 the attributes are the 8 bytes from
        // offset 8; with 8 there are none.
        const size_t attrsAt = align4(sizeof rtnh);
        if (rtnh.rtnh_len > attrsAt) {
            mnl_attr_parse_payload(data + attrsAt, rtnh.rtnh_len - attrsAt, collect, tb);
        }
        readGateway(tb, family, hop);
        hops.push_back(hop);
        // The padding after the last record may be absent, so the step can exceed what is left.
        // The test must come before the subtraction, because left is unsigned and would wrap round
        // to a huge value.
        const size_t step = align4(rtnh.rtnh_len);
        if (step >= left) {
            return;
        }
        data += step;
        left -= step;
    }
}

int readRoute(const nlmsghdr& nlh, int family, KernelRoute& route)
{
    if (nlh.nlmsg_type != RTM_NEWROUTE) {
        return EPROTO;
    }
    rtmsg rtm{};
    std::memcpy(&rtm, mnl_nlmsg_get_payload(&nlh), sizeof rtm);
    // Local, broadcast, unreachable, blackhole and prohibit routes lead no
    // mirrored packet anywhere.
    if (rtm.rtm_type != RTN_UNICAST) {
        return ENETUNREACH;
    }
    const nlattr* tb[RTA_MAX + 1] = {};
    mnl_attr_parse(&nlh, sizeof rtm, collect, tb);
    route.prefix.family = family;
    route.prefixLength = rtm.rtm_dst_len;
    if (tb[RTA_DST] != nullptr && mnl_attr_get_payload_len(tb[RTA_DST]) == route.prefix.size()) {
        std::memcpy(route.prefix.bytes, mnl_attr_get_payload(tb[RTA_DST]), route.prefix.size());
    }
    route.table = tb[RTA_TABLE] != nullptr ? mnl_attr_get_u32(tb[RTA_TABLE]) : rtm.rtm_table;
    if (tb[RTA_NH_ID] != nullptr) {
        // The next hops are the object's (fibMatch asks for it).
        route.nexthopId = mnl_attr_get_u32(tb[RTA_NH_ID]);
        return 0;
    }
    if (tb[RTA_MULTIPATH] != nullptr) {
        readMultipath(tb[RTA_MULTIPATH], family, route.nextHops);
        return 0;
    }
    KernelNextHop hop;
    hop.ifIndex = tb[RTA_OIF] != nullptr ? mnl_attr_get_u32(tb[RTA_OIF]) : 0;
    readFlags(rtm.rtm_flags, hop);
    readGateway(tb, family, hop);
    route.nextHops.push_back(hop);
    return 0;
}

}  // namespace

// One hop with a gateway is enough to make the route indirect, even if that hop is dead or of the
// other family. A route without hops counts as direct.
bool KernelRoute::direct() const
{
    for (const KernelNextHop& hop : nextHops) {
        if (hop.hasGateway) {
            return false;
        }
    }
    return true;
}

int fibMatch(RtNetlink& netlink, const RouteQuery& query, KernelRoute& route)
{
    route = KernelRoute{};
    const int family = query.destination.family;
    NetlinkRequest request(RTM_GETROUTE, NLM_F_REQUEST);
    rtmsg& rtm = request.header<rtmsg>();
    rtm.rtm_family = static_cast<unsigned char>(family);
    rtm.rtm_dst_len = static_cast<unsigned char>(query.destination.size() * 8);
    rtm.rtm_flags = RTM_F_FIB_MATCH;
    request.putBytes(RTA_DST, query.destination.bytes, query.destination.size());
    if (query.vrfDevice != 0) {
        request.putU32(RTA_OIF, query.vrfDevice);
    }
    int parsed = ENODATA;
    const int err = netlink.request(request, [&](const nlmsghdr& nlh) {
        if (parsed == ENODATA) {
            parsed = readRoute(nlh, family, route);
        }
    });
    if (err != 0 || parsed != 0 || route.nexthopId == 0) {
        return err != 0 ? err : parsed;
    }
    const int resolved = resolveNexthop(netlink, route.nexthopId, family, route.nextHops);
    // An object gone between the two answers: the route goes with it.
    return resolved == ENOENT ? ENETUNREACH : resolved;
}

bool isNoRoute(int err)
{
    // ENETUNREACH: no route or an unreachable one; EHOSTUNREACH, EACCES and
    // EINVAL: blackhole, prohibit and throw routes; ENODEV: a VRF device
    // that went away.
    return err == ENETUNREACH || err == EHOSTUNREACH || err == EACCES || err == EINVAL ||
           err == ENODEV || err == ESRCH;
}

std::string describe(const KernelRoute& route)
{
    std::string text = formatIp(route.prefix) + "/" + std::to_string(route.prefixLength) +
                       " table " + std::to_string(route.table);
    if (route.nexthopId != 0) {
        text += " nhid " + std::to_string(route.nexthopId);
    }
    for (const KernelNextHop& hop : route.nextHops) {
        text += " nexthop";
        if (hop.hasGateway) {
            text += " via ";
            if (hop.otherFamily) {
                text += hop.gateway.family == AF_INET6 ? "inet6 " : "inet ";
            }
            text += hop.gateway.family != 0 ? formatIp(hop.gateway) : std::string("?");
        }
        text += " dev " + std::to_string(hop.ifIndex);
        if (hop.dead) {
            text += " dead";
        }
        if (hop.linkDown) {
            text += " linkdown";
        }
    }
    return text;
}

}  // namespace erspan_linux
