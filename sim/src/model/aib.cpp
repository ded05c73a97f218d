// SPDX-License-Identifier: Apache-2.0
// AIB pools, holds and bindings of one board.
#include "sim/aib.h"

#include <iterator>

#include "sim/codes.h"

namespace sim {
namespace {

// Keeps the allocated and held AIB records of a board, both keyed by kind and id, and the pair
// bound to each observe index. Allocation takes the lowest free id of a kind's pool and stamps it
// with the next version of that kind; a handle must match in both to free the record. Holding only
// records a handle and takes nothing from the pool. adoptPairs turns pairs into allocated records
// and then drops all holds and bindings. Pool use is counted from the allocated table, not stored.
constexpr uint32_t kDefaultPoolSize = 64;

std::vector<AibRecord> valuesOf(const std::map<std::pair<uint32_t, uint32_t>, AibRecord>& rows)
{
    std::vector<AibRecord> out;
    for (const auto& [slot, record] : rows) {
        out.push_back(record);
    }
    return out;
}

}  // namespace

AibService::AibService() : aib1_{1001, kDefaultPoolSize, 1}, aib2_{2001, kDefaultPoolSize, 1} {}

// Null for an unknown kind, which allocate and hold answer with kAibBadRequest and setPoolSize
// ignores.
AibService::Pool* AibService::pool(uint32_t kind)
{
    if (kind == kAib1) {
        return &aib1_;
    }
    return kind == kAib2 ? &aib2_ : nullptr;
}

void AibService::setPoolSize(uint32_t kind, uint32_t size)
{
    if (Pool* p = pool(kind)) {
        // Records already allocated stay, even if the new size no longer covers their ids.
        p->size = size;
    }
}

void AibService::setVersionBase(uint64_t base)
{
    aib1_.nextVersion = base;
    aib2_.nextVersion = base;
}

uint32_t AibService::poolFree(uint32_t kind) const
{
    const Pool& p = kind == kAib1 ? aib1_ : aib2_;
    uint32_t used = 0;
    for (const auto& [slot, record] : allocated_) {
        used += slot.first == kind ? 1 : 0;
    }
    // Use can exceed the size after the pool shrinks or pairs are adopted, and the unsigned
    // difference would wrap: size 2 with 5 used must give 0.
    return used >= p.size ? 0 : p.size - used;
}

std::optional<uint32_t> AibService::lowestFreeId(uint32_t kind, const Pool& p) const
{
    // A freed id is the next one handed out if it is the lowest, so an id alone doesn't identify
    // an allocation over time; the version does.
    for (uint32_t id = p.firstId; id < p.firstId + p.size; ++id) {
        if (allocated_.count(Slot{kind, id}) == 0) {
            return id;
        }
    }
    return std::nullopt;
}

uint32_t AibService::allocate(uint32_t appId, const AibRequest& request, uint32_t owner,
                              AibHandle& handle)
{
    Pool* p = pool(request.aibKind);
    if (p == nullptr) {
        return code::kAibBadRequest;
    }
    const std::optional<uint32_t> id = lowestFreeId(request.aibKind, *p);
    if (!id) {
        return code::kAibShort;
    }
    // The version advances only once an id is found, so a refused request uses none up.
    const AibRecord record{request.aibKind, *id, p->nextVersion++, owner, appId, request};
    allocated_[Slot{record.kind, record.id}] = record;
    handle.aibVer = record.version;
    handle.aibId = record.id;
    return code::kOk;
}

uint32_t AibService::free(const AibRequest& request, const AibHandle& handle)
{
    const Slot slot{request.aibKind, handle.aibId};
    for (auto* rows : {&allocated_, &held_}) {
        const auto found = rows->find(slot);
        // The version check keeps a stale handle from removing a newer record under the same id.
        // One slot may be in both tables with different versions, and the handle then frees the
        // one it matches.
        if (found != rows->end() && found->second.version == handle.aibVer) {
            rows->erase(found);
            return code::kOk;
        }
    }
    return code::kAibUnknown;
}

uint32_t AibService::hold(uint32_t appId, const AibRequest& request, uint32_t owner,
                          const AibHandle& handle)
{
    if (pool(request.aibKind) == nullptr) {
        return code::kAibBadRequest;
    }
    const Slot slot{request.aibKind, handle.aibId};
    // The slot leaves out version and owner, so a second hold on the same kind and id is refused
    // even when those differ.
    if (held_.count(slot) != 0) {
        return code::kAibHeldTwice;
    }
    held_[slot] = AibRecord{request.aibKind, handle.aibId, handle.aibVer, owner, appId, request};
    return code::kOk;
}

uint32_t AibService::bind(uint32_t obIndex, uint32_t op, const AibPair& pair)
{
    if (op == 1) {
        bindings_[obIndex] = pair;
        return code::kOk;
    }
    if (op == 0) {
        bindings_.erase(obIndex);  // unbinding what is not bound is no error
        return code::kOk;
    }
    return code::kAibBadRequest;
}

void AibService::adoptPairs(const std::vector<AibRes>& pairs)
{
    const auto adopt = [&](uint32_t kind, uint32_t id, uint64_t version, uint32_t owner) {
        const Slot slot{kind, id};
        const auto heldOne = held_.find(slot);
        // Starting from the held record carries over its application id and request, which the
        // pair doesn't contain; without a hold they keep their defaults.
        AibRecord record = heldOne != held_.end() ? heldOne->second : AibRecord{};
        record.kind = kind;
        record.id = id;
        record.version = version;
        record.owner = owner;
        allocated_[slot] = record;
        // Moves the counter past the adopted version so that allocate won't issue it again. With
        // next version 5, adopting 9 makes it 10, while adopting 3 leaves 5.
        if (Pool* p = pool(kind); p != nullptr && p->nextVersion <= version) {
            p->nextVersion = version + 1;
        }
    };
    for (const AibRes& res : pairs) {
        adopt(kAib2, res.aib2Id, res.aib2Ver, res.obIndex);
        // An AIB1 id of 0 means the pair has no AIB1 part.
        if (res.aib1Id != 0) {
            adopt(kAib1, res.aib1Id, res.aib1Ver, res.obIndex);
        }
    }
    // Must follow the loop, because adopt reads the held records.
    held_.clear();
    bindings_.clear();
}

void AibService::forgetOwner(uint32_t obIndex)
{
    for (auto it = held_.begin(); it != held_.end();) {
        // erase returns the following iterator; advancing an erased one would be undefined.
        // Allocated records of this owner remain.
        it = it->second.owner == obIndex ? held_.erase(it) : std::next(it);
    }
    bindings_.erase(obIndex);
}

// Pool sizes and version counters survive, so versions keep rising after a board's power cycle.
void AibService::forgetAll()
{
    allocated_.clear();
    held_.clear();
    bindings_.clear();
}

// Replaces the allocated table and both counters, but leaves holds and bindings alone. If a kind
// and id occur twice, the later record wins.
void AibService::restore(const std::vector<AibRecord>& allocated, uint64_t nextAib1Version,
                         uint64_t nextAib2Version)
{
    allocated_.clear();
    for (const AibRecord& r : allocated) {
        allocated_[{r.kind, r.id}] = r;
    }
    aib1_.nextVersion = nextAib1Version;
    aib2_.nextVersion = nextAib2Version;
}

uint64_t AibService::nextVersion(uint32_t kind) const
{
    return kind == kAib1 ? aib1_.nextVersion : aib2_.nextVersion;
}

std::vector<AibRecord> AibService::allocated() const
{
    return valuesOf(allocated_);
}
std::vector<AibRecord> AibService::held() const
{
    return valuesOf(held_);
}

std::optional<AibPair> AibService::binding(uint32_t obIndex) const
{
    const auto found = bindings_.find(obIndex);
    return found == bindings_.end() ? std::nullopt : std::optional<AibPair>(found->second);
}

}  // namespace sim
