// SPDX-License-Identifier: Apache-2.0
// The L3 service of one board: route tables per VRF, neighbour tables per L3
// interface, L3 interfaces and ports, neighbour learning.
//
// Unknown things answer "no": an L3 interface never declared does not carry
// ERSPAN and has no VSI, a port never declared is down. Neighbour learning
// is deferred as on a real network: after an ARP-miss hand-off or an ND-miss
// request for an address that a declared host answers, the entry is learnt
// when the mirror core pumps, after the library call that asked returns. One
// ARP miss is pending per observe index (a stop cancels it, a hand-off
// replaces it); every ND-miss request is pending until learnt. The lists of
// stops, hand-offs and requests keep the latest kMissHistory of each, so that
// a refresh stopping every record's miss on every tick runs in constant memory.
#ifndef ERSPAN_SIM_L3_H
#define ERSPAN_SIM_L3_H

#include <compare>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "erspan_records.h"
#include "sim/addr.h"
#include "sim/fib.h"

namespace sim {

struct Vrf {
    uint32_t vrId = 0;
    uint32_t vrfIndex = 0;
    auto operator<=>(const Vrf&) const = default;
};

inline constexpr uint8_t kArpTypeFake = 2;
inline constexpr uint8_t kNdUsable = 0x1;

struct ArpNeighbour {
    Mac mac{};
    uint8_t arpType = 0;  // 2 = fake entry
    uint32_t outIfIndex = 0;
    uint16_t tag = 0;
    uint32_t attr = 0;
};

struct NdNeighbour {
    Mac mac{};
    uint8_t ndFlags = kNdUsable;
    uint32_t outIfIndex = 0;
    uint16_t tag = 0;
    uint32_t attr = 0;
};

struct L3Interface {
    bool erspanSupport = true;
    std::optional<uint32_t> vsi{};
};

// An address that answers neighbour learning behind an L3 interface.
struct Host4 {
    Vrf vrf{};
    uint32_t ifIndex = 0;
    uint32_t ip = 0;
    ArpNeighbour neighbour{};
};

struct Host6 {
    Vrf vrf{};
    uint32_t ifIndex = 0;
    Ipv6Key ip{};
    NdNeighbour neighbour{};
};

struct ArpMissHandOff {
    uint32_t obIndex = 0;
    ArpEntry entry{};
};

struct NdMissRequest {
    NdMissData data{};
    uint32_t op = 0;
};

struct Learnt {
    uint32_t family = 0;  // 0 ARP, 1 ND
    Vrf vrf{};
    uint32_t ifIndex = 0;
    Ipv6Key ip{};  // ARP: word 0
};

class L3Service {
public:
    // Routes. Text prefixes as in sim/addr.h.
    Fib4& fib4(Vrf vrf) { return fib4_[vrf]; }
    Fib6& fib6(Vrf vrf) { return fib6_[vrf]; }
    void addRoute(Vrf vrf, std::string_view prefix, std::vector<NextHop4> nextHops,
                  uint32_t flags = 0);
    void addRoute6(Vrf vrf, std::string_view prefix, std::vector<NextHop6> nextHops,
                   uint32_t flags = 0);
    bool removeRoute(Vrf vrf, std::string_view prefix);
    bool removeRoute6(Vrf vrf, std::string_view prefix);

    // Neighbours, keyed by (VRF, L3 interface, address); set adds or replaces.
    void setArp(Vrf vrf, uint32_t ifIndex, uint32_t ip, ArpNeighbour neighbour);
    bool removeArp(Vrf vrf, uint32_t ifIndex, uint32_t ip);
    ArpNeighbour* arp(Vrf vrf, uint32_t ifIndex, uint32_t ip);
    void setNd(Vrf vrf, uint32_t ifIndex, const Ipv6Key& ip, NdNeighbour neighbour);
    bool removeNd(Vrf vrf, uint32_t ifIndex, const Ipv6Key& ip);
    NdNeighbour* nd(Vrf vrf, uint32_t ifIndex, const Ipv6Key& ip);

    // L3 interfaces and ports.
    void addInterface(uint32_t ifIndex, std::optional<uint32_t> vsi, bool erspanSupport = true);
    void setErspanSupport(uint32_t ifIndex, bool on);
    void setVsi(uint32_t ifIndex, std::optional<uint32_t> vsi);
    void addPort(uint32_t port, bool up = true) { ports_[port] = up; }
    void setLink(uint32_t port, bool up) { ports_[port] = up; }

    // Hosts that answer learning.
    void addHost(Host4 host);
    void addHost6(Host6 host);

    // The answers behind the services.
    uint32_t nextHops(const RouteKey& key, NhpItem* items, uint32_t capacity,
                      uint32_t* flags) const;
    uint32_t nextHopsV6(const RouteKeyV6& key, NhpItemV6* items, uint32_t capacity,
                        uint32_t* flags) const;
    uint32_t bindArp(ArpEntry& entry) const;
    uint32_t ndByKey(ArpEntry& entry) const;
    bool supportsErspan(uint32_t ifIndex) const;
    uint32_t vsiOf(uint32_t ifIndex, uint32_t* vsi) const;
    bool linkUp(uint32_t port) const;

    void stopArpMiss(uint32_t obIndex);
    void saveArpMiss(uint32_t obIndex, const ArpEntry& entry);
    void triggerNdMiss(const NdMissData& data, uint32_t op);
    static constexpr size_t kMissHistory = 256;
    const std::deque<uint32_t>& arpMissStops() const { return stops_; }
    const std::deque<ArpMissHandOff>& arpMisses() const { return arpMisses_; }
    const std::deque<NdMissRequest>& ndMisses() const { return ndMisses_; }

    bool learningPending() const { return !pendingArp_.empty() || !pendingNd_.empty(); }
    // Learns what the hosts answer to the pending misses; returns what was learnt.
    std::vector<Learnt> learnPending();

    struct NeighbourKey {
        Vrf vrf{};
        uint32_t ifIndex = 0;
        Ipv6Key ip{};  // ARP: word 0
        auto operator<=>(const NeighbourKey&) const = default;
    };
    // The tables as they stand, for readers that list them.
    const std::map<Vrf, Fib4>& fib4s() const { return fib4_; }
    const std::map<Vrf, Fib6>& fib6s() const { return fib6_; }
    const std::map<NeighbourKey, ArpNeighbour>& arpTable() const { return arp_; }
    const std::map<NeighbourKey, NdNeighbour>& ndTable() const { return nd_; }
    const std::map<NeighbourKey, ArpNeighbour>& hosts4() const { return hosts4_; }
    const std::map<NeighbourKey, NdNeighbour>& hosts6() const { return hosts6_; }
    const std::map<uint32_t, L3Interface>& interfaces() const { return interfaces_; }
    const std::map<uint32_t, bool>& ports() const { return ports_; }

private:
    static NeighbourKey arpKey(Vrf vrf, uint32_t ifIndex, uint32_t ip);
    static NeighbourKey keyOfEntry(const ArpEntry& entry, bool nd);
    std::optional<Learnt> learnArp(const ArpEntry& entry);
    std::optional<Learnt> learnNd(const NdMissData& data);

    std::map<Vrf, Fib4> fib4_;
    std::map<Vrf, Fib6> fib6_;
    std::map<NeighbourKey, ArpNeighbour> arp_;
    std::map<NeighbourKey, NdNeighbour> nd_;
    std::map<uint32_t, L3Interface> interfaces_;
    std::map<uint32_t, bool> ports_;
    std::map<NeighbourKey, ArpNeighbour> hosts4_;
    std::map<NeighbourKey, NdNeighbour> hosts6_;
    std::deque<uint32_t> stops_;
    std::deque<ArpMissHandOff> arpMisses_;
    std::deque<NdMissRequest> ndMisses_;
    std::map<uint32_t, ArpEntry> pendingArp_;  // by observe index
    std::vector<NdMissData> pendingNd_;
};

}  // namespace sim

#endif
