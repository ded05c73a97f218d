// SPDX-License-Identifier: Apache-2.0
// The chassis campaign: random scenarios over a chassis of 3 to 6 boards,
// run on the simulated switch with the invariants checked after every step,
// and a failing scenario shrunk to the shortest one that still fails and
// written in the erspan-sim scenario language.
//
// Every board carries the same L3 tables (four next hops, each an IPv4 and
// an IPv6 neighbour behind its own interface and port, two IPv4 and two IPv6
// destinations) and every tick is the timers of all boards firing together.
//
// Invariants:
//   memory       no mirror memory outstanding between steps, no bad free
//   aibs         no AIB allocated or held that no stored AibRes refers to, no
//                binding other than the stored pair of its observe index;
//                allowed: aib1 left allocated by the capacity rule (capacity 2),
//                and the binding a new main board made as an SMB
//   convergence  after a tick without faults, every stored record's out info
//                equals a fresh resolution by the library on a scratch record,
//                the programmed port matches the record, and the
//                encapsulation head (or, without one, the record) carries the
//                current MAC
//   consistency  after such a tick, every board holds the main board's
//                records and AIB pairs
// The mirror core re-programs a port on every refreshed record it takes in
// (MirrorCore::setReprogramOnRefreshSync). Bus faults damage tables that no
// refresh repairs, and the damaged board's own refresh announces what it
// holds to every board, so once a bus fault has been aimed convergence and
// consistency are no longer checked; the board it was aimed at is exempt from
// aibs too until it restarts from an undamaged main board, and every board is
// when such a board becomes the main board (README, "What heals"). A third of
// the scenarios carry bus faults. A head left stale because the MAC came
// back to the stored one is counted apart, as the library's documented
// behaviour.
#ifndef ERSPAN_TESTS_CHASSIS_CAMPAIGN_H
#define ERSPAN_TESTS_CHASSIS_CAMPAIGN_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/chassis.h"

namespace campaign {

enum class StepKind {
    Route,       // a: prefix 0..3; hops: next hops 1..4 in order (route replace)
    RouteDel,    // a: prefix
    Neigh,       // a: next hop 1..4, b: 0 ARP / 1 ND, c: MAC version, d: port
    NeighDel,    // a, b
    Link,        // a: port, b: up
    ObserveSet,  // a: observe index 1..6, b: destination 0..3, c: ecmp mark
    ObserveDel,  // a
    Tick,
    Outage,   // a: board, b: 0 memory / 1 l3, c: ticks
    Bus,      // a: receiving board, b: table id, c: fault kind, d: delay ticks
    Restart,  // a: board
    Switchover,
};

struct Step {
    StepKind kind = StepKind::Tick;
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
    uint32_t d = 0;
    std::vector<uint32_t> hops{};
};

struct Scenario {
    uint64_t seed = 0;
    std::vector<std::string> boards{};  // "main" first, then smb1 and the others
    std::vector<std::string> roles{};   // "main", "smb", "cmb", "lpu"
    uint32_t capacity = 1;              // capacity item 0 on every board
    std::vector<Step> steps{};
};

struct Figures {
    uint64_t scenarios = 0;
    uint64_t steps = 0;
    uint64_t ticks = 0;
    uint64_t faults = 0;  // service faults answered, bus faults taken, restarts, switchovers
    uint64_t serviceFaults = 0;
    uint64_t busFaults = 0;
    uint64_t restarts = 0;
    uint64_t switchovers = 0;
    uint64_t checks = 0;  // invariant checks made
    uint64_t violations = 0;
    uint64_t healTicks = 0;     // ticks the heal phase took, summed
    uint64_t healTicksMax = 0;  // the most one scenario took
    uint64_t resyncs = 0;       // what the platform's own messages cost on the bus
    uint64_t resyncBytes = 0;
    uint64_t largestResync = 0;
    uint64_t digests = 0;
    void add(const Figures& other);
};

struct Violation {
    size_t step = 0;          // index of the step after which it was seen
    std::string invariant{};  // "memory", "aibs", "convergence", "consistency"
    std::string what{};       // readable
    std::string
        expectation{};  // the scenario line that fails, e.g. "expect record 3 out 4 on lpu1"
};

struct Outcome {
    Figures figures{};
    std::vector<Violation> violations{};
    bool failed() const { return !violations.empty(); }
};

Scenario generate(uint64_t seed);
// Runs the scenario on a fresh simulated chassis; stops at the first step
// after which an invariant fails.
// With a seeded defect (sim::Mutant), to show that the campaign sees it.
Outcome run(const Scenario& scenario, sim::Mutant mutant = sim::Mutant::None);
// The shortest scenario (by steps) that still fails, by removing chunks and
// then single steps while it keeps failing.
Scenario shrink(const Scenario& failing, const std::function<bool(const Scenario&)>& fails);
// The scenario in the erspan-sim language, ending with the failed expectation.
std::string render(const Scenario& scenario, const Violation* violation);

}  // namespace campaign

#endif
