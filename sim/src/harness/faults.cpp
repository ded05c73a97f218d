// SPDX-License-Identifier: Apache-2.0
// Fault rules. A spent Once/Nth rule stays in the list so that its count can
// still be asked for; only clear() forgets rules (and the source).
#include "sim/faults.h"

namespace sim {

// Decides whether a call to an imported service fails. consult walks the rules in the order they
// were added and, if none fires, asks the optional source. Rules are named by their index in the
// list, which holds until clear empties it; the clear count lets retire notice that an index is
// out of date.
bool faultableService(std::string_view name)
{
#define ERSPAN_IMPORT(header, service, form, faultable) \
    if ((faultable) && name == #service) {              \
        return true;                                    \
    }
#include "imported_services.def"
#undef ERSPAN_IMPORT
    return false;
}

size_t Faults::add(FaultRule rule)
{
    rules_.push_back(Active{std::move(rule), 0, 0, false});
    return rules_.size() - 1;
}

bool Faults::fires(Active& active)
{
    if (active.spent) {
        return false;
    }
    switch (active.rule.mode) {
        case FaultMode::Once:
            return true;
        case FaultMode::Nth:
            // With nth = 3 the rule fires on the third matching call and on no other.
            return active.seen == active.rule.nth;
        case FaultMode::Always:
            return true;
    }
    return false;
}

std::optional<FaultHit> Faults::consult(std::string_view service, std::string_view board)
{
    std::optional<FaultHit> hit;
    for (Active& active : rules_) {
        if (active.rule.service != service ||
            (!active.rule.board.empty() && active.rule.board != board)) {
            continue;
        }
        // Every matching rule counts the call, even when an earlier one has already hit. A Once
        // rule then waits for the next call, while an Nth rule whose turn this was has passed it.
        ++active.seen;
        if (hit || !fires(active)) {
            continue;
        }
        hit = FaultHit{active.rule.code, active.rule.leaveList, active.rule.withholdList};
        ++active.fired;
        active.spent = active.rule.mode != FaultMode::Always;
    }
    if (!hit && source_) {
        hit = source_(service, board);
    }
    if (hit) {
        ++injected_;
    }
    return hit;
}

void Faults::clear()
{
    rules_.clear();
    source_ = nullptr;
    injected_ = 0;
    ++clears_;
}

void Faults::retire(size_t rule, uint64_t clearsWhenAdded)
{
    // After a clear the same index may belong to a newer rule, which must not be retired.
    if (clearsWhenAdded == clears_ && rule < rules_.size()) {
        rules_[rule].spent = true;
    }
}

uint64_t Faults::injected(std::string_view service) const
{
    // Hits that came from the source belong to no rule and are not in this sum, though injected_
    // counts them.
    uint64_t total = 0;
    for (const Active& active : rules_) {
        if (active.rule.service == service) {
            total += active.fired;
        }
    }
    return total;
}

}  // namespace sim
