// SPDX-License-Identifier: Apache-2.0
// The link table: a dump, then the notifications.
#include "erspan_linux/link_table.h"

#include <libmnl/libmnl.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cstring>

namespace erspan_linux {

int LinkTable::load(RtNetlink& netlink)
{
    std::unordered_map<uint32_t, KernelLink> fresh;
    const int err = dumpLinks(netlink, [&](const KernelLink& link) { fresh[link.ifIndex] = link; });
    if (err == 0) {
        links_ = std::move(fresh);
    }
    return err;
}

bool LinkTable::apply(const nlmsghdr& nlh)
{
    if ((nlh.nlmsg_type != RTM_NEWLINK && nlh.nlmsg_type != RTM_DELLINK) ||
        mnl_nlmsg_get_payload_len(&nlh) < sizeof(ifinfomsg)) {
        return false;
    }
    ifinfomsg ifi{};
    std::memcpy(&ifi, mnl_nlmsg_get_payload(&nlh), sizeof ifi);
    // The interface itself is told with AF_UNSPEC; a bridge tells its
    // ports' bridge state with AF_BRIDGE, and an AF_BRIDGE RTM_DELLINK
    // only means that a port left the bridge.
    if (ifi.ifi_family != AF_UNSPEC || ifi.ifi_index <= 0) {
        return false;
    }
    const auto ifIndex = static_cast<uint32_t>(ifi.ifi_index);
    if (nlh.nlmsg_type == RTM_DELLINK) {
        return links_.erase(ifIndex) != 0;
    }
    KernelLink link;
    if (readLink(nlh, link) != 0) {
        return false;
    }
    links_[ifIndex] = std::move(link);
    return true;
}

const KernelLink* LinkTable::find(uint32_t ifIndex) const
{
    const auto found = links_.find(ifIndex);
    return found == links_.end() ? nullptr : &found->second;
}

}  // namespace erspan_linux
