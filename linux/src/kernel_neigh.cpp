// SPDX-License-Identifier: Apache-2.0
// RTM_GETNEIGH for one entry, RTM_NEWNEIGH with NTF_USE to start a
// resolution, and the AF_BRIDGE neighbour dump of one bridge (its FDB).
#include "erspan_linux/kernel_neigh.h"

#include <libmnl/libmnl.h>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace erspan_linux {
namespace {

// Asks the kernel about neighbours: the state and MAC address of one entry, the start of a
// resolution, and the bridge port behind a MAC address. Each call builds a request with an ndmsg
// header and runs it through RtNetlink::request; the callbacks that read entries copy that header
// out and index the attributes by type before picking fields. The attribute pointers refer to the
// message and are used only inside the callback. The remaining functions turn addresses and state
// bits into text or a yes-or-no answer.
struct Attrs {
    const nlattr* at[NDA_MAX + 1] = {};
};

int collect(const nlattr* attr, void* data)
{
    const int type = mnl_attr_get_type(attr);
    if (type >= 0 && type <= NDA_MAX) {
        static_cast<Attrs*>(data)->at[type] = attr;
    }
    return MNL_CB_OK;
}

bool readMac(const nlattr* attr, MacAddr& mac)
{
    // Covers an absent attribute as well as an address of another length; in both cases mac is
    // left as it was.
    if (attr == nullptr || mnl_attr_get_payload_len(attr) != mac.size()) {
        return false;
    }
    std::memcpy(mac.data(), mnl_attr_get_payload(attr), mac.size());
    return true;
}

ndmsg headerOf(const nlmsghdr& nlh)
{
    ndmsg ndm{};
    std::memcpy(&ndm, mnl_nlmsg_get_payload(&nlh), sizeof ndm);
    return ndm;
}

}  // namespace

std::string formatMac(const MacAddr& mac)
{
    // Twelve hex digits, five colons and the terminating null make 18.
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

bool neighbourUsable(uint16_t state)
{
    // STALE, DELAY and PROBE entries still hold an address that the kernel sends to while it is
    // being confirmed. INCOMPLETE and FAILED have none to use.
    constexpr uint16_t usable =
        NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT | NUD_NOARP;
    return (state & usable) != 0;
}

std::string neighbourStateName(uint16_t state)
{
    static const struct {
        uint16_t bit;
        const char* name;
    } names[] = {{NUD_INCOMPLETE, "INCOMPLETE"}, {NUD_REACHABLE, "REACHABLE"},
                 {NUD_STALE, "STALE"},           {NUD_DELAY, "DELAY"},
                 {NUD_PROBE, "PROBE"},           {NUD_FAILED, "FAILED"},
                 {NUD_NOARP, "NOARP"},           {NUD_PERMANENT, "PERMANENT"}};
    std::string text;
    for (const auto& n : names) {
        if ((state & n.bit) != 0) {
            // The state is a bit mask, so several names can apply; they are joined by spaces in
            // table order. NUD_STALE | NUD_PERMANENT gives "STALE PERMANENT", and a state with no
            // listed bit ends as "NONE".
            text += text.empty() ? n.name : std::string(" ") + n.name;
        }
    }
    return text.empty() ? "NONE" : text;
}

int getNeighbour(RtNetlink& netlink, uint32_t ifIndex, const IpAddr& addr,
                 KernelNeighbour& neighbour)
{
    // Cleared before asking, so a failed look-up leaves no entry from an earlier call.
    neighbour = KernelNeighbour{};
    NetlinkRequest request(RTM_GETNEIGH, NLM_F_REQUEST);
    ndmsg& ndm = request.header<ndmsg>();
    ndm.ndm_family = static_cast<uint8_t>(addr.family);
    ndm.ndm_ifindex = static_cast<int>(ifIndex);
    request.putBytes(NDA_DST, addr.bytes, addr.size());
    int parsed = ENODATA;
    const int err = netlink.request(request, [&](const nlmsghdr& nlh) {
        if (parsed != ENODATA || nlh.nlmsg_type != RTM_NEWNEIGH) {
            return;
        }
        neighbour.state = headerOf(nlh).ndm_state;
        Attrs tb;
        mnl_attr_parse(&nlh, sizeof(ndmsg), collect, &tb);
        // An entry still being resolved carries no link-layer address: the call then succeeds with
        // hasMac false, and callers must check it before using mac.
        neighbour.hasMac = readMac(tb.at[NDA_LLADDR], neighbour.mac);
        parsed = 0;
    });
    return err != 0 ? err : parsed;
}

int solicitNeighbour(RtNetlink& netlink, uint32_t ifIndex, const IpAddr& addr)
{
    // Create and replace together let the request work whether or not the entry already exists.
    NetlinkRequest request(RTM_NEWNEIGH, NLM_F_REQUEST | NLM_F_CREATE | NLM_F_REPLACE);
    ndmsg& ndm = request.header<ndmsg>();
    ndm.ndm_family = static_cast<uint8_t>(addr.family);
    ndm.ndm_ifindex = static_cast<int>(ifIndex);
    // With NTF_USE the state is not written: the entry is created empty and
    // the kernel's own state machine probes it.
    ndm.ndm_state = NUD_NONE;
    ndm.ndm_flags = NTF_USE;
    request.putBytes(NDA_DST, addr.bytes, addr.size());
    // No data is expected back; the kernel's acknowledgement alone decides the result.
    return netlink.request(request, [](const nlmsghdr&) {});
}

int bridgePortOf(RtNetlink& netlink, uint32_t bridge, const MacAddr& mac, uint16_t vlan,
                 uint32_t* port)
{
    NetlinkRequest request(RTM_GETNEIGH, NLM_F_REQUEST | NLM_F_DUMP);
    request.header<ndmsg>().ndm_family = AF_BRIDGE;
    request.putU32(NDA_MASTER, bridge);
    // Interface indexes start at 1, so 0 can stand for "not found". After a match the rest of the
    // dump is still received, but ignored.
    uint32_t found = 0;
    const int err = netlink.request(request, [&](const nlmsghdr& nlh) {
        if (found != 0 || nlh.nlmsg_type != RTM_NEWNEIGH) {
            return;
        }
        const ndmsg ndm = headerOf(nlh);
        Attrs tb;
        mnl_attr_parse(&nlh, sizeof(ndmsg), collect, &tb);
        MacAddr entryMac{};
        const uint16_t entryVlan =
            tb.at[NDA_VLAN] != nullptr ? mnl_attr_get_u16(tb.at[NDA_VLAN]) : 0;
        // The bridge's own addresses are entries on the bridge itself.
        const auto entryPort = static_cast<uint32_t>(ndm.ndm_ifindex);
        if (entryPort == bridge || !readMac(tb.at[NDA_LLADDR], entryMac) || entryMac != mac) {
            return;
        }
        // A vlan of 0 matches the address in whichever VLAN comes first. Otherwise the VLAN must
        // be equal: an entry without NDA_VLAN counts as 0, so it does not match a search for VLAN
        // 10.
        if (vlan == 0 || entryVlan == vlan) {
            found = entryPort;
        }
    });
    if (err != 0) {
        return err;
    }
    // The port is written only on success; on ENOENT or a request error the caller's value stays.
    if (found == 0) {
        return ENOENT;
    }
    *port = found;
    return 0;
}

}  // namespace erspan_linux
