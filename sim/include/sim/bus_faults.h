// SPDX-License-Identifier: Apache-2.0
// Table-sync bus faults: what happens to a message on its way to one
// receiving board, chosen by the message's table id and the receiver.
//
//   sim::chassis().busFaults().add({ERSPAN_SYNC_ARP_REFRESH, "lpu1", sim::SyncFaultKind::Drop});
//
//   drop       the board never sees the message
//   duplicate  the board applies it twice in a row
//   delay N    the board applies it at the end of the Nth chassis tick after
//              it was sent, after every message sent in between
//   reorder    the board applies it right after the next message it receives;
//              until one comes it waits, at most to the end of the next
//              chassis tick (a bus holds nothing for ever)
//
// A rule applies to `times` deliveries (0: to every one) and then is spent; a
// rule for every board (board empty) counts each receiving board's delivery.
// The sender's own table-sync 21 is a delivery to the sender like any other.
#ifndef ERSPAN_SIM_BUS_FAULTS_H
#define ERSPAN_SIM_BUS_FAULTS_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/mirror_db.h"
#include "sim/names.h"

namespace sim {

enum class SyncFaultKind { Drop, Duplicate, Delay, Reorder };

// In the enum's order: the fuzz inputs pick a kind by its place.
inline constexpr auto kSyncFaultNames =
    nameTable<SyncFaultKind>({{SyncFaultKind::Drop, "drop"},
                              {SyncFaultKind::Duplicate, "duplicate"},
                              {SyncFaultKind::Delay, "delay"},
                              {SyncFaultKind::Reorder, "reorder"}});
static_assert(kSyncFaultNames.inEnumOrder());

inline const char* syncFaultName(SyncFaultKind kind)
{
    return kSyncFaultNames.name(kind);
}
inline std::optional<SyncFaultKind> syncFaultFromName(std::string_view name)
{
    return kSyncFaultNames.find(name);
}

struct SyncFault {
    uint32_t tableId = 0;
    std::string board{};  // the receiving board; empty: every receiver
    SyncFaultKind kind = SyncFaultKind::Drop;
    uint32_t ticks = 1;  // delay only
    uint32_t times = 1;  // deliveries it takes; 0: every one
};

// A message held back from one board.
struct HeldSync {
    SyncMessage message{};
    std::string board{};
    bool untilNext = false;  // reorder: released by the next delivery to the board
    uint64_t dueTick =
        0;  // delay: released at the end of this chassis tick; reorder: at the latest
};

class BusFaults {
public:
    size_t add(SyncFault rule);  // returns the rule's index
    // The fault that takes this delivery, if any; counts it against the rule.
    std::optional<SyncFault> consult(uint32_t tableId, std::string_view board);
    void clear();  // rules only: messages already held stay held

    void hold(HeldSync held) { held_.push_back(std::move(held)); }
    // Messages held for a reorder on the board, in the order they were held.
    std::vector<SyncMessage> releaseReordered(std::string_view board);
    // Delayed messages due at the end of tick `now`, and reordered ones that
    // waited that long, in the order they were held.
    std::vector<HeldSync> releaseDue(uint64_t now);
    // A board that fails or restarts loses what was on its way to it.
    void forget(std::string_view board);
    const std::vector<HeldSync>& held() const { return held_; }

    // A rule and how many deliveries it has taken.
    struct Active {
        SyncFault rule;
        uint64_t fired = 0;
    };
    // Every rule since the last clear, spent ones included.
    const std::vector<Active>& rules() const { return rules_; }

    // Faults injected since the start, a clear included: all, and of one kind.
    uint64_t injected() const { return injected_; }
    uint64_t injected(SyncFaultKind kind) const;
    bool empty() const { return rules_.empty(); }
    // True while some rule can still take a delivery or a message is held.
    bool active() const;
    // The same for deliveries to one board.
    bool activeFor(std::string_view board) const;

private:
    template <class Pred>
    std::vector<HeldSync> take(Pred released)
    {
        std::vector<HeldSync> out;
        std::vector<HeldSync> kept;
        for (HeldSync& h : held_) {
            (released(h) ? out : kept).push_back(std::move(h));
        }
        held_ = std::move(kept);
        return out;
    }

    std::vector<Active> rules_;
    std::vector<HeldSync> held_;
    uint64_t injected_ = 0;
    std::map<SyncFaultKind, uint64_t> injectedOfKind_;
};

}  // namespace sim

#endif
