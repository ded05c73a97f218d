// SPDX-License-Identifier: Apache-2.0
// A service of one board failing for a stretch of chassis ticks, then
// recovering on its own:
//
//   sim::chassis().addOutage({"lpu1", sim::OutageKind::L3, /*ticks=*/2});
//
//   memory  every ZALD_MemAlloc_F of the board answers null
//   l3      the board's resolution services fail: route lookups answer no
//           next hop, neighbour binds and look-ups answer 0x1101, VSI
//           look-ups 0x1102 (the AIB services keep working)
//
// The outage starts at once, covers everything up to the end of the Nth
// chassis tick after it began, and ends there.
#ifndef ERSPAN_SIM_OUTAGE_H
#define ERSPAN_SIM_OUTAGE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/faults.h"
#include "sim/names.h"

namespace sim {

enum class OutageKind { Memory, L3 };

inline constexpr auto kOutageNames =
    nameTable<OutageKind>({{OutageKind::Memory, "memory"}, {OutageKind::L3, "l3"}});
static_assert(kOutageNames.inEnumOrder());

inline const char* outageName(OutageKind kind)
{
    return kOutageNames.name(kind);
}
inline std::optional<OutageKind> outageFromName(std::string_view name)
{
    return kOutageNames.find(name);
}

struct Outage {
    std::string board{};
    OutageKind kind = OutageKind::Memory;
    uint32_t ticks = 1;
};

// The fault rules that make the outage, limited to its board.
std::vector<FaultRule> outageRules(const Outage& outage);

}  // namespace sim

#endif
