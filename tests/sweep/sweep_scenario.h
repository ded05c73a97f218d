// SPDX-License-Identifier: Apache-2.0
// The fault sweep's scenario: a main board, an SMB and an LPU board with two
// observe ports configured, the buffers an entry point is handed, and the
// next hops the scenario's route tables answer with.
#ifndef ERSPAN_TESTS_SWEEP_SCENARIO_H
#define ERSPAN_TESTS_SWEEP_SCENARIO_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "erspan_api.h"
#include "erspan_test.h"
#include "sim/sim.h"

namespace sweep {

inline constexpr uint32_t kUnexpected = 0xFFFFFFFFu;
inline constexpr const char* kSmb = "smb1";
inline constexpr const char* kLpu = "lpu1";
inline constexpr uint32_t kOb4 = 7;    // the IPv4 observe port
inline constexpr uint32_t kOb6 = 8;    // the IPv6 observe port
inline constexpr uint32_t kObNew = 9;  // an observe index that holds nothing yet

// ---- the injected fault ----

enum class Variant {
    Code,       // the call answers the code
    NullAlloc,  // ZALD_MemAlloc_F answers null
    NoList,     // a list reader fails and hands out no list
    ListLeft,   // a list reader fails and hands out its list all the same
};

struct Injected {
    std::string service{};
    uint32_t call = 0;  // ordinal among the calls of that service in the clean run
    uint32_t code = 0;
    Variant variant = Variant::Code;
};

inline const char* VariantName(Variant v)
{
    switch (v) {
        case Variant::Code:
            return "code";
        case Variant::NullAlloc:
            return "null block";
        case Variant::NoList:
            return "no list";
        case Variant::ListLeft:
            return "list left";
    }
    return "?";
}

// ---- the scenario ----

// One next hop of a route, with the answers its checks get on the main board.
struct Hop {
    uint32_t ifIndex = 0;
    uint32_t vsi = 0;
    uint32_t port = 0;
    uint32_t ip4 = 0;
    sim::Ipv6Key ip6{};
    sim::Mac mac{};
    uint16_t tag = 0;
    uint32_t attr = 0;
    bool hasNeighbour = true;  // ARP / ND entry present
    bool portUp = true;
};

// What the scenario changes after the ports were configured.
enum class Moves {
    None,
    V4FirstPortDown,  // the first IPv4 next hop's port goes down: the answer moves
    V6MacMoved,       // the IPv6 neighbour answers with another MAC
};

// Everything a run hands to the library or compares against.
struct State {
    PortObserveCfg cfg4{};
    PortObserveCfg cfg6{};
    MirrorArp old4{};  // as stored on the main board once the ports were added
    MirrorArp old6{};
    AibRes aib4{};             // the stored pair of the IPv4 port
    std::vector<Hop> hops4{};  // in route order, as the tables now answer
    std::vector<Hop> hops6{};
    std::vector<DynResource> dyn{};

    // The caller's buffers of the entry under test.
    PortObserveCfg cfg{};
    MirrorArp rec{};
    MirrorArp rec2{};
    RouteInfo out{};
    AibRes res{};
    NhpItem items4[2]{};
    NhpItemV6 items6[2]{};
    TimerMsg msg{ERSPAN_TIMER_MSG_TYPE, ERSPAN_TIMER_MSG_VALUE};
    ArpEntry entry{};
    NdMissData miss{};
    ArpMissData arpMiss{};
    uint32_t words[4]{};
};

// A main board, an SMB and an LPU board. The main board reaches
// 10.9.0.0/16 over 10.1.0.1 (L3 interface 10, VSI 500, port 3) and 10.2.0.1
// (interface 11, VSI 501, port 4), both with ARP entries, and
// 2001:db8:9::/48 over fe80::1 (interface 20, no ND entry) and fe80::2
// (interface 21, VSI 601, port 6). Two observe ports are configured through
// the mirror core: 7 towards 10.9.0.9 and 8 towards 2001:db8:9::9, both with
// the ECMP mark, so their records, AIB pairs, holds and bindings exist on
// every board. The main database also holds four dynamic resources.
//
// Every board answers the aib1 flag with 2: when a capacity question fails,
// the fallback keeps aib1 in the pair, so a failed capacity question leaves
// the run's effects those of the clean run.
inline void BuildSwitch(State& s, Moves moves)
{
    sim::Chassis& c = sim::chassis();
    c.addBoard(kSmb, sim::Role::Smb);
    c.addBoard(kLpu, sim::Role::Lpu);
    for (sim::Board* b : c.boards()) {
        b->answers().aib1Flag = 2;
    }
    sim::Board& main = c.board(sim::kMainBoard);
    sim::L3Service& l3 = main.l3();

    Hop a{10, 500, 3, sim::ipv4("10.1.0.1"), {}, sim::mac("00:11:22:33:44:55"), 0x21, 0x31};
    Hop b{11, 501, 4, sim::ipv4("10.2.0.1"), {}, sim::mac("00:66:77:88:99:aa"), 0x22, 0x32};
    Hop c6{20, 600, 5, 0, sim::ipv6Key("fe80::1"), {}, 0, 0, false};
    Hop d6{21, 601, 6, 0, sim::ipv6Key("fe80::2"), sim::mac("00:de:ad:be:ef:02"), 0x42, 0x52};
    for (const Hop* h : {&a, &b, &c6, &d6}) {
        l3.addInterface(h->ifIndex, h->vsi);
        l3.addPort(h->port);
    }
    const sim::Vrf vrf{0, 0};
    l3.addRoute(vrf, "10.9.0.0/16", {{a.ip4, a.ifIndex}, {b.ip4, b.ifIndex}});
    for (const Hop* h : {&a, &b}) {
        l3.setArp(vrf, h->ifIndex, h->ip4, {h->mac, 0, h->port, h->tag, h->attr});
    }
    l3.addRoute6(vrf, "2001:db8:9::/48", {{c6.ip6, c6.ifIndex}, {d6.ip6, d6.ifIndex}});
    l3.setNd(vrf, d6.ifIndex, d6.ip6, {d6.mac, sim::kNdUsable, d6.port, d6.tag, d6.attr});

    s.dyn = {
        {0, 0, 1, 1u << kOb4, 0x201, 0},
        {ERSPAN_DYN_RES_TYPE_SKIPPED, 0, 2, 1u << kOb4, 0x202, 0},
        {0, 0, 3, 1u << kObNew, 0x203, 0},
        {0, 0, 4, 1u << kOb6, 0x204, 0},
    };
    main.db().dynResources() = s.dyn;

    s.cfg4 = erspan_test::V4Config(kOb4, "10.9.0.9");
    s.cfg4.sipV4 = sim::ipv4("192.0.2.1");
    s.cfg4.ecmpMark = 1;
    s.cfg4.hdrParam = 0x1234;
    s.cfg6 = erspan_test::V6Config(kOb6, "2001:db8:9::9");
    const sim::Ipv6Net sip6 = sim::ipv6("2001:db8:1::1");
    std::memcpy(s.cfg6.sipV6, sip6.data(), sizeof s.cfg6.sipV6);
    s.cfg6.ecmpMark = 1;
    c.core().addObservePort(s.cfg4);
    c.core().addObservePort(s.cfg6);

    s.old4 = main.db().mirrorArps().get(sim::key(0, kOb4)).value_or(MirrorArp{});
    s.old6 = main.db().mirrorArps().get(sim::key(0, kOb6)).value_or(MirrorArp{});
    s.aib4 = main.db().aibRes().get(sim::key(0, kOb4)).value_or(AibRes{});

    switch (moves) {
        case Moves::None:
            break;
        case Moves::V4FirstPortDown:
            l3.setLink(a.port, false);
            a.portUp = false;
            break;
        case Moves::V6MacMoved:
            d6.mac = sim::mac("00:de:ad:be:ef:03");
            l3.setNd(vrf, d6.ifIndex, d6.ip6, {d6.mac, sim::kNdUsable, d6.port, d6.tag, d6.attr});
            break;
    }
    s.hops4 = {a, b};
    s.hops6 = {c6, d6};
    for (size_t i = 0; i < 2; ++i) {
        s.items4[i].valid = 1;
        s.items4[i].nhIp = s.hops4[i].ip4;
        s.items4[i].ifIndex = s.hops4[i].ifIndex;
        s.items6[i].valid = 1;
        std::memcpy(s.items6[i].nhIp, s.hops6[i].ip6.data(), sizeof s.items6[i].nhIp);
        s.items6[i].ifIndex = s.hops6[i].ifIndex;
    }
}

// A record with the neighbour data of one next hop written into it, as a
// resolution that accepts that next hop writes it.
inline MirrorArp WithHop(MirrorArp rec, const Hop& h, bool v6)
{
    rec.vsiIndex = h.vsi;
    rec.outIfIndex = h.port;
    rec.nhAttr = h.attr;
    rec.nhTag = h.tag;
    rec.nhIfIndex = h.ifIndex;
    if (v6) {
        std::memcpy(rec.nhIpV6, h.ip6.data(), sizeof rec.nhIpV6);
    } else {
        rec.nhIpV4 = h.ip4;
    }
    std::memcpy(rec.nhMac, h.mac.data(), sizeof rec.nhMac);
    return rec;
}

}  // namespace sweep

#endif
