// SPDX-License-Identifier: Apache-2.0
// What the AIB tests share: the AIB pair record built field by field and the
// AIBs of a list as text.
#ifndef ERSPAN_TESTS_AIB_SUPPORT_H
#define ERSPAN_TESTS_AIB_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "erspan_api.h"
#include "sim/sim.h"

namespace aib_test {

inline AibRes Res(uint32_t vrId, uint32_t obIndex, uint32_t aib2Id, uint32_t aib1Id,
                  uint64_t aib2Ver, uint64_t aib1Ver)
{
    AibRes res{};
    res.vrId = vrId;
    res.obIndex = obIndex;
    res.aib2Id = aib2Id;
    res.aib1Id = aib1Id;
    res.aib2Ver = aib2Ver;
    res.aib1Ver = aib1Ver;
    return res;
}

// The AIBs of a list as "aib1:<id> aib2:<id> ...", in (kind, id) order.
inline std::string Slots(const std::vector<sim::AibRecord>& aibs)
{
    std::string out;
    for (const sim::AibRecord& aib : aibs) {
        out += (out.empty() ? "" : " ") + std::string(aib.kind == sim::kAib2 ? "aib2:" : "aib1:") +
               std::to_string(aib.id);
    }
    return out;
}

}  // namespace aib_test

#endif
