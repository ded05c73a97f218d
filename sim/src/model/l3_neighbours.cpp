// SPDX-License-Identifier: Apache-2.0
// Neighbour tables of the L3 service and neighbour learning.
//
// Entries are found by the key fields the library writes into an ArpEntry:
// (vrId, vrfIndex), the L3 interface and the address (IPv4 in word 0, IPv6
// in key form). Only the result fields a real service fills are written
// back, so whatever else the library left in the entry stays as it was.
#include <algorithm>

#include "sim/codes.h"
#include "sim/l3.h"

namespace sim {
namespace {

// Separates installed neighbours from hosts that could be learnt. bindArp and ndByKey answer from
// the installed tables only. After a failed lookup, saveArpMiss or triggerNdMiss queues the
// request, and learnPending later copies each host that matches a queued request into the
// installed tables, where the next lookup finds it. IPv4 and IPv6 have separate tables but share
// one key type, so all paths must build keys the same way.
void copyMac(const Mac& mac, uint8_t* out)
{
    std::copy(mac.begin(), mac.end(), out);
}

}  // namespace

L3Service::NeighbourKey L3Service::arpKey(Vrf vrf, uint32_t ifIndex, uint32_t ip)
{
    // The three unused words are zero here and in keyOfEntry; if they differed, an entry stored by
    // setArp would not be found by bindArp.
    return NeighbourKey{vrf, ifIndex, Ipv6Key{ip, 0, 0, 0}};
}

L3Service::NeighbourKey L3Service::keyOfEntry(const ArpEntry& entry, bool nd)
{
    NeighbourKey k{Vrf{entry.vrId, entry.vrfIndex}, entry.ifIndex, {}};
    if (nd) {
        std::copy(entry.ipAddr, entry.ipAddr + 4, k.ip.begin());
    } else {
        // Only word 0 is read, since the others may hold leftovers that would spoil the match.
        k.ip[0] = entry.ipAddr[0];
    }
    return k;
}

void L3Service::setArp(Vrf vrf, uint32_t ifIndex, uint32_t ip, ArpNeighbour neighbour)
{
    arp_[arpKey(vrf, ifIndex, ip)] = neighbour;
}

bool L3Service::removeArp(Vrf vrf, uint32_t ifIndex, uint32_t ip)
{
    return arp_.erase(arpKey(vrf, ifIndex, ip)) != 0;
}

// Points into the table, so changes made through it show in the next bindArp. Null when there is
// no such neighbour.
ArpNeighbour* L3Service::arp(Vrf vrf, uint32_t ifIndex, uint32_t ip)
{
    const auto found = arp_.find(arpKey(vrf, ifIndex, ip));
    return found == arp_.end() ? nullptr : &found->second;
}

void L3Service::setNd(Vrf vrf, uint32_t ifIndex, const Ipv6Key& ip, NdNeighbour neighbour)
{
    nd_[NeighbourKey{vrf, ifIndex, ip}] = neighbour;
}

bool L3Service::removeNd(Vrf vrf, uint32_t ifIndex, const Ipv6Key& ip)
{
    return nd_.erase(NeighbourKey{vrf, ifIndex, ip}) != 0;
}

NdNeighbour* L3Service::nd(Vrf vrf, uint32_t ifIndex, const Ipv6Key& ip)
{
    const auto found = nd_.find(NeighbourKey{vrf, ifIndex, ip});
    return found == nd_.end() ? nullptr : &found->second;
}

uint32_t L3Service::bindArp(ArpEntry& entry) const
{
    const auto found = arp_.find(keyOfEntry(entry, false));
    // On a miss the entry is left exactly as it came in.
    if (found == arp_.end()) {
        return code::kNoNeighbour;
    }
    const ArpNeighbour& n = found->second;
    copyMac(n.mac, entry.mac);
    entry.arpType = n.arpType;
    entry.outIfIndex = n.outIfIndex;
    entry.tag = n.tag;
    entry.attr = n.attr;
    return code::kOk;
}

uint32_t L3Service::ndByKey(ArpEntry& entry) const
{
    const auto found = nd_.find(keyOfEntry(entry, true));
    if (found == nd_.end()) {
        return code::kNoNeighbour;
    }
    const NdNeighbour& n = found->second;
    copyMac(n.mac, entry.mac);
    entry.ndFlags = n.ndFlags;
    entry.outIfIndex = n.outIfIndex;
    entry.tag = n.tag;
    entry.attr = n.attr;
    return code::kOk;
}

// The host stays invisible to bindArp until a miss for the same VRF, interface and address is
// learnt.
void L3Service::addHost(Host4 host)
{
    hosts4_[arpKey(host.vrf, host.ifIndex, host.ip)] = host.neighbour;
}

void L3Service::addHost6(Host6 host)
{
    host.neighbour.ndFlags |= kNdUsable;  // a learnt ND entry is complete
    hosts6_[NeighbourKey{host.vrf, host.ifIndex, host.ip}] = host.neighbour;
}

namespace {

template <class T>
void keepLatest(std::deque<T>& list, T item)
{
    list.push_back(std::move(item));
    // Trimming after the push keeps the newest kMissHistory items and drops the oldest.
    if (list.size() > L3Service::kMissHistory) {
        list.pop_front();
    }
}

}  // namespace

void L3Service::stopArpMiss(uint32_t obIndex)
{
    keepLatest(stops_, obIndex);
    // Cancels the wait, so learnPending skips this observe index; one with nothing pending is no
    // error.
    pendingArp_.erase(obIndex);
}

void L3Service::saveArpMiss(uint32_t obIndex, const ArpEntry& entry)
{
    keepLatest(arpMisses_, ArpMissHandOff{obIndex, entry});
    // One wait per observe index: a newer miss replaces the older one here, while the history
    // keeps both.
    pendingArp_[obIndex] = entry;
}

void L3Service::triggerNdMiss(const NdMissData& data, uint32_t op)
{
    keepLatest(ndMisses_, NdMissRequest{data, op});
    // Requests queue up without being merged, so a repeated one is learnt and reported again. The
    // op goes only into the history and has no effect on learning.
    pendingNd_.push_back(data);
}

std::optional<Learnt> L3Service::learnArp(const ArpEntry& entry)
{
    const NeighbourKey k = keyOfEntry(entry, false);
    const auto host = hosts4_.find(k);
    if (host == hosts4_.end()) {
        return std::nullopt;
    }
    // Overwrites a neighbour already installed under this key.
    arp_[k] = host->second;
    // The first field tells the families apart: 0 for ARP, 1 for ND.
    return Learnt{0, k.vrf, k.ifIndex, k.ip};
}

std::optional<Learnt> L3Service::learnNd(const NdMissData& data)
{
    NeighbourKey k{Vrf{data.vrId, data.vrfIndex}, data.ifIndex, {}};
    std::copy(data.ipAddr, data.ipAddr + 4, k.ip.begin());
    const auto host = hosts6_.find(k);
    if (host == hosts6_.end()) {
        return std::nullopt;
    }
    nd_[k] = host->second;
    return Learnt{1, k.vrf, k.ifIndex, k.ip};
}

std::vector<Learnt> L3Service::learnPending()
{
    std::vector<Learnt> learnt;
    for (const auto& [obIndex, entry] : pendingArp_) {
        if (auto one = learnArp(entry)) {
            learnt.push_back(*one);
        }
    }
    for (const NdMissData& data : pendingNd_) {
        if (auto one = learnNd(data)) {
            learnt.push_back(*one);
        }
    }
    // Requests that matched no host are dropped too, so a host added afterwards is learnt only
    // after a new miss.
    pendingArp_.clear();
    pendingNd_.clear();
    return learnt;
}

}  // namespace sim
