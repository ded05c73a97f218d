// SPDX-License-Identifier: Apache-2.0
// Neighbours in the kernel: the ARP and ND tables of an interface, asking
// the kernel to resolve one, and the bridge forwarding table that tells
// which bridge port a MAC sits behind.
#ifndef ERSPAN_LINUX_KERNEL_NEIGH_H
#define ERSPAN_LINUX_KERNEL_NEIGH_H

#include <array>
#include <cstdint>
#include <string>

#include "erspan_linux/netlink.h"

namespace erspan_linux {

using MacAddr = std::array<uint8_t, 6>;
std::string formatMac(const MacAddr& mac);

struct KernelNeighbour {
    uint16_t state = 0;  // NUD_*
    bool hasMac = false;
    MacAddr mac{};
};

// REACHABLE, STALE, DELAY, PROBE, PERMANENT and NOARP entries hold a MAC
// the kernel itself would send to (STALE, DELAY and PROBE are being
// re-confirmed, not lost); INCOMPLETE, FAILED and NONE do not.
bool neighbourUsable(uint16_t state);
std::string neighbourStateName(uint16_t state);  // "REACHABLE", ... as `ip neigh` writes them

// 0 with the entry, ENOENT when the interface has none for the address,
// another errno on failure (EOPNOTSUPP: the kernel cannot get one entry).
int getNeighbour(RtNetlink& netlink, uint32_t ifIndex, const IpAddr& addr,
                 KernelNeighbour& neighbour);

// Asks the kernel to resolve the address on the interface (NTF_USE: the
// kernel sends ARP requests or neighbour solicitations as it would for a
// packet waiting there) and returns at once; the answer lands in the
// kernel's table. An entry already usable is left as it is.
int solicitNeighbour(RtNetlink& netlink, uint32_t ifIndex, const IpAddr& addr);

// The port of the bridge whose forwarding entry holds mac (in vlan when the
// bridge filters VLANs; 0 = any). 0 with *port set, ENOENT when no port
// has learnt the MAC.
int bridgePortOf(RtNetlink& netlink, uint32_t bridge, const MacAddr& mac, uint16_t vlan,
                 uint32_t* port);

}  // namespace erspan_linux

#endif
