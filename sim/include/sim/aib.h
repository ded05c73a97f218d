// SPDX-License-Identifier: Apache-2.0
// The AIB service of one board and its forwarding interface's bindings.
//
// Two pools, aib2 (kind 1) and aib1 (kind 0), each of a settable size; an
// empty pool answers 2 (resources short). Ids are handed out lowest-free
// first from 2001 (aib2) and 1001 (aib1); every allocation gets the next
// version of its pool, counting up from a settable base so that versions of
// 2^32 and more are one call away. Allocations are kept under their owner
// key (the 4-byte value the AibKey points to).
//
// Holds: a board cannot see the main board's pools, so a hold is accepted
// for any (kind, id, version) unless that (kind, id) is already held on the
// board (0x2002). A free names an AIB by kind, id and version: an allocation
// of this board is released, else a hold is dropped, else 0x2001.
#ifndef ERSPAN_SIM_AIB_H
#define ERSPAN_SIM_AIB_H

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "erspan_records.h"

namespace sim {

inline constexpr uint32_t kAib1 = 0;
inline constexpr uint32_t kAib2 = 1;

struct AibRecord {
    uint32_t kind = 0;
    uint32_t id = 0;
    uint64_t version = 0;
    uint32_t owner = 0;  // the owner key's value
    uint32_t appId = 0;
    AibRequest request{};
};

class AibService {
public:
    AibService();

    void setPoolSize(uint32_t kind, uint32_t size);
    void setVersionBase(uint64_t base);  // next version of both pools
    uint32_t poolFree(uint32_t kind) const;

    uint32_t allocate(uint32_t appId, const AibRequest& request, uint32_t owner, AibHandle& handle);
    uint32_t free(const AibRequest& request, const AibHandle& handle);
    uint32_t hold(uint32_t appId, const AibRequest& request, uint32_t owner,
                  const AibHandle& handle);
    uint32_t bind(uint32_t obIndex, uint32_t op, const AibPair& pair);

    // A board that becomes the main board owns every AIB its stored pairs
    // name: they become its allocations (held or not), its pools hand out no
    // id or version they use, holds no pair names are released, and the
    // bindings go (a main board binds nothing).
    void adoptPairs(const std::vector<AibRes>& pairs);
    // A pair a resync replaces or drops: the holds under its observe index
    // and its binding go, whatever the library's own delete left.
    void forgetOwner(uint32_t obIndex);
    // A board that restarts has no allocation, hold or binding left.
    void forgetAll();

    // A mirror core that kept its pool across a restart puts it back: these
    // allocations, and the versions the pools hand out next.
    void restore(const std::vector<AibRecord>& allocated, uint64_t nextAib1Version,
                 uint64_t nextAib2Version);
    uint64_t nextVersion(uint32_t kind) const;
    std::vector<AibRecord> allocated() const;
    std::vector<AibRecord> held() const;
    const std::map<uint32_t, AibPair>& bindings() const { return bindings_; }
    std::optional<AibPair> binding(uint32_t obIndex) const;

private:
    struct Pool {
        uint32_t firstId = 0;
        uint32_t size = 0;
        uint64_t nextVersion = 1;
    };
    using Slot = std::pair<uint32_t, uint32_t>;  // (kind, id)

    Pool* pool(uint32_t kind);
    std::optional<uint32_t> lowestFreeId(uint32_t kind, const Pool& p) const;

    Pool aib1_;
    Pool aib2_;
    std::map<Slot, AibRecord> allocated_;
    std::map<Slot, AibRecord> held_;
    std::map<uint32_t, AibPair> bindings_;
};

}  // namespace sim

#endif
