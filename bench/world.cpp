// The benchmark world, built once per process.
#include "world.h"

#include <set>
#include <stdexcept>

#include "erspan_api.h"

namespace bench {
namespace {

struct Targets {
    std::vector<uint32_t> dips4;
    std::vector<sim::Route4*> routes4;
    std::vector<sim::Ipv6Key> dips6;
    std::vector<sim::Route6*> routes6;
};

Targets& targets() {
    static Targets t;
    return t;
}

uint8_t length4(Rng& rng) {
    const uint32_t roll = rng.below(100);
    if (roll < 58) {
        return 24;
    }
    if (roll < 73) {
        return static_cast<uint8_t>(22 + rng.below(2));
    }
    if (roll < 88) {
        return static_cast<uint8_t>(16 + rng.below(6));
    }
    if (roll < 97) {
        return static_cast<uint8_t>(25 + rng.below(8));
    }
    return static_cast<uint8_t>(8 + rng.below(8));
}

uint8_t length6(Rng& rng) {
    const uint32_t roll = rng.below(100);
    if (roll < 45) {
        return 48;
    }
    if (roll < 60) {
        return static_cast<uint8_t>(32 + rng.below(16));
    }
    if (roll < 70) {
        return 56;
    }
    if (roll < 95) {
        return 64;
    }
    return 128;
}

sim::Vrf defaultVrf() {
    return sim::Vrf{0, 0};
}

sim::Ipv6Key nextHopIp6(uint32_t i) {
    return sim::Ipv6Key{0xFE800000u, 0, 0, 0x100u + i};
}

// Destinations inside distinct routes of the big tables, one per record.
void chooseTargets(sim::L3Service& l3, const std::vector<sim::Prefix4>& p4,
                   const std::vector<sim::Prefix6>& p6) {
    Rng rng(0x7A11);
    Targets& t = targets();
    std::set<const void*> seen;
    while (t.routes4.size() < kMaxRecords) {
        const sim::Prefix4& p = p4[rng.below(static_cast<uint32_t>(p4.size()))];
        const uint32_t host = p.length == 32 ? 0 : (rng.below(0xFFFFFFFFu) & ~sim::maskV4(p.length));
        const uint32_t dip = p.addr | host;
        const sim::Route4* found = l3.fib4(defaultVrf()).lookup(dip);
        sim::Route4* route = found == nullptr ? nullptr : l3.fib4(defaultVrf()).find(found->prefix);
        if (route != nullptr && seen.insert(route).second) {
            t.dips4.push_back(dip);
            t.routes4.push_back(route);
        }
    }
    while (t.routes6.size() < kMaxRecords) {
        const sim::Prefix6& p = p6[rng.below(static_cast<uint32_t>(p6.size()))];
        // Host bits of the interface identifier; prefixes here are /32 to /64 or /128.
        sim::Ipv6Key dip = p.addr;
        if (p.length <= 64) {
            dip[2] = static_cast<uint32_t>(rng.next());
            dip[3] = static_cast<uint32_t>(rng.next());
        }
        const sim::Route6* found = l3.fib6(defaultVrf()).lookup(dip);
        sim::Route6* route = found == nullptr ? nullptr : l3.fib6(defaultVrf()).find(found->prefix);
        if (route != nullptr && seen.insert(route).second) {
            t.dips6.push_back(dip);
            t.routes6.push_back(route);
        }
    }
}

void build() {
    sim::reset();
    sim::Chassis& c = sim::chassis();
    c.setRecording(false);
    sim::L3Service& l3 = c.board(sim::kMainBoard).l3();
    for (uint32_t i = 0; i < kNextHops; ++i) {
        l3.addInterface(kFirstIf + i, kFirstVsi + i);
        l3.addPort(kFirstPort + i);
        const sim::Mac mac{0x02, 0x00, 0x00, 0x00, 0x00, static_cast<uint8_t>(0x10 + i)};
        l3.setArp(defaultVrf(), kFirstIf + i, nextHops4(kNextHops)[i].ip,
                  sim::ArpNeighbour{mac, 0, kFirstPort + i, 0, 0});
        l3.setNd(defaultVrf(), kFirstIf + i, nextHopIp6(i),
                 sim::NdNeighbour{mac, sim::kNdUsable, kFirstPort + i, 0, 0});
    }
    const std::vector<sim::Prefix4> p4 = makePrefixes4(kRoutes4, 0xF1B4);
    const std::vector<sim::Prefix6> p6 = makePrefixes6(kRoutes6, 0xF1B6);
    sim::Fib4& fib4 = l3.fib4(defaultVrf());
    const std::vector<sim::NextHop4> one4 = nextHops4(1);
    for (const sim::Prefix4& p : p4) {
        fib4.add(sim::Route4{p, one4, 0});
    }
    sim::Fib6& fib6 = l3.fib6(defaultVrf());
    const std::vector<sim::NextHop6> one6 = nextHops6(1);
    for (const sim::Prefix6& p : p6) {
        fib6.add(sim::Route6{p, one6, 0});
    }
    chooseTargets(l3, p4, p6);
}

}  // namespace

uint64_t Rng::next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::vector<sim::Prefix4> makePrefixes4(uint32_t count, uint64_t seed) {
    Rng rng(seed);
    std::vector<sim::Prefix4> out;
    out.reserve(count);
    while (out.size() < count) {
        const uint8_t length = length4(rng);
        // Unicast space 1.0.0.0 to 223.255.255.255, 10.255/16 left to the next hops.
        const uint32_t addr = (0x01000000u + rng.below(0xDF000000u - 0x01000000u)) & sim::maskV4(length);
        if ((addr >> 16) == 0x0AFFu) {
            continue;
        }
        out.push_back(sim::Prefix4{addr, length});
    }
    return out;
}

std::vector<sim::Prefix6> makePrefixes6(uint32_t count, uint64_t seed) {
    Rng rng(seed);
    std::vector<sim::Prefix6> out;
    out.reserve(count);
    while (out.size() < count) {
        const uint8_t length = length6(rng);
        sim::Ipv6Key addr{0x20000000u | (static_cast<uint32_t>(rng.next()) & 0x1FFFFFFFu),
                          static_cast<uint32_t>(rng.next()), static_cast<uint32_t>(rng.next()),
                          static_cast<uint32_t>(rng.next())};
        out.push_back(sim::Prefix6{sim::maskedV6(addr, length), length});
    }
    return out;
}

std::vector<sim::NextHop4> nextHops4(uint32_t count) {
    std::vector<sim::NextHop4> out;
    for (uint32_t i = 0; i < count; ++i) {
        out.push_back(sim::NextHop4{0x0AFF0001u + i, kFirstIf + i, 1});
    }
    return out;
}

std::vector<sim::NextHop6> nextHops6(uint32_t count) {
    std::vector<sim::NextHop6> out;
    for (uint32_t i = 0; i < count; ++i) {
        out.push_back(sim::NextHop6{nextHopIp6(i), kFirstIf + i, 1, 0});
    }
    return out;
}

sim::Chassis& world() {
    static const bool built = [] {
        build();
        return true;
    }();
    (void)built;
    return sim::chassis();
}

namespace {

PortObserveCfg makeConfig(Family family, uint32_t obIndex) {
    const Targets& t = targets();
    PortObserveCfg cfg{};
    cfg.obIndex = obIndex;
    if (family == Family::V4) {
        cfg.ipType = ERSPAN_IP_TYPE_V4;
        cfg.dipV4 = t.dips4.at(obIndex);
        cfg.sipV4 = 0x0A000001u;
    } else {
        cfg.ipType = ERSPAN_IP_TYPE_V6;
        const sim::Ipv6Net dip = sim::toNet(t.dips6.at(obIndex));
        const sim::Ipv6Net sip = sim::ipv6("2001:db8::1");
        std::copy(dip.begin(), dip.end(), cfg.dipV6);
        std::copy(sip.begin(), sip.end(), cfg.sipV6);
    }
    return cfg;
}

// Empties the main board's database, observe ports and AIB pools, and gives
// the routes of the records `nextHops` next hops.
void clearCase(uint32_t nextHops) {
    sim::Board& main = world().board(sim::kMainBoard);
    setFirstVsi(kFirstVsi);
    main.db().mirrorArps().clear();
    main.db().configs().clear();
    main.db().aibRes().clear();
    main.observe() = sim::ObservePorts{};
    main.aib() = sim::AibService{};
    Targets& t = targets();
    const std::vector<sim::NextHop4> hops4 = nextHops4(nextHops);
    const std::vector<sim::NextHop6> hops6 = nextHops6(nextHops);
    for (uint32_t i = 0; i < kMaxRecords; ++i) {
        t.routes4[i]->nextHops = hops4;
        t.routes6[i]->nextHops = hops6;
    }
}

}  // namespace

bool storeRecords(Family family, uint32_t records, uint32_t nextHops) {
    sim::Chassis& c = world();
    sim::Board& main = c.board(sim::kMainBoard);
    clearCase(nextHops);
    for (uint32_t i = 0; i < records; ++i) {
        const PortObserveCfg cfg = makeConfig(family, i);
        main.db().putConfig(cfg);
        main.observe().setMirrorId(i, sim::kMirrorIdBase + i);
        c.core().callAs(sim::kMainBoard, "ERSPAN_AddArp", [&] { return ERSPAN_AddArp(&cfg); });
        const std::optional<MirrorArp> rec = main.db().mirrorArps().get(sim::key(0, i));
        if (!rec || rec->outIfIndex != kFirstPort || rec->vsiIndex != kFirstVsi) {
            return false;
        }
    }
    return true;
}

void setFirstVsi(uint32_t vsi) {
    world().board(sim::kMainBoard).l3().setVsi(kFirstIf, vsi);
}

bool recordsCarryVsi(uint32_t vsi) {
    for (const MirrorArp& rec : world().board(sim::kMainBoard).db().mirrorArps().rows()) {
        if (rec.vsiIndex != vsi) {
            return false;
        }
    }
    return true;
}

bool addObservePorts(Family family, uint32_t ports) {
    sim::Chassis& c = world();
    sim::Board& main = c.board(sim::kMainBoard);
    clearCase(1);
    main.aib().setPoolSize(sim::kAib1, ports);
    main.aib().setPoolSize(sim::kAib2, ports);
    for (uint32_t i = 0; i < ports; ++i) {
        const sim::PortResult result = c.core().addObservePort(makeConfig(family, i));
        if (result.addArp != 0 || result.addAib != 0 || !main.observe().isProgrammed(i)) {
            return false;
        }
    }
    return true;
}

}  // namespace bench
