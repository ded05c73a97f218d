// SPDX-License-Identifier: Apache-2.0
// The platform's memory service for the mirror module: the chassis' mirror
// memory behind ZALD_MemAlloc_F / ZALD_MemFree_F. A fault on the allocation
// makes it answer null.
#include <string>

#include "service_call.h"
#include "zald_mem.h"

using sim::detail::ServiceCall;

namespace {

// Both entry points pass the caller's handle next to g_mirrMemHandle, the call site and the
// current board's name to the chassis' memory, then journal the outcome. Allocation consults the
// fault rules first, while the free goes straight to the memory.
void recordSite(ServiceCall& call, const char* file, uint32_t line)
{
    // Checked here because the site string would otherwise be built before text() could drop it.
    if (call.recording()) {
        call.text(std::string("at=") + (file == nullptr ? "?" : file) + ":" + std::to_string(line));
    }
}

}  // namespace

extern "C" {

uint32_t g_mirrMemHandle = 0x4D495252u;  // "MIRR"
uint8_t g_mirrMemPtNo = 7;

void* ZALD_MemAlloc_F(uint32_t handle, uint8_t partition, uint32_t size, const char* file,
                      uint32_t line)
{
    ServiceCall call("ZALD_MemAlloc_F");
    call.hex("handle", handle).arg("partition", partition).arg("size", size);
    recordSite(call, file, line);
    if (const auto hit = call.fault()) {
        // The memory has not been asked yet, so a faulted allocation takes nothing from it and its
        // entry has no ptr value.
        call.faulted(*hit);
        return nullptr;
    }
    void* ptr = call.chassis().memory().allocate(
        size, sim::CallSite{file == nullptr ? "" : file, line, call.board().name()},
        sim::MemoryHandle{handle, g_mirrMemHandle}, partition);
    call.hex("ptr", reinterpret_cast<uintptr_t>(ptr));
    // The caller learns of a failure from the null pointer; the 1 is for the journal.
    call.done(ptr == nullptr ? 1 : 0);
    return ptr;
}

void ZALD_MemFree_F(uint32_t handle, void* ptr, const char* file, uint32_t line)
{
    ServiceCall call("ZALD_MemFree_F");
    call.hex("handle", handle).hex("ptr", reinterpret_cast<uintptr_t>(ptr));
    recordSite(call, file, line);
    const bool released = call.chassis().memory().release(
        ptr, sim::CallSite{file == nullptr ? "" : file, line, call.board().name()},
        sim::MemoryHandle{handle, g_mirrMemHandle});
    call.done(released ? 0 : 1);
}

}  // extern "C"
