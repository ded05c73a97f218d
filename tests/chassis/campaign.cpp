// SPDX-License-Identifier: Apache-2.0
// The chassis campaign: generator, runner with its invariants, shrinker and
// the scenario text.
#include "campaign.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "erspan_api.h"
#include "sim/sim.h"

namespace campaign {
namespace {

// Builds random chassis scenarios from a seed, runs them on the simulated chassis and checks its
// state after each step. A scenario is a list of steps whose numbers a to d mean something
// different for each kind, so generator, runner and renderer must read them alike. The runner
// stops at the first violation; if there is none, it switches all faults off and expects the
// boards to agree within a few ticks. A failing scenario can be cut down by removing steps and
// written out as text that ends with the violated expectation. Runs share the global
// sim::chassis(), which is reset before and after each one.
constexpr sim::Vrf kVrf{0, 0};
constexpr uint32_t kHops = 4;   // next hops 1..4: interface 9 + i, VSI 499 + i
constexpr uint32_t kPorts = 4;  // ports 3..6
constexpr uint32_t kFirstPort = 3;
constexpr uint32_t kObserves = 6;  // observe indexes 1..6
// Ticks without faults by which every scenario must have healed.
constexpr uint32_t kHealTicks = 3;

// The destination address lies inside the prefix of the same row, so a route step and an observe
// step that pick the same row belong together.
struct Destination {
    const char* prefix;
    const char* dip;
    bool v6;
};

// Steps pick a row modulo 4 and the generator draws below 4. Both numbers are written out, so a
// row added here stays unused until they change.
constexpr Destination kDestinations[] = {
    {"10.9.0.0/16", "10.9.0.9", false},
    {"10.8.0.0/16", "10.8.0.8", false},
    {"2001:db8:9::/48", "2001:db8:9::9", true},
    {"2001:db8:8::/48", "2001:db8:8::8", true},
};
// Bus faults draw from this table with a literal 6, which has to match its length.
constexpr uint32_t kTableIds[] = {ERSPAN_SYNC_ARP_ADD, ERSPAN_SYNC_ARP_DEL, ERSPAN_SYNC_ARP_REFRESH,
                                  ERSPAN_SYNC_AIB_ADD, ERSPAN_SYNC_AIB_DEL, ERSPAN_SYNC_ARP_HEAD};

// Hop 1 is on interface 10 and hop 4 on interface 13.
uint32_t interfaceOf(uint32_t hop)
{
    return 9 + hop;
}
std::string hopAddress(uint32_t hop, bool v6)
{
    return v6 ? "fd00:" + std::to_string(hop) + "::1" : "10." + std::to_string(hop) + ".0.1";
}
// The version goes into the last byte, so a changed neighbour gets a new MAC while the hop stays
// readable: hop 3 in version 2 is 02:00:00:00:03:02.
std::string macText(uint32_t hop, uint32_t version)
{
    char text[24];
    std::snprintf(text, sizeof text, "02:00:00:00:%02x:%02x", hop & 0xFFu, version & 0xFFu);
    return text;
}
// Reads six bytes from the pointer; the text takes 17 characters and the terminator.
std::string macText(const uint8_t* mac)
{
    char text[24];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

// Reads an observe step: a is the observe index, b the destination row and c the ECMP mark. The
// source address is fixed per address family and must match the one Renderer::line prints.
PortObserveCfg configOf(const Step& s)
{
    const Destination& d = kDestinations[s.b % 4];
    // Zeroing first leaves the fields of the address family not in use at zero.
    PortObserveCfg cfg{};
    cfg.obIndex = s.a;
    cfg.ecmpMark = static_cast<uint8_t>(s.c);
    if (d.v6) {
        cfg.ipType = ERSPAN_IP_TYPE_V6;
        const sim::Ipv6Net dip = sim::ipv6(d.dip);
        const sim::Ipv6Net sip = sim::ipv6("2001:db8::1");
        std::memcpy(cfg.dipV6, dip.data(), sizeof cfg.dipV6);
        std::memcpy(cfg.sipV6, sip.data(), sizeof cfg.sipV6);
    } else {
        cfg.ipType = ERSPAN_IP_TYPE_V4;
        cfg.dipV4 = sim::ipv4(d.dip);
        cfg.sipV4 = sim::ipv4("192.0.2.1");
    }
    return cfg;
}

// ---- generation ----

class Generator {
public:
    // The seed is the only source of randomness, so one seed gives the same scenario again, as
    // long as the standard library's distribution and shuffle stay the same.
    explicit Generator(uint64_t seed) : rng_(seed) {}

    // Gives 0 to n - 1. n must be at least 1, since 0 would wrap around and open the full 32-bit
    // range.
    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }
    bool chance(uint32_t percent) { return below(100) < percent; }

    Step route()
    {
        Step s{StepKind::Route, below(4)};
        // In 40 of 100 cases the count is drawn from 1 to 3, otherwise it is 1. A route therefore
        // never uses all four hops.
        const uint32_t count = 1 + below(chance(40) ? 3 : 1);
        std::vector<uint32_t> all{1, 2, 3, 4};
        // Shuffling and taking the front gives distinct hops in random order, which separate draws
        // would not ensure.
        std::shuffle(all.begin(), all.end(), rng_);
        s.hops.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count));
        return s;
    }
    Step neigh()
    {
        // Hop, address family (1 is IPv6), MAC version and port. Braced initialisers are evaluated
        // from left to right, so the order of the draws is fixed; with parentheses it would be up
        // to the compiler.
        return Step{StepKind::Neigh, 1 + below(kHops), below(2), below(4),
                    kFirstPort + below(kPorts)};
    }
    Step observe()
    {
        return Step{StepKind::ObserveSet, 1 + below(kObserves), below(4), chance(50) ? 1u : 0u};
    }

    // Picks the next step by a roll from 0 to 99 against rising limits, so a kind's share is the
    // gap to the limit before it: 28 percent ticks, 10 percent routes, 3 percent route removals
    // and so on. Moving one limit also changes the share of the kind that follows.
    Step any(const Scenario& sc, bool switched, bool busFaults)
    {
        const uint32_t roll = below(100);
        const auto boards = static_cast<uint32_t>(sc.boards.size());
        if (roll < 28) {
            return Step{StepKind::Tick};
        }
        if (roll < 38) {
            return route();
        }
        if (roll < 41) {
            return Step{StepKind::RouteDel, below(4)};
        }
        if (roll < 51) {
            return neigh();
        }
        if (roll < 54) {
            return Step{StepKind::NeighDel, 1 + below(kHops), below(2)};
        }
        if (roll < 63) {
            return Step{StepKind::Link, kFirstPort + below(kPorts), below(2)};
        }
        if (roll < 73) {
            return observe();
        }
        if (roll < 78) {
            return Step{StepKind::ObserveDel, 1 + below(kObserves)};
        }
        if (roll < 85) {
            // An outage may hit any board, the main board included, and lasts one tick or, in 30
            // percent of cases, two.
            return Step{StepKind::Outage, below(boards), below(sim::kOutageNames.size()),
                        chance(70) ? 1u : 2u};
        }
        if (roll < 93) {
            // Without bus faults their 8 percent become ticks, which leaves the shares of the
            // other kinds as they are.
            if (!busFaults) {
                return Step{StepKind::Tick};
            }
            // Skips board 0, the main board at the start. This needs at least two boards, and
            // generate makes three or more.
            return Step{StepKind::Bus, 1 + below(boards - 1), kTableIds[below(6)],
                        below(sim::kSyncFaultNames.size()), 1 + below(2)};
        }
        // After a switchover the last two rolls give restarts as well, so a generated scenario
        // holds at most one switchover.
        if (roll < 98 || switched) {
            return Step{StepKind::Restart, 1 + below(boards - 1)};
        }
        return Step{StepKind::Switchover};
    }

private:
    std::mt19937_64 rng_;
};

// ---- running ----

std::vector<std::string> aliveNames()
{
    // Asks the chassis rather than the scenario, because a switchover takes the old main board out
    // of the list.
    std::vector<std::string> names;
    for (sim::Board* b : sim::chassis().boards()) {
        names.push_back(b->name());
    }
    return names;
}

// Compares ids and versions only; the caller has to make sure that both belong to the same observe
// index.
bool samePair(const AibPair& pair, const AibRes& res)
{
    return pair.aib2Id == res.aib2Id && pair.aib1Id == res.aib1Id && pair.aib2Ver == res.aib2Ver &&
           pair.aib1Ver == res.aib1Ver;
}

template <class Record>
bool sameRows(const std::vector<Record>& a, const std::vector<Record>& b)
{
    // The size is compared first, and empty tables skip memcmp, which may not be given the null
    // pointer an empty vector can return. Rows have to match byte for byte and in the same order.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Record)) == 0);
}

// Carries one scenario through one run. It keeps a reference to the scenario, which has to outlive
// it, and works on the global chassis, so two runners cannot be active at once.
class Runner {
public:
    Runner(const Scenario& sc, sim::Mutant mutant) : sc_(sc), mutant_(mutant) {}

    Outcome run()
    {
        setUp();
        Outcome out;
        // The first violation ends the loop, so later steps cannot pile follow-up errors on top of
        // the cause.
        for (size_t i = 0; i < sc_.steps.size() && out.violations.empty(); ++i) {
            step_ = i;
            exec(sc_.steps[i], out.figures);
            check(sc_.steps[i], out);
        }
        sim::Chassis& ch = sim::chassis();
        out.figures.scenarios = 1;
        // step_ is an index, hence the plus 1: a violation at index 4 counts five steps. The
        // minimum makes an empty scenario count 0.
        out.figures.steps = std::min(sc_.steps.size(), step_ + 1);
        // Read before heal, which clears both fault lists.
        out.figures.serviceFaults = ch.faults().injected();
        out.figures.busFaults = ch.busFaults().injected();
        if (out.violations.empty()) {
            heal(out);
        }
        // Read after heal, so the resyncs made while healing are part of the cost.
        const sim::SyncCost& cost = ch.bus().cost();
        out.figures.resyncs = cost.resyncs;
        out.figures.resyncBytes = cost.resyncBytes;
        out.figures.largestResync = cost.largestResync;
        out.figures.digests = cost.digests;
        // Restarts and switchovers count as faults here, next to the injected service and bus
        // faults.
        out.figures.faults = out.figures.serviceFaults + out.figures.busFaults +
                             out.figures.restarts + out.figures.switchovers;
        out.figures.violations = out.violations.size();
        // The chassis is thrown away last; the cost reference above points into it and must not be
        // used after this.
        sim::reset();
        return out;
    }

private:
    void setUp()
    {
        sim::reset();
        sim::Chassis& ch = sim::chassis();
        ch.setRecording(false);
        ch.setMutant(mutant_);
        // Starts at 1 because the chassis already has its main board, which stands for entry 0.
        for (size_t i = 1; i < sc_.boards.size(); ++i) {
            // The role is dereferenced unchecked, so a scenario may only carry role names the
            // simulator knows.
            ch.addBoard(sc_.boards[i], *sim::roleFromName(sc_.roles[i]));
        }
        // The main board is included: interfaces, ports and capacity are the same everywhere at
        // the start, and the route, neighbour and link steps keep them alike.
        for (sim::Board* b : ch.boards()) {
            b->answers().capacityValue = sc_.capacity;
            for (uint32_t hop = 1; hop <= kHops; ++hop) {
                b->l3().addInterface(interfaceOf(hop), 499 + hop);
            }
            for (uint32_t port = kFirstPort; port < kFirstPort + kPorts; ++port) {
                b->l3().addPort(port, true);
            }
        }
    }

    // The modulo keeps any index valid: with four boards, index 5 means board 1. Renderer has the
    // same rule, so the text names the board that was really hit.
    std::string boardName(uint32_t index) const { return sc_.boards[index % sc_.boards.size()]; }
    static bool alive(const std::string& name) { return sim::chassis().findBoard(name) != nullptr; }

    // Faults stop; within kHealTicks ticks every board holds what the main
    // board holds (records, pairs, bindings, ports, heads) and nothing leaks.
    void heal(Outcome& out)
    {
        sim::Chassis& ch = sim::chassis();
        ch.busFaults().clear();
        ch.faults().clear();
        // Points one past the last step, so a violation found while healing is not blamed on a
        // step of the scenario.
        step_ = sc_.steps.size();
        for (uint32_t tick = 1; tick <= kHealTicks; ++tick) {
            ch.core().tickTogether(aliveNames());
            // Violations go into a throwaway outcome, because a difference after the first or
            // second tick is still allowed. Only the number of checks is carried over.
            Outcome trial;
            checkHealed(trial);
            out.figures.checks += trial.figures.checks;
            if (trial.violations.empty()) {
                // Both get the same number here; they part in Figures::add, where one is summed
                // and the other keeps the maximum.
                out.figures.healTicksMax = tick;
                out.figures.healTicks = tick;
                return;
            }
            if (tick == kHealTicks) {
                // Only the last tick's finding is kept. It is renamed to "heal", while its
                // detailed text and expectation stay.
                Violation v = trial.violations.front();
                v.invariant = "heal";
                v.what = "after " + std::to_string(kHealTicks) + " ticks without faults: " + v.what;
                out.violations.push_back(std::move(v));
            }
        }
    }

    void checkHealed(Outcome& out)
    {
        sim::Chassis& ch = sim::chassis();
        sim::Board& main = ch.mainBoard();
        // Nothing can be expected of the boards while an outage or a held-back message is still
        // around, so this counts as not healed yet.
        if (ch.outagesInProgress() != 0 || !ch.busFaults().held().empty()) {
            violation(out, "heal", "faults still running", "expect consistent");
            return;
        }
        for (sim::Board* b : ch.boards()) {
            ++out.figures.checks;
            // Status comes first: a peer out of sync would also fail the checks below, but with a
            // less direct message.
            if (b != &main && b->sync().status != sim::SyncStatus::InSync) {
                violation(out, "heal", b->name() + " is " + sim::syncStatusName(b->sync().status),
                          "expect in-sync on " + b->name());
                return;
            }
            checkAibs(*b, out, true);
            if (out.violations.empty()) {
                checkConvergence(*b, out);
            }
            if (!out.violations.empty()) {
                return;
            }
        }
        // Runs last and, unlike in check, covers each board whatever its status.
        checkConsistency(out);
    }

    // Applies one step to the chassis. Steps that can no longer do anything, such as an outage on
    // a board that is gone, pass silently, because neither generator nor shrinker keeps track of
    // such effects. Renderer::line has to leave out those same steps.
    void exec(const Step& s, Figures& figures)
    {
        sim::Chassis& ch = sim::chassis();
        // Taken before the step so that check can tell whether the step itself set off a fault.
        faultsBefore_ = ch.faults().injected() + ch.busFaults().injected();
        switch (s.kind) {
            case StepKind::Route:
                // Each board has its own L3 tables, so the change is made on all of them;
                // otherwise resolutions would differ without any sync error.
                for (sim::Board* b : ch.boards()) {
                    const Destination& d = kDestinations[s.a % 4];
                    if (d.v6) {
                        std::vector<sim::NextHop6> hops;
                        for (uint32_t hop : s.hops) {
                            hops.push_back({sim::ipv6Key(hopAddress(hop, true)), interfaceOf(hop)});
                        }
                        b->l3().addRoute6(kVrf, d.prefix, hops);
                    } else {
                        std::vector<sim::NextHop4> hops;
                        for (uint32_t hop : s.hops) {
                            hops.push_back({sim::ipv4(hopAddress(hop, false)), interfaceOf(hop)});
                        }
                        b->l3().addRoute(kVrf, d.prefix, hops);
                    }
                }
                break;
            case StepKind::RouteDel:
                for (sim::Board* b : ch.boards()) {
                    const Destination& d = kDestinations[s.a % 4];
                    (void)(d.v6 ? b->l3().removeRoute6(kVrf, d.prefix)
                                : b->l3().removeRoute(kVrf, d.prefix));
                }
                break;
            case StepKind::Neigh:
                for (sim::Board* b : ch.boards()) {
                    const sim::Mac mac = sim::mac(macText(s.a, s.c));
                    if (s.b == 1) {
                        b->l3().setNd(kVrf, interfaceOf(s.a), sim::ipv6Key(hopAddress(s.a, true)),
                                      {mac, sim::kNdUsable, s.d});
                    } else {
                        b->l3().setArp(kVrf, interfaceOf(s.a), sim::ipv4(hopAddress(s.a, false)),
                                       {mac, 0, s.d});
                    }
                }
                break;
            case StepKind::NeighDel:
                for (sim::Board* b : ch.boards()) {
                    (void)(s.b == 1 ? b->l3().removeNd(kVrf, interfaceOf(s.a),
                                                       sim::ipv6Key(hopAddress(s.a, true)))
                                    : b->l3().removeArp(kVrf, interfaceOf(s.a),
                                                        sim::ipv4(hopAddress(s.a, false))));
                }
                break;
            case StepKind::Link:
                for (sim::Board* b : ch.boards()) {
                    b->l3().setLink(s.a, s.b != 0);
                }
                break;
            case StepKind::ObserveSet:
                // One call serves for a new observe port and for a changed one; only the rendered
                // text tells them apart.
                ch.core().changeObservePort(configOf(s));
                break;
            case StepKind::ObserveDel:
                ch.core().removeObservePort(sim::key(0, s.a));
                break;
            case StepKind::Tick:
                ch.core().tickTogether(aliveNames());
                ++figures.ticks;
                break;
            case StepKind::Outage: {
                const std::string name = boardName(s.a);
                if (alive(name)) {
                    ch.addOutage({name, sim::kOutageNames.at(s.b), s.c});
                }
                break;
            }
            case StepKind::Bus: {
                const std::string name = boardName(s.a);
                if (alive(name)) {
                    // d is a duration the text shows only for delays; the generator sets it for
                    // the other kinds too.
                    ch.busFaults().add({s.b, name, sim::kSyncFaultNames.at(s.c), s.d, 1});
                }
                break;
            }
            case StepKind::Restart: {
                const std::string name = boardName(s.a);
                // Checks the current main board, not board 0, because after a switchover a former
                // peer has that role.
                if (alive(name) && &ch.mainBoard() != ch.findBoard(name)) {
                    ch.core().restart(name);
                    ++figures.restarts;
                }
                break;
            }
            case StepKind::Switchover: {
                bool standby = false;
                for (sim::Board* b : ch.boards()) {
                    standby = standby || b->role() == sim::Role::Smb || b->role() == sim::Role::Cmb;
                }
                // Needs an SMB or CMB board to take over and happens once per run; a remembered
                // name blocks any further one.
                if (standby && switchedTo_.empty()) {
                    switchedTo_ = ch.switchover().name();
                    ++figures.switchovers;
                }
                break;
            }
        }
    }

    // Stamps the current step on the finding. The expectation is a line in the language of the
    // scenario text, which the renderer puts at the end.
    void violation(Outcome& out, const char* invariant, std::string what, std::string expectation)
    {
        out.violations.push_back(
            Violation{step_, invariant, std::move(what), std::move(expectation)});
    }

    // Checks from the unconditional to the conditional: memory after each step, AIBs to the depth
    // a board's status allows, and convergence and consistency only after an undisturbed tick. It
    // returns at the first finding, so one step adds at most one violation.
    void check(const Step& s, Outcome& out)
    {
        sim::Chassis& ch = sim::chassis();
        ++out.figures.checks;
        if (!ch.memory().outstanding().empty() || !ch.memory().errors().empty()) {
            violation(out, "memory",
                      std::to_string(ch.memory().outstanding().size()) + " block(s) outstanding, " +
                          std::to_string(ch.memory().errors().size()) + " bad free(s)",
                      "expect memory outstanding 0 errors 0");
            return;
        }
        // Whatever the faults: no AIB in two live pairs; a board in sync
        // holds and binds what it stores.
        for (sim::Board* b : ch.boards()) {
            ++out.figures.checks;
            // A board that is out of sync may lack holds or bindings, so it is checked only for
            // AIBs shared by two pairs.
            checkAibs(*b, out, b == &ch.mainBoard() || b->sync().status == sim::SyncStatus::InSync);
            if (!out.violations.empty()) {
                return;
            }
        }
        // Records are expected to match the L3 tables only after a tick during which no fault
        // struck, with no outage running, no message held back and no bus fault waiting. After
        // other steps a difference is normal, since the next tick has yet to deal with it.
        const bool clean = s.kind == StepKind::Tick &&
                           ch.faults().injected() + ch.busFaults().injected() == faultsBefore_ &&
                           ch.outagesInProgress() == 0 && ch.busFaults().held().empty() &&
                           !ch.busFaults().active();
        if (!clean) {
            return;
        }
        for (sim::Board* b : ch.boards()) {
            if (b == &ch.mainBoard() || b->sync().status == sim::SyncStatus::InSync) {
                ++out.figures.checks;
                checkConvergence(*b, out);
                if (!out.violations.empty()) {
                    return;
                }
            }
        }
        checkConsistency(out, true);
    }

    // Every board (in sync, with onlyInSync) holds the main board's records,
    // pairs and heads in use.
    void checkConsistency(Outcome& out, bool onlyInSync = false)
    {
        sim::Chassis& ch = sim::chassis();
        sim::Board& main = ch.mainBoard();
        for (sim::Board* b : ch.boards()) {
            if (b == &main || (onlyInSync && b->sync().status != sim::SyncStatus::InSync)) {
                continue;
            }
            ++out.figures.checks;
            if (!sameRows(b->db().mirrorArps().rows(), main.db().mirrorArps().rows()) ||
                !sameRows(b->db().aibRes().rows(), main.db().aibRes().rows())) {
                violation(out, "consistency",
                          b->name() + " holds other records or AIB pairs than " + main.name(),
                          "expect consistent");
                return;
            }
            // Heads are compared in both directions: this loop finds missing or different ones,
            // the next finds ones the main board does not use. Only the MAC is compared.
            for (const auto& [ob, head] : main.observe().heads()) {
                const ArpHeadMsg* own = b->observe().head(ob);
                if (own == nullptr || std::memcmp(own->nhMac, head.nhMac, sizeof head.nhMac) != 0) {
                    violation(out, "consistency",
                              b->name() + ": head " + std::to_string(ob) + " differs from " +
                                  main.name() + "'s",
                              "expect head " + std::to_string(ob) + " mac " + macText(head.nhMac) +
                                  " on " + b->name());
                    return;
                }
            }
            for (const auto& [ob, head] : b->observe().heads()) {
                if (main.observe().head(ob) == nullptr) {
                    violation(out, "consistency",
                              b->name() + ": head " + std::to_string(ob) + " that " + main.name() +
                                  " does not use",
                              "expect head " + std::to_string(ob) + " absent on " + b->name());
                    return;
                }
            }
        }
    }

    // The version has to match too, because an id can come back with a new version, and that is
    // another AIB.
    static bool has(const std::vector<sim::AibRecord>& list, uint32_t kind, uint32_t id,
                    uint64_t version)
    {
        return std::any_of(list.begin(), list.end(), [&](const sim::AibRecord& a) {
            return a.kind == kind && a.id == id && a.version == version;
        });
    }

    // No AIB id and version in two stored pairs; with full, also every stored
    // pair allocated (main board) or held (SMB, CMB) and bound where the role
    // binds, no other binding, and no AIB that no stored pair refers to.
    void checkAibs(sim::Board& b, Outcome& out, bool full)
    {
        sim::Chassis& ch = sim::chassis();
        const bool isMain = &ch.mainBoard() == &b;
        const std::string on = " on " + b.name();
        // Kind, id and version together identify an AIB, so aib1 and aib2 may share a number.
        std::set<std::tuple<uint32_t, uint32_t, uint64_t>> named;
        for (const AibRes& res : b.db().aibRes().rows()) {
            for (const auto& aib :
                 {std::tuple<uint32_t, uint32_t, uint64_t>{sim::kAib2, res.aib2Id, res.aib2Ver},
                  std::tuple<uint32_t, uint32_t, uint64_t>{sim::kAib1, res.aib1Id, res.aib1Ver}}) {
                // Id 0 stands for no AIB; several pairs may carry it without sharing anything.
                if (std::get<1>(aib) == 0) {
                    continue;
                }
                if (!named.insert(aib).second) {
                    violation(out, "aibs",
                              b.name() + ": AIB id " + std::to_string(std::get<1>(aib)) + " v" +
                                  std::to_string(std::get<2>(aib)) + " in two live pairs",
                              "expect aib-pair " + std::to_string(res.obIndex) + " absent" + on);
                    return;
                }
            }
        }
        if (!full) {
            return;
        }
        const sim::RoleAnswers& a = b.answers();
        // The same rule the board tests show: SMB, CMB and LPU boards bind, others do not.
        const bool binds = a.isSmbOrCmb != 0 || a.lpuCapability != 0;
        // The aib1 hold is demanded only with capacity 1 or with flag 2. In a scenario of capacity
        // 2 and another flag, a missing aib1 hold is no violation.
        const bool strictAib1 = (a.capacityCode == 0 && a.capacityValue == 1) || a.aib1Flag == 2;
        const std::vector<sim::AibRecord> allocated = b.aib().allocated();
        const std::vector<sim::AibRecord> held = b.aib().held();
        for (const AibRes& res : b.db().aibRes().rows()) {
            const std::string ob = std::to_string(res.obIndex);
            bool inPlace = true;
            if (isMain) {
                // An aib1 id of 0 is accepted on the main board, as there is nothing to allocate.
                inPlace = has(allocated, sim::kAib2, res.aib2Id, res.aib2Ver) &&
                          (res.aib1Id == 0 || has(allocated, sim::kAib1, res.aib1Id, res.aib1Ver));
            } else if (a.isSmbOrCmb != 0) {
                // There is no exception for id 0 here: SMB and CMB boards hold aib1 even when the
                // record carries zeros.
                inPlace = has(held, sim::kAib2, res.aib2Id, res.aib2Ver) &&
                          (!strictAib1 || has(held, sim::kAib1, res.aib1Id, res.aib1Ver));
            }
            if (!inPlace) {
                violation(out, "aibs",
                          b.name() + ": stored pair " + ob + " (aib2 " +
                              std::to_string(res.aib2Id) + ") that it does not " +
                              (isMain ? "own" : "hold"),
                          "expect aibs " + std::string(isMain ? "allocated " : "held ") +
                              std::to_string(2 * b.db().aibRes().size()) + on);
                return;
            }
            const std::optional<AibPair> bound = b.aib().binding(res.obIndex);
            // The binding must equal the stored pair in ids and versions; one left over from an
            // older pair counts as missing.
            if (binds && (!bound || !samePair(*bound, res))) {
                violation(out, "aibs", b.name() + ": stored pair " + ob + " not bound",
                          "expect aib " + ob + " bound aib2 " + std::to_string(res.aib2Id) +
                              " aib1 " + std::to_string(res.aib1Id) + on);
                return;
            }
        }
        for (const sim::AibRecord& aib : ch.unreferencedAibs(b)) {
            if (aib.kind == sim::kAib1 && sc_.capacity >= 2 && isMain) {
                continue;  // the aib1 capacity rule: allocated by any capacity, freed only by 1
            }
            violation(out, "aibs",
                      b.name() + ": AIB kind " + std::to_string(aib.kind) + " id " +
                          std::to_string(aib.id) + " v" + std::to_string(aib.version) +
                          " that no stored pair refers to",
                      "expect leaks none" + on);
            return;
        }
        // The opposite direction to the loop over stored pairs: it finds bindings without a
        // record. On a board whose role does not bind, the condition is never met, so any binding
        // is reported.
        for (const auto& [ob, pair] : b.aib().bindings()) {
            const auto res = b.db().aibRes().get(sim::key(0, ob));
            if (binds && res && samePair(pair, *res)) {
                continue;
            }
            violation(out, "aibs",
                      b.name() + ": observe index " + std::to_string(ob) + " bound to aib2 " +
                          std::to_string(pair.aib2Id) + " that its stored pair does not name",
                      "expect aib " + std::to_string(ob) + " unbound" + on);
            return;
        }
    }

    // Resolves each configured observe port afresh and compares the result with the stored record,
    // then the record with the programmed port, and last the MAC in use with the neighbour's. A
    // difference early in this chain hides the later ones, so the message names the first link
    // that broke.
    void checkConvergence(sim::Board& b, Outcome& out)
    {
        sim::Chassis& ch = sim::chassis();
        const std::string on = " on " + b.name();
        // Looks for records without a configuration; the main loop starts from the configurations
        // and would never meet them.
        for (const MirrorArp& rec : b.db().mirrorArps().rows()) {
            if (!b.db().configs().contains(sim::key(0, rec.obIndex))) {
                violation(out, "convergence",
                          b.name() + " holds a record of unconfigured observe index " +
                              std::to_string(rec.obIndex),
                          "expect record " + std::to_string(rec.obIndex) + " absent" + on);
                return;
            }
        }
        for (const PortObserveCfg& cfg : b.db().configs().rows()) {
            const std::string ob = std::to_string(cfg.obIndex);
            const auto stored = b.db().mirrorArps().get(sim::key(0, cfg.obIndex));
            if (!stored) {
                violation(out, "convergence", b.name() + " has no record of observe index " + ob,
                          "expect record " + ob + " resolved 0" + on);
                return;
            }
            MirrorArp fresh{};
            uint32_t resolved = 0;
            {
                // The entry points work on the selected board, so b has to be selected while
                // resolving. The braces end the selection before pump runs.
                const sim::ScopedBoard selected(ch, b.name());
                ERSPAN_SetNewArpByOldArp(&*stored, &fresh);
                resolved = cfg.ipType == ERSPAN_IP_TYPE_V4 ? ERSPAN_GetOutPort(&fresh, &cfg)
                                                           : ERSPAN_GetOutPortV6(&fresh, &cfg);
            }
            ch.pump();
            const MirrorArp& r = *stored;
            // A failed resolution asks only for outgoing interface 0 and ignores the other fields.
            // After a successful one, six fields have to match; the MAC is left out because a head
            // may replace the record's, and it is compared further down.
            const bool same =
                resolved != 0 ? r.outIfIndex == 0
                              : r.outIfIndex == fresh.outIfIndex && r.vsiIndex == fresh.vsiIndex &&
                                    r.nhTag == fresh.nhTag && r.nhAttr == fresh.nhAttr &&
                                    r.isDirect == fresh.isDirect && r.isEcmp == fresh.isEcmp;
            if (!same) {
                violation(out, "convergence",
                          b.name() + ": record " + ob + " out " + std::to_string(r.outIfIndex) +
                              ", a fresh resolution gives out " +
                              std::to_string(resolved != 0 ? 0 : fresh.outIfIndex),
                          "expect record " + ob + " out " +
                              std::to_string(resolved != 0 ? 0 : fresh.outIfIndex) +
                              (resolved != 0 ? std::string()
                                             : " vsi " + std::to_string(fresh.vsiIndex) + " ecmp " +
                                                   std::to_string(fresh.isEcmp)) +
                              on);
                return;
            }
            // A port may be programmed only when its record has an outgoing interface and its AIB
            // pair is stored; each alone is not enough.
            const bool shouldProgram =
                r.outIfIndex != 0 && b.db().aibRes().contains(sim::key(0, cfg.obIndex));
            const sim::ProgrammedPort* port = b.observe().port(cfg.obIndex);
            const bool programmed = port != nullptr && port->programmed;
            // Catches both a port that is missing and one that should be gone, and also one still
            // programmed with an old interface or VSI.
            if (programmed != shouldProgram ||
                (programmed &&
                 (port->info.outIfIndex != r.outIfIndex || port->info.vsiIndex != r.vsiIndex))) {
                violation(
                    out, "convergence",
                    b.name() + ": port " + ob +
                        (programmed ? " programmed out " + std::to_string(port->info.outIfIndex)
                                    : " not programmed") +
                        ", record out " + std::to_string(r.outIfIndex),
                    shouldProgram ? "expect port " + ob + " out " + std::to_string(r.outIfIndex) +
                                        " vsi " + std::to_string(r.vsiIndex) + on
                                  : "expect port " + ob + " not-programmed" + on);
                return;
            }
            // An unprogrammed port sends nothing, and after a failed resolution there is no
            // neighbour MAC to compare with.
            if (!programmed || resolved != 0) {
                continue;
            }
            const ArpHeadMsg* head = b.observe().head(cfg.obIndex);
            // A head takes precedence over the record, so an outdated MAC in the record is
            // accepted as long as the head has the current one.
            const uint8_t* used = head != nullptr ? head->nhMac : r.nhMac;
            if (std::memcmp(used, fresh.nhMac, sizeof fresh.nhMac) == 0) {
                continue;
            }
            violation(out, "convergence",
                      b.name() + ": port " + ob + " sends with MAC " + macText(used) +
                          ", the neighbour has " + macText(fresh.nhMac),
                      "expect port " + ob + " mac " + macText(fresh.nhMac) + on);
            return;
        }
    }

    const Scenario& sc_;
    sim::Mutant mutant_;
    // Index of the step being run; heal sets it one past the end.
    size_t step_ = 0;
    uint64_t faultsBefore_ = 0;
    // Empty until a switchover has taken place.
    std::string switchedTo_;
};

// ---- text ----

class Renderer {
public:
    explicit Renderer(const Scenario& sc) : sc_(sc) {}

    // Use a renderer for one text only: line fills the sets below as it goes, and a second pass
    // would start with the routes and observe ports of the first.
    std::string text(const Violation* violation)
    {
        std::string out = "# chassis campaign, seed " + std::to_string(sc_.seed) + "\n";
        if (violation != nullptr) {
            out += "# fails after step " + std::to_string(violation->step + 1) + ": " +
                   violation->invariant + ": " + violation->what + "\n";
        }
        for (size_t i = 0; i < sc_.boards.size(); ++i) {
            // The main board exists without being declared, so it gets a line only when its
            // capacity differs from 1.
            if (i == 0 && sc_.capacity == 1) {
                continue;
            }
            out +=
                "board " + sc_.boards[i] + " role " + sc_.roles[i] +
                (sc_.capacity == 1 ? std::string() : " capacity " + std::to_string(sc_.capacity)) +
                "\n";
        }
        // Writes out what Runner::setUp configures, interfaces 10 to 13 with VSI 500 to 503 and
        // ports 3 to 6. A change to either place has to be made in the other.
        for (uint32_t hop = 1; hop <= kHops; ++hop) {
            out += "interface " + std::to_string(interfaceOf(hop)) + " vsi " +
                   std::to_string(499 + hop) + "\n";
        }
        for (uint32_t port = kFirstPort; port < kFirstPort + kPorts; ++port) {
            out += "port " + std::to_string(port) + " up\n";
        }
        for (const Step& s : sc_.steps) {
            out += line(s);
        }
        if (violation != nullptr) {
            // The violated expectation comes after the steps, so the text checks for it once they
            // have all run.
            out += violation->expectation + "\n";
        }
        return out;
    }

private:
    std::string boardName(uint32_t index) const { return sc_.boards[index % sc_.boards.size()]; }

    // Turns one step into a line, or into nothing when the step had no effect in the run. To know
    // which, it follows the steps in order and tracks what exists by then, so steps must be passed
    // in once each and in sequence.
    std::string line(const Step& s)
    {
        switch (s.kind) {
            case StepKind::Route: {
                const Destination& d = kDestinations[s.a % 4];
                std::string text = std::string("route replace ") + d.prefix;
                for (uint32_t hop : s.hops) {
                    text += " via " + hopAddress(hop, d.v6) + " dev " +
                            std::to_string(interfaceOf(hop));
                }
                routes_.insert(s.a % 4);
                return text + "\n";
            }
            case StepKind::RouteDel:
                if (routes_.erase(s.a % 4) == 0) {
                    return std::string();  // nothing to withdraw: the run did nothing either
                }
                return std::string("route del ") + kDestinations[s.a % 4].prefix + "\n";
            case StepKind::Neigh:
                // Keyed by hop and address family, since the IPv4 and IPv6 neighbours of a hop
                // come and go separately.
                neighbours_.insert({s.a, s.b});
                return "neigh add " + hopAddress(s.a, s.b == 1) + " dev " +
                       std::to_string(interfaceOf(s.a)) + " lladdr " + macText(s.a, s.c) +
                       " port " + std::to_string(s.d) + "\n";
            case StepKind::NeighDel:
                if (neighbours_.erase({s.a, s.b}) == 0) {
                    return std::string();
                }
                return "neigh del " + hopAddress(s.a, s.b == 1) + " dev " +
                       std::to_string(interfaceOf(s.a)) + "\n";
            case StepKind::Link:
                return "link " + std::to_string(s.a) + (s.b != 0 ? " up\n" : " down\n");
            case StepKind::ObserveSet: {
                const Destination& d = kDestinations[s.b % 4];
                // insert reports false for an index already present, which turns the line from
                // "add" into "change". After a removal the same index is an "add" again.
                const bool known = !observes_.insert(s.a).second;
                return std::string("observe ") + (known ? "change " : "add ") +
                       std::to_string(s.a) + " dip " + d.dip +
                       (d.v6 ? " sip 2001:db8::1" : " sip 192.0.2.1") +
                       (s.c != 0 ? " ecmp-mark 1" : "") + "\n";
            }
            case StepKind::ObserveDel:
                if (observes_.erase(s.a) == 0) {
                    return std::string();
                }
                return "observe del " + std::to_string(s.a) + "\n";
            case StepKind::Tick:
                return "tick on all\n";
            case StepKind::Outage:
                // Mirrors the runner's alive test: a board lost in a switchover takes no more
                // faults.
                if (failed_.count(boardName(s.a)) != 0) {
                    return std::string();
                }
                return std::string("outage ") + sim::outageName(sim::kOutageNames.at(s.b)) +
                       " ticks " + std::to_string(s.c) + " on " + boardName(s.a) + "\n";
            case StepKind::Bus: {
                if (failed_.count(boardName(s.a)) != 0) {
                    return std::string();
                }
                const sim::SyncFaultKind kind = sim::kSyncFaultNames.at(s.c);
                return std::string("bus ") + sim::syncFaultName(kind) + " " + std::to_string(s.b) +
                       (kind == sim::SyncFaultKind::Delay ? " ticks " + std::to_string(s.d)
                                                          : std::string()) +
                       " on " + boardName(s.a) + "\n";
            }
            case StepKind::Restart:
                // Mirrors the two conditions of the runner: the board must still exist and must
                // not be the main board at this point.
                if (failed_.count(boardName(s.a)) != 0 || boardName(s.a) == mainName()) {
                    return std::string();
                }
                return "restart " + boardName(s.a) + "\n";
            case StepKind::Switchover: {
                if (!newMain_.empty()) {
                    return std::string();
                }
                // Works out the new main board without a chassis: the first SMB board in scenario
                // order, or the first CMB board if there is none. It has to agree with the board
                // the simulator picks, or later restart lines would be kept or dropped wrongly.
                for (const char* role : {"smb", "cmb"}) {
                    for (size_t i = 1; i < sc_.boards.size() && newMain_.empty(); ++i) {
                        if (sc_.roles[i] == role) {
                            newMain_ = sc_.boards[i];
                        }
                    }
                }
                if (newMain_.empty()) {
                    return std::string();
                }
                // The old main board is gone from here on, so later faults and restarts aimed at
                // it produce no line.
                failed_.insert(sc_.boards[0]);
                return "switchover\n";
            }
        }
        return std::string();
    }

    std::string mainName() const { return newMain_.empty() ? sc_.boards[0] : newMain_; }

    const Scenario& sc_;
    std::set<uint32_t> routes_;
    std::set<std::pair<uint32_t, uint32_t>> neighbours_;
    std::set<uint32_t> observes_;
    std::set<std::string> failed_;
    std::string newMain_;
};

}  // namespace

// Adds up the counts, but keeps the maximum for healTicksMax and largestResync. Two runs that
// healed in 1 and 3 ticks give healTicks 4 and healTicksMax 3.
void Figures::add(const Figures& o)
{
    scenarios += o.scenarios;
    steps += o.steps;
    ticks += o.ticks;
    faults += o.faults;
    serviceFaults += o.serviceFaults;
    busFaults += o.busFaults;
    restarts += o.restarts;
    switchovers += o.switchovers;
    checks += o.checks;
    violations += o.violations;
    healTicks += o.healTicks;
    healTicksMax = std::max(healTicksMax, o.healTicksMax);
    resyncs += o.resyncs;
    resyncBytes += o.resyncBytes;
    largestResync = std::max(largestResync, o.largestResync);
    digests += o.digests;
}

// The scenario depends on the seed and on the order of the draws alone. Adding, removing or moving
// a draw gives existing seeds a different scenario.
Scenario generate(uint64_t seed)
{
    Generator g(seed);
    Scenario sc;
    sc.seed = seed;
    // Gives 3 to 6 boards, counting the main board and the fixed "smb1" that can take over in a
    // switchover.
    const uint32_t boards = 3 + g.below(4);
    sc.boards = {"main", "smb1"};
    sc.roles = {"main", "smb"};
    // "lpu" is listed twice and so gets half of the draws; the other two get a quarter each.
    const char* roles[] = {"lpu", "cmb", "lpu", "smb"};
    // Starts with the SMB board that exists already, so the next one is "smb2", while the first
    // LPU board becomes "lpu1".
    std::map<std::string, uint32_t> counts{{"smb", 1}};
    for (uint32_t i = 2; i < boards; ++i) {
        const std::string role = roles[g.below(4)];
        sc.boards.push_back(role + std::to_string(++counts[role]));
        sc.roles.push_back(role);
    }
    sc.capacity = g.chance(20) ? 2 : 1;
    // A start that resolves something: routes, their neighbours, two ports.
    for (uint32_t i = 0; i < 2; ++i) {
        sc.steps.push_back(g.route());
    }
    for (uint32_t hop = 1; hop <= kHops; ++hop) {
        // Puts hops 1 to 4 behind ports 3 to 6, one each, with MAC version 0 and a random address
        // family.
        sc.steps.push_back(Step{StepKind::Neigh, hop, g.below(2), 0, kFirstPort + hop - 1});
    }
    sc.steps.push_back(g.observe());
    sc.steps.push_back(g.observe());
    // The length, 40 to 99, includes the eight opening steps; with the two closing ticks a
    // scenario has 42 to 101 steps.
    const uint32_t length = 40 + g.below(60);
    bool switched = false;
    // A bus fault's damage reaches every board through the damaged board's
    // refresh, so only a third of the scenarios carry them.
    const bool busFaults = g.chance(33);
    while (sc.steps.size() < length) {
        const Step s = g.any(sc, switched, busFaults);
        switched = switched || s.kind == StepKind::Switchover;
        sc.steps.push_back(s);
    }
    // Ending on ticks gives the last random steps a chance to be checked, because convergence and
    // consistency are tested only after a tick.
    sc.steps.push_back(Step{StepKind::Tick});
    sc.steps.push_back(Step{StepKind::Tick});
    return sc;
}

Outcome run(const Scenario& scenario, sim::Mutant mutant)
{
    return Runner(scenario, mutant).run();
}

// Removes blocks of steps for as long as the predicate still reports a failure, first large blocks
// and then smaller ones. Boards and capacity stay as they are. The input should itself fail: it is
// not tested first and comes back unchanged when no removal fails.
Scenario shrink(const Scenario& failing, const std::function<bool(const Scenario&)>& fails)
{
    Scenario best = failing;
    size_t chunk = std::max<size_t>(1, best.steps.size() / 2);
    while (true) {
        bool removed = false;
        // The loop header has no increment: after a removal the next steps have moved up to the
        // same position, so only a failed attempt moves on.
        for (size_t at = 0; at < best.steps.size();) {
            Scenario trial = best;
            // Clips the last block, which may be shorter than the others.
            const size_t end = std::min(trial.steps.size(), at + chunk);
            trial.steps.erase(trial.steps.begin() + static_cast<std::ptrdiff_t>(at),
                              trial.steps.begin() + static_cast<std::ptrdiff_t>(end));
            if (fails(trial)) {
                best = std::move(trial);
                removed = true;
            } else {
                at += chunk;
            }
        }
        // Ends after a full pass of single steps without a removal, so leaving out any one
        // remaining step no longer makes the predicate report a failure.
        if (chunk == 1 && !removed) {
            return best;
        }
        // The size is kept while it still removes something, since one removal can make another
        // possible; otherwise it is halved. For 50 steps without success it runs 25, 12, 6, 3, 1.
        chunk = removed ? chunk : std::max<size_t>(1, chunk / 2);
    }
}

std::string render(const Scenario& scenario, const Violation* violation)
{
    return Renderer(scenario).text(violation);
}

}  // namespace campaign
