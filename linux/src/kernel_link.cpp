// SPDX-License-Identifier: Apache-2.0
// RTM_GETLINK for one interface, by index or by name, or for all of them;
// the same reading for the kernel's RTM_NEWLINK notifications.
#include "erspan_linux/kernel_link.h"

#include <libmnl/libmnl.h>
#include <linux/if.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace erspan_linux {
namespace {

// Fetches interfaces over rtnetlink and turns link messages into KernelLink values. A look-up or
// dump builds a NetlinkRequest and passes it to RtNetlink::request, whose callback hands the
// answer to readLink. That copies the fixed header, sorts the attributes into a table indexed by
// type, and descends into the nested link info for VLAN and bridge details. The tables hold
// pointers into the message, so they are good only while its buffer is unchanged. Functions that
// can fail return 0 or an errno value, and a failed request takes precedence over a parse result.
template <int Max>
struct Table {
    const nlattr* at[static_cast<size_t>(Max) + 1] = {};
};

template <int Max>
int collect(const nlattr* attr, void* data)
{
    const int type = mnl_attr_get_type(attr);
    // A newer kernel may send types above Max; skipping them keeps the index inside the Max + 1
    // slots. If a type is repeated, the last one stays.
    if (type >= 0 && type <= Max) {
        static_cast<Table<Max>*>(data)->at[type] = attr;
    }
    return MNL_CB_OK;
}

void readVlan(const nlattr* infoData, KernelLink& link)
{
    Table<IFLA_VLAN_MAX> vlan;
    mnl_attr_parse_nested(infoData, collect<IFLA_VLAN_MAX>, &vlan);
    if (vlan.at[IFLA_VLAN_ID] != nullptr) {
        link.vlanId = mnl_attr_get_u16(vlan.at[IFLA_VLAN_ID]);
    }
}

void readBridge(const nlattr* infoData, KernelLink& link)
{
    Table<IFLA_BR_MAX> bridge;
    mnl_attr_parse_nested(infoData, collect<IFLA_BR_MAX>, &bridge);
    if (bridge.at[IFLA_BR_VLAN_FILTERING] != nullptr) {
        link.vlanFiltering = mnl_attr_get_u8(bridge.at[IFLA_BR_VLAN_FILTERING]) != 0;
    }
}

void readLinkInfo(const nlattr* linkInfo, KernelLink& link)
{
    Table<IFLA_INFO_MAX> info;
    mnl_attr_parse_nested(linkInfo, collect<IFLA_INFO_MAX>, &info);
    if (info.at[IFLA_INFO_KIND] != nullptr) {
        link.kind = mnl_attr_get_str(info.at[IFLA_INFO_KIND]);
    }
    if (info.at[IFLA_INFO_DATA] == nullptr) {
        return;
    }
    // The attribute numbers inside IFLA_INFO_DATA depend on the kind of link, so the data may be
    // parsed only once the kind is known.
    if (link.isVlan()) {
        readVlan(info.at[IFLA_INFO_DATA], link);
    } else if (link.isBridge()) {
        readBridge(info.at[IFLA_INFO_DATA], link);
    }
}

}  // namespace

int readLink(const nlmsghdr& nlh, KernelLink& link)
{
    if (nlh.nlmsg_type != RTM_NEWLINK) {
        return EPROTO;
    }
    ifinfomsg ifi{};
    std::memcpy(&ifi, mnl_nlmsg_get_payload(&nlh), sizeof ifi);
    // Clears what an earlier call left, so an attribute missing from this message reads as its
    // default. A message of the wrong type returns before this and leaves link untouched.
    link = KernelLink{};
    link.ifIndex = static_cast<uint32_t>(ifi.ifi_index);
    link.adminUp = (ifi.ifi_flags & IFF_UP) != 0;
    link.lowerUp = (ifi.ifi_flags & IFF_LOWER_UP) != 0;
    Table<IFLA_MAX> tb;
    mnl_attr_parse(&nlh, sizeof ifi, collect<IFLA_MAX>, &tb);
    if (tb.at[IFLA_IFNAME] != nullptr) {
        link.name = mnl_attr_get_str(tb.at[IFLA_IFNAME]);
    }
    // Link-layer addresses of other lengths exist, for example on IP tunnels; they leave mac at
    // its default.
    if (tb.at[IFLA_ADDRESS] != nullptr && mnl_attr_get_payload_len(tb.at[IFLA_ADDRESS]) == 6) {
        std::memcpy(link.mac.data(), mnl_attr_get_payload(tb.at[IFLA_ADDRESS]), link.mac.size());
    }
    if (tb.at[IFLA_OPERSTATE] != nullptr) {
        link.operState = mnl_attr_get_u8(tb.at[IFLA_OPERSTATE]);
    }
    if (tb.at[IFLA_MASTER] != nullptr) {
        link.master = mnl_attr_get_u32(tb.at[IFLA_MASTER]);
    }
    if (tb.at[IFLA_LINK] != nullptr) {
        link.lower = mnl_attr_get_u32(tb.at[IFLA_LINK]);
    }
    if (tb.at[IFLA_LINKINFO] != nullptr) {
        readLinkInfo(tb.at[IFLA_LINKINFO], link);
    }
    return 0;
}

namespace {

int ask(RtNetlink& netlink, NetlinkRequest& request, KernelLink& link)
{
    // ENODATA also marks that nothing has been read yet: the first message replaces it with 0 or
    // EPROTO, and later ones are ignored.
    int parsed = ENODATA;
    const int err = netlink.request(request, [&](const nlmsghdr& nlh) {
        if (parsed == ENODATA) {
            parsed = readLink(nlh, link);
        }
    });
    return err != 0 ? err : parsed;
}

}  // namespace

bool KernelLink::up() const
{
    // Drivers that do not maintain an operational state report IF_OPER_UNKNOWN, so that value must
    // not count as down.
    return adminUp && lowerUp && (operState == IF_OPER_UP || operState == IF_OPER_UNKNOWN);
}

int getLink(RtNetlink& netlink, uint32_t ifIndex, KernelLink& link)
{
    // The kernel's index field is a signed int: a larger value would turn negative, and 0 names no
    // interface.
    if (ifIndex == 0 || ifIndex > INT32_MAX) {
        return ENODEV;
    }
    NetlinkRequest request(RTM_GETLINK, NLM_F_REQUEST);
    ifinfomsg& ifi = request.header<ifinfomsg>();
    ifi.ifi_family = AF_UNSPEC;
    ifi.ifi_index = static_cast<int>(ifIndex);
    return ask(netlink, request, link);
}

int dumpLinks(RtNetlink& netlink, const std::function<void(const KernelLink&)>& onLink)
{
    NetlinkRequest request(RTM_GETLINK, NLM_F_REQUEST | NLM_F_DUMP);
    request.header<ifinfomsg>().ifi_family = AF_UNSPEC;
    int parsed = 0;
    const int err = netlink.request(request, [&](const nlmsghdr& nlh) {
        KernelLink link;
        if (readLink(nlh, link) == 0) {
            onLink(link);
        } else if (parsed == 0) {
            // The dump goes on after an unreadable message, so onLink may have received links even
            // when the result is EPROTO.
            parsed = EPROTO;
        }
    });
    return err != 0 ? err : parsed;
}

int getLinkByName(RtNetlink& netlink, const std::string& name, KernelLink& link)
{
    // IFNAMSIZ (16) includes the terminating null, so the longest name accepted has 15 characters.
    if (name.empty() || name.size() >= IFNAMSIZ) {
        return ENODEV;
    }
    NetlinkRequest request(RTM_GETLINK, NLM_F_REQUEST);
    request.header<ifinfomsg>().ifi_family = AF_UNSPEC;
    request.putString(IFLA_IFNAME, name);
    return ask(netlink, request, link);
}

}  // namespace erspan_linux
