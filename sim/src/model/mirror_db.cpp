// SPDX-License-Identifier: Apache-2.0
// Mirror database of one board.
#include "sim/mirror_db.h"

namespace sim {

// Files mirror records by vrId and observe index. Each config is stored twice, under its own vrId
// and under vrId 0, so it can also be found by observe index alone; storing and erasing must both
// treat the two rows together. Clearing the tables leaves the recorded sync messages.
MirrorKey key(uint32_t vrId, uint32_t obIndex)
{
    return MirrorKey{vrId, obIndex};
}
MirrorKey keyOf(const PortObserveCfg& cfg)
{
    return MirrorKey{cfg.vrId, cfg.obIndex};
}
MirrorKey keyOf(const MirrorArp& rec)
{
    return MirrorKey{rec.vrId, rec.obIndex};
}
MirrorKey keyOf(const AibRes& res)
{
    return MirrorKey{res.vrId, res.obIndex};
}

void MirrorDb::putConfig(const PortObserveCfg& cfg)
{
    configs_.put(keyOf(cfg), cfg);
    // For vrId 0 this rewrites the same row.
    configs_.put(key(0, cfg.obIndex), cfg);
}

void MirrorDb::clearTables()
{
    configs_.clear();
    mirrorArps_.clear();
    aibRes_.clear();
    dynResources_.clear();
}

void MirrorDb::eraseConfig(const MirrorKey& k)
{
    configs_.erase(k);
    configs_.erase(key(0, k.obIndex));
}

std::vector<SyncMessage> MirrorDb::syncs(uint32_t tableId) const
{
    std::vector<SyncMessage> out;
    for (const SyncMessage& message : syncs_) {
        if (message.tableId == tableId) {
            out.push_back(message);
        }
    }
    return out;
}

}  // namespace sim
