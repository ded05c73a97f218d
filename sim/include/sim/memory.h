// SPDX-License-Identifier: Apache-2.0
// The mirror memory: the platform's allocator with the accounting a budget
// review wants.
//
// Every allocation and free is recorded with size, call site, board and
// pointer. Outstanding blocks stay visible until freed, so a test sees a list
// handed out by the database until the library frees it. A free of a pointer
// that is not outstanding (unknown, already freed, null) is recorded as an
// error and otherwise ignored, never a crash. Whatever is still outstanding
// when the memory is destroyed (a chassis reset) is released then.
#ifndef ERSPAN_SIM_MEMORY_H
#define ERSPAN_SIM_MEMORY_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

struct Allocation {
    uint64_t seq = 0;
    uintptr_t ptr = 0;
    uint32_t size = 0;
    std::string file{};
    uint32_t line = 0;
    std::string board{};
    uint32_t handle = 0;
    uint8_t partition = 0;
};

struct MemoryError {
    std::string what{};  // "unknown pointer", "null pointer", "wrong handle"
    uintptr_t ptr = 0;
    std::string file{};
    uint32_t line = 0;
    std::string board{};
};

struct CallSite {
    std::string file{};
    uint32_t line = 0;
    std::string board{};
};

// The handle a call passed, beside the handle of the module the memory
// belongs to: the memory service knows the module's handle and hands it in,
// the memory only compares the two.
struct MemoryHandle {
    uint32_t passed = 0;
    uint32_t module = 0;
};

class MirrorMemory {
public:
    MirrorMemory() = default;
    MirrorMemory(const MirrorMemory&) = delete;
    MirrorMemory& operator=(const MirrorMemory&) = delete;
    ~MirrorMemory();

    // A passed handle that is not the module's is recorded as an error; the
    // block is allocated or released all the same.
    void* allocate(uint32_t size, const CallSite& site, MemoryHandle handle, uint8_t partition);
    // false: not outstanding, recorded as an error, nothing released.
    bool release(void* ptr, const CallSite& site, MemoryHandle handle);

    std::vector<Allocation> outstanding() const;  // in order of allocation
    bool isOutstanding(const void* ptr) const;
    const std::vector<Allocation>& allocations() const { return allocations_; }
    const std::vector<Allocation>& frees() const { return frees_; }
    const std::vector<MemoryError>& errors() const { return errors_; }

    uint64_t currentBytes() const { return currentBytes_; }
    uint64_t peakBytes() const { return peakBytes_; }
    uint64_t peakCount() const { return peakCount_; }
    uint64_t allocCount() const { return allocCount_; }
    uint64_t freeCount() const { return freeCount_; }

    // Peaks measured from now on, for the footprint of one step.
    void resetPeak()
    {
        peakBytes_ = currentBytes_;
        peakCount_ = live_.size();
    }

    // Long runs keep the counters but not the per-call history.
    void setHistory(bool on) { history_ = on; }

private:
    void recordError(const char* what, uintptr_t ptr, const CallSite& site);

    std::map<uintptr_t, Allocation> live_;
    std::vector<Allocation> allocations_;
    std::vector<Allocation> frees_;
    std::vector<MemoryError> errors_;
    uint64_t nextSeq_ = 1;
    uint64_t currentBytes_ = 0;
    uint64_t peakBytes_ = 0;
    uint64_t peakCount_ = 0;
    uint64_t allocCount_ = 0;
    uint64_t freeCount_ = 0;
    bool history_ = true;
};

}  // namespace sim

#endif
