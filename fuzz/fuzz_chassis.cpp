/*
 * SPDX-License-Identifier: Apache-2.0
 * The library on the simulated switch, with the switch's answers taken from
 * the fuzz input through its fault rules.
 *
 * A three-board chassis (main, smb1, lpu1) with an IPv4 and an IPv6 ECMP
 * route, neighbours on both next hops and two AIB pools. The input is a
 * sequence of steps: a fault rule (any faultable service of
 * imported_services.def, a code, once, on the Nth call or always, on one
 * board or all, a list withheld or left), a run of service calls answered
 * from the input (the next N calls of faultable services each take a byte:
 * the model's answer, or a code in its place), a mirror-core action (add or
 * remove an observe port, a tick of every board, a route-info query), a
 * change of the network (a link, a route, a neighbour) or of the chassis (a
 * table-sync fault towards a peer, a peer's restart, the main board's
 * switchover to the SMB). Faults pile up, so
 * one run meets several failures in the same sequence, which the fault
 * sweep, one failure a run, does not.
 *
 * Checked after every step: no sanitizer report, no mirror memory
 * outstanding, no free of memory the mirror memory did not lend, no AIB id
 * and version in two stored pairs of one board, and every
 * result of an entry point 0, 1, a code of the simulated switch or a code a
 * rule injected.
 */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "erspan_api.h"
#include "fuzz_input.h"
#include "sim/sim.h"

namespace {

constexpr const char *kBoards[] = {sim::kMainBoard, "smb1", "lpu1"};
constexpr size_t kMaxSteps = 48;
/* FUZZ_TRACE=1 in the environment prints every step and its results. */
const bool g_trace = getenv("FUZZ_TRACE") != nullptr;

void Trace(const char *step, uint32_t a = 0, uint32_t b = 0)
{
    if (g_trace) {
        fprintf(stderr, "fuzz_chassis: %s %#x %#x (faults injected %llu)\n", step, a, b,
                static_cast<unsigned long long>(sim::chassis().faults().injected()));
    }
}

#define ERSPAN_IMPORT(header, service, form, faultable) \
    if (faultable) {                                    \
        names.push_back(#service);                      \
    }
const std::vector<std::string> &FaultableServices()
{
    static const std::vector<std::string> list = [] {
        std::vector<std::string> names;
#include "imported_services.def"
        return names;
    }();
    return list;
}
#undef ERSPAN_IMPORT

[[noreturn]] void Fail(const char *what, uint32_t value)
{
    fprintf(stderr, "fuzz invariant violated: %s (%#x)\n", what, value);
    abort();
}

// The results the library may give: its own 0 and 1, and codes the switch
// answered, its own or injected.
class Results {
public:
    Results()
    {
        static constexpr uint32_t kOwnAndSwitchCodes[] = {0,
                                                          1,
                                                          sim::code::kNotFound,
                                                          sim::code::kNullArgument,
                                                          sim::code::kNoNeighbour,
                                                          sim::code::kNoVsi,
                                                          sim::code::kNoSuchItem,
                                                          sim::code::kNoMirrorId,
                                                          sim::code::kAibShort,
                                                          sim::code::kAibUnknown,
                                                          sim::code::kAibHeldTwice,
                                                          sim::code::kAibBadRequest,
                                                          sim::code::kQueueFull,
                                                          sim::code::kQueueBadMessage};
        allowed_.insert(std::begin(kOwnAndSwitchCodes), std::end(kOwnAndSwitchCodes));
    }
    void Inject(uint32_t code) { allowed_.insert(code); }
    void Check(uint32_t result) const
    {
        if (allowed_.count(result) == 0) {
            Fail("an entry point gave a code no service answered", result);
        }
    }

private:
    std::set<uint32_t> allowed_;
};

void BuildBoard(sim::Board &board)
{
    const sim::Vrf vrf{0, 0};
    sim::L3Service &l3 = board.l3();
    l3.addInterface(10, 500);
    l3.addInterface(11, 501);
    l3.addPort(3);
    l3.addPort(4);
    l3.addRoute(vrf, "10.9.0.0/16", {{sim::ipv4("10.1.0.1"), 10}, {sim::ipv4("10.2.0.1"), 11}});
    l3.setArp(vrf, 10, sim::ipv4("10.1.0.1"), {sim::mac("00:11:22:33:44:01"), 0, 3, 0, 0});
    l3.setArp(vrf, 11, sim::ipv4("10.2.0.1"), {sim::mac("00:11:22:33:44:02"), 0, 4, 0, 0});
    l3.addRoute6(vrf, "2001:db8:9::/48",
                 {{sim::ipv6Key("2001:db8:1::1"), 10}, {sim::ipv6Key("2001:db8:2::1"), 11}});
    l3.setNd(vrf, 10, sim::ipv6Key("2001:db8:1::1"),
             {sim::mac("00:11:22:33:66:01"), sim::kNdUsable, 3});
    l3.setNd(vrf, 11, sim::ipv6Key("2001:db8:2::1"),
             {sim::mac("00:11:22:33:66:02"), sim::kNdUsable, 4});
    l3.addHost({vrf, 10, sim::ipv4("10.1.0.7"), {sim::mac("00:11:22:33:44:07"), 0, 3}});
    board.aib().setPoolSize(sim::kAib2, 4);
    board.aib().setPoolSize(sim::kAib1, 4);
}

void BuildChassis()
{
    sim::reset();
    sim::Chassis &chassis = sim::chassis();
    chassis.setRecording(false);
    chassis.addBoard("smb1", sim::Role::Smb);
    chassis.addBoard("lpu1", sim::Role::Lpu);
    for (sim::Board *board : chassis.boards()) {
        BuildBoard(*board);
    }
}

PortObserveCfg Config(fuzz::Input &in)
{
    static const char *const kV4[] = {"10.9.0.9", "10.9.1.1", "10.8.0.1", "0.0.0.0"};
    static const char *const kV6[] = {"2001:db8:9::9", "2001:db8:9::1", "2001:db8:8::1", "::"};
    const uint8_t shape = in.U8();
    PortObserveCfg cfg{};
    cfg.obIndex = 1u + in.U8() % 8u;
    cfg.vrId = static_cast<uint16_t>((shape >> 7) & 1u);
    cfg.ecmpMark = static_cast<decltype(cfg.ecmpMark)>((shape >> 6) & 1u);
    if ((shape & 1u) == 0u) {
        cfg.ipType = ERSPAN_IP_TYPE_V4;
        cfg.dipV4 = sim::ipv4(kV4[(shape >> 1) & 3u]);
    } else {
        cfg.ipType = ERSPAN_IP_TYPE_V6;
        const sim::Ipv6Net net = sim::ipv6(kV6[(shape >> 1) & 3u]);
        memcpy(cfg.dipV6, net.data(), sizeof(cfg.dipV6));
    }
    return cfg;
}

// A code worth injecting: failure codes of the contract and of a database, a
// "no" from a role question, the edges of a next-hop count, or any value.
uint32_t FaultCode(fuzz::Input &in)
{
    static constexpr uint32_t kCodes[] = {1, 2, sim::code::kNotFound, 0, 129, 128, 0xFFFFFFFFu};
    const uint8_t b = in.U8();
    if (b < 2u * (sizeof(kCodes) / sizeof(kCodes[0]))) {
        return kCodes[b % (sizeof(kCodes) / sizeof(kCodes[0]))];
    }
    return b >= 0xF0u ? in.U32() : b;
}

void AddFault(fuzz::Input &in, Results &results)
{
    const std::vector<std::string> &services = FaultableServices();
    sim::FaultRule rule;
    rule.service = services[in.U8() % services.size()];
    rule.code = FaultCode(in);
    const uint8_t shape = in.U8();
    static_assert(sim::kFaultModeNames.size() <= 4, "two bits of the shape pick the mode");
    rule.mode = sim::kFaultModeNames.at(shape & 3u);
    rule.nth = 1u + ((shape >> 2) & 7u);
    rule.leaveList = (shape & 0x20u) != 0u;
    rule.withholdList = (shape & 0x40u) != 0u;
    if ((shape & 0x80u) != 0u) {
        rule.board = kBoards[in.U8() % 3u];
    }
    results.Inject(rule.code);
    if (g_trace) {
        fprintf(stderr, "fuzz_chassis: fault %s code %#x mode %d nth %u board '%s'%s%s\n",
                rule.service.c_str(), rule.code, static_cast<int>(rule.mode), rule.nth,
                rule.board.c_str(), rule.leaveList ? " leaving the list" : "",
                rule.withholdList ? " withholding the list" : "");
    }
    sim::chassis().faults().add(rule);
}

// The next calls of faultable services answer from the input: one byte
// each, the model's own answer below 0xC0, else a code in its place (for a
// list reader, with the list left or withheld as the byte says).
void AnswerFromInput(fuzz::Input &in, Results &results)
{
    uint32_t remaining = 1u + in.U8() % 64u;
    if (g_trace) {
        fprintf(stderr, "fuzz_chassis: the next %u calls answer from the input\n", remaining);
    }
    sim::chassis().faults().setSource(
        [&in, &results, remaining](std::string_view service,
                                   std::string_view board) mutable -> std::optional<sim::FaultHit> {
            if (remaining == 0u) {
                return std::nullopt;
            }
            --remaining;
            const uint8_t b = in.U8();
            if (b < 0xC0u) {
                return std::nullopt;
            }
            const sim::FaultHit hit{FaultCode(in), (b & 1u) != 0u, (b & 2u) != 0u};
            results.Inject(hit.code);
            if (g_trace) {
                fprintf(stderr, "fuzz_chassis: %.*s on %.*s answers %#x\n",
                        static_cast<int>(service.size()), service.data(),
                        static_cast<int>(board.size()), board.data(), hit.code);
            }
            return hit;
        });
}

// A board of the chassis as it stands: after a switchover the main board is gone.
sim::Board &BoardOf(uint32_t pick)
{
    const std::vector<sim::Board *> boards = sim::chassis().boards();
    return *boards[pick % boards.size()];
}

std::vector<std::string> BoardNames()
{
    std::vector<std::string> names;
    for (const sim::Board *board : sim::chassis().boards()) {
        names.push_back(board->name());
    }
    return names;
}

void ChangeNetwork(fuzz::Input &in)
{
    const sim::Vrf vrf{0, 0};
    const uint8_t what = in.U8();
    sim::Board &board = BoardOf(what >> 4);
    sim::L3Service &l3 = board.l3();
    switch (what & 7u) {
        case 0:
            l3.setLink(3u + (what >> 3 & 1u), false);
            break;
        case 1:
            l3.setLink(3u + (what >> 3 & 1u), true);
            break;
        case 2:
            l3.removeRoute(vrf, "10.9.0.0/16");
            l3.removeRoute6(vrf, "2001:db8:9::/48");
            break;
        case 3:
            l3.addRoute(vrf, "10.9.0.0/16", {{sim::ipv4("10.1.0.7"), 10}});
            break;
        case 4:
            l3.removeArp(vrf, 10, sim::ipv4("10.1.0.1"));
            l3.removeNd(vrf, 10, sim::ipv6Key("2001:db8:1::1"));
            break;
        case 5:
            l3.setArp(vrf, 10, sim::ipv4("10.1.0.1"), {sim::mac("00:11:22:33:44:99"), 0, 3, 0, 0});
            break;
        case 6:
            l3.setVsi(11, std::nullopt);
            break;
        default:
            sim::chassis().faults().clear();
            break;
    }
}

// What happens between boards: a table-sync fault on the way to the SMB or
// the line card (drop, duplicate, delay by 1 to 4 ticks, reorder), one of
// them restarting and resyncing from the main board, or the main
// board failing over to the SMB (once).
void ChassisEvent(fuzz::Input &in)
{
    static constexpr uint32_t kTableIds[] = {2u, 3u, 4u, 5u, 6u, 21u};
    sim::Chassis &chassis = sim::chassis();
    const uint8_t what = in.U8();
    const char *board = kBoards[1u + (what & 1u)];
    if ((what >> 1 & 7u) == 6u) {
        if (chassis.failedBoards().empty()) {
            Trace("switchover to", chassis.switchover("smb1").role() == sim::Role::Main);
        }
        return;
    }
    if ((what >> 1 & 7u) == 7u) {
        if (board != chassis.mainBoard().name()) {
            chassis.core().restart(board);
            Trace("restart", what & 1u);
        }
        return;
    }
    sim::SyncFault rule;
    rule.board = board;
    static_assert(sim::kSyncFaultNames.size() <= 4, "two bits of the step pick the kind");
    rule.kind = sim::kSyncFaultNames.at(what >> 1 & 3u);
    rule.tableId = kTableIds[(what >> 4) % std::size(kTableIds)];
    rule.ticks = 1u + (in.U8() & 3u);
    sim::chassis().busFaults().add(rule);
    Trace("table-sync fault", rule.tableId);
}

void CheckMemory()
{
    sim::MirrorMemory &memory = sim::chassis().memory();
    if (!memory.outstanding().empty()) {
        Fail("mirror memory outstanding after a step",
             static_cast<uint32_t>(memory.outstanding().size()));
    }
    if (!memory.errors().empty()) {
        Fail("a free of memory the mirror memory did not lend",
             static_cast<uint32_t>(memory.errors().size()));
    }
}

// Whatever the faults: no board's stored pairs name one AIB id and version
// twice. Id 0 is no AIB (the pools hand out none): a faulted allocation that
// answers success without filling the handle leaves the library a pair of
// nothing, which two ports may well share.
void CheckAibsNamedOnce()
{
    for (sim::Board *b : sim::chassis().boards()) {
        std::set<std::pair<uint32_t, uint64_t>> aib2;
        std::set<std::pair<uint32_t, uint64_t>> aib1;
        for (const AibRes &res : b->db().aibRes().rows()) {
            if ((res.aib2Id != 0 && !aib2.insert({res.aib2Id, res.aib2Ver}).second) ||
                (res.aib1Id != 0 && !aib1.insert({res.aib1Id, res.aib1Ver}).second)) {
                Fail("one AIB in two live pairs", res.obIndex);
            }
        }
    }
}

void Step(fuzz::Input &in, Results &results)
{
    sim::MirrorCore &core = sim::chassis().core();
    switch (in.U8() % 8u) {
        case 0:
            AddFault(in, results);
            break;
        case 1: {
            const sim::PortResult port = core.addObservePort(Config(in));
            Trace("add observe port: ERSPAN_AddArp, ERSPAN_AddAib", port.addArp, port.addAib);
            results.Check(port.addArp);
            results.Check(port.addAib);
            break;
        }
        case 2: {
            const PortObserveCfg cfg = Config(in);
            const sim::RemoveResult removed =
                core.removeObservePort(MirrorKey{cfg.vrId, cfg.obIndex});
            Trace("remove observe port: ERSPAN_DelArp, ERSPAN_DelAib", removed.delArp,
                  removed.delAib);
            results.Check(removed.delArp);
            results.Check(removed.delAib);
            break;
        }
        case 3:
            Trace("tick: messages handed", core.tickTogether(BoardNames()));
            break;
        case 4: {
            const std::string board = BoardOf(in.U8()).name();
            const uint32_t result = core.routeInfo(board, Config(in)).result;
            Trace("route-info: ERSPAN_GetRouteInfo", result);
            results.Check(result);
            break;
        }
        case 5:
            ChangeNetwork(in);
            Trace("network change");
            break;
        case 6:
            AnswerFromInput(in, results);
            break;
        default:
            ChassisEvent(in);
            break;
    }
    CheckMemory();
    CheckAibsNamedOnce();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in;
    in.Reset(data, size);
    BuildChassis();
    Results results;
    for (size_t step = 0; step < kMaxSteps && !in.Exhausted(); ++step) {
        Step(in, results);
    }
    sim::chassis().faults().clear();  // the source refers to this call's input
    return 0;
}
