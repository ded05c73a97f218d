// SPDX-License-Identifier: Apache-2.0
// RTM_GETNEXTHOP for one object by id: a group answers its members' ids
// (NHA_GROUP, in the kernel's order), each of which is asked in turn; a
// member is never a group itself (the kernel refuses nested groups).
#include "erspan_linux/kernel_nexthop.h"

#include <libmnl/libmnl.h>
#include <linux/nexthop.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace erspan_linux {
namespace {

struct Attrs {
    const nlattr* at[NHA_MAX + 1] = {};
};

int collect(const nlattr* attr, void* data)
{
    const int type = mnl_attr_get_type(attr);
    if (type >= 0 && type <= NHA_MAX) {
        static_cast<Attrs*>(data)->at[type] = attr;
    }
    return MNL_CB_OK;
}

// One object as the kernel answered it.
struct Object {
    bool blackhole = false;
    std::vector<uint32_t> members{};  // a group's ids; empty for a single next hop
    KernelNextHop hop{};
};

int readObject(const nlmsghdr& nlh, int routeFamily, Object& object)
{
    if (nlh.nlmsg_type != RTM_NEWNEXTHOP || mnl_nlmsg_get_payload_len(&nlh) < sizeof(nhmsg)) {
        return EPROTO;
    }
    nhmsg nhm{};
    std::memcpy(&nhm, mnl_nlmsg_get_payload(&nlh), sizeof nhm);
    Attrs tb;
    mnl_attr_parse(&nlh, sizeof nhm, collect, &tb);
    object.blackhole = tb.at[NHA_BLACKHOLE] != nullptr;
    if (const nlattr* group = tb.at[NHA_GROUP]; group != nullptr) {
        const auto* data = static_cast<const uint8_t*>(mnl_attr_get_payload(group));
        const size_t count = mnl_attr_get_payload_len(group) / sizeof(nexthop_grp);
        for (size_t i = 0; i < count; ++i) {
            nexthop_grp member{};
            std::memcpy(&member, data + i * sizeof member, sizeof member);
            object.members.push_back(member.id);
        }
        return 0;
    }
    KernelNextHop& hop = object.hop;
    hop.ifIndex = tb.at[NHA_OIF] != nullptr ? mnl_attr_get_u32(tb.at[NHA_OIF]) : 0;
    hop.dead = (nhm.nh_flags & RTNH_F_DEAD) != 0;
    hop.linkDown = (nhm.nh_flags & RTNH_F_LINKDOWN) != 0;
    if (const nlattr* gw = tb.at[NHA_GATEWAY]; gw != nullptr) {
        IpAddr addr;
        addr.family = nhm.nh_family;
        if ((addr.family == AF_INET || addr.family == AF_INET6) &&
            mnl_attr_get_payload_len(gw) == addr.size()) {
            std::memcpy(addr.bytes, mnl_attr_get_payload(gw), addr.size());
            hop.hasGateway = true;
            hop.gateway = addr;
            // An IPv4 route may lead through an IPv6 next hop (as with RTA_VIA).
            hop.otherFamily = addr.family != routeFamily;
        }
    }
    return 0;
}

int getObject(RtNetlink& netlink, uint32_t id, int routeFamily, Object& object)
{
    NetlinkRequest request(RTM_GETNEXTHOP, NLM_F_REQUEST);
    request.header<nhmsg>().nh_family = AF_UNSPEC;
    request.putU32(NHA_ID, id);
    int parsed = ENODATA;
    const int err = netlink.request(request, [&](const nlmsghdr& nlh) {
        if (parsed == ENODATA) {
            parsed = readObject(nlh, routeFamily, object);
        }
    });
    return err != 0 ? err : parsed;
}

}  // namespace

int resolveNexthop(RtNetlink& netlink, uint32_t id, int family, std::vector<KernelNextHop>& hops)
{
    Object object;
    int err = getObject(netlink, id, family, object);
    if (err != 0) {
        return err;
    }
    if (object.blackhole) {
        return ENETUNREACH;
    }
    if (object.members.empty()) {
        hops.push_back(object.hop);
        return 0;
    }
    for (const uint32_t member : object.members) {
        Object one;
        err = getObject(netlink, member, family, one);
        if (err == ENOENT) {
            continue;  // removed since the group was read: the next look-up tells
        }
        if (err != 0) {
            return err;
        }
        if (!one.blackhole && one.members.empty()) {
            hops.push_back(one.hop);
        }
    }
    return hops.empty() ? ENETUNREACH : 0;
}

}  // namespace erspan_linux
