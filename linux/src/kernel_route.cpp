// SPDX-License-Identifier: Apache-2.0
// RTM_GETROUTE with RTM_F_FIB_MATCH: the kernel answers the FIB entry the
// destination matches (prefix, table, every next hop of a multipath route
// with its dead and linkdown flags) instead of a single resolved path.
#include "erspan_linux/kernel_route.h"

#include <libmnl/libmnl.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace erspan_linux {
namespace {

// Netlink aligns every record to four bytes.
constexpr size_t align4(size_t size)
{
    return (size + 3) & ~size_t{3};
}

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
        rtvia via{};
        const uint16_t size = mnl_attr_get_payload_len(tb[RTA_VIA]);
        if (size >= sizeof via) {
            std::memcpy(&via, mnl_attr_get_payload(tb[RTA_VIA]), sizeof via);
            hop.hasGateway = true;
            hop.otherFamily = via.rtvia_family != family;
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
        if (rtnh.rtnh_len < sizeof rtnh || rtnh.rtnh_len > left) {
            return;
        }
        KernelNextHop hop;
        hop.ifIndex = static_cast<uint32_t>(rtnh.rtnh_ifindex);
        readFlags(rtnh.rtnh_flags, hop);
        const nlattr* tb[RTA_MAX + 1] = {};
        const size_t attrsAt = align4(sizeof rtnh);
        if (rtnh.rtnh_len > attrsAt) {
            mnl_attr_parse_payload(data + attrsAt, rtnh.rtnh_len - attrsAt, collect, tb);
        }
        readGateway(tb, family, hop);
        hops.push_back(hop);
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
    return err != 0 ? err : parsed;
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
    for (const KernelNextHop& hop : route.nextHops) {
        text += " nexthop";
        if (hop.hasGateway) {
            text +=
                " via " + (hop.otherFamily ? std::string("(other family)") : formatIp(hop.gateway));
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
