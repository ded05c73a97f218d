// SPDX-License-Identifier: Apache-2.0
// The Linux platform's durable mirror database (`erspan-agent --state
// DIR`): what the mirror core remembers of the library's stored state (the
// observe configurations, the mirror-ARP records, the AIB pairs), the AIB
// pool's allocations and versions, and the mirror sessions, in an embedded
// SQLite database (DIR/state.db, WAL).
//
// The agent hands over the whole state after each change; only what
// differs from the last save is written, in one transaction, so that a
// record and its AIB pair never land half-way. Records are kept as their
// fixed layouts, byte for byte, the same on 32 and 64 bits.
#ifndef ERSPAN_LINUX_STATE_DB_H
#define ERSPAN_LINUX_STATE_DB_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "erspan_records.h"
#include "sim/aib.h"

struct sqlite3;

namespace erspan_linux {

struct StoredPort {
    PortObserveCfg cfg{};
    uint8_t ttl = 64;
    uint8_t dscp = 0;
};

struct StoredSession {
    std::string dev{};
    uint32_t obIndex = 0;
    uint32_t dirs = 0;
};

struct StoredState {
    std::vector<StoredPort> ports{};
    std::vector<MirrorArp> records{};
    std::vector<AibRes> pairs{};
    std::vector<sim::AibRecord> allocations{};
    uint64_t nextVersion[2] = {1, 1};  // by AIB kind: aib1 (0), aib2 (1)
    std::vector<StoredSession> sessions{};

    bool empty() const
    {
        return ports.empty() && records.empty() && pairs.empty() && allocations.empty() &&
               sessions.empty();
    }
};

class StateDb {
public:
    // Opens or creates DIR/state.db. A database that is damaged or of
    // another schema is moved aside (DIR/state.db.damaged-TIME) and a new
    // one made; notes says so. nullptr with error when none can be opened.
    static std::unique_ptr<StateDb> open(const std::string& dir, std::string& error,
                                         std::vector<std::string>& notes);
    ~StateDb();
    StateDb(const StateDb&) = delete;
    StateDb& operator=(const StateDb&) = delete;

    bool load(StoredState& state, std::string& error);
    // Writes what differs from the last load or save, in one transaction.
    bool save(const StoredState& state, std::string& error);
    // Rows written by the last save (0: nothing had changed).
    uint32_t lastWrites() const { return lastWrites_; }
    const std::string& path() const { return path_; }

private:
    StateDb() = default;
    bool exec(const char* sql, std::string& error);

    sqlite3* db_ = nullptr;
    std::string path_;
    // The last state written, table by table: key -> bytes.
    std::map<std::string, std::map<std::string, std::string>> written_;
    uint32_t lastWrites_ = 0;
};

}  // namespace erspan_linux

#endif
