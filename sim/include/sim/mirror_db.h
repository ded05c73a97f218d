// SPDX-License-Identifier: Apache-2.0
// The mirror database of one board: the stored records by their 8-byte key,
// the dynamic observe resources, and the table-sync messages this board sent.
//
// Tables iterate in ascending key order, (vrId, obIndex) compared as a pair,
// so the list readers hand records out in a fixed order.
#ifndef ERSPAN_SIM_MIRROR_DB_H
#define ERSPAN_SIM_MIRROR_DB_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "erspan_records.h"
#include "sim/bytes.h"

namespace sim {

MirrorKey key(uint32_t vrId, uint32_t obIndex);
MirrorKey keyOf(const PortObserveCfg& cfg);  // (vrId widened, obIndex)
MirrorKey keyOf(const MirrorArp& rec);
MirrorKey keyOf(const AibRes& res);

struct SyncMessage {
    uint64_t seq = 0;  // order on the bus, across boards
    std::string from{};
    uint32_t tableId = 0;
    Bytes data{};
    uint64_t senderSeq = 0;  // the sender's own count, from 1
    std::string to{};        // one receiving board (a resync); empty: every board
    uint64_t tick = 0;       // the chassis tick in which it was sent
};

template <class Record>
class KeyedTable {
public:
    void put(const MirrorKey& k, const Record& r) { rows_[pack(k)] = r; }
    std::optional<Record> get(const MirrorKey& k) const
    {
        const auto found = rows_.find(pack(k));
        return found == rows_.end() ? std::nullopt : std::optional<Record>(found->second);
    }
    bool erase(const MirrorKey& k) { return rows_.erase(pack(k)) != 0; }
    bool contains(const MirrorKey& k) const { return rows_.count(pack(k)) != 0; }
    size_t size() const { return rows_.size(); }
    void clear() { rows_.clear(); }
    std::vector<Record> rows() const
    {
        std::vector<Record> out;
        out.reserve(rows_.size());
        for (const auto& [packed, row] : rows_) {
            out.push_back(row);
        }
        return out;
    }

private:
    static uint64_t pack(const MirrorKey& k) { return (uint64_t{k.vrId} << 32) | k.obIndex; }
    std::map<uint64_t, Record> rows_;
};

class MirrorDb {
public:
    KeyedTable<PortObserveCfg>& configs() { return configs_; }
    KeyedTable<MirrorArp>& mirrorArps() { return mirrorArps_; }
    KeyedTable<AibRes>& aibRes() { return aibRes_; }
    std::vector<DynResource>& dynResources() { return dynResources_; }
    const KeyedTable<PortObserveCfg>& configs() const { return configs_; }
    const KeyedTable<MirrorArp>& mirrorArps() const { return mirrorArps_; }
    const KeyedTable<AibRes>& aibRes() const { return aibRes_; }
    const std::vector<DynResource>& dynResources() const { return dynResources_; }

    // Stores a configuration under (vrId, obIndex) and under (0, obIndex): the
    // re-programming of a changed record reads it with word 0 = 0.
    void putConfig(const PortObserveCfg& cfg);
    // A board that restarts: every table empty (the messages it sent stay in
    // its history).
    void clearTables();
    void eraseConfig(const MirrorKey& k);

    // An empty table is read as no list and count 0; with this set, as an
    // allocated list of zero records (the library must free it all the same).
    void setEmptyListAllocated(bool on) { emptyListAllocated_ = on; }
    bool emptyListAllocated() const { return emptyListAllocated_; }

    void recordSync(SyncMessage message) { syncs_.push_back(std::move(message)); }
    const std::vector<SyncMessage>& syncs() const { return syncs_; }
    // Forgets the messages sent so far (a long run keeps only its current step's).
    void discardSyncs() { syncs_.clear(); }
    std::vector<SyncMessage> syncs(uint32_t tableId) const;

private:
    KeyedTable<PortObserveCfg> configs_;
    KeyedTable<MirrorArp> mirrorArps_;
    KeyedTable<AibRes> aibRes_;
    std::vector<DynResource> dynResources_;
    std::vector<SyncMessage> syncs_;
    bool emptyListAllocated_ = false;
};

}  // namespace sim

#endif
