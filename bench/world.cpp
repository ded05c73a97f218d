// SPDX-License-Identifier: Apache-2.0
// The benchmark world, built once per process.
#include "world.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>

#include "erspan_api.h"
#include "sim/candidate_steps.h"

namespace bench {
namespace {

// State shared by the functions below: build() reads the sizes and fills the vectors, clearCase()
// sets the shape. Entry i of dips4 and routes4, or of dips6 and routes6, belongs to observe index
// i. The route pointers point into the world's tables, so a target route must not be removed or
// relocated while they are in use.
struct Targets {
    uint32_t tableSize4 = kRoutes4;
    uint32_t tableSize6 = kRoutes6;
    Shape shape{};
    std::vector<uint32_t> dips4;
    std::vector<sim::Route4*> routes4;
    std::vector<sim::Ipv6Key> dips6;
    std::vector<sim::Route6*> routes6;
};

Targets& targets()
{
    static Targets t;
    return t;
}

// Out of 100 rolls, 58 give /24, 15 give /22 or /23, 15 give /16 to /21, 9 give /25 to /32 and 3
// give /8 to /15. Ranges take a second draw, so changing a threshold also changes every prefix
// generated after the first one it affects.
uint8_t length4(Rng& rng)
{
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

// Shares are 45% /48, 15% /32 to /47, 10% /56, 25% /64 and 5% /128. Nothing falls between /65 and
// /127, which chooseTargets() relies on when it fills in host bits.
uint8_t length6(Rng& rng)
{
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

// Whether the family's candidates take the step: a path that breaks a step
// they do not take is no shape of theirs.
bool takesStep(Family family, sim::CandidateStep step)
{
    // Generic, so that one search serves both step lists even if their types differ.
    const auto has = [step](const auto& steps) {
        return std::find(std::begin(steps), std::end(steps), step) != std::end(steps);
    };
    return family == Family::V4 ? has(sim::kArpCandidateSteps) : has(sim::kNdCandidateSteps);
}

sim::Vrf defaultVrf()
{
    return sim::Vrf{0, 0};
}

// Next hops 0 to 7 get fe80::100 to fe80::107. The routes and the neighbour entries both take the
// address from here, so a lookup by a route's next hop finds its neighbour.
sim::Ipv6Key nextHopIp6(uint32_t i)
{
    return sim::Ipv6Key{0xFE800000u, 0, 0, 0x100u + i};
}

sim::Mac nextHopMac(uint32_t i)
{
    return sim::Mac{0x02, 0x00, 0x00, 0x00, 0x00, static_cast<uint8_t>(0x10 + i)};
}

// Next hop i whole: its neighbours, its port up, its interface's own VSI.
void restoreNextHop(sim::L3Service& l3, uint32_t i)
{
    // The address comes from the same list that the routes use. The index i must be below
    // kNextHops, the length of that list.
    l3.setArp(defaultVrf(), kFirstIf + i, nextHops4(kNextHops)[i].ip,
              sim::ArpNeighbour{nextHopMac(i), 0, kFirstPort + i, 0, 0});
    l3.setNd(defaultVrf(), kFirstIf + i, nextHopIp6(i),
             sim::NdNeighbour{nextHopMac(i), sim::kNdUsable, kFirstPort + i, 0, 0});
    l3.setLink(kFirstPort + i, true);
    l3.setVsi(kFirstIf + i, kFirstVsi + i);
}

void addNextHops(sim::L3Service& l3)
{
    // Gives interfaces 100 to 107 with VSIs 500 to 507, and ports 1 to 8. The interface and port
    // are added before restoreNextHop() sets the VSI and link state on them.
    for (uint32_t i = 0; i < kNextHops; ++i) {
        l3.addInterface(kFirstIf + i, kFirstVsi + i);
        l3.addPort(kFirstPort + i);
        restoreNextHop(l3, i);
    }
}

// Next hop i made a candidate that the path passes over, at one step of
// sim/candidate_steps.h (NoNeighbour: BindArp or NdLookup, PortDown: LinkUp,
// NoVsi: Vsi); the order of the steps is that list's, not this file's.
void breakNextHop(sim::L3Service& l3, Path path, uint32_t i)
{
    switch (path) {
        case Path::First:
            break;
        // Both families' entries go, whatever the family of the case, since restoreNextHop() puts
        // both back.
        case Path::NoNeighbour:
            (void)l3.removeArp(defaultVrf(), kFirstIf + i, nextHops4(kNextHops)[i].ip);
            (void)l3.removeNd(defaultVrf(), kFirstIf + i, nextHopIp6(i));
            break;
        case Path::PortDown:
            l3.setLink(kFirstPort + i, false);
            break;
        case Path::NoVsi:
            l3.setVsi(kFirstIf + i, std::nullopt);
            break;
    }
}

// Destinations inside distinct routes of the big tables, one per record.
void chooseTargets(sim::L3Service& l3, const std::vector<sim::Prefix4>& p4,
                   const std::vector<sim::Prefix6>& p6)
{
    // The fixed seed gives the same destinations on every run with the same tables.
    Rng rng(0x7A11);
    Targets& t = targets();
    // Holds route addresses of both families, hence the untyped pointer.
    std::set<const void*> seen;
    // Draws until enough distinct routes are found, so the tables must contain at least
    // kMaxRecords routes that a lookup can reach; otherwise this loop does not end.
    while (t.routes4.size() < kMaxRecords) {
        const sim::Prefix4& p = p4[rng.below(static_cast<uint32_t>(p4.size()))];
        const uint32_t host =
            p.length == 32 ? 0 : (rng.below(0xFFFFFFFFu) & ~sim::maskV4(p.length));
        const uint32_t dip = p.addr | host;
        // The longest match for dip may be a more specific route than p, so the target is the
        // route found, not the one drawn. The second call, find(), yields the same route as a
        // pointer through which clearCase() can change its next hops.
        const sim::Route4* found = l3.fib4(defaultVrf()).lookup(dip);
        sim::Route4* route = found == nullptr ? nullptr : l3.fib4(defaultVrf()).find(found->prefix);
        // A route already taken is dropped together with its destination, which keeps the two
        // vectors in step and gives each record a route of its own.
        if (route != nullptr && seen.insert(route).second) {
            t.dips4.push_back(dip);
            t.routes4.push_back(route);
        }
    }
    while (t.routes6.size() < kMaxRecords) {
        const sim::Prefix6& p = p6[rng.below(static_cast<uint32_t>(p6.size()))];
        // Host bits of the interface identifier; prefixes here are /32 to /64 or /128.
        sim::Ipv6Key dip = p.addr;
        // Words 2 and 3 are the low 64 bits, so replacing them stays inside any prefix up to /64.
        // A /128 keeps its exact address.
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

void build()
{
    sim::reset();
    sim::Chassis& c = sim::chassis();
    c.setRecording(false);
    sim::L3Service& l3 = c.board(sim::kMainBoard).l3();
    addNextHops(l3);
    const std::vector<sim::Prefix4> p4 = makePrefixes4(targets().tableSize4, 0xF1B4);
    const std::vector<sim::Prefix6> p6 = makePrefixes6(targets().tableSize6, 0xF1B6);
    sim::Fib4& fib4 = l3.fib4(defaultVrf());
    // Every route starts with one next hop; clearCase() later replaces the list only in the target
    // routes.
    const std::vector<sim::NextHop4> one4 = nextHops4(1);
    for (const sim::Prefix4& p : p4) {
        fib4.add(sim::Route4{p, one4, 0});
    }
    sim::Fib6& fib6 = l3.fib6(defaultVrf());
    const std::vector<sim::NextHop6> one6 = nextHops6(1);
    for (const sim::Prefix6& p : p6) {
        fib6.add(sim::Route6{p, one6, 0});
    }
    // Comes last because a more specific route added afterwards could take over a destination
    // already chosen.
    chooseTargets(l3, p4, p6);
}

}  // namespace

// The state only advances by a constant; the mixing works on a copy. Unsigned 64-bit arithmetic
// wraps by definition, so a seed gives the same sequence on 32-bit and 64-bit builds.
uint64_t Rng::next()
{
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::vector<sim::Prefix4> makePrefixes4(uint32_t count, uint64_t seed)
{
    Rng rng(seed);
    std::vector<sim::Prefix4> out;
    out.reserve(count);
    while (out.size() < count) {
        const uint8_t length = length4(rng);
        // Unicast space 1.0.0.0 to 223.255.255.255, 10.255/16 left to the next hops.
        const uint32_t addr =
            (0x01000000u + rng.below(0xDF000000u - 0x01000000u)) & sim::maskV4(length);
        if ((addr >> 16) == 0x0AFFu) {
            continue;
        }
        out.push_back(sim::Prefix4{addr, length});
    }
    return out;
}

std::vector<sim::Prefix6> makePrefixes6(uint32_t count, uint64_t seed)
{
    Rng rng(seed);
    std::vector<sim::Prefix6> out;
    out.reserve(count);
    while (out.size() < count) {
        const uint8_t length = length6(rng);
        // Fixes the top three bits to 001, which is 2000::/3. A braced list is evaluated from left
        // to right, so each draw lands in the same word with every compiler.
        sim::Ipv6Key addr{0x20000000u | (static_cast<uint32_t>(rng.next()) & 0x1FFFFFFFu),
                          static_cast<uint32_t>(rng.next()), static_cast<uint32_t>(rng.next()),
                          static_cast<uint32_t>(rng.next())};
        out.push_back(sim::Prefix6{sim::maskedV6(addr, length), length});
    }
    return out;
}

std::vector<sim::NextHop4> nextHops4(uint32_t count)
{
    std::vector<sim::NextHop4> out;
    for (uint32_t i = 0; i < count; ++i) {
        out.push_back(sim::NextHop4{0x0AFF0001u + i, kFirstIf + i, 1});
    }
    return out;
}

std::vector<sim::NextHop6> nextHops6(uint32_t count)
{
    std::vector<sim::NextHop6> out;
    for (uint32_t i = 0; i < count; ++i) {
        out.push_back(sim::NextHop6{nextHopIp6(i), kFirstIf + i, 1, 0});
    }
    return out;
}

std::string Shape::name() const
{
    std::string name = family == Family::V4 ? "v4/" : "v6/";
    // The mark replaces the path in the name. allShapes() sets it only with Path::First, so no two
    // of its shapes share a name.
    if (ecmpMark) {
        return name + "ecmp";
    }
    switch (path) {
        case Path::First:
            return name + "first" + std::to_string(nextHops);
        case Path::NoNeighbour:
            return name + (family == Family::V4 ? "arpmiss" : "ndmiss");
        case Path::PortDown:
            return name + "portdown";
        case Path::NoVsi:
            return name + "novsi";
    }
    return name;
}

// The first shape of a family has one next hop and the others have all eight, so first1 and first8
// differ only in the length of the list behind the next hop that resolves.
std::vector<Shape> allShapes()
{
    std::vector<Shape> shapes;
    for (const Family family : {Family::V4, Family::V6}) {
        shapes.push_back(Shape{family, 1, Path::First, false});
        shapes.push_back(Shape{family, kNextHops, Path::First, false});
        shapes.push_back(Shape{family, kNextHops, Path::NoNeighbour, false});
        if (takesStep(family, sim::CandidateStep::LinkUp)) {  // IPv4 only
            shapes.push_back(Shape{family, kNextHops, Path::PortDown, false});
        }
        shapes.push_back(Shape{family, kNextHops, Path::NoVsi, false});
        shapes.push_back(Shape{family, kNextHops, Path::First, true});
    }
    return shapes;
}

void setWorldSize(uint32_t routes4, uint32_t routes6)
{
    targets().tableSize4 = routes4;
    targets().tableSize6 = routes6;
}

sim::Chassis& world()
{
    // The static's initializer runs build() on the first call only. build() must reach the chassis
    // through sim::chassis(), because calling world() from inside this initializer would re-enter
    // it.
    static const bool built = [] {
        build();
        return true;
    }();
    (void)built;
    return sim::chassis();
}

namespace {

PortObserveCfg makeConfig(Family family, uint32_t obIndex, bool ecmpMark)
{
    const Targets& t = targets();
    // Zeroed first, so the address fields of the other family stay zero. The at() calls below
    // throw for an index of kMaxRecords or more, and for any index before the world is built.
    PortObserveCfg cfg{};
    cfg.obIndex = obIndex;
    cfg.ecmpMark = ecmpMark ? 1u : 0u;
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

// Empties the main board's database, observe ports and AIB pools, gives the
// routes of the records the shape's next hops and breaks those it passes over.
void clearCase(const Shape& shape)
{
    // Calling world() first ensures that the targets exist before their routes are changed below.
    sim::Board& main = world().board(sim::kMainBoard);
    // Kept for the functions that later need the chosen next hop: chosenVsi(), flipChosenVsi() and
    // forgetL3History().
    targets().shape = shape;
    // All eight are restored before any is broken, since the previous case may have broken others
    // or left its chosen VSI flipped. For NoVsi, next hops 0 to 2 are then broken and number 3
    // resolves, with port 4 and VSI 503.
    for (uint32_t i = 0; i < kNextHops; ++i) {
        restoreNextHop(main.l3(), i);
    }
    for (uint32_t i = 0; i < shape.chosen(); ++i) {
        breakNextHop(main.l3(), shape.path, i);
    }
    main.db().mirrorArps().clear();
    main.db().configs().clear();
    main.db().aibRes().clear();
    main.observe() = sim::ObservePorts{};
    main.aib() = sim::AibService{};
    Targets& t = targets();
    const std::vector<sim::NextHop4> hops4 = nextHops4(shape.nextHops);
    const std::vector<sim::NextHop6> hops6 = nextHops6(shape.nextHops);
    // Covers every target of both families, however few records the case stores, so no route keeps
    // the list of an earlier case. The routes are changed in place and their pointers stay valid.
    for (uint32_t i = 0; i < kMaxRecords; ++i) {
        t.routes4[i]->nextHops = hops4;
        t.routes6[i]->nextHops = hops6;
    }
}

}  // namespace

// At most kMaxRecords records fit, one per target. On failure it stops at once and leaves the
// records stored so far; the next clearCase() removes them.
bool storeRecords(const Shape& shape, uint32_t records)
{
    sim::Chassis& c = world();
    sim::Board& main = c.board(sim::kMainBoard);
    clearCase(shape);
    const uint32_t chosen = shape.chosen();
    for (uint32_t i = 0; i < records; ++i) {
        const PortObserveCfg cfg = makeConfig(shape.family, i, shape.ecmpMark);
        main.db().putConfig(cfg);
        main.observe().setMirrorId(i, sim::kMirrorIdBase + i);
        c.core().callAs(sim::kMainBoard, "ERSPAN_AddArp", [&] { return ERSPAN_AddArp(&cfg); });
        // The result of ERSPAN_AddArp is not used; the record read back decides. It must name the
        // chosen next hop's port and VSI, which shows that the broken ones were passed over and
        // nothing beyond them was needed.
        const std::optional<MirrorArp> rec = main.db().mirrorArps().get(sim::key(0, i));
        if (!rec || rec->outIfIndex != kFirstPort + chosen || rec->vsiIndex != kFirstVsi + chosen ||
            rec->isEcmp != (shape.ecmpMark ? 1u : 0u)) {
            return false;
        }
    }
    return true;
}

namespace {

// kOtherVsi lies outside 500 to 507, the interfaces' own VSIs, so a flip always changes the value.
// The shape must have been set by clearCase() before.
uint32_t chosenVsi(bool flipped)
{
    return flipped ? kOtherVsi : kFirstVsi + targets().shape.chosen();
}

}  // namespace

void forgetL3History(size_t kept)
{
    sim::L3Service& l3 = world().board(sim::kMainBoard).l3();
    // With kept at 0 the size test is skipped and the service is always replaced. Otherwise the
    // three histories are counted together, and an early return leaves the chosen VSI as it was.
    if (kept != 0 &&
        l3.arpMissStops().size() + l3.arpMisses().size() + l3.ndMisses().size() <= kept) {
        return;
    }
    // Moving a table keeps its routes where they are: the targets stay valid.
    sim::Fib4 fib4 = std::move(l3.fib4(defaultVrf()));
    sim::Fib6 fib6 = std::move(l3.fib6(defaultVrf()));
    // The fresh service drops the histories, but also the interfaces, ports and neighbours, which
    // is why the tables are moved out before and the next hops and breaks are set up again after.
    l3 = sim::L3Service{};
    l3.fib4(defaultVrf()) = std::move(fib4);
    l3.fib6(defaultVrf()) = std::move(fib6);
    addNextHops(l3);
    const Shape shape = targets().shape;
    for (uint32_t i = 0; i < shape.chosen(); ++i) {
        breakNextHop(l3, shape.path, i);
    }
}

// Changes only the interface; stored records keep the old VSI until a refresh cycle runs. In a
// PortDown case, interface 103 goes between 503 and 900.
void flipChosenVsi(bool flipped)
{
    world()
        .board(sim::kMainBoard)
        .l3()
        .setVsi(kFirstIf + targets().shape.chosen(), chosenVsi(flipped));
}

// Meaningful only after a cycle has followed the last flip. An empty database also gives true, so
// callers must have stored records first.
bool recordsFollow(bool flipped)
{
    const uint32_t vsi = chosenVsi(flipped);
    for (const MirrorArp& rec : world().board(sim::kMainBoard).db().mirrorArps().rows()) {
        if (rec.vsiIndex != vsi) {
            return false;
        }
    }
    return true;
}

bool addObservePorts(Family family, uint32_t ports)
{
    sim::Chassis& c = world();
    sim::Board& main = c.board(sim::kMainBoard);
    clearCase(Shape{family, 1, Path::First, false});
    // Must follow clearCase(), which replaces the AIB service and with it any pool sizes set
    // before. Each pool gets one entry per port.
    main.aib().setPoolSize(sim::kAib1, ports);
    main.aib().setPoolSize(sim::kAib2, ports);
    for (uint32_t i = 0; i < ports; ++i) {
        const sim::PortResult result = c.core().addObservePort(makeConfig(family, i, false));
        // Two zero results are not enough: the port must also be programmed by the time
        // addObservePort() returns.
        if (result.addArp != 0 || result.addAib != 0 || !main.observe().isProgrammed(i)) {
            return false;
        }
    }
    return true;
}

}  // namespace bench
