// SPDX-License-Identifier: Apache-2.0
// The fault rules behind an outage.
#include "sim/outage.h"

#include "sim/codes.h"

namespace sim {

// A kind of Memory gives a single rule, on ZALD_MemAlloc_F; any other kind gives the five MIRR_L3
// rules. The order of the rules is the order of the calls below.
std::vector<FaultRule> outageRules(const Outage& outage)
{
    std::vector<FaultRule> rules;
    // Every rule goes through here, so each one carries the outage's board and the Always mode.
    auto always = [&](const char* service, uint32_t code) {
        rules.push_back(FaultRule{service, code, FaultMode::Always}.onBoard(outage.board));
    };
    if (outage.kind == OutageKind::Memory) {
        always("ZALD_MemAlloc_F", 0);
        return rules;
    }
    always("MIRR_L3_GetAllNhpItem", 0);
    always("MIRR_L3_GetAllNhpItemV6", 0);
    always("MIRR_L3_BindArp", code::kNoNeighbour);
    always("MIRR_L3_GetNdByKey", code::kNoNeighbour);
    always("MIRR_L3_GetVsiIndex", code::kNoVsi);
    return rules;
}

}  // namespace sim
