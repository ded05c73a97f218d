// SPDX-License-Identifier: Apache-2.0
// The faults the sweep injects, and what each imported service's answer
// means to a caller, which decides the property a failing run is held to.
#ifndef ERSPAN_TESTS_SWEEP_FAULTS_H
#define ERSPAN_TESTS_SWEEP_FAULTS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/codes.h"
#include "sweep_scenario.h"

namespace sweep {

enum class Kind {
    Question,   // the answer is data (a role, a capacity, a link state, a route's count):
                // another answer takes another path
    Step,       // a code, 0 for done: a failure is a failure of the entry point
    Notice,     // an announcement or request whose answer the library does not act on
    Candidate,  // a check of one next hop: a failure refuses that next hop
    Alloc,      // ZALD_MemAlloc_F
    ListReader,
};

struct ServiceFaults {
    Kind kind;
    std::vector<uint32_t> codes;  // the codes the contract names; kUnexpected comes on top
};

// The services a fault rule can reach, as the one list of imported services
// gives them.
inline std::vector<std::string> FaultableServices()
{
    std::vector<std::string> out;
#define ERSPAN_IMPORT(header, service, form, faultable) \
    if (faultable) {                                    \
        out.push_back(#service);                        \
    }
#include "imported_services.def"
#undef ERSPAN_IMPORT
    return out;
}

// What each service of FaultableServices() means to a caller, and the codes
// its contract names. The sweep checks that the two agree.
inline const std::map<std::string, ServiceFaults>& FaultTable()
{
    namespace code = sim::code;
    static const std::map<std::string, ServiceFaults> table = {
        {"MIRR_IsMmb", {Kind::Question, {0}}},
        {"MIRR_IsSmbOrCmb", {Kind::Question, {0}}},
        {"MIRR_GetLpuCapability", {Kind::Question, {0}}},
        {"MIRR_IsNeedDynAllocRes", {Kind::Question, {1}}},
        {"MIRR_INTF_GetCapacity", {Kind::Question, {code::kNoSuchItem}}},
        {"MIRR_GetAllocAib1ResFlag", {Kind::Question, {2}}},
        {"MIRR_L3_GetAllNhpItem", {Kind::Question, {0, 129}}},
        {"MIRR_L3_GetAllNhpItemV6", {Kind::Question, {0, 129}}},
        {"MIRR_IFM_IsIfIndexSupportByErspan", {Kind::Question, {0}}},
        {"MIRR_IFM_IsIfIndexLinkUp", {Kind::Question, {0}}},
        {"MIRR_L3_StopArpMiss", {Kind::Notice, {code::kNoNeighbour}}},
        {"MIRR_L3_SaveArpMissData", {Kind::Notice, {code::kNoNeighbour}}},
        {"MIRR_L3_TriggerNdMiss", {Kind::Notice, {code::kNoNeighbour}}},
        {"MIRR_L3_BindArp", {Kind::Candidate, {code::kNoNeighbour}}},
        {"MIRR_L3_GetNdByKey", {Kind::Candidate, {code::kNoNeighbour}}},
        {"MIRR_L3_GetVsiIndex", {Kind::Candidate, {code::kNoVsi}}},
        {"MIRR_L3_AllocAib", {Kind::Step, {code::kAibShort}}},
        {"MIRR_L3_FreeAib", {Kind::Step, {code::kAibUnknown}}},
        {"MIRR_L3_HoldAib", {Kind::Step, {code::kAibHeldTwice}}},
        {"MIRR_INTF_SetMirrAib", {Kind::Step, {code::kAibBadRequest}}},
        {"MIRR_GetMirrIdByObIndexAndType", {Kind::Notice, {code::kNoMirrorId}}},
        {"MIRR_GetObservInfoForDel", {Kind::Notice, {code::kNullArgument}}},
        {"MIRR_INTF_DelObserPort", {Kind::Notice, {code::kNullArgument}}},
        {"MIRR_ProcessObserveForMcid", {Kind::Notice, {code::kNullArgument}}},
        {"MIRR_AddNonDynObservPort", {Kind::Notice, {code::kNullArgument}}},
        {"MIRR_AddDynObservPort", {Kind::Notice, {code::kNullArgument}}},
        {"MIRR_QueueMsgSend", {Kind::Step, {code::kQueueFull}}},
        {"MIRR_DB_ReadMirrPortObserveCfg", {Kind::Step, {code::kNotFound}}},
        {"MIRR_DB_ReadMirrMirrorArp", {Kind::Step, {code::kNotFound}}},
        {"MIRR_DB_WriteMirrMirrorArp", {Kind::Step, {code::kNotFound}}},
        {"MIRR_DB_DelMirrMirrorArp", {Kind::Step, {code::kNotFound}}},
        {"MIRR_DB_MirrMirrorArpReadAll", {Kind::ListReader, {code::kNotFound}}},
        {"MIRR_DB_ReadDynResourceAll", {Kind::ListReader, {code::kNotFound}}},
        {"MIRR_DB_ReadMirrAibRes", {Kind::Step, {code::kNotFound}}},
        {"MIRR_DB_WriteMirrAibRes", {Kind::Step, {code::kNotFound}}},
        {"MIRR_DB_DelMirrAibRes", {Kind::Step, {code::kNotFound}}},
        {"MIRR_DBTblMsgSync", {Kind::Notice, {code::kNotFound}}},
        {"ZALD_MemAlloc_F", {Kind::Alloc, {}}},
    };
    return table;
}

inline const ServiceFaults* FaultsOf(const std::string& service)
{
    const auto found = FaultTable().find(service);
    return found == FaultTable().end() ? nullptr : &found->second;
}

// Every fault one call site gets: each contract code and kUnexpected, a list
// reader with and without its list, a null block for an allocation.
inline std::vector<Injected> FaultsFor(const std::string& service, uint32_t call)
{
    const ServiceFaults* known = FaultsOf(service);
    if (known == nullptr) {
        return {};
    }
    if (known->kind == Kind::Alloc) {
        return {{service, call, 0, Variant::NullAlloc}};
    }
    std::vector<uint32_t> codes = known->codes;
    codes.push_back(kUnexpected);
    std::vector<Injected> out;
    for (const uint32_t code : codes) {
        if (known->kind == Kind::ListReader) {
            out.push_back({service, call, code, Variant::NoList});
            out.push_back({service, call, code, Variant::ListLeft});
        } else {
            out.push_back({service, call, code, Variant::Code});
        }
    }
    return out;
}

}  // namespace sweep

#endif
