// SPDX-License-Identifier: Apache-2.0
// Interfaces in the kernel: state, kind, and what a VLAN interface sits on.
#ifndef ERSPAN_LINUX_KERNEL_LINK_H
#define ERSPAN_LINUX_KERNEL_LINK_H

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "erspan_linux/netlink.h"

namespace erspan_linux {

struct KernelLink {
    uint32_t ifIndex = 0;
    std::string name{};
    std::array<uint8_t, 6> mac{};  // IFLA_ADDRESS of an Ethernet device
    std::string kind{};            // IFLA_INFO_KIND: "veth", "bridge", "vlan", ... or empty
    bool adminUp = false;          // IFF_UP
    bool lowerUp = false;          // IFF_LOWER_UP: the carrier as the device reports it
    uint8_t operState = 0;         // IF_OPER_*
    uint32_t master = 0;           // the bridge (or VRF) this interface is enslaved to
    uint32_t lower = 0;            // IFLA_LINK: the device a VLAN interface sits on
    uint16_t vlanId = 0;           // VLAN interfaces
    bool vlanFiltering = false;    // bridges

    bool isVlan() const { return kind == "vlan"; }
    bool isBridge() const { return kind == "bridge"; }
    bool isVrf() const { return kind == "vrf"; }
    // Traffic can leave: administratively up, carrier on, and operationally
    // up (or unknown, for devices that do not report an operational state).
    bool up() const;
};

// 0 with link filled, or an errno (ENODEV: no such interface).
int getLink(RtNetlink& netlink, uint32_t ifIndex, KernelLink& link);
int getLinkByName(RtNetlink& netlink, const std::string& name, KernelLink& link);
// Every interface, each handed to onLink; 0 or an errno.
int dumpLinks(RtNetlink& netlink, const std::function<void(const KernelLink&)>& onLink);
// An RTM_NEWLINK message (an answer or a notification) read into link; 0,
// or EPROTO for another message type.
int readLink(const nlmsghdr& nlh, KernelLink& link);

}  // namespace erspan_linux

#endif
