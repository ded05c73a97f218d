// SPDX-License-Identifier: Apache-2.0
// The kernel's answers in the records of the L3 service (mapping in
// kernel_l3.h). Routes and neighbours are asked afresh for every record: a
// refresh must see them as they are at that tick, and the kernel's look-up
// of one is cheaper than keeping a copy of a million routes in step. The
// links, asked several times per record and changing seldom, come from a
// table kept by the kernel's link notifications.
#include "erspan_linux/kernel_l3.h"

#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/codes.h"

namespace erspan_linux {
namespace {

// Answers questions about routes, neighbours, output ports and link state by asking the kernel
// over one netlink socket and converting each reply into the caller's records. KernelL3::open()
// comes first: it checks the configured interfaces and stores the VRF device indexes that later
// route look-ups need. A neighbour answer chains several requests: the neighbour entry, its
// interface, the device under a VLAN interface, and a bridge's forwarding table if there is one.
// "Not there" becomes a plain negative result, while errors passed to fail() are kept in failure_.
// The instance is shared through one process-wide pointer, null until setCurrent() sets it.
KernelL3*& currentInstance()
{
    static KernelL3* instance = nullptr;
    return instance;
}

// Compares the major number first and the minor only on a tie. For 4.13, a release "6.1.0" passes
// because 6 > 4 although 1 < 13, and "4.9.0" does not pass.
bool kernelAtLeast(int major, int minor)
{
    utsname name{};
    int haveMajor = 0;
    int haveMinor = 0;
    if (uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &haveMajor, &haveMinor) != 2) {
        return true;  // cannot tell: let the first look-up say
    }
    return haveMajor > major || (haveMajor == major && haveMinor >= minor);
}

// A missing entry or interface is an ordinary answer while the network changes, so callers return
// a negative result for these two without calling fail().
bool isNoSuch(int err)
{
    return err == ENOENT || err == ENODEV;
}

}  // namespace

std::unique_ptr<KernelL3> KernelL3::open(const KernelL3Config& config, std::string& error)
{
    std::unique_ptr<RtNetlink> netlink = RtNetlink::open(0, error);
    if (!netlink) {
        return nullptr;
    }
    // Subscribed before the dump, so that no change falls between the two.
    std::unique_ptr<RtNetlink> linkEvents = RtNetlink::open(RTMGRP_LINK, error);
    if (!linkEvents) {
        return nullptr;
    }
    // Not root: the system's default buffer will do, with a dump more often.
    (void)linkEvents->growReceiveBuffer(config.linkEventBuffer);
    std::unique_ptr<KernelL3> l3(new KernelL3(std::move(netlink), std::move(linkEvents), config));
    if (const int err = l3->links_.load(*l3->netlink_); err != 0) {
        error = "cannot read the kernel's interfaces: " + errnoText(err);
        return nullptr;
    }
    for (const auto& [vrfIndex, device] : config.vrfDevices) {
        KernelLink link;
        const int err = getLinkByName(*l3->netlink_, device, link);
        if (err != 0) {
            error = "vrf " + std::to_string(vrfIndex) + ": interface \"" + device +
                    "\": " + (isNoSuch(err) ? "no such interface" : errnoText(err));
            return nullptr;
        }
        if (!link.isVrf()) {
            error = "vrf " + std::to_string(vrfIndex) + ": interface \"" + device +
                    "\" is not a VRF device (kind \"" + link.kind + "\")";
            return nullptr;
        }
        l3->vrfIfIndex_[vrfIndex] = link.ifIndex;
    }
    for (const std::string& name : config.noErspan) {
        KernelLink link;
        const int err = getLinkByName(*l3->netlink_, name, link);
        if (err != 0) {
            error = "interface \"" + name +
                    "\": " + (isNoSuch(err) ? "no such interface" : errnoText(err));
            return nullptr;
        }
    }
    return l3;
}

KernelL3* KernelL3::current()
{
    return currentInstance();
}

// Stores a bare pointer and takes no ownership, so the object must outlive its use through
// current().
void KernelL3::setCurrent(KernelL3* l3)
{
    currentInstance() = l3;
}

// Only the first failure is kept; further ones are dropped for as long as failure_ holds text.
void KernelL3::fail(const std::string& what, int err)
{
    if (failure_.empty()) {
        failure_ = what + ": " + errnoText(err);
    }
}

void KernelL3::onNotification(const nlmsghdr& nlh)
{
    links_.apply(nlh);
}

int KernelL3::resyncLinks()
{
    const int err = links_.load(*netlink_);
    if (err != 0) {
        fail("link dump", err);
    }
    return err;
}

void KernelL3::followLinks()
{
    const int read = linkEvents_->readPending([this](const nlmsghdr& nlh) { onNotification(nlh); });
    if (read != -ENOBUFS) {
        if (read < 0) {
            fail("reading link notifications", -read);
        }
        return;
    }
    // Some were lost: what is still queued is older than a dump taken
    // after it, so it goes first; what comes after the dump is newer.
    while (linkEvents_->readPending([](const nlmsghdr&) {}) == -ENOBUFS) {
    }
    resyncLinks();
}

const KernelLink* KernelL3::link(uint32_t ifIndex)
{
    // A read that finds nothing waiting is a fraction of a request's cost,
    // and every answer then sees each change the kernel has told of.
    followLinks();
    if (const KernelLink* known = links_.find(ifIndex); known != nullptr) {
        return known;
    }
    // Made since the last notification read (or never seen): the kernel says.
    KernelLink asked;
    const int err = getLink(*netlink_, ifIndex, asked);
    if (err != 0) {
        if (!isNoSuch(err)) {
            fail("link get " + std::to_string(ifIndex), err);
        }
        return nullptr;
    }
    links_.put(asked);
    return links_.find(ifIndex);
}

// VRF 0 stands for the default look-up and needs no device, so it counts as mapped without a
// configuration entry.
bool KernelL3::vrfMapped(uint32_t vrfIndex) const
{
    return vrfIndex == 0 || vrfIfIndex_.contains(vrfIndex);
}

// False covers three cases: an unmapped VRF, for which no request is sent, a kernel answer that
// means no route, and a failed request. Only the last is recorded through fail().
bool KernelL3::routeOf(const IpAddr& destination, uint32_t vrfIndex, KernelRoute& route)
{
    RouteQuery query;
    query.destination = destination;
    if (vrfIndex != 0) {
        const auto device = vrfIfIndex_.find(vrfIndex);
        if (device == vrfIfIndex_.end()) {
            return false;
        }
        query.vrfDevice = device->second;
    }
    const int err = fibMatch(*netlink_, query, route);
    if (err != 0 && !isNoRoute(err)) {
        fail("route get fibmatch " + formatIp(destination), err);
    }
    return err == 0;
}

void KernelL3::noteGateways(const KernelRoute& route, uint32_t count)
{
    routeNote_.clear();
    for (uint32_t i = 0; i < count; ++i) {
        const KernelNextHop& hop = route.nextHops[i];
        if (hop.otherFamily && hop.gateway.family != 0) {
            routeNote_ += std::string(routeNote_.empty() ? "" : " ") + "gw" +
                          std::to_string(i + 1) + "=" + formatIp(hop.gateway);
        }
        // The kernel's own reason for a next hop the record cannot use.
        if (hop.dead || hop.linkDown) {
            routeNote_ += std::string(routeNote_.empty() ? "" : " ") + "mark" +
                          std::to_string(i + 1) + "=" + (hop.dead ? "dead" : "linkdown");
        }
    }
}

uint32_t KernelL3::nextHops(const RouteKey& key, NhpItem* items, uint32_t capacity, uint32_t* flags)
{
    routeNote_.clear();
    KernelRoute route;
    if (!routeOf(ipv4FromHost(key.dipV4), key.vrfIndex, route)) {
        return 0;
    }
    uint32_t count = 0;
    for (const KernelNextHop& hop : route.nextHops) {
        if (count == capacity) {
            break;
        }
        NhpItem& item = items[count++];
        item.valid = hop.usable() ? 1u : 0u;
        item.nhIp = hop.hasGateway && !hop.otherFamily ? ipv4ToHost(hop.gateway) : key.dipV4;
        item.ifIndex = hop.ifIndex;
    }
    if (flags != nullptr) {
        *flags = route.direct() ? ERSPAN_ROUTE_FLAG_DIRECT : 0u;
    }
    noteGateways(route, count);
    return count;
}

uint32_t KernelL3::nextHopsV6(const RouteKeyV6& key, NhpItemV6* items, uint32_t capacity,
                              uint32_t* flags)
{
    routeNote_.clear();
    KernelRoute route;
    if (!routeOf(ipv6FromKey(key.dipV6), key.vrfIndex, route)) {
        return 0;
    }
    uint32_t count = 0;
    for (const KernelNextHop& hop : route.nextHops) {
        if (count == capacity) {
            break;
        }
        NhpItemV6& item = items[count++];
        item.valid = hop.usable() ? 1u : 0u;
        if (hop.hasGateway && !hop.otherFamily) {
            ipv6ToKey(hop.gateway, item.nhIp);
        } else {
            std::memcpy(item.nhIp, key.dipV6, sizeof item.nhIp);
        }
        item.ifIndex = hop.ifIndex;
    }
    if (flags != nullptr) {
        *flags = route.direct() ? ERSPAN_ROUTE_FLAG_DIRECT : 0u;
    }
    noteGateways(route, count);
    return count;
}

// Decides without asking the kernel; carrier is the device under a VLAN interface, or l3 itself.
// VLAN 100 on plain device 2 gives port 2, tag 100. On a filtering bridge 5 it gives port 5, tag
// 100, fdbBridge 5 and fdbVlan 100, and outPortOf() then replaces port 5 with the real bridge
// port.
PortPlan planOutPort(const KernelLink& l3, const KernelLink& carrier)
{
    PortPlan plan;
    plan.out = l3.isVlan() ? OutPort{l3.lower, l3.vlanId} : OutPort{l3.ifIndex, 0};
    if (carrier.isBridge()) {
        // The bridge forwards by its FDB: the port that learnt the
        // neighbour's MAC, in the VLAN when the bridge filters them.
        plan.fdbBridge = carrier.ifIndex;
        // 0 makes bridgePortOf() accept any VLAN. A bridge that does not filter learns addresses
        // without a VLAN, so asking for one there would find nothing.
        plan.fdbVlan = l3.isVlan() && carrier.vlanFiltering ? l3.vlanId : 0;
    }
    return plan;
}

bool KernelL3::outPortOf(uint32_t ifIndex, const MacAddr& mac, OutPort& out)
{
    const KernelLink* found = link(ifIndex);
    if (found == nullptr) {
        return false;
    }
    // Copies: a look-up of the carrier may move the table's entries.
    const KernelLink l3 = *found;
    KernelLink carrier = l3;
    if (l3.isVlan()) {
        const KernelLink* lower = link(l3.lower);
        if (lower == nullptr) {
            return false;
        }
        carrier = *lower;
    }
    const PortPlan plan = planOutPort(l3, carrier);
    out = plan.out;
    if (plan.fdbBridge == 0) {
        return true;
    }
    const int err = bridgePortOf(*netlink_, plan.fdbBridge, mac, plan.fdbVlan, &out.port);
    if (err != 0 && !isNoSuch(err)) {
        fail("bridge fdb of " + carrier.name, err);
    }
    return err == 0;
}

// The caller sets entry.ifIndex beforehand. The other fields are written only after every check
// has passed, so a failed look-up leaves the entry as it was.
uint32_t KernelL3::neighbourOf(ArpEntry& entry, const IpAddr& addr)
{
    KernelNeighbour neighbour;
    const int err = getNeighbour(*netlink_, entry.ifIndex, addr, neighbour);
    if (err != 0) {
        if (!isNoSuch(err)) {
            fail("neigh get " + formatIp(addr) + " dev " + std::to_string(entry.ifIndex), err);
        }
        return sim::code::kNoNeighbour;
    }
    // A NOARP entry counts as known even if the kernel gave no link-layer address; the MAC is then
    // all zeroes.
    const bool macKnown = neighbour.hasMac || (neighbour.state & NUD_NOARP) != 0;
    OutPort out;
    // The port comes last because it costs further kernel requests, which an unusable neighbour
    // does not need.
    if (!neighbourUsable(neighbour.state) || !macKnown ||
        !outPortOf(entry.ifIndex, neighbour.mac, out)) {
        return sim::code::kNoNeighbour;
    }
    std::memcpy(entry.mac, neighbour.mac.data(), sizeof entry.mac);
    entry.arpType = 0;
    entry.outIfIndex = out.port;
    entry.tag = out.tag;
    entry.attr = 0;
    return sim::code::kOk;
}

uint32_t KernelL3::bindArp(ArpEntry& entry)
{
    return neighbourOf(entry, ipv4FromHost(entry.ipAddr[0]));
}

// Adds the usable flag on success and keeps the other bits of ndFlags; on failure the flags stay
// as they came in.
uint32_t KernelL3::ndByKey(ArpEntry& entry)
{
    const uint32_t result = neighbourOf(entry, ipv6FromKey(entry.ipAddr));
    if (result == sim::code::kOk) {
        entry.ndFlags = static_cast<uint8_t>(entry.ndFlags | ERSPAN_ND_FLAG_USABLE);
    }
    return result;
}

// Only starts the resolution. The result shows up in a later bindArp(), once the kernel has its
// answer.
void KernelL3::learnArp(const ArpEntry& entry)
{
    const IpAddr addr = ipv4FromHost(entry.ipAddr[0]);
    const int err = solicitNeighbour(*netlink_, entry.ifIndex, addr);
    if (err != 0 && !isNoSuch(err)) {
        fail("neigh use " + formatIp(addr) + " dev " + std::to_string(entry.ifIndex), err);
    }
}

void KernelL3::learnNd(const NdMissData& data)
{
    const IpAddr addr = ipv6FromKey(data.ipAddr);
    const int err = solicitNeighbour(*netlink_, data.ifIndex, addr);
    if (err != 0 && !isNoSuch(err)) {
        fail("neigh use " + formatIp(addr) + " dev " + std::to_string(data.ifIndex), err);
    }
}

uint32_t KernelL3::vsiOf(uint32_t ifIndex, uint32_t* vsi)
{
    const KernelLink* found = link(ifIndex);
    if (found == nullptr) {
        return sim::code::kNoVsi;
    }
    *vsi = found->isVlan() ? found->vlanId : kVsiBase + ifIndex;
    return sim::code::kOk;
}

bool KernelL3::supportsErspan(uint32_t ifIndex)
{
    const KernelLink* found = link(ifIndex);
    return found != nullptr && !config_.noErspan.contains(found->name);
}

bool KernelL3::linkUp(uint32_t port)
{
    const KernelLink* found = link(port);
    return found != nullptr && found->up();
}

std::string KernelL3::interfaceName(uint32_t ifIndex)
{
    const KernelLink* found = link(ifIndex);
    return found != nullptr ? found->name : std::to_string(ifIndex);
}

// Returns a comma-separated list, empty when nothing is missing.
std::string KernelL3::missingFeatures()
{
    std::string missing;
    // Older kernels ignore RTM_F_FIB_MATCH and answer a single resolved
    // path, which looks like a route: only the version tells.
    if (!kernelAtLeast(4, 13)) {
        missing = "fibmatch (route get of the FIB entry, Linux 4.13)";
    }
    KernelNeighbour none;
    const int err = getNeighbour(*netlink_, 1, ipv4FromHost(0x7F000002u), none);
    if (err == EOPNOTSUPP) {
        missing += std::string(missing.empty() ? "" : ", ") +
                   "neighbour get (one entry by address, Linux 4.20)";
    }
    return missing;
}

}  // namespace erspan_linux
