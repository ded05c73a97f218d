// The floor of a refresh cycle; see floor_cycle.h.
#include "floor_cycle.h"

#include <cstring>

#include "erspan_records.h"
#include "mirr_core.h"
#include "mirr_db.h"
#include "mirr_l3.h"
#include "mirr_report.h"
#include "zald_mem.h"

namespace bench {
namespace {

constexpr const char* kSite = "orch/src/erspan_cc/src/erspan";
constexpr const char* kTag = "ERSPAN";
constexpr uint32_t kCapacity = ERSPAN_NHP_ITEM_CAPACITY;

uint32_t hostWord(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           uint32_t{bytes[3]};
}

// Resolution through the first next hop; false when the route has none.
bool resolveV4(const PortObserveCfg& cfg, MirrorArp& rec) {
    void* buffer = ZALD_MemAlloc_F(g_mirrMemHandle, g_mirrMemPtNo, sizeof(NhpItem) * kCapacity,
                                   kSite, __LINE__);
    auto* items = static_cast<NhpItem*>(buffer);
    RouteKey key{};
    key.vrId = cfg.vrId;
    key.vrfIndex = cfg.vrfIndex;
    key.dipV4 = cfg.dipV4;
    uint32_t flags = 0;
    const uint32_t count = MIRR_L3_GetAllNhpItem(&key, items, kCapacity, &flags);
    if (count == 0) {
        ZALD_MemFree_F(g_mirrMemHandle, buffer, kSite, __LINE__);
        return false;
    }
    const NhpItem& item = items[0];
    ArpEntry entry{};
    entry.family = ERSPAN_ARP_FAMILY_ARP;
    entry.vrId = cfg.vrId;
    entry.vrfIndex = cfg.vrfIndex;
    entry.ipAddr[0] = item.nhIp;
    (void)MIRR_IFM_IsIfIndexSupportByErspan(item.ifIndex);
    entry.ifIndex = item.ifIndex;
    (void)MIRR_L3_StopArpMiss(cfg.obIndex);
    (void)MIRR_L3_BindArp(&entry);
    (void)MIRR_IFM_IsIfIndexLinkUp(entry.outIfIndex);
    uint32_t vsi = 0;
    (void)MIRR_L3_GetVsiIndex(item.ifIndex, &vsi);
    ZALD_MemFree_F(g_mirrMemHandle, buffer, kSite, __LINE__);
    rec.vsiIndex = vsi;
    rec.outIfIndex = entry.outIfIndex;
    rec.nhAttr = entry.attr;
    rec.nhTag = entry.tag;
    rec.nhIpV4 = entry.ipAddr[0];
    rec.nhIfIndex = entry.ifIndex;
    std::memcpy(rec.nhMac, entry.mac, sizeof rec.nhMac);
    rec.isResolved = 1;
    rec.isDirect = (flags & ERSPAN_ROUTE_FLAG_DIRECT) != 0 ? 1u : 0u;
    return true;
}

bool resolveV6(const PortObserveCfg& cfg, MirrorArp& rec) {
    void* buffer = ZALD_MemAlloc_F(g_mirrMemHandle, g_mirrMemPtNo, sizeof(NhpItemV6) * kCapacity,
                                   kSite, __LINE__);
    auto* items = static_cast<NhpItemV6*>(buffer);
    RouteKeyV6 key{};
    key.vrId = cfg.vrId;
    key.vrfIndex = cfg.vrfIndex;
    for (uint32_t i = 0; i < 4; ++i) {
        key.dipV6[i] = hostWord(cfg.dipV6 + 4 * i);
    }
    uint32_t flags = 0;
    const uint32_t count = MIRR_L3_GetAllNhpItemV6(&key, items, kCapacity, &flags);
    if (count == 0) {
        ZALD_MemFree_F(g_mirrMemHandle, buffer, kSite, __LINE__);
        return false;
    }
    const NhpItemV6& item = items[0];
    ArpEntry entry{};
    entry.family = ERSPAN_ARP_FAMILY_ND;
    entry.vrId = cfg.vrId;
    entry.vrfIndex = cfg.vrfIndex;
    entry.ifIndex = item.ifIndex;
    std::memcpy(entry.ipAddr, item.nhIp, sizeof entry.ipAddr);
    (void)MIRR_IFM_IsIfIndexSupportByErspan(item.ifIndex);
    (void)MIRR_L3_GetNdByKey(&entry);
    uint32_t vsi = 0;
    (void)MIRR_L3_GetVsiIndex(item.ifIndex, &vsi);
    ZALD_MemFree_F(g_mirrMemHandle, buffer, kSite, __LINE__);
    rec.vsiIndex = vsi;
    rec.nhAttr = entry.attr;
    rec.outIfIndex = entry.outIfIndex;
    rec.nhTag = entry.tag;
    rec.nhIfIndex = entry.ifIndex;
    std::memcpy(rec.nhIpV6, entry.ipAddr, sizeof rec.nhIpV6);
    std::memcpy(rec.nhMac, entry.mac, sizeof rec.nhMac);
    rec.isResolved = 1;
    rec.isDirect = (flags & ERSPAN_ROUTE_FLAG_DIRECT) != 0 ? 1u : 0u;
    return true;
}

bool outInfoSame(const MirrorArp& a, const MirrorArp& b) {
    return a.isDirect == b.isDirect && (a.outIfIndex == b.outIfIndex || b.outIfIndex == 0) &&
           (a.nhTag == b.nhTag || b.cfgTag != 0) && a.nhAttr == b.nhAttr &&
           a.vsiIndex == b.vsiIndex && a.isEcmp == b.isEcmp;
}

void sendHead(const MirrorArp& rec, const PortObserveCfg& cfg) {
    ArpHeadMsg msg{};
    if (cfg.ipType == ERSPAN_IP_TYPE_V4) {
        msg.sipV4 = cfg.sipV4;
        msg.dipV4 = cfg.dipV4;
    } else {
        std::memcpy(msg.sipV6, cfg.sipV6, sizeof msg.sipV6);
        std::memcpy(msg.dipV6, cfg.dipV6, sizeof msg.dipV6);
    }
    msg.obIndex = cfg.obIndex;
    msg.ipType = cfg.ipType;
    msg.nhAttr = rec.nhAttr;
    msg.vsiIndex = rec.vsiIndex;
    msg.hdrParam = static_cast<uint8_t>(cfg.hdrParam & 0xFFu);
    msg.headFlag = 1;
    std::memcpy(msg.nhMac, rec.nhMac, sizeof msg.nhMac);
    msg.syncPhase = 1;
    (void)MIRR_DBTblMsgSync(ERSPAN_SYNC_ARP_HEAD, &msg, sizeof msg);
    msg.syncPhase = 0;
    (void)MIRR_DBTblMsgSync(ERSPAN_SYNC_ARP_HEAD, &msg, sizeof msg);
}

void reprogram(const MirrorArp& rec) {
    PortObserveCfg cfg{};
    const MirrorKey cfgKey{0, rec.obIndex};
    (void)MIRR_DB_ReadMirrPortObserveCfg(&cfgKey, &cfg);
    DynResource* list = nullptr;
    uint32_t count = 0;
    const uint32_t dynRead = MIRR_DB_ReadDynResourceAll(&list, &count);
    MIRR_PrintDbg(4, "[MIRR]Erspan read DynResource, ret %u, dynObCnt %u.(%s,%d)", dynRead, count,
                  kTag, __LINE__);
    uint32_t mirrorId = 0;
    if (MIRR_IsNeedDynAllocRes() != 1) {
        (void)MIRR_GetMirrIdByObIndexAndType(0, rec.obIndex, &mirrorId);
        ObservDelKey key{};
        ObservDelInfo obsInfo{};
        PortDelInfo portInfo{};
        key.mirrorId = mirrorId;
        (void)MIRR_GetObservInfoForDel(&cfg, &key, 0, &obsInfo, &portInfo);
        (void)MIRR_INTF_DelObserPort(&obsInfo, &portInfo);
        (void)MIRR_ProcessObserveForMcid(mirrorId, obsInfo.mcid, 0);
    }
    (void)MIRR_DB_WriteMirrMirrorArp(&rec);
    (void)MIRR_AddNonDynObservPort(&cfg, mirrorId);
    (void)MIRR_AddDynObservPort(cfg.obIndex, list, count);
    if (list != nullptr) {
        ZALD_MemFree_F(g_mirrMemHandle, list, kSite, __LINE__);
    }
}

// One record; true when its out info changed.
bool refreshOne(const MirrorArp& old) {
    const MirrorKey key{old.vrId, old.obIndex};
    PortObserveCfg cfg{};
    (void)MIRR_DB_ReadMirrPortObserveCfg(&key, &cfg);
    MirrorArp rec{};
    rec.vrId = old.vrId;
    rec.obIndex = old.obIndex;
    rec.reserved1 = old.reserved1;
    rec.ipType = old.ipType;
    rec.dipV4 = old.dipV4;
    std::memcpy(rec.dipV6, old.dipV6, sizeof rec.dipV6);
    rec.isResolved = old.isResolved;
    rec.cfgOutIfIndex = old.cfgOutIfIndex;
    rec.cfgTag = old.cfgTag;
    const bool resolved = old.ipType == ERSPAN_IP_TYPE_V4 ? resolveV4(cfg, rec) : resolveV6(cfg, rec);
    const bool changed = resolved && !outInfoSame(old, rec);
    if (!changed) {
        MIRR_PrintDbg(4, "[MIRR]Timer refresh mirr erspan, outinfo is same.(%s,%d)", kTag, __LINE__);
        MIRR_PrintDbg(4, "[MIRR]Refresh mirr erspan arp failed, ret = %u.(%s,%d)", 1u, kTag,
                      __LINE__);
        return false;
    }
    sendHead(rec, cfg);
    MIRR_PrintDbg(4,
                  "[MIRR]Timer refresh mirr erspan, out info changed, ob = %u, preout=%u,newout=%u.(%s,%d)",
                  old.obIndex, old.outIfIndex, rec.outIfIndex, kTag, __LINE__);
    (void)MIRR_DBTblMsgSync(ERSPAN_SYNC_ARP_REFRESH, &rec, sizeof rec);
    reprogram(rec);
    return true;
}

}  // namespace

uint32_t floorRefreshCycle() {
    MirrorArp* list = nullptr;
    uint32_t count = 0;
    uint32_t changed = 0;
    if (MIRR_DB_MirrMirrorArpReadAll(&list, &count) == 0 && list != nullptr) {
        for (uint32_t i = 0; i < count; ++i) {
            changed += refreshOne(list[i]) ? 1u : 0u;
        }
    }
    if (list != nullptr) {
        ZALD_MemFree_F(g_mirrMemHandle, list, kSite, __LINE__);
    }
    return changed;
}

}  // namespace bench
