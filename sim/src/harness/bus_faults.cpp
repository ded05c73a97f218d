// SPDX-License-Identifier: Apache-2.0
// Table-sync bus faults. A spent rule stays in the list so that its count can
// still be asked for; only clear() forgets rules.
#include "sim/bus_faults.h"

#include <algorithm>

namespace sim {
namespace {

// Decides which table-sync messages to a board go wrong and keeps the ones held back. The delivery
// code asks consult for a fault, hands a message to be held back in a HeldSync, and later fetches
// it through releaseReordered or releaseDue. Rules and held messages are separate lists, so
// clearing the rules leaves held messages to be released as usual.
bool spent(const SyncFault& rule, uint64_t fired)
{
    return rule.times != 0 && fired >= rule.times;
}

}  // namespace

size_t BusFaults::add(SyncFault rule)
{
    rules_.push_back(Active{std::move(rule), 0});
    return rules_.size() - 1;
}

std::optional<SyncFault> BusFaults::consult(uint32_t tableId, std::string_view board)
{
    for (Active& active : rules_) {
        const SyncFault& rule = active.rule;
        // The first rule that matches wins and later ones do not count the message. An empty board
        // matches every board. With times = 2 a rule fires at counts 0 and 1 and is passed over
        // from 2 on; times = 0 has no limit.
        if (rule.tableId != tableId || (!rule.board.empty() && rule.board != board) ||
            spent(rule, active.fired)) {
            continue;
        }
        ++active.fired;
        ++injected_;
        ++injectedOfKind_[rule.kind];
        return rule;
    }
    return std::nullopt;
}

void BusFaults::clear()
{
    rules_.clear();
}

std::vector<SyncMessage> BusFaults::releaseReordered(std::string_view board)
{
    std::vector<SyncMessage> out;
    for (HeldSync& h :
         take([&](const HeldSync& one) { return one.untilNext && one.board == board; })) {
        out.push_back(std::move(h.message));
    }
    return out;
}

std::vector<HeldSync> BusFaults::releaseDue(uint64_t now)
{
    // The limit is inclusive: a message due at tick 8 leaves the list when now is 8. This also
    // releases messages still waiting for a successor.
    return take([&](const HeldSync& one) { return one.dueTick <= now; });
}

void BusFaults::forget(std::string_view board)
{
    held_.erase(std::remove_if(held_.begin(), held_.end(),
                               [&](const HeldSync& h) { return h.board == board; }),
                held_.end());
}

uint64_t BusFaults::injected(SyncFaultKind kind) const
{
    const auto counted = injectedOfKind_.find(kind);
    return counted == injectedOfKind_.end() ? 0 : counted->second;
}

bool BusFaults::active() const
{
    // Held messages count as activity even when every rule is spent, since they still have to
    // arrive.
    if (!held_.empty()) {
        return true;
    }
    return std::any_of(rules_.begin(), rules_.end(),
                       [](const Active& a) { return !spent(a.rule, a.fired); });
}

bool BusFaults::activeFor(std::string_view board) const
{
    const bool held = std::any_of(held_.begin(), held_.end(),
                                  [&](const HeldSync& h) { return h.board == board; });
    return held || std::any_of(rules_.begin(), rules_.end(), [&](const Active& a) {
               return !spent(a.rule, a.fired) && (a.rule.board.empty() || a.rule.board == board);
           });
}

}  // namespace sim
