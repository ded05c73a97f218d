// SPDX-License-Identifier: Apache-2.0
// What a board holds for an observe index, thing by thing, with the field
// names show and expect use.
#ifndef ERSPAN_SIM_TOOL_HOLDINGS_H
#define ERSPAN_SIM_TOOL_HOLDINGS_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "erspan_records.h"
#include "fields.h"
#include "printer.h"
#include "sim/sim.h"

namespace erspan_sim {

// One line per observe index the board knows anything about.
std::map<uint32_t, std::string> holdingsOf(const sim::Board& board);
// The board's stored mirror-ARP record of the observe index, if any.
std::optional<MirrorArp> recordOfIndex(const sim::Board& board, uint32_t obIndex);
// What a board holds for an observe index, thing by thing: its mirror-ARP
// record, AIB pair record, binding, programmed port and encapsulation head.
Printer::Rows holdingParts(const sim::Board& board, uint32_t obIndex);
// Where the board's table sync stands: sync in-sync|resyncing|out-of-sync, since
// (the tick it left sync), source, applied, resyncs.
Values syncValues(const sim::Board& board);

// The board's record in a few words: "none", "unresolved", "resolved, out 3 via ...".
std::string recordText(const sim::Board& board, uint32_t obIndex);
// How the programmed port disagrees with the board's own record; empty: it does not.
std::string portAgainstRecord(const sim::Board& board, uint32_t obIndex);
// The board's stored AIB pair record of the observe index, if any.
std::optional<AibRes> aibPairOfIndex(const sim::Board& board, uint32_t obIndex);
// The programmed port of the observe index as the port fields read it.
Values portValues(const sim::Board& board, uint32_t obIndex);
// The AIB pair bound to the observe index: bound yes|no, then its fields.
Values bindingValues(const sim::Board& board, uint32_t obIndex);

// What a board stores, or that it stores nothing: records, AIB pair records, heads.
template <class T>
Values presentValues(const std::optional<T>& stored)
{
    if (!stored) {
        return {{"present", "no"}};
    }
    Values v = {{"present", "yes"}};
    const Values fields = valuesOf(*stored);
    v.insert(v.end(), fields.begin(), fields.end());
    return v;
}

}  // namespace erspan_sim

#endif
