// SPDX-License-Identifier: Apache-2.0
// The fault sweep: every entry point runs through its scenario once cleanly,
// and then once more for every service call the clean run made, with that
// call failing, each call site in turn: with a code the contract names for
// the service, with an unexpected code, a null block for every mirror-memory
// allocation, and list readers failing with and without a list left behind.
//
// A failing run is held to properties of the contract, not to a second copy
// of the library:
// - no mirror memory outstanding, no free that missed;
// - a failed step (a read, a write, an AIB call, the queue) ends the call: the
//   calls made are the clean run's up to the failing one, the result is the
//   code (or 1, or 0, where the entry point says so), and the stored effects
//   are those of the clean run's calls before it, made again on a fresh switch;
// - a failed notice (a table-sync, an observe-port or neighbour request) is
//   reported and passed over: the clean run's calls and effects, less that
//   notice's own;
// - an answer that takes another path (a role, a count, a next hop refused)
//   leaves every stored item as it was or as the clean run leaves it, and a
//   resolution's record names one of the route's next hops or is untouched;
// - the caller's buffers hold, byte by byte, what they held or what the clean
//   run wrote, and stay untouched on failure where the entry point says so.
// The refresh paths carry on after a failure; they are checked against the
// entry points they are made of (a cycle is one refresh per stored record).
// The sanitizers abort a run that touches memory it should not.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "erspan_api.h"
#include "erspan_test.h"
#include "mirr_db.h"
#include "sim/sim.h"
#include "sweep_effects.h"
#include "sweep_faults.h"
#include "sweep_scenario.h"
#include "zald_mem.h"

namespace {

using sweep::Bytes;
using sweep::Effects;
using sweep::Hop;
using sweep::Injected;
using sweep::Kind;
using sweep::Moves;
using sweep::State;
using sweep::Variant;

// The results an entry point may give, as a set.
enum Result : unsigned { kZero = 1u, kOne = 2u, kCode = 4u };

enum class Shape {
    Pure,      // calls no service: the clean run alone
    Resolves,  // a resolution or a search into the caller's record
    Steps,     // a sequence of steps that ends at the first failing one
    Composed,  // carries on after a failure: checked against its parts
};

enum class Buffer { None, Rec, Out, Res, Cfg };
enum class Family { None, V4, V6 };

using Arrange = void (*)(State&);
using Act = uint32_t (*)(State&);

struct SweepCase {
    const char* name;   // of the test
    const char* entry;  // the entry point
    const char* board;  // it is called on
    Moves moves;
    Arrange arrange;
    Act act;
    Shape shape;
    unsigned onStep = 0;     // results when a step fails
    unsigned otherwise = 0;  // results when an answer takes another path
    Buffer buffer = Buffer::None;
    bool untouchedOnFailure = false;   // the buffer, when the result is not 0
    Family family = Family::None;      // of the caller's record, or of the stored one
    uint32_t storesResolution = 0;     // the observe index whose new record is resolved
    const char* carriesOnAfter = "";   // a step the entry point reports and passes over
    bool givesAllocationBack = false;  // a failed allocation leaves no AIB behind
    bool handsOnLastNotice = false;    // the last notice's code is the result
    Act parts = nullptr;               // Composed: the same work, from its parts
};

// A failing row names its case, not the bytes of the row.
void PrintTo(const SweepCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.entry << " on " << c.board << ")";
}

// ---- the parts of the paths that carry on ----

// One record's refresh: a new record from the old one, the change check, and
// on a change the announcement and the re-programming.
uint32_t RefreshOneFromParts(const MirrorArp& old)
{
    MirrorArp rec{};
    ERSPAN_SetNewArpByOldArp(&old, &rec);
    if (ERSPAN_TimerOutInfoIsDiff(&old, &rec) == 0) {
        return 1;
    }
    (void)MIRR_DBTblMsgSync(ERSPAN_SYNC_ARP_REFRESH, &rec, sizeof rec);
    return ERSPAN_RefreshErspanOb(&rec);
}

// A cycle: the stored records read once, each refreshed whatever the one
// before it did, the list given back. A failed read walks nothing.
uint32_t CycleFromParts(State&)
{
    MirrorArp* list = nullptr;
    uint32_t count = 0;
    const uint32_t read = MIRR_DB_MirrMirrorArpReadAll(&list, &count);
    for (uint32_t i = 0; read == 0 && list != nullptr && i < count; ++i) {
        (void)ERSPAN_ArpRefresh(&list[i]);
    }
    if (list != nullptr) {
        ZALD_MemFree_F(g_mirrMemHandle, list, __FILE__, __LINE__);
    }
    return 0;
}

// ---- arranging ----

void Prefill(MirrorArp& rec)
{
    std::memset(&rec, 0x5A, sizeof rec);
}

void PrefillOut(State& s)
{
    std::memset(&s.out, sim::kRouteInfoFill, sizeof s.out);
}

void EraseStored(uint32_t obIndex)
{
    sim::chassis().board(sim::kMainBoard).db().mirrorArps().erase(sim::key(0, obIndex));
}

ArpEntry EntryOf(const Hop& h, bool v6)
{
    ArpEntry entry{};
    entry.family = v6 ? ERSPAN_ARP_FAMILY_ND : ERSPAN_ARP_FAMILY_ARP;
    entry.ifIndex = h.ifIndex;
    if (v6) {
        std::memcpy(entry.ipAddr, h.ip6.data(), sizeof entry.ipAddr);
    } else {
        entry.ipAddr[0] = h.ip4;
    }
    std::memcpy(entry.mac, h.mac.data(), sizeof entry.mac);
    entry.outIfIndex = h.port;
    entry.tag = h.tag;
    entry.attr = h.attr;
    return entry;
}

void NewFromOld4(State& s)
{
    ERSPAN_SetNewArpByOldArp(&s.old4, &s.rec);
}

void NewFromOld6(State& s)
{
    ERSPAN_SetNewArpByOldArp(&s.old6, &s.rec);
}

// ---- the table of entry points ----
//
// A row: its name, the entry point and its board, what the scenario changes,
// the set-up of the caller's buffers and the call; then how the entry point
// meets failures (its shape, the results allowed after a failed step and
// after another path), the caller's buffer it writes and whether a failure
// leaves it untouched, and the rest as SweepCase names them.

const SweepCase kCases[] = {
    // Next-hop resolution.
    {"GetOutPort", "ERSPAN_GetOutPort", sim::kMainBoard, Moves::None,
     [](State& s) { Prefill(s.rec); }, [](State& s) { return ERSPAN_GetOutPort(&s.rec, &s.cfg4); },
     Shape::Resolves, 0, kZero | kOne, Buffer::Rec, true, Family::V4},
    {"GetOutPortFirstPortDown", "ERSPAN_GetOutPort", sim::kMainBoard, Moves::V4FirstPortDown,
     [](State& s) { Prefill(s.rec); }, [](State& s) { return ERSPAN_GetOutPort(&s.rec, &s.cfg4); },
     Shape::Resolves, 0, kZero | kOne, Buffer::Rec, true, Family::V4},
    {"GetOutPortV6", "ERSPAN_GetOutPortV6", sim::kMainBoard, Moves::None,
     [](State& s) { Prefill(s.rec); },
     [](State& s) { return ERSPAN_GetOutPortV6(&s.rec, &s.cfg6); }, Shape::Resolves, 0,
     kZero | kOne, Buffer::Rec, true, Family::V6},
    {"GetOutPortByArp", "ERSPAN_GetOutPortByArp", sim::kMainBoard, Moves::None,
     [](State& s) { Prefill(s.rec); },
     [](State& s) { return ERSPAN_GetOutPortByArp(&s.rec, &s.cfg4, s.items4, 2, 0); },
     Shape::Resolves, 0, kZero | kOne, Buffer::Rec, true, Family::V4},
    {"GetOutPortByNd", "ERSPAN_GetOutPortByNd", sim::kMainBoard, Moves::None,
     [](State& s) { Prefill(s.rec); },
     [](State& s) { return ERSPAN_GetOutPortByNd(&s.rec, &s.cfg6, s.items6, 2, 0); },
     Shape::Resolves, 0, kZero | kOne, Buffer::Rec, true, Family::V6},
    {"SetArpEntryKey", "ERSPAN_SetArpEntryKey", sim::kMainBoard, Moves::None, [](State&) {},
     [](State& s) {
         ERSPAN_SetArpEntryKey(&s.cfg4, &s.entry);
         return 0u;
     },
     Shape::Pure},
    {"SetMirrorArpDataByArp", "ERSPAN_SetMirrorArpDataByArp", sim::kMainBoard, Moves::None,
     [](State& s) {
         Prefill(s.rec);
         s.entry = EntryOf(s.hops4[0], false);
     },
     [](State& s) {
         ERSPAN_SetMirrorArpDataByArp(&s.entry, s.hops4[0].vsi, &s.rec);
         return 0u;
     },
     Shape::Pure},
    {"SetArpMissData", "ERSPAN_SetArpMissData", sim::kMainBoard, Moves::None, [](State&) {},
     [](State& s) {
         ERSPAN_SetArpMissData(1, 2, 3, &s.arpMiss);
         return 0u;
     },
     Shape::Pure},
    {"SetNdEntryKey", "ERSPAN_SetNdEntryKey", sim::kMainBoard, Moves::None, [](State&) {},
     [](State& s) {
         ERSPAN_SetNdEntryKey(&s.cfg6, &s.entry);
         return 0u;
     },
     Shape::Pure},
    {"SetNdMissData", "ERSPAN_SetNdMissData", sim::kMainBoard, Moves::None, [](State&) {},
     [](State& s) {
         ERSPAN_SetNdMissData(&s.cfg6, s.items6[1].nhIp, s.items6[1].ifIndex, &s.miss);
         return 0u;
     },
     Shape::Pure},
    {"SetMirrorArpDataByNd", "ERSPAN_SetMirrorArpDataByNd", sim::kMainBoard, Moves::None,
     [](State& s) {
         Prefill(s.rec);
         s.entry = EntryOf(s.hops6[1], true);
     },
     [](State& s) {
         ERSPAN_SetMirrorArpDataByNd(&s.entry, s.hops6[1].vsi, &s.rec);
         return 0u;
     },
     Shape::Pure},
    {"Ipv6AddressNtohl", "ERSPAN_Ipv6AddressNtohl", sim::kMainBoard, Moves::None,
     [](State& s) { std::memcpy(s.words, s.cfg6.dipV6, sizeof s.words); },
     [](State& s) {
         ERSPAN_Ipv6AddressNtohl(s.words);
         return 0u;
     },
     Shape::Pure},

    // Mirror-ARP store. A resolution that fails is stored all the same.
    {"AddArp", "ERSPAN_AddArp", sim::kMainBoard, Moves::None,
     [](State&) { EraseStored(sweep::kOb4); }, [](State& s) { return ERSPAN_AddArp(&s.cfg4); },
     Shape::Steps, kCode, kZero, Buffer::None, false, Family::V4, sweep::kOb4},
    {"AddArpV6", "ERSPAN_AddArp", sim::kMainBoard, Moves::None,
     [](State&) { EraseStored(sweep::kOb6); }, [](State& s) { return ERSPAN_AddArp(&s.cfg6); },
     Shape::Steps, kCode, kZero, Buffer::None, false, Family::V6, sweep::kOb6},
    {"DelArp", "ERSPAN_DelArp", sim::kMainBoard, Moves::None,
     [](State& s) {
         s.cfg = s.cfg4;
         s.cfg.outIfIndex = 0x0EEE;
     },
     [](State& s) { return ERSPAN_DelArp(&s.cfg); }, Shape::Steps, kCode, kZero, Buffer::Cfg, true},
    {"WriteMirrorArp", "ERSPAN_WriteMirrorArp", sweep::kSmb, Moves::None,
     [](State& s) { s.rec = sweep::WithHop(s.old4, s.hops4[1], false); },
     [](State& s) { return ERSPAN_WriteMirrorArp(&s.rec); }, Shape::Steps, kCode, 0, Buffer::Rec,
     true},

    // Route-info query. The full query writes its groups as it goes.
    {"GetRouteInfo", "ERSPAN_GetRouteInfo", sim::kMainBoard, Moves::None, PrefillOut,
     [](State& s) { return ERSPAN_GetRouteInfo(&s.cfg4, &s.out); }, Shape::Steps, kCode, 0,
     Buffer::Out},
    {"GetRouteInfoIpv6Port", "ERSPAN_GetRouteInfo", sim::kMainBoard, Moves::None, PrefillOut,
     [](State& s) { return ERSPAN_GetRouteInfo(&s.cfg6, &s.out); }, Shape::Steps, kCode, 0,
     Buffer::Out},
    {"GetRouteInfoV4", "ERSPAN_GetRouteInfoV4", sim::kMainBoard, Moves::None, PrefillOut,
     [](State& s) { return ERSPAN_GetRouteInfoV4(&s.out, &s.cfg4); }, Shape::Steps, kCode, 0,
     Buffer::Out, true},
    {"GetRouteInfoV6", "ERSPAN_GetRouteInfoV6", sim::kMainBoard, Moves::None, PrefillOut,
     [](State& s) { return ERSPAN_GetRouteInfoV6(&s.out, &s.cfg6); }, Shape::Steps, kCode, 0,
     Buffer::Out, true},
    {"ReadOutInfoFromDb", "ERSPAN_ReadOutInfoFromDb", sim::kMainBoard, Moves::None, PrefillOut,
     [](State& s) { return ERSPAN_ReadOutInfoFromDb(&s.out, &s.cfg4); }, Shape::Steps, kCode, 0,
     Buffer::Out, true},
    {"GetAibId", "ERSPAN_GetAibId", sim::kMainBoard, Moves::None, PrefillOut,
     [](State& s) { return ERSPAN_GetAibId(&s.cfg4, &s.out); }, Shape::Steps, kCode, 0, Buffer::Out,
     true},

    // AIB allocation on the main board. The pair goes back whole or not at all.
    {"AllocAibRes", "ERSPAN_AllocAibRes", sim::kMainBoard, Moves::None,
     [](State& s) { std::memset(&s.res, 0x5A, sizeof s.res); },
     [](State& s) { return ERSPAN_AllocAibRes(static_cast<uint8_t>(sweep::kObNew), &s.res); },
     Shape::Steps, kCode, kZero, Buffer::Res, false, Family::None, 0, "", true},
    {"AddAib", "ERSPAN_AddAib", sim::kMainBoard, Moves::None,
     [](State& s) { s.cfg = erspan_test::V4Config(sweep::kObNew, "10.9.0.10"); },
     [](State& s) { return ERSPAN_AddAib(&s.cfg, 1); }, Shape::Steps, kCode, kZero, Buffer::Cfg,
     false, Family::None, 0, "", true},
    // A free that fails is reported and the deletion goes on.
    {"DelAib", "ERSPAN_DelAib", sim::kMainBoard, Moves::None, [](State& s) { s.cfg = s.cfg4; },
     [](State& s) { return ERSPAN_DelAib(&s.cfg); }, Shape::Steps, kCode, kZero, Buffer::Cfg, false,
     Family::None, 0, "MIRR_L3_FreeAib"},

    // AIB hold and binding on the other boards: the first failure ends the call.
    {"HoldAibRes", "ERSPAN_HoldAibRes", sweep::kSmb, Moves::None, [](State&) {},
     [](State&) { return ERSPAN_HoldAibRes(sweep::kObNew, ERSPAN_AIB_KIND_AIB2, 3001, 77); },
     Shape::Steps, kCode},
    {"AddAibResSmb", "ERSPAN_AddAibRes", sweep::kSmb, Moves::None,
     [](State& s) { s.res = AibRes{0, sweep::kObNew, 3001, 4001, 77, 88}; },
     [](State& s) { return ERSPAN_AddAibRes(&s.res); }, Shape::Steps, kCode, kZero, Buffer::Res},
    {"AddAibResLpu", "ERSPAN_AddAibRes", sweep::kLpu, Moves::None,
     [](State& s) { s.res = AibRes{0, sweep::kObNew, 3001, 4001, 77, 88}; },
     [](State& s) { return ERSPAN_AddAibRes(&s.res); }, Shape::Steps, kCode, kZero, Buffer::Res},
    {"DelAibResSmb", "ERSPAN_DelAibRes", sweep::kSmb, Moves::None, [](State& s) { s.res = s.aib4; },
     [](State& s) { return ERSPAN_DelAibRes(&s.res); }, Shape::Steps, kCode, kZero, Buffer::Res},
    {"DelAibResLpu", "ERSPAN_DelAibRes", sweep::kLpu, Moves::None, [](State& s) { s.res = s.aib4; },
     [](State& s) { return ERSPAN_DelAibRes(&s.res); }, Shape::Steps, kCode, kZero, Buffer::Res},

    // Periodic refresh.
    {"ProcTimerEvent", "ERSPAN_ProcTimerEvent", sim::kMainBoard, Moves::None, [](State&) {},
     [](State&) {
         ERSPAN_ProcTimerEvent();
         return 0u;
     },
     Shape::Steps, kZero},
    {"ProcTimerMsg", "ERSPAN_ProcTimerMsg", sim::kMainBoard, Moves::V4FirstPortDown, [](State&) {},
     [](State& s) { return ERSPAN_ProcTimerMsg(&s.msg); }, Shape::Composed, 0, 0, Buffer::None,
     false, Family::None, 0, "", false, false, CycleFromParts},
    {"RefreshAllArp", "ERSPAN_RefreshAllArp", sim::kMainBoard, Moves::V4FirstPortDown,
     [](State&) {},
     [](State&) {
         ERSPAN_RefreshAllArp();
         return 0u;
     },
     Shape::Composed, 0, 0, Buffer::None, false, Family::None, 0, "", false, false, CycleFromParts},
    {"ArpRefresh", "ERSPAN_ArpRefresh", sim::kMainBoard, Moves::V4FirstPortDown, [](State&) {},
     [](State& s) { return ERSPAN_ArpRefresh(&s.old4); }, Shape::Composed, 0, 0, Buffer::None,
     false, Family::None, 0, "", false, false,
     [](State& s) { return RefreshOneFromParts(s.old4); }},
    {"ArpRefreshMacMoved", "ERSPAN_ArpRefresh", sim::kMainBoard, Moves::V6MacMoved, [](State&) {},
     [](State& s) { return ERSPAN_ArpRefresh(&s.old6); }, Shape::Composed, 0, 0, Buffer::None,
     false, Family::None, 0, "", false, false,
     [](State& s) { return RefreshOneFromParts(s.old6); }},
    {"SetNewArpByOldArp", "ERSPAN_SetNewArpByOldArp", sim::kMainBoard, Moves::None, [](State&) {},
     [](State& s) {
         ERSPAN_SetNewArpByOldArp(&s.old4, &s.rec);
         return 0u;
     },
     Shape::Pure},

    // Change detection: a failed configuration read is no change.
    {"TimerOutInfoIsDiff", "ERSPAN_TimerOutInfoIsDiff", sim::kMainBoard, Moves::V4FirstPortDown,
     NewFromOld4, [](State& s) { return ERSPAN_TimerOutInfoIsDiff(&s.old4, &s.rec); },
     Shape::Resolves, kZero, kZero | kOne, Buffer::Rec, false, Family::V4},
    {"TimerOutInfoIsDiffMacMoved", "ERSPAN_TimerOutInfoIsDiff", sim::kMainBoard, Moves::V6MacMoved,
     NewFromOld6, [](State& s) { return ERSPAN_TimerOutInfoIsDiff(&s.old6, &s.rec); },
     Shape::Resolves, kZero, kZero | kOne, Buffer::Rec, false, Family::V6},
    {"TimerOutInfoIsDiffV4", "ERSPAN_TimerOutInfoIsDiffV4", sim::kMainBoard, Moves::V4FirstPortDown,
     NewFromOld4, [](State& s) { return ERSPAN_TimerOutInfoIsDiffV4(&s.old4, &s.rec, &s.cfg4); },
     Shape::Resolves, 0, kZero | kOne, Buffer::Rec, false, Family::V4},
    {"TimerOutInfoIsDiffV6", "ERSPAN_TimerOutInfoIsDiffV6", sim::kMainBoard, Moves::V6MacMoved,
     NewFromOld6, [](State& s) { return ERSPAN_TimerOutInfoIsDiffV6(&s.old6, &s.rec, &s.cfg6); },
     Shape::Resolves, 0, kZero | kOne, Buffer::Rec, false, Family::V6},
    // The second send's code is the head's result.
    {"RefreshArpHeadByDynRes", "MIRR_RefreshArpHeadByDynRes", sim::kMainBoard, Moves::None,
     [](State&) {}, [](State& s) { return MIRR_RefreshArpHeadByDynRes(&s.old4, &s.cfg4); },
     Shape::Steps, 0, 0, Buffer::None, false, Family::None, 0, "", false, true},

    // Observe-port re-programming: a failed configuration read is 1, a failed
    // write its code; failed removals and re-adds are passed over.
    {"RefreshErspanOb", "ERSPAN_RefreshErspanOb", sim::kMainBoard, Moves::None,
     [](State& s) { s.rec = sweep::WithHop(s.old4, s.hops4[1], false); },
     [](State& s) { return ERSPAN_RefreshErspanOb(&s.rec); }, Shape::Steps, kOne | kCode, kZero,
     Buffer::Rec, true},
};

// ---- running ----

struct Outcome {
    std::vector<sim::Call> calls;  // the service calls a fault rule can reach, in order
    uint32_t result = 0;
    uint64_t injected = 0;
    State given;  // the buffers handed in
    State left;   // and as the call left them
    Effects before;
    Effects after;
};

std::vector<std::string> Names(const std::vector<sim::Call>& calls, size_t count = SIZE_MAX)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < calls.size() && i < count; ++i) {
        out.push_back(calls[i].name);
    }
    return out;
}

void AddRule(const SweepCase& c, const Injected& fault)
{
    sim::FaultRule rule{fault.service, fault.code, sim::FaultMode::Nth, fault.call};
    rule.onBoard(c.board);
    if (fault.variant == Variant::ListLeft) {
        rule.leavingList();
    }
    sim::chassis().faults().add(rule);
}

// A fresh switch in the case's scenario, the fault if any, then work on the
// case's board.
Outcome RunCase(const SweepCase& c, const Injected* fault, Act work)
{
    sim::reset();
    sim::Chassis& chassis = sim::chassis();
    Outcome o;
    sweep::BuildSwitch(o.given, c.moves);
    c.arrange(o.given);
    EXPECT_TRUE(chassis.memory().outstanding().empty()) << "the scenario left memory outstanding";
    const size_t syncMark = chassis.bus().posted().size();
    o.before = sweep::Snapshot(syncMark);
    if (fault != nullptr) {
        AddRule(c, *fault);
    }
    State s = o.given;
    const size_t mark = chassis.journal().mark();
    {
        const sim::ScopedBoard on(chassis, c.board);
        o.result = work(s);
    }
    o.injected = chassis.faults().injected();
    chassis.faults().clear();
    for (const sim::Call& call : chassis.journal().since(mark)) {
        if (call.kind == sim::CallKind::Service && sim::faultableService(call.name)) {
            EXPECT_EQ(call.board, c.board) << call.name << " answered by another board";
            o.calls.push_back(call);
        }
    }
    o.left = s;
    o.after = sweep::Snapshot(syncMark);
    EXPECT_TRUE(chassis.memory().outstanding().empty())
        << chassis.memory().outstanding().size() << " block(s) of mirror memory outstanding";
    EXPECT_TRUE(chassis.memory().errors().empty()) << "bad frees of mirror memory";
    return o;
}

// The effects of the clean run's calls, but the one at skip, up to before
// the one at end, made again on a fresh switch.
Effects Replayed(const SweepCase& c, const std::vector<sim::Call>& clean, size_t end,
                 size_t skip = SIZE_MAX)
{
    sim::reset();
    sim::Chassis& chassis = sim::chassis();
    State s;
    sweep::BuildSwitch(s, c.moves);
    c.arrange(s);
    const size_t syncMark = chassis.bus().posted().size();
    {
        const sim::ScopedBoard on(chassis, c.board);
        sweep::Replay(std::vector<sim::Call>(clean.begin(), clean.begin() + static_cast<long>(end)),
                      skip);
    }
    return sweep::Snapshot(syncMark);
}

// ---- the properties ----

bool Allowed(unsigned results, uint32_t result, uint32_t code)
{
    return ((results & kZero) != 0 && result == 0) || ((results & kOne) != 0 && result == 1) ||
           ((results & kCode) != 0 && result == code);
}

Bytes BufferOf(const State& s, Buffer b)
{
    switch (b) {
        case Buffer::None:
            return {};
        case Buffer::Rec:
            return erspan_test::BytesOf(s.rec);
        case Buffer::Out:
            return erspan_test::BytesOf(s.out);
        case Buffer::Res:
            return erspan_test::BytesOf(s.res);
        case Buffer::Cfg:
            return erspan_test::BytesOf(s.cfg);
    }
    return {};
}

const char* BufferName(Buffer b)
{
    switch (b) {
        case Buffer::None:
            return "";
        case Buffer::Rec:
            return "MirrorArp";
        case Buffer::Out:
            return "RouteInfo";
        case Buffer::Res:
            return "AibRes";
        case Buffer::Cfg:
            return "PortObserveCfg";
    }
    return "";
}

// Every byte as handed in or as the clean run left it.
void ExpectBufferFrom(const SweepCase& c, const Outcome& run, const Outcome& clean)
{
    const Bytes got = BufferOf(run.left, c.buffer);
    const Bytes given = BufferOf(run.given, c.buffer);
    const Bytes cleanLeft = BufferOf(clean.left, c.buffer);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(got[i] == given[i] || got[i] == cleanLeft[i])
            << "byte " << i << " of the caller's " << BufferName(c.buffer)
            << " is neither as handed in nor as the clean run writes it";
    }
    if (c.untouchedOnFailure && run.result != 0) {
        EXPECT_EQ(sweep::Hex(got), sweep::Hex(given))
            << "the caller's " << BufferName(c.buffer) << " written by a call that failed";
    }
}

const std::vector<Hop>& HopsOf(const State& s, Family f)
{
    return f == Family::V6 ? s.hops6 : s.hops4;
}

// A resolution leaves the record as it was or writes one of the route's next
// hops into it, with the flags the clean run's resolution set.
void ExpectNamesAHopOrNothing(const MirrorArp& got, const MirrorArp& unresolved,
                              const MirrorArp& clean, const std::vector<Hop>& hops, bool v6,
                              const char* what)
{
    const Bytes bytes = erspan_test::BytesOf(got);
    if (bytes == erspan_test::BytesOf(unresolved)) {
        return;
    }
    for (const Hop& h : hops) {
        MirrorArp named = sweep::WithHop(unresolved, h, v6);
        named.isResolved = clean.isResolved;
        named.isDirect = clean.isDirect;
        named.isEcmp = clean.isEcmp;
        if (bytes == erspan_test::BytesOf(named)) {
            return;
        }
    }
    ADD_FAILURE() << what << " is neither unresolved nor filled from one of the route's next hops: "
                  << sweep::Hex(bytes);
}

MirrorArp RecordOf(const Bytes& bytes)
{
    MirrorArp rec{};
    std::memcpy(&rec, bytes.data(), sizeof rec);
    return rec;
}

// The record an add stores and announces: the clean run's, its out info
// resolved or not; the record stored is the record announced.
void ExpectStoredResolution(const SweepCase& c, const Outcome& run, const Outcome& clean)
{
    const uint64_t key = sweep::Packed(0, c.storesResolution);
    const MirrorArp cleanRec = RecordOf(clean.after.boards.at(sim::kMainBoard).arps.at(key));
    MirrorArp unresolved = cleanRec;
    unresolved.vsiIndex = unresolved.outIfIndex = unresolved.nhAttr = unresolved.nhTag = 0;
    unresolved.nhIfIndex = unresolved.nhIpV4 = 0;
    std::memset(unresolved.nhIpV6, 0, sizeof unresolved.nhIpV6);
    std::memset(unresolved.nhMac, 0, sizeof unresolved.nhMac);
    unresolved.isResolved = unresolved.isDirect = unresolved.isEcmp = 0;
    const std::vector<Hop>& hops = HopsOf(run.given, c.family);
    const bool v6 = c.family == Family::V6;

    const auto& arps = run.after.boards.at(sim::kMainBoard).arps;
    const auto stored = arps.find(key);
    if (stored != arps.end()) {
        ExpectNamesAHopOrNothing(RecordOf(stored->second), unresolved, cleanRec, hops, v6,
                                 "the stored mirror-ARP record");
    }
    for (const sweep::Sync& sync : run.after.syncs) {
        if (sync.tableId != ERSPAN_SYNC_ARP_ADD) {
            continue;
        }
        ExpectNamesAHopOrNothing(RecordOf(sync.data), unresolved, cleanRec, hops, v6,
                                 "the mirror-ARP record announced");
        if (stored != arps.end()) {
            EXPECT_EQ(sweep::Hex(sync.data), sweep::Hex(stored->second))
                << "the record announced is not the record stored";
        }
    }
}

// What holds for every run, the clean one included.
void ExpectAlways(const SweepCase& c, const Outcome& run, const Outcome& clean)
{
    if (c.shape == Shape::Resolves) {
        ExpectNamesAHopOrNothing(run.left.rec, run.given.rec, clean.left.rec,
                                 HopsOf(run.given, c.family), c.family == Family::V6,
                                 "the caller's MirrorArp");
    }
    if (c.storesResolution != 0) {
        ExpectStoredResolution(c, run, clean);
    }
}

size_t PositionOf(const std::vector<sim::Call>& calls, const Injected& fault)
{
    uint32_t seen = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].name == fault.service && ++seen == fault.call) {
            return i;
        }
    }
    return calls.size();
}

Kind KindFor(const SweepCase& c, const std::string& service)
{
    if (service == c.carriesOnAfter) {
        return Kind::Notice;
    }
    const sweep::ServiceFaults* known = sweep::FaultsOf(service);
    return known == nullptr ? Kind::Question : known->kind;
}

void ExpectStepEnds(const SweepCase& c, const Outcome& run, const Outcome& clean,
                    const Injected& fault, size_t at)
{
    std::vector<std::string> want = Names(clean.calls, at + 1);
    const bool givesBack = c.givesAllocationBack && fault.service == "MIRR_L3_AllocAib";
    std::vector<std::string> got = Names(run.calls);
    while (givesBack && got.size() > want.size() && got.back() == "MIRR_L3_FreeAib") {
        got.pop_back();
    }
    EXPECT_EQ(got, want) << "a failed step ends the call";
    EXPECT_TRUE(Allowed(c.onStep, run.result, fault.code)) << "result " << run.result;
    if (givesBack) {
        sweep::ExpectSameEffects(run.after, run.before);
    } else {
        sweep::ExpectSameEffects(run.after, Replayed(c, clean.calls, at));
    }
}

void ExpectNoticePassedOver(const SweepCase& c, const Outcome& run, const Outcome& clean,
                            const Injected& fault, size_t at)
{
    EXPECT_EQ(Names(run.calls), Names(clean.calls)) << "a failed notice is passed over";
    const bool handedOn = c.handsOnLastNotice && at + 1 == clean.calls.size();
    EXPECT_EQ(run.result, handedOn ? fault.code : clean.result) << "result";
    EXPECT_EQ(sweep::Hex(BufferOf(run.left, c.buffer)), sweep::Hex(BufferOf(clean.left, c.buffer)))
        << "the caller's " << BufferName(c.buffer);
    sweep::ExpectSameEffects(run.after, Replayed(c, clean.calls, clean.calls.size(), at));
}

// The code of the step that failed in the run, if one did: it must be its
// last call, and the result may be its code.
std::optional<uint32_t> OwnFailedStep(const SweepCase& c, const Outcome& run)
{
    for (size_t i = 0; i < run.calls.size(); ++i) {
        const sim::Call& call = run.calls[i];
        if (KindFor(c, call.name) == Kind::Step && call.result != 0 && !call.faulted) {
            EXPECT_EQ(i + 1, run.calls.size()) << call.name << " failed and the call went on";
            return call.result;
        }
    }
    return std::nullopt;
}

void ExpectOtherPath(const SweepCase& c, const Outcome& run, const Outcome& clean,
                     const Injected& fault, size_t at)
{
    const std::optional<uint32_t> own = OwnFailedStep(c, run);
    EXPECT_TRUE(run.result == clean.result || Allowed(c.otherwise, run.result, fault.code) ||
                (own && run.result == *own))
        << "result " << run.result;
    std::set<uint64_t> exempt;
    if (c.storesResolution != 0) {
        exempt.insert(sweep::Packed(0, c.storesResolution));
    }
    const bool toldYes = KindFor(c, fault.service) == Kind::Question &&
                         clean.calls.at(at).result == 0 && fault.code != 0;
    sweep::ExpectEffectsFrom(run.after, run.before, clean.after, toldYes, exempt,
                             c.storesResolution != 0 ? ERSPAN_SYNC_ARP_ADD : UINT32_MAX);
}

void ExpectSameAsParts(const SweepCase& c, const Outcome& run, const Injected* fault)
{
    const Outcome parts = RunCase(c, fault, c.parts);
    EXPECT_EQ(Names(run.calls), Names(parts.calls)) << "the calls of the parts";
    EXPECT_EQ(run.result, parts.result) << "the result of the parts";
    sweep::ExpectSameEffects(run.after, parts.after);
}

void ExpectFaulted(const SweepCase& c, const Outcome& run, const Outcome& clean,
                   const Injected& fault)
{
    EXPECT_EQ(run.injected, 1u) << "faults injected";
    const size_t at = PositionOf(clean.calls, fault);
    EXPECT_EQ(Names(run.calls, at), Names(clean.calls, at)) << "the calls before the failing one";
    ExpectAlways(c, run, clean);
    if (c.shape == Shape::Composed) {
        ExpectSameAsParts(c, run, &fault);
        return;
    }
    if (c.buffer != Buffer::None && c.shape != Shape::Resolves) {
        ExpectBufferFrom(c, run, clean);
    } else if (c.untouchedOnFailure && run.result != 0) {
        EXPECT_EQ(sweep::Hex(BufferOf(run.left, c.buffer)),
                  sweep::Hex(BufferOf(run.given, c.buffer)))
            << "the caller's " << BufferName(c.buffer) << " written by a call that failed";
    }
    switch (KindFor(c, fault.service)) {
        case Kind::Step:
            ExpectStepEnds(c, run, clean, fault, at);
            break;
        case Kind::Notice:
            ExpectNoticePassedOver(c, run, clean, fault, at);
            break;
        case Kind::Question:
        case Kind::Candidate:
        case Kind::Alloc:
        case Kind::ListReader:
            ExpectOtherPath(c, run, clean, fault, at);
            break;
    }
}

std::string Describe(const Injected& f)
{
    std::ostringstream text;
    text << f.service << " call " << f.call << " fails: " << sweep::VariantName(f.variant);
    if (f.variant != Variant::NullAlloc) {
        text << " 0x" << std::hex << f.code;
    }
    return text.str();
}

struct Totals {
    uint64_t runs = 0;
    uint64_t faults = 0;
    uint64_t rows = 0;
};

Totals& GrandTotals()
{
    static Totals totals;
    return totals;
}

class FaultSweep : public erspan_test::ErspanTest,
                   public ::testing::WithParamInterface<SweepCase> {};

TEST_P(FaultSweep, EveryServiceCallFailsInTurn)
{
    const SweepCase& c = GetParam();
    Outcome clean;
    {
        SCOPED_TRACE(std::string(c.entry) + " on " + c.board + ": clean run");
        clean = RunCase(c, nullptr, c.act);
        EXPECT_EQ(clean.injected, 0u);
        ExpectAlways(c, clean, clean);
        if (c.shape == Shape::Composed) {
            ExpectSameAsParts(c, clean, nullptr);
        }
        if (c.shape == Shape::Pure) {
            EXPECT_TRUE(clean.calls.empty()) << "a pure entry point called a service";
            EXPECT_EQ(clean.after, clean.before) << "a pure entry point changed something";
        }
    }
    if (HasFailure()) {
        return;  // the scenario itself is off: no fault says anything then
    }
    Totals mine{1, 0, 1};

    std::map<std::string, uint32_t> ordinal;
    for (const sim::Call& call : clean.calls) {
        const uint32_t n = ++ordinal[call.name];
        EXPECT_NE(sweep::FaultsOf(call.name), nullptr)
            << "the sweep has no faults for " << call.name;
        for (const Injected& fault : sweep::FaultsFor(call.name, n)) {
            SCOPED_TRACE(std::string(c.entry) + " on " + c.board + ": " + Describe(fault));
            const Outcome run = RunCase(c, &fault, c.act);
            ExpectFaulted(c, run, clean, fault);
            mine.runs++;
            mine.faults += run.injected;
            if (HasFailure()) {
                break;  // the first failing row says enough about this call site
            }
        }
    }
    GrandTotals().runs += mine.runs;
    GrandTotals().faults += mine.faults;
    GrandTotals().rows += mine.rows;
    std::printf("[ sweep    ] %-30s %3zu call sites, %4llu runs, %4llu faults injected\n", c.name,
                clean.calls.size(), static_cast<unsigned long long>(mine.runs),
                static_cast<unsigned long long>(mine.faults));
    RecordProperty("call_sites", static_cast<int>(clean.calls.size()));
    RecordProperty("runs", static_cast<int>(mine.runs));
    RecordProperty("faults_injected", static_cast<int>(mine.faults));
}

INSTANTIATE_TEST_SUITE_P(sweep, FaultSweep, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SweepCase>& row) {
                             return std::string(row.param.name);
                         });

// The list of imported services decides what the sweep fails; the sweep's
// table only says what each one's answer means.
TEST(SweepFaultTable, GivesEveryFaultableServiceOfTheListAMeaning)
{
    std::set<std::string> listed;
    for (const std::string& service : sweep::FaultableServices()) {
        listed.insert(service);
        EXPECT_NE(sweep::FaultsOf(service), nullptr) << service << " has no meaning in the sweep";
    }
    for (const auto& [service, faults] : sweep::FaultTable()) {
        EXPECT_EQ(listed.count(service), 1u) << service << " is not a faultable imported service";
    }
}

// The figures of the whole sweep, when it runs in one process.
class SweepTotals : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (GrandTotals().runs != 0) {
            std::printf("[ sweep    ] total: %llu rows, %llu runs, %llu faults injected\n",
                        static_cast<unsigned long long>(GrandTotals().rows),
                        static_cast<unsigned long long>(GrandTotals().runs),
                        static_cast<unsigned long long>(GrandTotals().faults));
        }
    }
};

[[maybe_unused]] ::testing::Environment* const kSweepTotals =
    ::testing::AddGlobalTestEnvironment(new SweepTotals);

}  // namespace
