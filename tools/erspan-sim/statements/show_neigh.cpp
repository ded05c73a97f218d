// SPDX-License-Identifier: Apache-2.0
// show neigh: each board's ARP and ND entries and the hosts that answer
// neighbour learning, a line each as neigh add and host take them.
#include "show_text.h"
#include "statement_family.h"

#include "sim/board.h"

namespace erspan_sim {
namespace {

using Key = sim::L3Service::NeighbourKey;

// An IPv4 key keeps its whole address in the first element of `ip`, so only `ip[0]` is formatted.
// The fake mark is added only for an entry of that ARP type.
std::string arpText(const Key& k, const sim::ArpNeighbour& n)
{
    return sim::formatIpv4(k.ip[0]) + " dev " + num(k.ifIndex) + vrfText(k.vrf) + " lladdr " +
           macText(n.mac) + " port " + num(n.outIfIndex) + " tag " + num(n.tag) + " attr " +
           num(n.attr) + (n.arpType == sim::kArpTypeFake ? " fake" : "");
}

// The IPv6 formatter takes a pointer to the key's array, as the address spans more than one
// element. The text marks the exception, an entry whose usable bit is clear, while the row in
// `neighbours` says yes or no.
std::string ndText(const Key& k, const sim::NdNeighbour& n)
{
    return sim::formatIpv6Key(k.ip.data()) + " dev " + num(k.ifIndex) + vrfText(k.vrf) +
           " lladdr " + macText(n.mac) + " port " + num(n.outIfIndex) + " tag " + num(n.tag) +
           " attr " + num(n.attr) + ((n.ndFlags & sim::kNdUsable) == 0 ? " unusable" : "");
}

// A template because ARP and ND entries are separate types that share the member names read here.
// The address comes in as text, since the caller knows how its family is formatted.
template <class Neighbour>
Values neighbourValues(const char* family, const std::string& ip, const Key& k, const Neighbour& n)
{
    return {{"family", family},           {"ip", ip},
            {"dev", num(k.ifIndex)},      {"vr", num(k.vrf.vrId)},
            {"vrf", num(k.vrf.vrfIndex)}, {"mac", macText(n.mac)},
            {"port", num(n.outIfIndex)},  {"tag", num(n.tag)},
            {"attr", num(n.attr)}};
}

// Walks the learned ARP and ND entries first, then the hosts that answer learning, IPv4 before
// IPv6. The thing name, `neighbour` or `host`, tells the two sorts of row apart.
Shown neighbours(sim::Board& b)
{
    const sim::L3Service& l3 = b.l3();
    Shown shown;
    // Adds a line and its row together, so the two lists stay the same length and in the same
    // order.
    const auto line = [&](std::string text, std::string thing, Values fields) {
        shown.lines.push_back(std::move(text));
        shown.rows.emplace_back(std::move(thing), std::move(fields));
    };
    for (const auto& [k, n] : l3.arpTable()) {
        Values v = neighbourValues("arp", sim::formatIpv4(k.ip[0]), k, n);
        // The last field depends on the family: `fake` for ARP, `usable` for ND.
        v.emplace_back("fake", n.arpType == sim::kArpTypeFake ? "yes" : "no");
        line("arp " + arpText(k, n), "neighbour", std::move(v));
    }
    for (const auto& [k, n] : l3.ndTable()) {
        Values v = neighbourValues("nd", sim::formatIpv6Key(k.ip.data()), k, n);
        v.emplace_back("usable", (n.ndFlags & sim::kNdUsable) != 0 ? "yes" : "no");
        line("nd " + ndText(k, n), "neighbour", std::move(v));
    }
    // Host rows hold only the shared fields; a fake or unusable mark shows in their text alone.
    for (const auto& [k, n] : l3.hosts4()) {
        line("host " + arpText(k, n), "host",
             neighbourValues("arp", sim::formatIpv4(k.ip[0]), k, n));
    }
    for (const auto& [k, n] : l3.hosts6()) {
        line("host " + ndText(k, n), "host",
             neighbourValues("nd", sim::formatIpv6Key(k.ip.data()), k, n));
    }
    return shown;
}

void run(Runner& runner, const Statement& s)
{
    showEachBoard(runner, s, neighbours);
}

}  // namespace

const StatementFamily& statementFamily_show_neigh()
{
    static const StatementFamily kFamily{
        kTellingSection + 80,
        {
            {"show neigh", "", "show neigh",
             "ARP and ND entries, and the hosts that answer learning.", BoardRule::Every, false,
             parseNoWords, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
