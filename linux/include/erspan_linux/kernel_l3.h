// SPDX-License-Identifier: Apache-2.0
// The library's L3 service answered from the kernel of one network
// namespace: the route look-ups, neighbours, learning, VSI and interface
// state behind the ten L3 services (mirr_l3_kernel.cpp), in the records of
// erspan_records.h.
//
// Mapping (what an integrator configures):
//   vrfIndex   0 is the kernel's own look-up (policy rules, main table);
//              any other index is looked up in the VRF device the map
//              names for it, as `ip route get fibmatch ADDR vrf DEV`. An
//              index without a device has no routes. vrId is not used:
//              one kernel is one virtual router.
//   next hops  in the kernel's order (a route through a nexthop object:
//              the object's, or its group's members in order, each with
//              its own flags); one marked dead or linkdown, or whose
//              gateway is of the other family, is not valid; a route none of whose next hops has a
//              gateway is direct; in a route mixing both, a next hop without gateway names the
//              destination itself.
//   neighbour  the kernel's entry for (L3 interface, address): REACHABLE,
//              STALE, DELAY, PROBE, PERMANENT and NOARP count, INCOMPLETE,
//              FAILED and none do not.
//   out port   the L3 interface itself; for a VLAN interface the device it
//              sits on, with the VLAN id as tag; when that device (or the
//              L3 interface) is a bridge, the bridge port whose forwarding
//              entry holds the neighbour's MAC (no such entry: no
//              neighbour yet).
//   VSI        the VLAN id of a VLAN interface; 4096 + ifindex otherwise
//              (stable while the interface exists, never a VLAN id).
//   ERSPAN     every interface carries it unless the configuration names
//              it; an interface the kernel does not have does not.
//   link up    administratively up, carrier on, operational state UP (or
//              UNKNOWN, for devices that report none).
//   learning   an ARP or ND miss asks the kernel to resolve the neighbour
//              (NTF_USE), so that a later refresh finds it; a stop cancels
//              nothing, as the kernel needs nothing cancelled.
#ifndef ERSPAN_LINUX_KERNEL_L3_H
#define ERSPAN_LINUX_KERNEL_L3_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "erspan_linux/kernel_link.h"
#include "erspan_linux/link_table.h"
#include "erspan_linux/kernel_neigh.h"
#include "erspan_linux/kernel_route.h"
#include "erspan_linux/netlink.h"
#include "erspan_records.h"

namespace erspan_linux {

inline constexpr uint32_t kVsiBase = 4096;

struct KernelL3Config {
    std::map<uint32_t, std::string> vrfDevices{};  // vrfIndex -> VRF device name
    std::set<std::string> noErspan{};              // interfaces that carry no ERSPAN
    // The receive buffer of the link notifications, bytes: room for a burst
    // (a thousand VLAN interfaces made at once) before the kernel drops some
    // and the table is dumped again.
    int linkEventBuffer = 4 * 1024 * 1024;
};

struct OutPort {
    uint32_t port = 0;
    uint16_t tag = 0;
};

// Where frames to a neighbour behind the L3 interface l3 leave, before any
// bridge is asked: carrier is the device they go down to (l3 itself, or the
// device a VLAN interface sits on). When fdbBridge is set, the port is the
// one that bridge's FDB holds the neighbour's MAC behind, in fdbVlan (0: any).
struct PortPlan {
    OutPort out{};
    uint32_t fdbBridge = 0;
    uint16_t fdbVlan = 0;
};
PortPlan planOutPort(const KernelLink& l3, const KernelLink& carrier);

class KernelL3 {
public:
    // Opens its socket in the calling thread's namespace and resolves the
    // configuration's names there. Null with the reason in error.
    static std::unique_ptr<KernelL3> open(const KernelL3Config& config, std::string& error);

    // The answers behind the services, in their terms (results as in
    // sim/codes.h: 0, kNoNeighbour, kNoVsi).
    uint32_t nextHops(const RouteKey& key, NhpItem* items, uint32_t capacity, uint32_t* flags);
    uint32_t nextHopsV6(const RouteKeyV6& key, NhpItemV6* items, uint32_t capacity,
                        uint32_t* flags);
    uint32_t bindArp(ArpEntry& entry);
    uint32_t ndByKey(ArpEntry& entry);
    void learnArp(const ArpEntry& entry);
    void learnNd(const NdMissData& data);
    uint32_t vsiOf(uint32_t ifIndex, uint32_t* vsi);
    bool supportsErspan(uint32_t ifIndex);
    // What the last route answer's records cannot hold, for the journal:
    // "gwN=ADDR" for each next hop N (from 1) whose gateway is of the other
    // family (written as the destination, not valid); empty when none.
    const std::string& routeNote() const { return routeNote_; }
    bool linkUp(uint32_t port);
    // Learning as the services ask for it: the kernel resolves on its own once
    // asked, so there is nothing pending to stop.
    void stopArpMiss(uint32_t) {}
    void saveArpMiss(uint32_t, const ArpEntry& entry) { learnArp(entry); }
    void triggerNdMiss(const NdMissData& data, uint32_t) { learnNd(data); }

    // The link table follows the kernel by itself: the link notifications
    // waiting on a socket of its own are applied before every answer about
    // a link (so each sees every change the kernel has told of), and on a
    // loss of them (ENOBUFS) the table is dumped again. A loop that
    // reads notifications anyway may hand each message here as well; any
    // message that is not about a link is ignored.
    void onNotification(const nlmsghdr& nlh);
    // A full re-dump of the links, as after an overrun of the
    // notifications. 0 or the errno (the failure is kept as well).
    int resyncLinks();
    // One interface as the table has it (asked of the kernel on a miss);
    // null when the kernel has none. Valid until the next call on this.
    const KernelLink* link(uint32_t ifIndex);
    const LinkTable& linkTable() const { return links_; }

    // Where a neighbour with this MAC behind the L3 interface leaves.
    bool outPortOf(uint32_t ifIndex, const MacAddr& mac, OutPort& out);
    std::string interfaceName(uint32_t ifIndex);

    // The first request the kernel failed for a reason other than "none"
    // (no route, no neighbour, no interface), with what was asked.
    const std::string& failure() const { return failure_; }
    void clearFailure() { failure_.clear(); }

    // What this kernel lacks of what the platform asks for ("fibmatch",
    // "neighbour get"), empty when nothing.
    std::string missingFeatures();

    RtNetlink& netlink() { return *netlink_; }
    const KernelL3Config& config() const { return config_; }
    bool vrfMapped(uint32_t vrfIndex) const;

    // The instance the C services answer from (none: no routes, no
    // neighbours, no interfaces).
    static KernelL3* current();
    static void setCurrent(KernelL3* l3);

private:
    KernelL3(std::unique_ptr<RtNetlink> netlink, std::unique_ptr<RtNetlink> linkEvents,
             KernelL3Config config)
        : netlink_(std::move(netlink)),
          linkEvents_(std::move(linkEvents)),
          config_(std::move(config))
    {
    }
    // Applies the link notifications waiting on linkEvents_.
    void followLinks();
    bool routeOf(const IpAddr& destination, uint32_t vrfIndex, KernelRoute& route);
    uint32_t neighbourOf(ArpEntry& entry, const IpAddr& addr);
    void fail(const std::string& what, int err);
    void noteGateways(const KernelRoute& route, uint32_t count);

    std::unique_ptr<RtNetlink> netlink_;
    std::unique_ptr<RtNetlink> linkEvents_;
    LinkTable links_;
    KernelL3Config config_;
    std::map<uint32_t, uint32_t> vrfIfIndex_{};
    std::string failure_{};
    std::string routeNote_{};
};

}  // namespace erspan_linux

#endif
