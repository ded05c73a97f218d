// SPDX-License-Identifier: Apache-2.0
// Mirror database services, answered by the current board's database.
//
// A read of a missing key answers 0x1001 and leaves the caller's record
// alone. The list readers allocate their list from the mirror memory, through
// the same accounting as ZALD_MemAlloc_F, so it stays outstanding until the
// library frees it.
#include <cstring>

#include "mirr_db.h"
#include "service_call.h"
#include "sim/codes.h"
#include "zald_mem.h"

using sim::code::kNotFound;
using sim::code::kNullArgument;
using sim::code::kOk;
using sim::detail::ServiceCall;

namespace {

// Serves keyed reads, writes and deletes, whole-list reads and table syncs from the current
// board's database. Keyed reads and deletes ask the fault rules first and then go through readInto
// or erase, so a fault answers before a null key is noticed. List reads go through readList, which
// weighs the fault itself, and handOut, which allocates. A sync is posted to the chassis bus
// before the board keeps its copy, because the bus supplies the sequence number.
template <class Record, class Table>
uint32_t readInto(ServiceCall& call, const Table& table, const MirrorKey* key, Record* out)
{
    if (key == nullptr || out == nullptr) {
        return call.done(kNullArgument);
    }
    const std::optional<Record> row = table.get(*key);
    if (!row) {
        return call.done(kNotFound);
    }
    *out = *row;
    call.out(*out);
    return call.done(kOk);
}

// Deleting a key that has no row answers kNotFound, so a repeated delete does not return kOk.
template <class Record, class Table>
uint32_t erase(ServiceCall& call, Table& table, const MirrorKey* key)
{
    if (key == nullptr) {
        return call.done(kNullArgument);
    }
    return call.done(table.erase(*key) ? kOk : kNotFound);
}

// Hands out rows back to back in memory taken from the mirror memory.
template <class Record>
void handOut(ServiceCall& call, const std::vector<Record>& rows, const char* site, Record** list,
             uint32_t* count)
{
    *list = nullptr;
    *count = 0;
    // Both outputs are already cleared, so leaving here gives a null list and a count of 0. With
    // emptyListAllocated set, an empty table goes on and asks for a block of 0 bytes.
    if (rows.empty() && !call.board().db().emptyListAllocated()) {
        return;
    }
    const auto size = static_cast<uint32_t>(rows.size() * sizeof(Record));
    void* block = call.chassis().memory().allocate(
        size, sim::CallSite{site, 0, call.board().name()},
        sim::MemoryHandle{g_mirrMemHandle, g_mirrMemHandle}, g_mirrMemPtNo);
    // The caller learns of a failed allocation only from the null list: the count stays 0 and
    // readList does not change its code.
    if (block == nullptr) {
        return;
    }
    // With no rows data() may be null, which memcpy must not be given even for 0 bytes.
    if (size != 0) {
        std::memcpy(block, rows.data(), size);
    }
    *list = static_cast<Record*>(block);
    *count = static_cast<uint32_t>(rows.size());
    call.hex("list", reinterpret_cast<uintptr_t>(block)).arg("count", *count).outBytes(block, size);
}

template <class Record>
uint32_t readList(ServiceCall& call, const std::vector<Record>& rows, const char* site,
                  Record** list, uint32_t* count)
{
    // Tested before the fault rules, since the withheld-list case below writes through both
    // pointers.
    if (list == nullptr || count == nullptr) {
        return call.done(kNullArgument);
    }
    const std::optional<sim::FaultHit> hit = call.fault();
    // Gives a count without its list: with 3 rows the caller receives null, 3 and the fault's
    // code. Nothing is allocated.
    if (hit && hit->withholdList) {
        *list = nullptr;
        *count = static_cast<uint32_t>(rows.size());
        call.text("list=null").arg("count", *count);
        return call.faulted(*hit);
    }
    // A fault with neither option set ends here, and the caller's two variables are not written.
    if (hit && !hit->leaveList) {
        return call.faulted(*hit);
    }
    handOut(call, rows, site, list, count);
    // With leaveList the list has been handed out as usual and only the code is the fault's, so
    // the caller may hold a block to free in spite of the error.
    return hit ? call.faulted(*hit) : call.done(kOk);
}

// Writes receive a record and no key, so this gives them the words that name the row.
std::string keyWords(uint32_t vrId, uint32_t obIndex)
{
    return "key=" + sim::keyText(MirrorKey{vrId, obIndex});
}

}  // namespace

extern "C" {

uint32_t MIRR_DB_ReadMirrPortObserveCfg(const MirrorKey* key, PortObserveCfg* cfg)
{
    ServiceCall call("MIRR_DB_ReadMirrPortObserveCfg");
    call.key(key);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    return readInto(call, call.board().db().configs(), key, cfg);
}

uint32_t MIRR_DB_ReadMirrMirrorArp(const MirrorKey* key, MirrorArp* rec)
{
    ServiceCall call("MIRR_DB_ReadMirrMirrorArp");
    call.key(key);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    return readInto(call, call.board().db().mirrorArps(), key, rec);
}

uint32_t MIRR_DB_WriteMirrMirrorArp(const MirrorArp* rec)
{
    ServiceCall call("MIRR_DB_WriteMirrMirrorArp");
    if (rec == nullptr) {
        return call.done(kNullArgument);
    }
    call.text(keyWords(rec->vrId, rec->obIndex)).in(*rec);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    // The key is derived from the record itself, so a row cannot be stored under a key that
    // differs from its own fields.
    call.board().db().mirrorArps().put(sim::keyOf(*rec), *rec);
    return call.done(kOk);
}

uint32_t MIRR_DB_DelMirrMirrorArp(const MirrorKey* key)
{
    ServiceCall call("MIRR_DB_DelMirrMirrorArp");
    call.key(key);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    // Record appears in none of erase's parameters and cannot be deduced, so it has to be named.
    return erase<MirrorArp>(call, call.board().db().mirrorArps(), key);
}

uint32_t MIRR_DB_MirrMirrorArpReadAll(MirrorArp** list, uint32_t* count)
{
    ServiceCall call("MIRR_DB_MirrMirrorArpReadAll");
    // The service name is passed again as the allocation site, which ties the outstanding block to
    // this reader.
    return readList(call, call.board().db().mirrorArps().rows(), "MIRR_DB_MirrMirrorArpReadAll",
                    list, count);
}

uint32_t MIRR_DB_ReadDynResourceAll(DynResource** list, uint32_t* count)
{
    ServiceCall call("MIRR_DB_ReadDynResourceAll");
    return readList(call, call.board().db().dynResources(), "MIRR_DB_ReadDynResourceAll", list,
                    count);
}

uint32_t MIRR_DB_ReadMirrAibRes(const MirrorKey* key, AibRes* res)
{
    ServiceCall call("MIRR_DB_ReadMirrAibRes");
    call.key(key);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    return readInto(call, call.board().db().aibRes(), key, res);
}

uint32_t MIRR_DB_WriteMirrAibRes(const AibRes* res)
{
    ServiceCall call("MIRR_DB_WriteMirrAibRes");
    if (res == nullptr) {
        return call.done(kNullArgument);
    }
    call.described(*res).in(*res);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    call.board().db().aibRes().put(sim::keyOf(*res), *res);
    return call.done(kOk);
}

uint32_t MIRR_DB_DelMirrAibRes(const MirrorKey* key)
{
    ServiceCall call("MIRR_DB_DelMirrAibRes");
    call.key(key);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    return erase<AibRes>(call, call.board().db().aibRes(), key);
}

// A sync that a fault refuses is not put on the bus.
uint32_t MIRR_DBTblMsgSync(uint32_t tableId, const void* data, uint32_t length)
{
    ServiceCall call("MIRR_DBTblMsgSync");
    call.arg("id", tableId).arg("len", length).inBytes(data, length);
    // An empty sync may come with a null pointer: adding 0 to null is valid in C++ and gives an
    // empty range.
    if (data == nullptr && length != 0) {
        return call.done(kNullArgument);
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Copies the caller's bytes, so neither the bus nor the history depends on that buffer after
    // the return.
    sim::SyncMessage message{0, call.board().name(), tableId, sim::Bytes(bytes, bytes + length)};
    if (call.recording()) {
        call.text(sim::describeSync(tableId, message.data));
    }
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    // Under this mutant the two delete syncs vanish while the caller still gets kOk; syncs of
    // other tables go through. The test follows the fault rules, so a fault still sets the code.
    if (call.chassis().mutant() == sim::Mutant::DeleteWithoutSync &&
        (tableId == ERSPAN_SYNC_ARP_DEL || tableId == ERSPAN_SYNC_AIB_DEL)) {
        return call.done(kOk);
    }
    // The tick has to be set before post, which is handed the message; the sequence number is
    // known only from its result.
    message.tick = call.chassis().ticks();
    message.seq = call.chassis().bus().post(message);
    // The sender's copy is history too: a run that keeps none keeps no copy.
    if (call.recording() && call.chassis().bus().keepsHistory()) {
        // The message is moved away here, so this has to stay its last use.
        call.board().db().recordSync(std::move(message));
    }
    return call.done(kOk);
}

}  // extern "C"
