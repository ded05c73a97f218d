// Fault rules. A spent Once/Nth rule stays in the list so that its count can
// still be asked for; only clear() forgets rules.
#include "sim/faults.h"

namespace sim {

bool faultableService(std::string_view name) {
    static constexpr std::string_view kServices[] = {
        "ZALD_MemAlloc_F",
        "MIRR_DB_ReadMirrPortObserveCfg", "MIRR_DB_ReadMirrMirrorArp", "MIRR_DB_WriteMirrMirrorArp",
        "MIRR_DB_DelMirrMirrorArp", "MIRR_DB_MirrMirrorArpReadAll", "MIRR_DB_ReadMirrAibRes",
        "MIRR_DB_WriteMirrAibRes", "MIRR_DB_DelMirrAibRes", "MIRR_DB_ReadDynResourceAll",
        "MIRR_DBTblMsgSync",
        "MIRR_IsMmb", "MIRR_IsSmbOrCmb", "MIRR_GetLpuCapability", "MIRR_IsNeedDynAllocRes",
        "MIRR_INTF_GetCapacity", "MIRR_GetAllocAib1ResFlag",
        "MIRR_GetMirrIdByObIndexAndType", "MIRR_GetObservInfoForDel", "MIRR_INTF_DelObserPort",
        "MIRR_ProcessObserveForMcid", "MIRR_AddNonDynObservPort", "MIRR_AddDynObservPort",
        "MIRR_QueueMsgSend",
        "MIRR_L3_GetAllNhpItem", "MIRR_L3_GetAllNhpItemV6", "MIRR_L3_BindArp", "MIRR_L3_GetNdByKey",
        "MIRR_L3_StopArpMiss", "MIRR_L3_SaveArpMissData", "MIRR_L3_TriggerNdMiss",
        "MIRR_L3_GetVsiIndex", "MIRR_L3_AllocAib", "MIRR_L3_FreeAib", "MIRR_L3_HoldAib",
        "MIRR_IFM_IsIfIndexSupportByErspan", "MIRR_IFM_IsIfIndexLinkUp", "MIRR_INTF_SetMirrAib",
    };
    for (std::string_view service : kServices) {
        if (service == name) {
            return true;
        }
    }
    return false;
}

size_t Faults::add(FaultRule rule) {
    rules_.push_back(Active{std::move(rule), 0, 0, false});
    return rules_.size() - 1;
}

bool Faults::fires(Active& active) {
    if (active.spent) {
        return false;
    }
    switch (active.rule.mode) {
    case FaultMode::Once:
        return true;
    case FaultMode::Nth:
        return active.seen == active.rule.nth;
    case FaultMode::Always:
        return true;
    }
    return false;
}

std::optional<FaultHit> Faults::consult(std::string_view service, std::string_view board) {
    std::optional<FaultHit> hit;
    for (Active& active : rules_) {
        if (active.rule.service != service ||
            (!active.rule.board.empty() && active.rule.board != board)) {
            continue;
        }
        ++active.seen;
        if (hit || !fires(active)) {
            continue;
        }
        hit = FaultHit{active.rule.code, active.rule.leaveList, active.rule.withholdList};
        ++active.fired;
        active.spent = active.rule.mode != FaultMode::Always;
    }
    if (hit) {
        ++injected_;
    }
    return hit;
}

void Faults::clear() {
    rules_.clear();
    injected_ = 0;
}

uint64_t Faults::injected(std::string_view service) const {
    uint64_t total = 0;
    for (const Active& active : rules_) {
        if (active.rule.service == service) {
            total += active.fired;
        }
    }
    return total;
}

}  // namespace sim
