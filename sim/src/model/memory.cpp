// SPDX-License-Identifier: Apache-2.0
// Mirror memory accounting. Blocks come from malloc so that the sanitizers
// watch the library's use of them; the handle passed on every call is checked
// against the mirror module's, since a block freed through another module's
// handle is a bug on a real switch even though it works here.
#include "sim/memory.h"

#include <algorithm>
#include <cstdlib>

namespace sim {

MirrorMemory::~MirrorMemory()
{
    for (auto& [ptr, block] : live_) {
        std::free(reinterpret_cast<void*>(ptr));
    }
}

void* MirrorMemory::allocate(uint32_t size, const CallSite& site, MemoryHandle handle,
                             uint8_t partition)
{
    // malloc(0) may answer null; a zero-sized block is still a block here.
    void* ptr = std::malloc(size == 0 ? 1 : size);
    if (ptr == nullptr) {
        return nullptr;
    }
    if (handle.passed != handle.module) {
        recordError("wrong handle", reinterpret_cast<uintptr_t>(ptr), site);
    }
    Allocation block{nextSeq_++,    reinterpret_cast<uintptr_t>(ptr),
                     size,          site.file,
                     site.line,     site.board,
                     handle.passed, partition};
    if (history_) {
        allocations_.push_back(block);
    }
    live_.emplace(block.ptr, std::move(block));
    currentBytes_ += size;
    ++allocCount_;
    peakBytes_ = std::max(peakBytes_, currentBytes_);
    peakCount_ = std::max<uint64_t>(peakCount_, live_.size());
    return ptr;
}

bool MirrorMemory::release(void* ptr, const CallSite& site, MemoryHandle handle)
{
    if (ptr == nullptr) {
        recordError("null pointer", 0, site);
        return false;
    }
    const auto found = live_.find(reinterpret_cast<uintptr_t>(ptr));
    if (found == live_.end()) {
        recordError("unknown pointer", reinterpret_cast<uintptr_t>(ptr), site);
        return false;
    }
    if (handle.passed != handle.module) {
        recordError("wrong handle", found->first, site);
    }
    if (history_) {
        Allocation freed = found->second;
        freed.file = site.file;
        freed.line = site.line;
        freed.board = site.board;
        frees_.push_back(std::move(freed));
    }
    currentBytes_ -= found->second.size;
    ++freeCount_;
    live_.erase(found);
    std::free(ptr);
    return true;
}

std::vector<Allocation> MirrorMemory::outstanding() const
{
    std::vector<Allocation> out;
    out.reserve(live_.size());
    for (const auto& [ptr, block] : live_) {
        out.push_back(block);
    }
    std::sort(out.begin(), out.end(),
              [](const Allocation& a, const Allocation& b) { return a.seq < b.seq; });
    return out;
}

bool MirrorMemory::isOutstanding(const void* ptr) const
{
    return live_.count(reinterpret_cast<uintptr_t>(ptr)) != 0;
}

void MirrorMemory::recordError(const char* what, uintptr_t ptr, const CallSite& site)
{
    errors_.push_back(MemoryError{what, ptr, site.file, site.line, site.board});
}

}  // namespace sim
