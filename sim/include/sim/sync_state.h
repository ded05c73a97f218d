// SPDX-License-Identifier: Apache-2.0
// How far a board's tables follow the main board's: the table-sync messages
// of the main board it has taken in order, and whether it is in sync.
//
// Every table-sync message carries its sender's own sequence number. A board
// takes only the main board's messages (one writer), each exactly once and
// in order: a gap makes it out of sync and it asks the main board for a
// resync; a duplicate or an old message is not applied. The main board
// answers with its tables (records, AIB pairs, the heads in use), and
// periodically sends every board a digest of them, so a board whose tables
// part from the main board's for any reason asks for a resync too.
#ifndef ERSPAN_SIM_SYNC_STATE_H
#define ERSPAN_SIM_SYNC_STATE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/names.h"

namespace sim {

// Table ids of the platform's own messages on the bus, beside the library's.
inline constexpr uint32_t kSyncResync = 100;  // the main board's tables, to one board
inline constexpr uint32_t kSyncDigest = 101;  // the main board's last sequence number and digest

enum class SyncStatus { InSync, Resyncing, OutOfSync };

inline constexpr auto kSyncStatusNames =
    nameTable<SyncStatus>({{SyncStatus::InSync, "in-sync"},
                           {SyncStatus::Resyncing, "resyncing"},
                           {SyncStatus::OutOfSync, "out-of-sync"}});

inline const char* syncStatusName(SyncStatus status)
{
    return kSyncStatusNames.name(status);
}
inline std::optional<SyncStatus> syncStatusFromName(std::string_view name)
{
    return kSyncStatusNames.find(name);
}

struct SyncState {
    std::string source{};  // the main board whose messages `applied` counts
    uint64_t applied = 0;  // its last sequence number taken in
    SyncStatus status = SyncStatus::InSync;
    uint64_t since = 0;    // chassis tick at which it left sync
    uint64_t resyncs = 0;  // resyncs applied
    uint64_t gaps = 0;     // gaps, duplicates and old messages not applied
};

}  // namespace sim

#endif
