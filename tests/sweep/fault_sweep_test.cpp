// The fault sweep: every entry point runs through its scenario once cleanly,
// and then once more for every service call the clean run made, with that
// call failing, each call site in turn: with a code the contract names for
// the service, with an unexpected code, a null block for every mirror-memory
// allocation, and list readers failing with and without a list left behind.
//
// After every run: the library made exactly the calls its contract gives
// for that failure, in order; it answered what the contract gives; every
// board's stored records, AIBs, holds and bindings and the caller's buffers
// are what the contract leaves; no mirror memory is outstanding and no free
// missed. The sanitizers abort a run that touches memory it should not.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "erspan_api.h"
#include "erspan_test.h"
#include "report_lines.h"
#include "sim/sim.h"
#include "sweep_model.h"

namespace {

using sweep::Expected;
using sweep::Hop;
using sweep::Injected;
using sweep::Moves;
using sweep::Oracle;
using sweep::State;
using sweep::Variant;

// ---- service names ----

constexpr const char* kIsMmb = "MIRR_IsMmb";
constexpr const char* kSmbOrCmb = "MIRR_IsSmbOrCmb";
constexpr const char* kLpu = "MIRR_GetLpuCapability";
constexpr const char* kNeedDyn = "MIRR_IsNeedDynAllocRes";
constexpr const char* kCapacity = "MIRR_INTF_GetCapacity";
constexpr const char* kAib1Flag = "MIRR_GetAllocAib1ResFlag";
constexpr const char* kRoutes4 = "MIRR_L3_GetAllNhpItem";
constexpr const char* kRoutes6 = "MIRR_L3_GetAllNhpItemV6";
constexpr const char* kSupport = "MIRR_IFM_IsIfIndexSupportByErspan";
constexpr const char* kLinkUp = "MIRR_IFM_IsIfIndexLinkUp";
constexpr const char* kStop = "MIRR_L3_StopArpMiss";
constexpr const char* kBind = "MIRR_L3_BindArp";
constexpr const char* kSave = "MIRR_L3_SaveArpMissData";
constexpr const char* kNd = "MIRR_L3_GetNdByKey";
constexpr const char* kTrigger = "MIRR_L3_TriggerNdMiss";
constexpr const char* kVsi = "MIRR_L3_GetVsiIndex";
constexpr const char* kAlloc = "MIRR_L3_AllocAib";
constexpr const char* kFree = "MIRR_L3_FreeAib";
constexpr const char* kHold = "MIRR_L3_HoldAib";
constexpr const char* kSetAib = "MIRR_INTF_SetMirrAib";
constexpr const char* kMirrId = "MIRR_GetMirrIdByObIndexAndType";
constexpr const char* kObsInfo = "MIRR_GetObservInfoForDel";
constexpr const char* kDelObs = "MIRR_INTF_DelObserPort";
constexpr const char* kMcid = "MIRR_ProcessObserveForMcid";
constexpr const char* kAddNonDyn = "MIRR_AddNonDynObservPort";
constexpr const char* kAddDyn = "MIRR_AddDynObservPort";
constexpr const char* kQueue = "MIRR_QueueMsgSend";
constexpr const char* kReadCfg = "MIRR_DB_ReadMirrPortObserveCfg";
constexpr const char* kReadArp = "MIRR_DB_ReadMirrMirrorArp";
constexpr const char* kWriteArp = "MIRR_DB_WriteMirrMirrorArp";
constexpr const char* kDelArp = "MIRR_DB_DelMirrMirrorArp";
constexpr const char* kReadAll = "MIRR_DB_MirrMirrorArpReadAll";
constexpr const char* kReadDyn = "MIRR_DB_ReadDynResourceAll";
constexpr const char* kReadAib = "MIRR_DB_ReadMirrAibRes";
constexpr const char* kWriteAib = "MIRR_DB_WriteMirrAibRes";
constexpr const char* kDelAib = "MIRR_DB_DelMirrAibRes";
constexpr const char* kSync = "MIRR_DBTblMsgSync";
constexpr const char* kMemAlloc = "ZALD_MemAlloc_F";

// Calls that consult no fault rule: the reports and the free.
bool Unfaultable(const std::string& name)
{
    return erspan_test::IsReportCall(name) || name == "ZALD_MemFree_F";
}

// The code the contract names for a failing service; every service also
// fails with kUnexpected. Role, capacity, interface and count questions take
// the code as their answer.
const std::map<std::string, std::vector<uint32_t>>& ContractCodes()
{
    static const std::map<std::string, std::vector<uint32_t>> codes = {
        {kIsMmb, {0}},           {kSmbOrCmb, {0}},
        {kLpu, {0}},             {kNeedDyn, {1}},
        {kCapacity, {sim::code::kNoSuchItem}},
        {kAib1Flag, {2}},        {kRoutes4, {0, 129}},
        {kRoutes6, {0, 129}},    {kSupport, {0}},
        {kLinkUp, {0}},          {kStop, {sim::code::kNoNeighbour}},
        {kBind, {sim::code::kNoNeighbour}},
        {kSave, {sim::code::kNoNeighbour}},
        {kNd, {sim::code::kNoNeighbour}},
        {kTrigger, {sim::code::kNoNeighbour}},
        {kVsi, {sim::code::kNoVsi}},
        {kAlloc, {sim::code::kAibShort}},
        {kFree, {sim::code::kAibUnknown}},
        {kHold, {sim::code::kAibHeldTwice}},
        {kSetAib, {sim::code::kAibBadRequest}},
        {kMirrId, {sim::code::kNoMirrorId}},
        {kObsInfo, {sim::code::kNullArgument}},
        {kDelObs, {sim::code::kNullArgument}},
        {kMcid, {sim::code::kNullArgument}},
        {kAddNonDyn, {sim::code::kNullArgument}},
        {kAddDyn, {sim::code::kNullArgument}},
        {kQueue, {sim::code::kQueueFull}},
        {kReadCfg, {sim::code::kNotFound}},
        {kReadArp, {sim::code::kNotFound}},
        {kWriteArp, {sim::code::kNotFound}},
        {kDelArp, {sim::code::kNotFound}},
        {kReadAll, {sim::code::kNotFound}},
        {kReadDyn, {sim::code::kNotFound}},
        {kReadAib, {sim::code::kNotFound}},
        {kWriteAib, {sim::code::kNotFound}},
        {kDelAib, {sim::code::kNotFound}},
        {kSync, {sim::code::kNotFound}},
    };
    return codes;
}

bool IsListReader(const std::string& name)
{
    return name == kReadAll || name == kReadDyn;
}

// Every fault one call site gets.
std::vector<Injected> FaultsFor(const std::string& service, uint32_t call)
{
    std::vector<Injected> out;
    if (service == kMemAlloc) {
        out.push_back({service, call, 0, Variant::NullAlloc});
        return out;
    }
    const auto found = ContractCodes().find(service);
    EXPECT_NE(found, ContractCodes().end()) << "the sweep has no code for " << service;
    std::vector<uint32_t> codes = found == ContractCodes().end() ? std::vector<uint32_t>{}
                                                                  : found->second;
    codes.push_back(sweep::kUnexpected);
    for (const uint32_t code : codes) {
        if (IsListReader(service)) {
            out.push_back({service, call, code, Variant::NoList});
            out.push_back({service, call, code, Variant::ListLeft});
        } else {
            out.push_back({service, call, code, Variant::Code});
        }
    }
    return out;
}

// ---- models of the entry points ----

uint32_t Answer(bool ok, uint32_t failure)
{
    return ok ? 0u : failure;
}

// The IPv4 search: index of the accepted next hop, -1 for none.
int SearchArp(Oracle& o, const std::vector<Hop>& hops)
{
    for (size_t i = 0; i < hops.size(); ++i) {
        const Hop& h = hops[i];
        if (o.ask(kSupport, 1) == 0) {
            continue;
        }
        o.ask(kStop, 0);
        if (o.ask(kBind, Answer(h.hasNeighbour, sim::code::kNoNeighbour)) != 0) {
            o.ask(kSave, 0);
            continue;
        }
        if (o.ask(kLinkUp, h.portUp ? 1u : 0u) == 0) {
            continue;
        }
        if (o.ask(kVsi, 0) != 0) {
            continue;
        }
        return static_cast<int>(i);
    }
    return -1;
}

int SearchNd(Oracle& o, const std::vector<Hop>& hops)
{
    for (size_t i = 0; i < hops.size(); ++i) {
        const Hop& h = hops[i];
        if (o.ask(kSupport, 1) == 0) {
            continue;
        }
        if (o.ask(kNd, Answer(h.hasNeighbour, sim::code::kNoNeighbour)) == 0) {
            if (o.ask(kVsi, 0) != 0) {
                continue;
            }
            return static_cast<int>(i);
        }
        o.ask(kTrigger, 0);
    }
    return -1;
}

int Resolve(Oracle& o, const std::vector<Hop>& hops, bool v6)
{
    if (!o.alloc()) {
        return -1;
    }
    const uint32_t count = o.ask(v6 ? kRoutes6 : kRoutes4, static_cast<uint32_t>(hops.size()));
    if (count < 1 || count > ERSPAN_NHP_ITEM_CAPACITY) {
        return -1;
    }
    return v6 ? SearchNd(o, hops) : SearchArp(o, hops);
}

uint32_t GetOutPortModel(Oracle& o, MirrorArp& rec, const std::vector<Hop>& hops, bool v6)
{
    const int k = Resolve(o, hops, v6);
    if (k < 0) {
        return 1;
    }
    rec = sweep::WithHop(rec, hops[static_cast<size_t>(k)], v6, true);
    return 0;
}

std::pair<std::string, uint64_t> At(const char* board, uint32_t vrId, uint32_t obIndex)
{
    return {board, sweep::Packed(vrId, obIndex)};
}

uint32_t AddArpModel(Oracle& o, const PortObserveCfg& cfg, const std::vector<Hop>& hops,
                     Expected& e)
{
    if (o.ask(kIsMmb, 1) == 0) {
        return 0;
    }
    MirrorArp rec = sweep::Fresh(cfg);
    GetOutPortModel(o, rec, hops, cfg.ipType == ERSPAN_IP_TYPE_V6);
    o.ask(kSync, 0);
    if (const uint32_t w = o.ask(kWriteArp, 0)) {
        return w;
    }
    e.arps[At(sim::kMainBoard, rec.vrId, rec.obIndex)] = rec;
    return 0;
}

void HeadModel(Oracle& o)
{
    o.ask(kSync, 0);
    o.ask(kSync, 0);
}

uint32_t IsDiffFamilyModel(Oracle& o, const MirrorArp& old, MirrorArp& rec,
                           const std::vector<Hop>& hops, bool v6)
{
    const int k = Resolve(o, hops, v6);
    if (k < 0) {
        return old.outIfIndex != 0 ? 1u : 0u;
    }
    rec = sweep::WithHop(rec, hops[static_cast<size_t>(k)], v6, true);
    const bool same = old.isDirect == rec.isDirect &&
                      (old.outIfIndex == rec.outIfIndex || rec.outIfIndex == 0) &&
                      (old.nhTag == rec.nhTag || rec.cfgTag != 0) && old.nhAttr == rec.nhAttr &&
                      old.vsiIndex == rec.vsiIndex && old.isEcmp == rec.isEcmp;
    if (!same) {
        HeadModel(o);
        return 1;
    }
    if (std::memcmp(old.nhMac, rec.nhMac, sizeof rec.nhMac) != 0) {
        HeadModel(o);
    }
    return 0;
}

uint32_t IsDiffModel(Oracle& o, const MirrorArp& old, MirrorArp& rec, const State& s)
{
    if (o.ask(kReadCfg, 0) != 0) {
        return 0;
    }
    if (old.ipType == ERSPAN_IP_TYPE_V4) {
        return IsDiffFamilyModel(o, old, rec, s.hops4, false);
    }
    if (old.ipType == ERSPAN_IP_TYPE_V6) {
        return IsDiffFamilyModel(o, old, rec, s.hops6, true);
    }
    return 0;
}

uint32_t RefreshObModel(Oracle& o, const MirrorArp& rec, const State& s, Expected& e)
{
    if (o.ask(kReadCfg, 0) != 0) {
        return 1;
    }
    bool handed = false;
    o.list(kReadDyn, handed);
    const std::vector<DynResource> list = handed ? s.dyn : std::vector<DynResource>{};
    if (o.ask(kNeedDyn, 0) != 1) {
        o.ask(kMirrId, 0);
        o.ask(kObsInfo, 0);
        o.ask(kDelObs, 0);
        o.ask(kMcid, 0);
    }
    for (const DynResource& entry : list) {
        if (entry.resType == ERSPAN_DYN_RES_TYPE_SKIPPED || rec.obIndex >= 32 ||
            (entry.obBitmap & (1u << rec.obIndex)) == 0) {
            continue;
        }
        o.ask(kObsInfo, 0);
        o.ask(kDelObs, 0);
        o.ask(kMcid, 0);
    }
    if (const uint32_t w = o.ask(kWriteArp, 0)) {
        return w;
    }
    e.arps[At(sim::kMainBoard, rec.vrId, rec.obIndex)] = rec;
    o.ask(kAddNonDyn, 0);
    o.ask(kAddDyn, 0);
    return 0;
}

uint32_t ArpRefreshModel(Oracle& o, const MirrorArp& old, const State& s, Expected& e)
{
    MirrorArp rec = sweep::NewFromOld(old);
    if (IsDiffModel(o, old, rec, s) == 0) {
        return 1;
    }
    o.ask(kSync, 0);
    return RefreshObModel(o, rec, s, e);
}

void RefreshAllModel(Oracle& o, const State& s, Expected& e)
{
    bool handed = false;
    if (o.list(kReadAll, handed) != 0 || !handed) {
        return;
    }
    for (const MirrorArp* old : {&s.old4, &s.old6}) {  // in key order
        ArpRefreshModel(o, *old, s, e);
    }
}

// Which groups of RouteInfo fields a query wrote.
struct OutGroups {
    bool arp = false;
    bool addr = false;
    bool aib = false;
};

uint32_t ReadOutModel(Oracle& o, const MirrorArp& stored, OutGroups& g)
{
    if (const uint32_t r = o.ask(kReadArp, 0)) {
        return r;
    }
    if (stored.outIfIndex == 0) {
        return 1;
    }
    g.arp = true;
    return 0;
}

uint32_t RouteFamilyModel(Oracle& o, const MirrorArp& stored, OutGroups& g)
{
    if (const uint32_t r = ReadOutModel(o, stored, g)) {
        return r;
    }
    g.addr = true;
    return 0;
}

uint32_t AibIdModel(Oracle& o, OutGroups& g)
{
    if (const uint32_t r = o.ask(kReadAib, 0)) {
        return r;
    }
    g.aib = true;
    return 0;
}

uint32_t RouteInfoModel(Oracle& o, const MirrorArp& stored, OutGroups& g)
{
    if (const uint32_t r = RouteFamilyModel(o, stored, g)) {
        return r;
    }
    return AibIdModel(o, g);
}

// The caller's RouteInfo after a query that wrote the groups g.
RouteInfo Overlay(RouteInfo out, const OutGroups& g, const MirrorArp& rec,
                  const PortObserveCfg& cfg, const AibRes& res)
{
    if (g.arp) {
        out.outIfIndex = rec.outIfIndex;
        out.nhTag = rec.nhTag;
        out.vsiIndex = rec.vsiIndex;
        out.isEcmp = rec.isEcmp;
        out.nhAttr = rec.nhAttr;
    }
    if (g.addr && cfg.ipType == ERSPAN_IP_TYPE_V4) {
        out.sipV4 = cfg.sipV4;
        out.dipV4 = cfg.dipV4;
    } else if (g.addr) {
        std::memcpy(out.sipV6, cfg.sipV6, sizeof out.sipV6);
        std::memcpy(out.dipV6, cfg.dipV6, sizeof out.dipV6);
    }
    if (g.aib) {
        out.aib2Id = res.aib2Id;
        out.aib2VerLow = static_cast<uint32_t>(res.aib2Ver);
        out.aib1Id = res.aib1Id;
        out.aib1VerLow = static_cast<uint32_t>(res.aib1Ver);
    }
    return out;
}

bool Aib1TakesPart(Oracle& o)
{
    // Capacity item 0 answers 0 with value 1 here: both forms hold.
    if (o.ask(kCapacity, 0) == 0) {
        return true;
    }
    return o.ask(kAib1Flag, 0) == 2;
}

// The next pair the main board's pools hand out once both ports hold theirs.
AibRes NextPair()
{
    AibRes next{};
    next.aib2Id = 2003;
    next.aib2Ver = 3;
    next.aib1Id = 1003;
    next.aib1Ver = 3;
    return next;
}

uint32_t AllocModel(Oracle& o, uint8_t obIndex, AibRes& res, Expected& e)
{
    std::set<sweep::AibSlot>& allocated = e.allocated[sim::kMainBoard];
    const AibRes next = NextPair();
    if (const uint32_t r = o.ask(kAlloc, 0)) {
        return r;
    }
    res.obIndex = obIndex;
    res.aib2Id = next.aib2Id;
    res.aib2Ver = next.aib2Ver;
    allocated.insert({ERSPAN_AIB_KIND_AIB2, next.aib2Id});
    if (!Aib1TakesPart(o)) {
        return 0;
    }
    if (const uint32_t r = o.ask(kAlloc, 0)) {
        o.ask(kFree, 0);
        allocated.erase({ERSPAN_AIB_KIND_AIB2, next.aib2Id});
        return r;
    }
    res.aib1Id = next.aib1Id;
    res.aib1Ver = next.aib1Ver;
    allocated.insert({ERSPAN_AIB_KIND_AIB1, next.aib1Id});
    return 0;
}

uint32_t AddAibModel(Oracle& o, const PortObserveCfg& cfg, Expected& e)
{
    if (o.ask(kIsMmb, 1) == 0) {
        return 0;
    }
    AibRes res{};
    if (const uint32_t r = AllocModel(o, static_cast<uint8_t>(cfg.obIndex), res, e)) {
        return r;
    }
    o.ask(kSync, 0);
    if (const uint32_t w = o.ask(kWriteAib, 0)) {
        return w;
    }
    e.aibs[At(sim::kMainBoard, res.vrId, res.obIndex)] = res;
    return 0;
}

uint32_t FreeModel(Oracle& o, std::set<sweep::AibSlot>& slots, uint32_t kind, uint32_t id)
{
    const bool known = slots.count({kind, id}) != 0;
    const uint32_t f = o.ask(kFree, Answer(known, sim::code::kAibUnknown));
    if (f == 0) {
        slots.erase({kind, id});
    }
    return f;
}

uint32_t DelAibModel(Oracle& o, const PortObserveCfg& cfg, const AibRes& stored, Expected& e)
{
    if (o.ask(kIsMmb, 1) == 0) {
        return 0;
    }
    if (const uint32_t r = o.ask(kReadAib, 0)) {
        return r;
    }
    std::set<sweep::AibSlot>& allocated = e.allocated[sim::kMainBoard];
    FreeModel(o, allocated, ERSPAN_AIB_KIND_AIB2, stored.aib2Id);
    if (Aib1TakesPart(o)) {
        FreeModel(o, allocated, ERSPAN_AIB_KIND_AIB1, stored.aib1Id);
    }
    o.ask(kSync, 0);
    if (const uint32_t d = o.ask(kDelAib, 0)) {
        return d;
    }
    e.aibs[At(sim::kMainBoard, cfg.vrId, cfg.obIndex)] = std::nullopt;
    return 0;
}

const sim::RoleAnswers& AnswersOf(const char* board)
{
    return sim::chassis().board(board).answers();
}

uint32_t HoldModel(Oracle& o, const char* board, uint32_t kind, uint32_t id, Expected& e)
{
    std::set<sweep::AibSlot>& held = e.held[board];
    const uint32_t h = o.ask(kHold, Answer(held.count({kind, id}) == 0, sim::code::kAibHeldTwice));
    if (h == 0) {
        held.insert({kind, id});
    }
    return h;
}

// "The LPU capability, or else an SMB or CMB board": asked in that order.
bool BindsHere(Oracle& o, const sim::RoleAnswers& roles)
{
    return o.ask(kLpu, roles.lpuCapability) != 0 || o.ask(kSmbOrCmb, roles.isSmbOrCmb) != 0;
}

uint32_t AddAibResModel(Oracle& o, const char* board, const AibRes& res, Expected& e)
{
    const sim::RoleAnswers& roles = AnswersOf(board);
    if (const uint32_t w = o.ask(kWriteAib, 0)) {
        return w;
    }
    e.aibs[At(board, res.vrId, res.obIndex)] = res;
    if (o.ask(kSmbOrCmb, roles.isSmbOrCmb) != 0) {
        if (const uint32_t h = HoldModel(o, board, ERSPAN_AIB_KIND_AIB2, res.aib2Id, e)) {
            return h;
        }
        if (Aib1TakesPart(o)) {
            if (const uint32_t h = HoldModel(o, board, ERSPAN_AIB_KIND_AIB1, res.aib1Id, e)) {
                return h;
            }
        }
    }
    if (BindsHere(o, roles)) {
        if (const uint32_t b = o.ask(kSetAib, 0)) {
            return b;
        }
        e.bound[board].insert(res.obIndex);
    }
    return 0;
}

uint32_t DelAibResModel(Oracle& o, const char* board, const AibRes& res, Expected& e)
{
    const sim::RoleAnswers& roles = AnswersOf(board);
    if (const uint32_t d = o.ask(kDelAib, 0)) {
        return d;
    }
    e.aibs[At(board, res.vrId, res.obIndex)] = std::nullopt;
    if (o.ask(kSmbOrCmb, roles.isSmbOrCmb) != 0) {
        std::set<sweep::AibSlot>& held = e.held[board];
        if (const uint32_t f = FreeModel(o, held, ERSPAN_AIB_KIND_AIB2, res.aib2Id)) {
            return f;
        }
        if (Aib1TakesPart(o)) {
            if (const uint32_t f = FreeModel(o, held, ERSPAN_AIB_KIND_AIB1, res.aib1Id)) {
                return f;
            }
        }
    }
    if (BindsHere(o, roles)) {
        if (const uint32_t u = o.ask(kSetAib, 0)) {
            return u;
        }
        e.bound[board].erase(res.obIndex);
    }
    return 0;
}

// ---- the table of entry points ----

using Arrange = void (*)(State&);
using Act = uint32_t (*)(State&);
using Model = void (*)(Oracle&, const State&, Expected&);

struct SweepCase {
    const char* name;   // of the test
    const char* entry;  // the entry point
    const char* board;  // it is called on
    Moves moves;
    Arrange arrange;
    Act act;
    Model model;
};

// A failing row names its case, not the bytes of the row.
void PrintTo(const SweepCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.entry << " on " << c.board << ")";
}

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

void RouteInfoCase(Oracle& o, const State& s, Expected& e, const PortObserveCfg& cfg,
                   const MirrorArp& stored, uint32_t (*query)(Oracle&, const MirrorArp&, OutGroups&))
{
    OutGroups g;
    e.results = {query(o, stored, g)};
    e.out = Overlay(s.out, g, stored, cfg, s.aib4.obIndex == cfg.obIndex ? s.aib4 : [&] {
        return sim::chassis()
            .board(sim::kMainBoard)
            .db()
            .aibRes()
            .get(sim::key(0, cfg.obIndex))
            .value_or(AibRes{});
    }());
}

const SweepCase kCases[] = {
    // Next-hop resolution.
    {"GetOutPort", "ERSPAN_GetOutPort", sim::kMainBoard, Moves::None,
     [](State& s) { Prefill(s.rec); },
     [](State& s) { return ERSPAN_GetOutPort(&s.rec, &s.cfg4); },
     [](Oracle& o, const State& s, Expected& e) {
         MirrorArp rec = s.rec;
         e.results = {GetOutPortModel(o, rec, s.hops4, false)};
         e.rec = rec;
     }},
    {"GetOutPortFirstPortDown", "ERSPAN_GetOutPort", sim::kMainBoard, Moves::V4FirstPortDown,
     [](State& s) { Prefill(s.rec); },
     [](State& s) { return ERSPAN_GetOutPort(&s.rec, &s.cfg4); },
     [](Oracle& o, const State& s, Expected& e) {
         MirrorArp rec = s.rec;
         e.results = {GetOutPortModel(o, rec, s.hops4, false)};
         e.rec = rec;
     }},
    {"GetOutPortV6", "ERSPAN_GetOutPortV6", sim::kMainBoard, Moves::None,
     [](State& s) { Prefill(s.rec); },
     [](State& s) { return ERSPAN_GetOutPortV6(&s.rec, &s.cfg6); },
     [](Oracle& o, const State& s, Expected& e) {
         MirrorArp rec = s.rec;
         e.results = {GetOutPortModel(o, rec, s.hops6, true)};
         e.rec = rec;
     }},
    {"GetOutPortByArp", "ERSPAN_GetOutPortByArp", sim::kMainBoard, Moves::None,
     [](State& s) { Prefill(s.rec); },
     [](State& s) { return ERSPAN_GetOutPortByArp(&s.rec, &s.cfg4, s.items4, 2, 0); },
     [](Oracle& o, const State& s, Expected& e) {
         const int k = SearchArp(o, s.hops4);
         e.results = {k < 0 ? 1u : 0u};
         e.rec = k < 0 ? s.rec : sweep::WithHop(s.rec, s.hops4[static_cast<size_t>(k)], false, false);
     }},
    {"GetOutPortByNd", "ERSPAN_GetOutPortByNd", sim::kMainBoard, Moves::None,
     [](State& s) { Prefill(s.rec); },
     [](State& s) { return ERSPAN_GetOutPortByNd(&s.rec, &s.cfg6, s.items6, 2, 0); },
     [](Oracle& o, const State& s, Expected& e) {
         const int k = SearchNd(o, s.hops6);
         e.results = {k < 0 ? 1u : 0u};
         e.rec = k < 0 ? s.rec : sweep::WithHop(s.rec, s.hops6[static_cast<size_t>(k)], true, false);
     }},
    {"SetArpEntryKey", "ERSPAN_SetArpEntryKey", sim::kMainBoard, Moves::None, [](State&) {},
     [](State& s) {
         ERSPAN_SetArpEntryKey(&s.cfg4, &s.entry);
         return 0u;
     },
     [](Oracle&, const State&, Expected& e) { e.results = {0}; }},
    {"SetMirrorArpDataByArp", "ERSPAN_SetMirrorArpDataByArp", sim::kMainBoard, Moves::None,
     [](State& s) {
         Prefill(s.rec);
         s.entry = EntryOf(s.hops4[0], false);
     },
     [](State& s) {
         ERSPAN_SetMirrorArpDataByArp(&s.entry, s.hops4[0].vsi, &s.rec);
         return 0u;
     },
     [](Oracle&, const State& s, Expected& e) {
         e.results = {0};
         e.rec = sweep::WithHop(s.rec, s.hops4[0], false, false);
     }},
    {"SetArpMissData", "ERSPAN_SetArpMissData", sim::kMainBoard, Moves::None, [](State&) {},
     [](State& s) {
         ERSPAN_SetArpMissData(1, 2, 3, &s.arpMiss);
         return 0u;
     },
     [](Oracle&, const State&, Expected& e) { e.results = {0}; }},
    {"SetNdEntryKey", "ERSPAN_SetNdEntryKey", sim::kMainBoard, Moves::None, [](State&) {},
     [](State& s) {
         ERSPAN_SetNdEntryKey(&s.cfg6, &s.entry);
         return 0u;
     },
     [](Oracle&, const State&, Expected& e) { e.results = {0}; }},
    {"SetNdMissData", "ERSPAN_SetNdMissData", sim::kMainBoard, Moves::None, [](State&) {},
     [](State& s) {
         ERSPAN_SetNdMissData(&s.cfg6, s.items6[1].nhIp, s.items6[1].ifIndex, &s.miss);
         return 0u;
     },
     [](Oracle&, const State&, Expected& e) { e.results = {0}; }},
    {"SetMirrorArpDataByNd", "ERSPAN_SetMirrorArpDataByNd", sim::kMainBoard, Moves::None,
     [](State& s) {
         Prefill(s.rec);
         s.entry = EntryOf(s.hops6[1], true);
     },
     [](State& s) {
         ERSPAN_SetMirrorArpDataByNd(&s.entry, s.hops6[1].vsi, &s.rec);
         return 0u;
     },
     [](Oracle&, const State& s, Expected& e) {
         e.results = {0};
         e.rec = sweep::WithHop(s.rec, s.hops6[1], true, false);
     }},
    {"Ipv6AddressNtohl", "ERSPAN_Ipv6AddressNtohl", sim::kMainBoard, Moves::None,
     [](State& s) { std::memcpy(s.words, s.cfg6.dipV6, sizeof s.words); },
     [](State& s) {
         ERSPAN_Ipv6AddressNtohl(s.words);
         return 0u;
     },
     [](Oracle&, const State&, Expected& e) { e.results = {0}; }},

    // Mirror-ARP store.
    {"AddArp", "ERSPAN_AddArp", sim::kMainBoard, Moves::None,
     [](State&) { EraseStored(sweep::kOb4); },
     [](State& s) { return ERSPAN_AddArp(&s.cfg4); },
     [](Oracle& o, const State& s, Expected& e) { e.results = {AddArpModel(o, s.cfg4, s.hops4, e)}; }},
    {"AddArpV6", "ERSPAN_AddArp", sim::kMainBoard, Moves::None,
     [](State&) { EraseStored(sweep::kOb6); },
     [](State& s) { return ERSPAN_AddArp(&s.cfg6); },
     [](Oracle& o, const State& s, Expected& e) { e.results = {AddArpModel(o, s.cfg6, s.hops6, e)}; }},
    {"DelArp", "ERSPAN_DelArp", sim::kMainBoard, Moves::None,
     [](State& s) {
         s.cfg = s.cfg4;
         s.cfg.outIfIndex = 0x0EEE;
     },
     [](State& s) { return ERSPAN_DelArp(&s.cfg); },
     [](Oracle& o, const State& s, Expected& e) {
         PortObserveCfg cfg = s.cfg;
         e.results = {[&]() -> uint32_t {
             if (o.ask(kIsMmb, 1) == 0) {
                 return 0;
             }
             if (const uint32_t r = o.ask(kReadArp, 0)) {
                 return r;
             }
             o.ask(kSync, 0);
             if (const uint32_t d = o.ask(kDelArp, 0)) {
                 return d;
             }
             e.arps[At(sim::kMainBoard, cfg.vrId, cfg.obIndex)] = std::nullopt;
             cfg.outIfIndex = s.old4.outIfIndex;
             return 0;
         }()};
         e.cfg = cfg;
     }},
    {"WriteMirrorArp", "ERSPAN_WriteMirrorArp", sweep::kSmb, Moves::None,
     [](State& s) { s.rec = sweep::WithHop(s.old4, s.hops4[1], false, true); },
     [](State& s) { return ERSPAN_WriteMirrorArp(&s.rec); },
     [](Oracle& o, const State& s, Expected& e) {
         const uint32_t w = o.ask(kWriteArp, 0);
         if (w == 0) {
             e.arps[At(sweep::kSmb, s.rec.vrId, s.rec.obIndex)] = s.rec;
         }
         e.results = {w};
         e.rec = s.rec;
     }},

    // Route-info query.
    {"GetRouteInfo", "ERSPAN_GetRouteInfo", sim::kMainBoard, Moves::None, PrefillOut,
     [](State& s) { return ERSPAN_GetRouteInfo(&s.cfg4, &s.out); },
     [](Oracle& o, const State& s, Expected& e) {
         RouteInfoCase(o, s, e, s.cfg4, s.old4, RouteInfoModel);
     }},
    {"GetRouteInfoIpv6Port", "ERSPAN_GetRouteInfo", sim::kMainBoard, Moves::None, PrefillOut,
     [](State& s) { return ERSPAN_GetRouteInfo(&s.cfg6, &s.out); },
     [](Oracle& o, const State& s, Expected& e) {
         RouteInfoCase(o, s, e, s.cfg6, s.old6, RouteInfoModel);
     }},
    {"GetRouteInfoV4", "ERSPAN_GetRouteInfoV4", sim::kMainBoard, Moves::None, PrefillOut,
     [](State& s) { return ERSPAN_GetRouteInfoV4(&s.out, &s.cfg4); },
     [](Oracle& o, const State& s, Expected& e) {
         RouteInfoCase(o, s, e, s.cfg4, s.old4, RouteFamilyModel);
     }},
    {"GetRouteInfoV6", "ERSPAN_GetRouteInfoV6", sim::kMainBoard, Moves::None, PrefillOut,
     [](State& s) { return ERSPAN_GetRouteInfoV6(&s.out, &s.cfg6); },
     [](Oracle& o, const State& s, Expected& e) {
         RouteInfoCase(o, s, e, s.cfg6, s.old6, RouteFamilyModel);
     }},
    {"ReadOutInfoFromDb", "ERSPAN_ReadOutInfoFromDb", sim::kMainBoard, Moves::None, PrefillOut,
     [](State& s) { return ERSPAN_ReadOutInfoFromDb(&s.out, &s.cfg4); },
     [](Oracle& o, const State& s, Expected& e) {
         RouteInfoCase(o, s, e, s.cfg4, s.old4, ReadOutModel);
     }},
    {"GetAibId", "ERSPAN_GetAibId", sim::kMainBoard, Moves::None, PrefillOut,
     [](State& s) { return ERSPAN_GetAibId(&s.cfg4, &s.out); },
     [](Oracle& o, const State& s, Expected& e) {
         RouteInfoCase(o, s, e, s.cfg4, s.old4,
                       [](Oracle& oracle, const MirrorArp&, OutGroups& g) { return AibIdModel(oracle, g); });
     }},

    // AIB allocation on the main board.
    {"AllocAibRes", "ERSPAN_AllocAibRes", sim::kMainBoard, Moves::None,
     [](State& s) { std::memset(&s.res, 0x5A, sizeof s.res); },
     [](State& s) { return ERSPAN_AllocAibRes(static_cast<uint8_t>(sweep::kObNew), &s.res); },
     [](Oracle& o, const State& s, Expected& e) {
         AibRes res = s.res;
         e.results = {AllocModel(o, static_cast<uint8_t>(sweep::kObNew), res, e)};
         e.res = res;
     }},
    {"AddAib", "ERSPAN_AddAib", sim::kMainBoard, Moves::None,
     [](State& s) { s.cfg = erspan_test::V4Config(sweep::kObNew, "10.9.0.10"); },
     [](State& s) { return ERSPAN_AddAib(&s.cfg, 1); },
     [](Oracle& o, const State& s, Expected& e) { e.results = {AddAibModel(o, s.cfg, e)}; }},
    {"DelAib", "ERSPAN_DelAib", sim::kMainBoard, Moves::None, [](State& s) { s.cfg = s.cfg4; },
     [](State& s) { return ERSPAN_DelAib(&s.cfg); },
     [](Oracle& o, const State& s, Expected& e) { e.results = {DelAibModel(o, s.cfg, s.aib4, e)}; }},

    // AIB hold and binding on the other boards.
    {"HoldAibRes", "ERSPAN_HoldAibRes", sweep::kSmb, Moves::None, [](State&) {},
     [](State&) { return ERSPAN_HoldAibRes(sweep::kObNew, ERSPAN_AIB_KIND_AIB2, 3001, 77); },
     [](Oracle& o, const State&, Expected& e) {
         e.results = {HoldModel(o, sweep::kSmb, ERSPAN_AIB_KIND_AIB2, 3001, e)};
     }},
    {"AddAibResSmb", "ERSPAN_AddAibRes", sweep::kSmb, Moves::None,
     [](State& s) { s.res = AibRes{0, sweep::kObNew, 3001, 4001, 77, 88}; },
     [](State& s) { return ERSPAN_AddAibRes(&s.res); },
     [](Oracle& o, const State& s, Expected& e) {
         e.results = {AddAibResModel(o, sweep::kSmb, s.res, e)};
     }},
    {"AddAibResLpu", "ERSPAN_AddAibRes", sweep::kLpu, Moves::None,
     [](State& s) { s.res = AibRes{0, sweep::kObNew, 3001, 4001, 77, 88}; },
     [](State& s) { return ERSPAN_AddAibRes(&s.res); },
     [](Oracle& o, const State& s, Expected& e) {
         e.results = {AddAibResModel(o, sweep::kLpu, s.res, e)};
     }},
    {"DelAibResSmb", "ERSPAN_DelAibRes", sweep::kSmb, Moves::None,
     [](State& s) { s.res = s.aib4; },
     [](State& s) { return ERSPAN_DelAibRes(&s.res); },
     [](Oracle& o, const State& s, Expected& e) {
         e.results = {DelAibResModel(o, sweep::kSmb, s.res, e)};
     }},
    {"DelAibResLpu", "ERSPAN_DelAibRes", sweep::kLpu, Moves::None,
     [](State& s) { s.res = s.aib4; },
     [](State& s) { return ERSPAN_DelAibRes(&s.res); },
     [](Oracle& o, const State& s, Expected& e) {
         e.results = {DelAibResModel(o, sweep::kLpu, s.res, e)};
     }},

    // Periodic refresh.
    {"ProcTimerEvent", "ERSPAN_ProcTimerEvent", sim::kMainBoard, Moves::None, [](State&) {},
     [](State&) {
         ERSPAN_ProcTimerEvent();
         return 0u;
     },
     [](Oracle& o, const State&, Expected& e) {
         e.results = {0};
         e.queued = o.ask(kQueue, 0) == 0 ? 1u : 0u;
     }},
    {"ProcTimerMsg", "ERSPAN_ProcTimerMsg", sim::kMainBoard, Moves::V4FirstPortDown,
     [](State&) {}, [](State& s) { return ERSPAN_ProcTimerMsg(&s.msg); },
     [](Oracle& o, const State& s, Expected& e) {
         RefreshAllModel(o, s, e);
         e.results = {0};
     }},
    {"RefreshAllArp", "ERSPAN_RefreshAllArp", sim::kMainBoard, Moves::V4FirstPortDown,
     [](State&) {},
     [](State&) {
         ERSPAN_RefreshAllArp();
         return 0u;
     },
     [](Oracle& o, const State& s, Expected& e) {
         RefreshAllModel(o, s, e);
         e.results = {0};
     }},
    {"ArpRefresh", "ERSPAN_ArpRefresh", sim::kMainBoard, Moves::V4FirstPortDown, [](State&) {},
     [](State& s) { return ERSPAN_ArpRefresh(&s.old4); },
     [](Oracle& o, const State& s, Expected& e) { e.results = {ArpRefreshModel(o, s.old4, s, e)}; }},
    {"ArpRefreshMacMoved", "ERSPAN_ArpRefresh", sim::kMainBoard, Moves::V6MacMoved,
     [](State&) {}, [](State& s) { return ERSPAN_ArpRefresh(&s.old6); },
     [](Oracle& o, const State& s, Expected& e) { e.results = {ArpRefreshModel(o, s.old6, s, e)}; }},
    {"SetNewArpByOldArp", "ERSPAN_SetNewArpByOldArp", sim::kMainBoard, Moves::None,
     [](State&) {},
     [](State& s) {
         ERSPAN_SetNewArpByOldArp(&s.old4, &s.rec);
         return 0u;
     },
     [](Oracle&, const State& s, Expected& e) {
         e.results = {0};
         e.rec = sweep::NewFromOld(s.old4);
     }},

    // Change detection.
    {"TimerOutInfoIsDiff", "ERSPAN_TimerOutInfoIsDiff", sim::kMainBoard, Moves::V4FirstPortDown,
     [](State& s) { s.rec = sweep::NewFromOld(s.old4); },
     [](State& s) { return ERSPAN_TimerOutInfoIsDiff(&s.old4, &s.rec); },
     [](Oracle& o, const State& s, Expected& e) {
         MirrorArp rec = s.rec;
         e.results = {IsDiffModel(o, s.old4, rec, s)};
         e.rec = rec;
     }},
    {"TimerOutInfoIsDiffMacMoved", "ERSPAN_TimerOutInfoIsDiff", sim::kMainBoard,
     Moves::V6MacMoved, [](State& s) { s.rec = sweep::NewFromOld(s.old6); },
     [](State& s) { return ERSPAN_TimerOutInfoIsDiff(&s.old6, &s.rec); },
     [](Oracle& o, const State& s, Expected& e) {
         MirrorArp rec = s.rec;
         e.results = {IsDiffModel(o, s.old6, rec, s)};
         e.rec = rec;
     }},
    {"TimerOutInfoIsDiffV4", "ERSPAN_TimerOutInfoIsDiffV4", sim::kMainBoard,
     Moves::V4FirstPortDown, [](State& s) { s.rec = sweep::NewFromOld(s.old4); },
     [](State& s) { return ERSPAN_TimerOutInfoIsDiffV4(&s.old4, &s.rec, &s.cfg4); },
     [](Oracle& o, const State& s, Expected& e) {
         MirrorArp rec = s.rec;
         e.results = {IsDiffFamilyModel(o, s.old4, rec, s.hops4, false)};
         e.rec = rec;
     }},
    {"TimerOutInfoIsDiffV6", "ERSPAN_TimerOutInfoIsDiffV6", sim::kMainBoard, Moves::V6MacMoved,
     [](State& s) { s.rec = sweep::NewFromOld(s.old6); },
     [](State& s) { return ERSPAN_TimerOutInfoIsDiffV6(&s.old6, &s.rec, &s.cfg6); },
     [](Oracle& o, const State& s, Expected& e) {
         MirrorArp rec = s.rec;
         e.results = {IsDiffFamilyModel(o, s.old6, rec, s.hops6, true)};
         e.rec = rec;
     }},
    {"RefreshArpHeadByDynRes", "MIRR_RefreshArpHeadByDynRes", sim::kMainBoard, Moves::None,
     [](State&) {}, [](State& s) { return MIRR_RefreshArpHeadByDynRes(&s.old4, &s.cfg4); },
     [](Oracle& o, const State&, Expected& e) {
         o.ask(kSync, 0);
         // Whether the second send's answer is handed on is the library's choice.
         e.results = {0, o.ask(kSync, 0)};
     }},

    // Observe-port re-programming.
    {"RefreshErspanOb", "ERSPAN_RefreshErspanOb", sim::kMainBoard, Moves::None,
     [](State& s) { s.rec = sweep::WithHop(sweep::NewFromOld(s.old4), s.hops4[1], false, true); },
     [](State& s) { return ERSPAN_RefreshErspanOb(&s.rec); },
     [](Oracle& o, const State& s, Expected& e) { e.results = {RefreshObModel(o, s.rec, s, e)}; }},
};

// ---- running and checking ----

std::string Describe(const Injected* f)
{
    if (f == nullptr) {
        return "clean run";
    }
    std::ostringstream text;
    text << f->service << " call " << f->call << " fails: " << sweep::VariantName(f->variant);
    if (f->variant != Variant::NullAlloc) {
        text << " 0x" << std::hex << f->code;
    }
    return text.str();
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::ostringstream text;
    text << std::hex;
    for (const uint8_t b : bytes) {
        text << (b < 16 ? "0" : "") << static_cast<unsigned>(b);
    }
    return text.str();
}

// Every board's stored records and AIB state, as the expectation starts.
void Snapshot(Expected& e)
{
    for (sim::Board* b : sim::chassis().boards()) {
        for (const MirrorArp& rec : b->db().mirrorArps().rows()) {
            e.arps[At(b->name().c_str(), rec.vrId, rec.obIndex)] = rec;
        }
        for (const AibRes& res : b->db().aibRes().rows()) {
            e.aibs[At(b->name().c_str(), res.vrId, res.obIndex)] = res;
        }
        e.allocated[b->name()] = sweep::Slots(b->aib().allocated());
        e.held[b->name()] = sweep::Slots(b->aib().held());
        e.bound[b->name()] = sweep::BoundIndexes(*b);
    }
}

template <class Record>
void CompareTables(const std::map<std::pair<std::string, uint64_t>, std::optional<Record>>& want,
                   const std::map<std::pair<std::string, uint64_t>, std::optional<Record>>& got,
                   const char* what)
{
    std::set<std::pair<std::string, uint64_t>> keys;
    for (const auto& [k, v] : want) {
        keys.insert(k);
    }
    for (const auto& [k, v] : got) {
        keys.insert(k);
    }
    for (const auto& k : keys) {
        const auto w = want.find(k);
        const auto g = got.find(k);
        const std::optional<Record> wanted = w == want.end() ? std::nullopt : w->second;
        const std::optional<Record> held = g == got.end() ? std::nullopt : g->second;
        const std::string where = std::string(what) + " on " + k.first + " key (" +
                                  std::to_string(k.second >> 32) + "," +
                                  std::to_string(k.second & 0xFFFFFFFFu) + ")";
        if (!wanted || !held) {
            EXPECT_EQ(wanted.has_value(), held.has_value())
                << where << (wanted ? " should be stored" : " should not be stored");
            continue;
        }
        EXPECT_EQ(Hex(erspan_test::BytesOf(*held)), Hex(erspan_test::BytesOf(*wanted))) << where;
    }
}

template <class Record>
void CompareBuffer(const std::optional<Record>& want, const Record& got, const char* what)
{
    if (want) {
        EXPECT_EQ(Hex(erspan_test::BytesOf(got)), Hex(erspan_test::BytesOf(*want)))
            << "the caller's " << what;
    }
}

void Verify(const Expected& e, const State& s)
{
    Expected got;
    Snapshot(got);
    CompareTables(e.arps, got.arps, "mirror-ARP record");
    CompareTables(e.aibs, got.aibs, "AIB record");
    EXPECT_EQ(got.allocated, e.allocated) << "AIBs allocated, by board";
    EXPECT_EQ(got.held, e.held) << "AIBs held, by board";
    EXPECT_EQ(got.bound, e.bound) << "observe indexes bound, by board";
    CompareBuffer(e.rec, s.rec, "MirrorArp");
    CompareBuffer(e.out, s.out, "RouteInfo");
    CompareBuffer(e.res, s.res, "AibRes");
    CompareBuffer(e.cfg, s.cfg, "PortObserveCfg");
    if (e.queued) {
        EXPECT_EQ(sim::chassis().board(sim::kMainBoard).queue().size(), *e.queued)
            << "messages queued";
    }
}

struct RunRecord {
    std::vector<std::string> calls;  // services that consult the fault rules, in order
    uint64_t injected = 0;
};

RunRecord RunOnce(const SweepCase& c, const Injected* fault)
{
    sim::reset();
    sim::Chassis& chassis = sim::chassis();
    State s;
    BuildSwitch(s, c.moves);
    c.arrange(s);
    EXPECT_TRUE(chassis.memory().outstanding().empty()) << "the scenario left memory outstanding";

    Expected want;
    Snapshot(want);
    Oracle oracle(fault);
    const State before = s;
    c.model(oracle, before, want);

    if (fault != nullptr) {
        sim::FaultRule rule{fault->service, fault->code, sim::FaultMode::Nth, fault->call};
        rule.onBoard(c.board);
        if (fault->variant == Variant::ListLeft) {
            rule.leavingList();
        }
        chassis.faults().add(rule);
    }
    const size_t mark = chassis.journal().mark();
    uint32_t result = 0;
    {
        const sim::ScopedBoard on(chassis, c.board);
        result = c.act(s);
    }
    RunRecord run;
    run.injected = chassis.faults().injected();
    chassis.faults().clear();

    for (const sim::Call& call : chassis.journal().since(mark)) {
        if (call.kind == sim::CallKind::Service && !Unfaultable(call.name)) {
            EXPECT_EQ(call.board, c.board) << call.name << " answered by another board";
            run.calls.push_back(call.name);
        }
    }
    EXPECT_EQ(run.calls, oracle.calls()) << "the calls made";
    EXPECT_EQ(run.injected, fault == nullptr ? 0u : 1u) << "faults injected";
    EXPECT_EQ(oracle.hits(), fault == nullptr ? 0u : 1u) << "the model never reached the fault";
    EXPECT_THAT(want.results, ::testing::Contains(result)) << "result " << result;
    EXPECT_TRUE(chassis.memory().outstanding().empty())
        << chassis.memory().outstanding().size() << " block(s) of mirror memory outstanding";
    EXPECT_TRUE(chassis.memory().errors().empty()) << "bad frees of mirror memory";
    Verify(want, s);
    return run;
}

struct Totals {
    uint64_t runs = 0;
    uint64_t faults = 0;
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
    RunRecord clean;
    {
        SCOPED_TRACE(std::string(c.entry) + " on " + c.board + ": clean run");
        clean = RunOnce(c, nullptr);
    }
    if (HasFailure()) {
        return;  // the scenario itself is off: no fault says anything then
    }
    Totals mine{1, 0};

    std::map<std::string, uint32_t> ordinal;
    for (const std::string& service : clean.calls) {
        const uint32_t call = ++ordinal[service];
        for (const Injected& fault : FaultsFor(service, call)) {
            SCOPED_TRACE(std::string(c.entry) + " on " + c.board + ": " + Describe(&fault));
            const RunRecord run = RunOnce(c, &fault);
            mine.runs++;
            mine.faults += run.injected;
            if (HasFailure()) {
                break;  // the first failing row says enough about this call site
            }
        }
    }
    GrandTotals().runs += mine.runs;
    GrandTotals().faults += mine.faults;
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

// The figures of the whole sweep, when it runs in one process.
class SweepTotals : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (GrandTotals().runs != 0) {
            std::printf("[ sweep    ] total: %llu runs, %llu faults injected\n",
                        static_cast<unsigned long long>(GrandTotals().runs),
                        static_cast<unsigned long long>(GrandTotals().faults));
        }
    }
};

[[maybe_unused]] ::testing::Environment* const kSweepTotals =
    ::testing::AddGlobalTestEnvironment(new SweepTotals);

}  // namespace
