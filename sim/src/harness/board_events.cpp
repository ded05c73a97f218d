// SPDX-License-Identifier: Apache-2.0
// Boards that come and go: a line card's restart and the main board's
// switchover to its standby.
#include <cstring>
#include <stdexcept>

#include "erspan_api.h"
#include "sim/chassis.h"

namespace sim {
namespace {

// Handles the loss of a board's state in two ways. A switchover moves the failed main board out of
// the chassis, promotes another board and has every remaining board ask it for a resync; a restart
// power-cycles a board in place and copies configurations and dynamic resources back from the main
// board before its resync. Both drop the bus messages held for the board first, and both end with
// a pump that carries the new work out.
Board* standbyOf(std::vector<Board*> boards, const Board& failed)
{
    for (Role role : Chassis::kStandbyRoles) {
        for (Board* b : boards) {
            if (b != &failed && b->role() == role) {
                return b;
            }
        }
    }
    return nullptr;
}

}  // namespace

Board& Chassis::switchover(std::string_view to)
{
    Board& failed = mainBoard();
    Board* next = to.empty() ? standbyOf(boards(), failed) : findBoard(to);
    if (next == nullptr || next == &failed) {
        throw std::invalid_argument("no board to take over from \"" + failed.name() + "\"");
    }
    for (auto it = boards_.begin(); it != boards_.end(); ++it) {
        if (it->get() == &failed) {
            // The board is kept in failed_ rather than destroyed, because `failed` is still read
            // below and current_ may still point to it.
            failed_.push_back(std::move(*it));
            boards_.erase(it);
            break;
        }
    }
    busFaults_.forget(failed.name());
    busFaults_.forget(next->name());  // the old main board's messages in flight to it: one writer
    next->setRole(Role::Main);
    next->aib().adoptPairs(next->db().aibRes().rows());
    if (current_ == &failed) {
        current_ = next;
    }
    SyncState& own = next->sync();
    // The new main board's own count starts from the last number the bus gave it as a sender. Its
    // resync and gap totals carry over.
    own = SyncState{next->name(),       bus_.lastSenderSeq(next->name()),
                    SyncStatus::InSync, 0,
                    own.resyncs,        own.gaps};
    core_.takeOver(*next);
    for (Board* b : boards()) {
        if (b != next) {
            core_.requestResync(b->name(), "switchover");
        }
    }
    core_.pump();
    return *next;
}

void MirrorCore::restart(std::string_view name)
{
    Board& main = chassis_.mainBoard();
    Board& b = chassis_.board(name);
    if (&b == &main) {
        throw std::invalid_argument("the main board does not restart: switch over instead");
    }
    {
        // The scope closes before the power cycle; it only puts the journal entry under the
        // restarting board's name.
        const ScopedBoard selected(chassis_, name);
        core("core.restart", b.name());
    }
    chassis_.busFaults().forget(b.name());
    b.powerCycle();
    b.db().dynResources() = main.db().dynResources();
    for (const PortObserveCfg& cfg : main.db().configs().rows()) {
        b.db().putConfig(cfg);
        // A mirror id the board still has is kept; only a missing one is set from the base and the
        // observe index.
        if (!b.observe().mirrorId(cfg.obIndex)) {
            b.observe().setMirrorId(cfg.obIndex, kMirrorIdBase + cfg.obIndex);
        }
    }
    requestResync(b.name(), "restart");
    pump();
}

}  // namespace sim
