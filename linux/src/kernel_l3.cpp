// SPDX-License-Identifier: Apache-2.0
// The kernel's answers in the records of the L3 service (mapping in
// kernel_l3.h). Every answer asks the kernel afresh: a refresh must see the
// network as it is at that tick, and the kernel's look-ups are cheaper than
// keeping a copy of its tables in step.
#include "erspan_linux/kernel_l3.h"

#include <linux/neighbour.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/codes.h"

namespace erspan_linux {
namespace {

KernelL3*& currentInstance()
{
    static KernelL3* instance = nullptr;
    return instance;
}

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
    std::unique_ptr<KernelL3> l3(new KernelL3(std::move(netlink), config));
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

void KernelL3::setCurrent(KernelL3* l3)
{
    currentInstance() = l3;
}

void KernelL3::fail(const std::string& what, int err)
{
    if (failure_.empty()) {
        failure_ = what + ": " + errnoText(err);
    }
}

bool KernelL3::vrfMapped(uint32_t vrfIndex) const
{
    return vrfIndex == 0 || vrfIfIndex_.contains(vrfIndex);
}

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

uint32_t KernelL3::nextHops(const RouteKey& key, NhpItem* items, uint32_t capacity, uint32_t* flags)
{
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
    return count;
}

uint32_t KernelL3::nextHopsV6(const RouteKeyV6& key, NhpItemV6* items, uint32_t capacity,
                              uint32_t* flags)
{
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
    return count;
}

PortPlan planOutPort(const KernelLink& l3, const KernelLink& carrier)
{
    PortPlan plan;
    plan.out = l3.isVlan() ? OutPort{l3.lower, l3.vlanId} : OutPort{l3.ifIndex, 0};
    if (carrier.isBridge()) {
        // The bridge forwards by its FDB: the port that learnt the
        // neighbour's MAC, in the VLAN when the bridge filters them.
        plan.fdbBridge = carrier.ifIndex;
        plan.fdbVlan = l3.isVlan() && carrier.vlanFiltering ? l3.vlanId : 0;
    }
    return plan;
}

bool KernelL3::outPortOf(uint32_t ifIndex, const MacAddr& mac, OutPort& out)
{
    KernelLink link;
    int err = getLink(*netlink_, ifIndex, link);
    if (err != 0) {
        if (!isNoSuch(err)) {
            fail("link get " + std::to_string(ifIndex), err);
        }
        return false;
    }
    KernelLink carrier = link;
    if (link.isVlan() && getLink(*netlink_, link.lower, carrier) != 0) {
        return false;
    }
    const PortPlan plan = planOutPort(link, carrier);
    out = plan.out;
    if (plan.fdbBridge == 0) {
        return true;
    }
    err = bridgePortOf(*netlink_, plan.fdbBridge, mac, plan.fdbVlan, &out.port);
    if (err != 0 && !isNoSuch(err)) {
        fail("bridge fdb of " + carrier.name, err);
    }
    return err == 0;
}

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
    const bool macKnown = neighbour.hasMac || (neighbour.state & NUD_NOARP) != 0;
    OutPort out;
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

uint32_t KernelL3::ndByKey(ArpEntry& entry)
{
    const uint32_t result = neighbourOf(entry, ipv6FromKey(entry.ipAddr));
    if (result == sim::code::kOk) {
        entry.ndFlags = static_cast<uint8_t>(entry.ndFlags | ERSPAN_ND_FLAG_USABLE);
    }
    return result;
}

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
    KernelLink link;
    const int err = getLink(*netlink_, ifIndex, link);
    if (err != 0) {
        if (!isNoSuch(err)) {
            fail("link get " + std::to_string(ifIndex), err);
        }
        return sim::code::kNoVsi;
    }
    *vsi = link.isVlan() ? link.vlanId : kVsiBase + ifIndex;
    return sim::code::kOk;
}

bool KernelL3::supportsErspan(uint32_t ifIndex)
{
    KernelLink link;
    const int err = getLink(*netlink_, ifIndex, link);
    if (err != 0) {
        if (!isNoSuch(err)) {
            fail("link get " + std::to_string(ifIndex), err);
        }
        return false;
    }
    return !config_.noErspan.contains(link.name);
}

bool KernelL3::linkUp(uint32_t port)
{
    KernelLink link;
    const int err = getLink(*netlink_, port, link);
    if (err != 0 && !isNoSuch(err)) {
        fail("link get " + std::to_string(port), err);
    }
    return err == 0 && link.up();
}

std::string KernelL3::interfaceName(uint32_t ifIndex)
{
    KernelLink link;
    return getLink(*netlink_, ifIndex, link) == 0 ? link.name : std::to_string(ifIndex);
}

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
