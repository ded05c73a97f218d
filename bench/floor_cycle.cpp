// SPDX-License-Identifier: Apache-2.0
// The floor of a refresh cycle; see floor_cycle.h.
#include "floor_cycle.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <utility>

#include "erspan_records.h"
#include "mirr_core.h"
#include "mirr_db.h"
#include "mirr_l3.h"
#include "mirr_report.h"
#include "secure_mem.h"
#include "sim/candidate_steps.h"
#include "zald_mem.h"

namespace bench {
namespace {

// Refreshes the stored mirror ARP records: each one is rebuilt from zero by resolving its
// configured destination to a next hop, then compared with what was stored. Data runs from the
// configuration through the route lookup's candidates into a new record. An unchanged record ends
// with at most a head message, a changed one goes on to the table sync and the re-programming of
// its ports. The sequence of service and bounds-checked calls is itself a result, since
// floor_check compares it with the library's, so calls whose return value is dropped must keep
// their place, sizes and arguments.
constexpr const char* kSite = "orch/src/erspan_cc/src/erspan";
constexpr const char* kTag = "ERSPAN";
// Sizes the next-hop buffer and also bounds the count accepted in resolve, so the two cannot drift
// apart.
constexpr uint32_t kCapacity = ERSPAN_NHP_ITEM_CAPACITY;

template <class Record>
void zeroFill(Record& record)
{
    (void)memset_s(&record, sizeof record, 0, sizeof record);
}

void* takeBlock(uint32_t size)
{
    return ZALD_MemAlloc_F(g_mirrMemHandle, g_mirrMemPtNo, size, kSite, __LINE__);
}

void giveBack(void* block)
{
    ZALD_MemFree_F(g_mirrMemHandle, block, kSite, __LINE__);
}

void keyForm(uint32_t words[4])
{
    for (uint32_t i = 0; i < 4; ++i) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&words[i]);
        words[i] = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                   (uint32_t{bytes[2]} << 8) | uint32_t{bytes[3]};
    }
}

MirrorKey keyOf(uint32_t vrId, uint32_t obIndex)
{
    MirrorKey key;
    zeroFill(key);
    key.vrId = vrId;
    key.obIndex = obIndex;
    return key;
}

// The VSI of a next hop's interface; a failed look-up is reported.
bool vsiOf(uint32_t ifIndex, uint32_t& vsi)
{
    const uint32_t ret = MIRR_L3_GetVsiIndex(ifIndex, &vsi);
    if (ret != 0) {
        FWM_ORCH_MIRR_DiagLog(1, "[MIRR]Get vsi index failed ret %u, ifindex %u(%s,%d)", ret,
                              ifIndex, kTag, __LINE__);
        MIRR_PrintDbg(2, "[MIRR]Get vsi index failed ret %u, ifindex %u(%s,%d)", ret, ifIndex, kTag,
                      __LINE__);
        return false;
    }
    return true;
}

bool fitsConfig(const PortObserveCfg& cfg, const ArpEntry& entry)
{
    return cfg.outIfIndex == 0 || cfg.outIfIndex == entry.outIfIndex;
}

// Where a candidate stands after one of its steps.
enum class Went { On, Over, Taken };

using Step = sim::CandidateStep;

template <Step>
inline constexpr bool kNotItsStep = false;

// One IPv4 candidate, and the entry and VSI the search shares across candidates.
struct ArpCandidate {
    MirrorArp& rec;
    const PortObserveCfg& cfg;
    const NhpItem& item;
    bool direct;
    ArpEntry& entry;
    uint32_t& vsi;
};

// One IPv6 candidate; the ND-miss request is shared as well.
struct NdCandidate {
    MirrorArp& rec;
    const PortObserveCfg& cfg;
    const NhpItemV6& item;
    bool direct;
    ArpEntry& entry;
    NdMissData& miss;
    uint32_t& vsi;
};

template <Step S>
Went step(ArpCandidate& c)
{
    if constexpr (S == Step::Valid) {
        if (!c.direct) {
            if (c.item.valid != 1) {
                return Went::Over;
            }
            c.entry.ipAddr[0] = c.item.nhIp;
        }
        return Went::On;
    } else if constexpr (S == Step::ErspanSupport) {
        return MIRR_IFM_IsIfIndexSupportByErspan(c.item.ifIndex) == 0 ? Went::Over : Went::On;
    } else if constexpr (S == Step::StopArpMiss) {
        c.entry.ifIndex = c.item.ifIndex;
        (void)MIRR_L3_StopArpMiss(c.cfg.obIndex);
        return Went::On;
    } else if constexpr (S == Step::BindArp) {
        if (MIRR_L3_BindArp(&c.entry) != 0) {
            (void)MIRR_L3_SaveArpMissData(c.cfg.obIndex, &c.entry);
            return Went::Over;
        }
        return Went::On;
    } else if constexpr (S == Step::FakeEntry) {
        if (c.entry.arpType == ERSPAN_ARP_TYPE_FAKE) {
            MIRR_PrintDbg(4, "[MIRR]Erspan mirror fake arp, vrid:%u-vrf:%u-ip:%#x!(%s,%d)",
                          c.entry.vrId, c.entry.vrfIndex, c.cfg.dipV4, kTag, __LINE__);
            return Went::Over;
        }
        return Went::On;
    } else if constexpr (S == Step::LinkUp) {
        if (MIRR_IFM_IsIfIndexLinkUp(c.entry.outIfIndex) == 0) {
            MIRR_PrintDbg(4, "[MIRR]Erspan mirrorid:%u, out if:%u not up, dip:%#x.(%s,%d)",
                          c.cfg.obIndex, c.entry.outIfIndex, c.cfg.dipV4, kTag, __LINE__);
            return Went::Over;
        }
        return Went::On;
    } else if constexpr (S == Step::OutInterface) {
        return fitsConfig(c.cfg, c.entry) ? Went::On : Went::Over;
    } else if constexpr (S == Step::Vsi) {
        if (!vsiOf(c.item.ifIndex, c.vsi)) {
            return Went::Over;
        }
        c.rec.vsiIndex = c.vsi;
        c.rec.outIfIndex = c.entry.outIfIndex;
        c.rec.nhAttr = c.entry.attr;
        c.rec.nhTag = c.entry.tag;
        c.rec.nhIpV4 = c.entry.ipAddr[0];
        c.rec.nhIfIndex = c.entry.ifIndex;
        (void)memcpy_s(c.rec.nhMac, sizeof c.rec.nhMac, c.entry.mac, sizeof c.entry.mac);
        return Went::Taken;
    } else {
        static_assert(kNotItsStep<S>, "not a step of an IPv4 candidate");
    }
}

template <Step S>
Went step(NdCandidate& c)
{
    if constexpr (S == Step::Valid) {
        c.entry.ifIndex = c.item.ifIndex;
        if (!c.direct) {
            if (c.item.valid != 1) {
                return Went::Over;
            }
            (void)memcpy_s(c.entry.ipAddr, sizeof c.entry.ipAddr, c.item.nhIp, sizeof c.item.nhIp);
        }
        return Went::On;
    } else if constexpr (S == Step::ErspanSupport) {
        return MIRR_IFM_IsIfIndexSupportByErspan(c.item.ifIndex) == 0 ? Went::Over : Went::On;
    } else if constexpr (S == Step::NdLookup) {
        const uint32_t lookup = MIRR_L3_GetNdByKey(&c.entry);
        if (lookup != 0 || (c.entry.ndFlags & ERSPAN_ND_FLAG_USABLE) == 0) {
            if (c.item.nhKind != ERSPAN_NH_KIND_NO_ND_MISS) {
                c.miss.vrId = c.cfg.vrId;
                c.miss.vrfIndex = c.cfg.vrfIndex;
                (void)memcpy_s(c.miss.ipAddr, sizeof c.miss.ipAddr, c.entry.ipAddr,
                               sizeof c.miss.ipAddr);
                c.miss.ifIndex = c.item.ifIndex;
                (void)MIRR_L3_TriggerNdMiss(&c.miss, 0);
            }
            return Went::Over;
        }
        return Went::On;
    } else if constexpr (S == Step::OutInterface) {
        return fitsConfig(c.cfg, c.entry) ? Went::On : Went::Over;
    } else if constexpr (S == Step::Vsi) {
        if (!vsiOf(c.item.ifIndex, c.vsi)) {
            return Went::Over;
        }
        c.rec.vsiIndex = c.vsi;
        c.rec.nhAttr = c.entry.attr;
        c.rec.outIfIndex = c.entry.outIfIndex;
        c.rec.nhTag = c.entry.tag;
        c.rec.nhIfIndex = c.entry.ifIndex;
        (void)memcpy_s(c.rec.nhIpV6, sizeof c.rec.nhIpV6, c.entry.ipAddr, sizeof c.entry.ipAddr);
        (void)memcpy_s(c.rec.nhMac, sizeof c.rec.nhMac, c.entry.mac, sizeof c.entry.mac);
        return Went::Taken;
    } else {
        static_assert(kNotItsStep<S>, "not a step of an IPv6 candidate");
    }
}

// A candidate through its family's steps (sim/candidate_steps.h), unrolled at
// compile time so that the floor pays nothing for the list; true when taken.
template <const auto& Steps, class Candidate, size_t... I>
bool taken(Candidate& c, std::index_sequence<I...>)
{
    Went went = Went::On;
    (void)(((went = step<Steps[I]>(c)) == Went::On) && ...);
    return went == Went::Taken;
}

template <const auto& Steps, class Candidate>
bool taken(Candidate& c)
{
    return taken<Steps>(c, std::make_index_sequence<std::size(Steps)>{});
}

// The ARP candidates in order; true when one was taken into rec.
bool searchArp(MirrorArp& rec, const PortObserveCfg& cfg, const NhpItem* items, uint32_t count,
               bool direct)
{
    ArpEntry entry;
    zeroFill(entry);
    entry.family = ERSPAN_ARP_FAMILY_ARP;
    entry.ipAddr[0] = cfg.dipV4;
    entry.vrId = cfg.vrId;
    entry.vrfIndex = cfg.vrfIndex;
    uint32_t vsi = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ArpCandidate c{rec, cfg, items[i], direct, entry, vsi};
        if (taken<sim::kArpCandidateSteps>(c)) {
            return true;
        }
    }
    return false;
}

// The ND candidates in order; true when one was taken into rec.
bool searchNd(MirrorArp& rec, const PortObserveCfg& cfg, const NhpItemV6* items, uint32_t count,
              bool direct)
{
    ArpEntry entry;
    NdMissData miss;
    zeroFill(entry);
    zeroFill(miss);
    entry.family = ERSPAN_ARP_FAMILY_ND;
    entry.vrId = cfg.vrId;
    entry.vrfIndex = cfg.vrfIndex;
    (void)memcpy_s(entry.ipAddr, sizeof entry.ipAddr, cfg.dipV6, sizeof cfg.dipV6);
    keyForm(entry.ipAddr);
    uint32_t vsi = 0;
    for (uint32_t i = 0; i < count; ++i) {
        NdCandidate c{rec, cfg, items[i], direct, entry, miss, vsi};
        if (taken<sim::kNdCandidateSteps>(c)) {
            return true;
        }
    }
    return false;
}

// Resolution: the route lookup into a zero-filled buffer, the candidates,
// the flags. False when no candidate was taken.
bool resolve(const PortObserveCfg& cfg, MirrorArp& rec)
{
    const bool v4 = cfg.ipType == ERSPAN_IP_TYPE_V4;
    const uint32_t size =
        static_cast<uint32_t>(v4 ? sizeof(NhpItem) : sizeof(NhpItemV6)) * kCapacity;
    void* buffer = takeBlock(size);
    (void)memset_s(buffer, size, 0, size);
    uint32_t flags = 0;
    uint32_t count = 0;
    if (v4) {
        RouteKey key;
        zeroFill(key);
        key.vrId = cfg.vrId;
        key.vrfIndex = cfg.vrfIndex;
        key.dipV4 = cfg.dipV4;
        count = MIRR_L3_GetAllNhpItem(&key, static_cast<NhpItem*>(buffer), kCapacity, &flags);
    } else {
        RouteKeyV6 key;
        zeroFill(key);
        key.vrId = cfg.vrId;
        key.vrfIndex = cfg.vrfIndex;
        (void)memcpy_s(key.dipV6, sizeof key.dipV6, cfg.dipV6, sizeof cfg.dipV6);
        keyForm(key.dipV6);
        count = MIRR_L3_GetAllNhpItemV6(&key, static_cast<NhpItemV6*>(buffer), kCapacity, &flags);
    }
    const bool direct = (flags & ERSPAN_ROUTE_FLAG_DIRECT) != 0;
    const bool taken =
        count != 0 && count <= kCapacity &&
        (v4 ? searchArp(rec, cfg, static_cast<const NhpItem*>(buffer), count, direct)
            : searchNd(rec, cfg, static_cast<const NhpItemV6*>(buffer), count, direct));
    giveBack(buffer);
    if (!taken) {
        return false;
    }
    rec.isResolved = 1;
    rec.isDirect = direct ? 1u : 0u;
    if (count >= 2 && cfg.outIfIndex == 0 && cfg.ecmpInhibit == 0 && cfg.ecmpMark == 1) {
        rec.isEcmp = 1;
        MIRR_PrintDbg(4,
                      v4 ? "[MIRR]Erspan mirror for V4 is Ecmp!(%s,%d)"
                         : "[MIRR]Erspan mirror for V6 is Ecmp!(%s,%d)",
                      kTag, __LINE__);
    }
    return true;
}

bool outInfoSame(const MirrorArp& a, const MirrorArp& b)
{
    return a.isDirect == b.isDirect && (a.outIfIndex == b.outIfIndex || b.outIfIndex == 0) &&
           (a.nhTag == b.nhTag || b.cfgTag != 0) && a.nhAttr == b.nhAttr &&
           a.vsiIndex == b.vsiIndex && a.isEcmp == b.isEcmp;
}

void sendHead(const MirrorArp& rec, const PortObserveCfg& cfg)
{
    ArpHeadMsg msg;
    zeroFill(msg);
    if (cfg.ipType == ERSPAN_IP_TYPE_V4) {
        msg.sipV4 = cfg.sipV4;
        msg.dipV4 = cfg.dipV4;
    } else {
        (void)memcpy_s(msg.sipV6, sizeof msg.sipV6, cfg.sipV6, sizeof cfg.sipV6);
        (void)memcpy_s(msg.dipV6, sizeof msg.dipV6, cfg.dipV6, sizeof cfg.dipV6);
    }
    msg.obIndex = cfg.obIndex;
    msg.ipType = cfg.ipType;
    msg.nhAttr = rec.nhAttr;
    msg.vsiIndex = rec.vsiIndex;
    msg.hdrParam = static_cast<uint8_t>(cfg.hdrParam & 0xFFu);
    msg.headFlag = 1;
    (void)memcpy_s(msg.nhMac, sizeof msg.nhMac, rec.nhMac, sizeof rec.nhMac);
    msg.syncPhase = 1;
    (void)MIRR_DBTblMsgSync(ERSPAN_SYNC_ARP_HEAD, &msg, sizeof msg);
    msg.syncPhase = 0;
    (void)MIRR_DBTblMsgSync(ERSPAN_SYNC_ARP_HEAD, &msg, sizeof msg);
}

// The removal buffers, zero-filled once for every removal of a re-programming.
struct Removal {
    PortObserveCfg cfg;
    ObservDelKey key;
    // Both infos are filled by the look-up in removePort and consumed by the deletion after it.
    // They are not cleared between removals.
    ObservDelInfo obsInfo;
    PortDelInfo portInfo;
};

void removePort(Removal& work, uint32_t mirrorId, uint32_t resIndex, uint32_t isDyn)
{
    work.key.mirrorId = mirrorId;
    work.key.resIndex = resIndex;
    (void)MIRR_GetObservInfoForDel(&work.cfg, &work.key, isDyn, &work.obsInfo, &work.portInfo);
    (void)MIRR_INTF_DelObserPort(&work.obsInfo, &work.portInfo);
    (void)MIRR_ProcessObserveForMcid(mirrorId, work.obsInfo.mcid, 0);
}

void reprogram(const MirrorArp& rec)
{
    Removal work;
    zeroFill(work);
    const MirrorKey cfgKey = keyOf(0, rec.obIndex);
    (void)MIRR_DB_ReadMirrPortObserveCfg(&cfgKey, &work.cfg);
    DynResource* list = nullptr;
    uint32_t count = 0;
    const uint32_t dynRead = MIRR_DB_ReadDynResourceAll(&list, &count);
    MIRR_PrintDbg(4, "[MIRR]Erspan read DynResource, ret %u, dynObCnt %u.(%s,%d)", dynRead, count,
                  kTag, __LINE__);
    uint32_t mirrorId = 0;
    if (MIRR_IsNeedDynAllocRes() != 1) {
        (void)MIRR_GetMirrIdByObIndexAndType(0, rec.obIndex, &mirrorId);
        removePort(work, mirrorId, 0, 0);
    }
    for (uint32_t i = 0; list != nullptr && i < count; ++i) {
        const DynResource& entry = list[i];
        if (entry.resType != ERSPAN_DYN_RES_TYPE_SKIPPED && work.cfg.obIndex < 32 &&
            (entry.obBitmap & (1u << work.cfg.obIndex)) != 0) {
            removePort(work, entry.mirrorId, entry.resIndex, 1);
        }
    }
    (void)MIRR_DB_WriteMirrMirrorArp(&rec);
    (void)MIRR_AddNonDynObservPort(&work.cfg, mirrorId);
    (void)MIRR_AddDynObservPort(work.cfg.obIndex, list, count);
    if (list != nullptr) {
        giveBack(list);
    }
}

// One record; true when its out info changed.
bool refreshOne(const MirrorArp& old)
{
    MirrorArp rec;
    zeroFill(rec);
    rec.vrId = old.vrId;
    rec.obIndex = old.obIndex;
    rec.reserved1 = old.reserved1;
    rec.ipType = old.ipType;
    if (old.ipType == ERSPAN_IP_TYPE_V4) {
        rec.dipV4 = old.dipV4;
    } else {
        (void)memcpy_s(rec.dipV6, sizeof rec.dipV6, old.dipV6, sizeof old.dipV6);
    }
    rec.isResolved = old.isResolved;
    rec.cfgOutIfIndex = old.cfgOutIfIndex;
    rec.cfgTag = old.cfgTag;

    PortObserveCfg cfg;
    zeroFill(cfg);
    const MirrorKey key = keyOf(old.vrId, old.obIndex);
    (void)MIRR_DB_ReadMirrPortObserveCfg(&key, &cfg);
    const bool changed = resolve(cfg, rec) && !outInfoSame(old, rec);
    if (!changed) {
        if (std::memcmp(old.nhMac, rec.nhMac, sizeof old.nhMac) != 0) {
            sendHead(rec, cfg);
        }
        MIRR_PrintDbg(4, "[MIRR]Timer refresh mirr erspan, outinfo is same.(%s,%d)", kTag,
                      __LINE__);
        MIRR_PrintDbg(4, "[MIRR]Refresh mirr erspan arp failed, ret = %u.(%s,%d)", 1u, kTag,
                      __LINE__);
        return false;
    }
    sendHead(rec, cfg);
    MIRR_PrintDbg(
        4,
        "[MIRR]Timer refresh mirr erspan, out info changed, ob = %u, preout=%u,newout=%u.(%s,%d)",
        old.obIndex, old.outIfIndex, rec.outIfIndex, kTag, __LINE__);
    (void)MIRR_DBTblMsgSync(ERSPAN_SYNC_ARP_REFRESH, &rec, sizeof rec);
    reprogram(rec);
    return true;
}

}  // namespace

uint32_t floorRefreshCycle()
{
    MirrorArp* list = nullptr;
    uint32_t count = 0;
    uint32_t changed = 0;
    if (MIRR_DB_MirrMirrorArpReadAll(&list, &count) == 0 && list != nullptr) {
        for (uint32_t i = 0; i < count; ++i) {
            changed += refreshOne(list[i]) ? 1u : 0u;
        }
    }
    if (list != nullptr) {
        giveBack(list);
    }
    return changed;
}

}  // namespace bench
