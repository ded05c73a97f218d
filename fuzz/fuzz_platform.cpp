/*
 * SPDX-License-Identifier: Apache-2.0
 * Fuzz platform: definitions of every imported service, answered from the
 * fuzz input (see fuzz_platform.h for the encoding and the books kept).
 *
 * The platform keeps its side of each contract, so that whatever goes wrong
 * is the library's: a route lookup writes at most the capacity it was given
 * (and may report any count), list readers allocate what they hand over from
 * the mirror memory, records are filled only within their size. Arguments the
 * library must always get right (application id, table ids and lengths, list
 * pointers preset to null) are checked here and abort when wrong.
 */
#include "fuzz_platform.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mirr_core.h"
#include "mirr_db.h"
#include "mirr_l3.h"
#include "mirr_report.h"
#include "secure_mem.h"
#include "zald_mem.h"

namespace fuzz {

namespace {

// One cursor serves both the target's arguments and the services' answers, so the order of reads
// decides what each byte means.
Input g_input;

/* ---- books of one call ---- */

constexpr size_t kMaxCodes = 512;
struct ReturnedCode {
    uint32_t code;
    // The service's bit itself, not its index, so that CodeReturned can test it against a mask of
    // several services.
    uint32_t service;
};
ReturnedCode g_codes[kMaxCodes];
size_t g_codeCount = 0;
// Set once a code no longer fits in g_codes; from then until the next BeginCall, CodeReturned
// accepts every code.
bool g_codesOverflowed = false;
uint32_t g_calls[kServiceCount];
uint32_t g_lastSyncCode = 0;
uint32_t g_refusedCopies = 0;
Seen g_seen;
/* FUZZ_TRACE=1 in the environment prints every tracked answer (reproducers). */
const bool g_trace = getenv("FUZZ_TRACE") != nullptr;

// Turns a service's single bit into its slot in g_calls: bit value 8 gives 3. The argument must
// not be 0, for which the builtin is undefined.
uint32_t IndexOf(Service service)
{
    return static_cast<uint32_t>(__builtin_ctz(static_cast<unsigned>(service)));
}

/* Answers a code for service and notes it in the books. */
uint32_t Answer(Service service)
{
    // The code is drawn before any payload, so a caller that fills a record on success reads that
    // record from the bytes after the code.
    const uint32_t code = g_input.Code();
    ++g_calls[IndexOf(service)];
    if (g_trace) {
        fprintf(stderr, "fuzz: service %u answers %u\n", IndexOf(service), code);
    }
    // Successes are counted in g_calls but not listed, since ResultAllowed accepts 0 without
    // looking here.
    if (code != 0u) {
        if (g_codeCount < kMaxCodes) {
            g_codes[g_codeCount++] = ReturnedCode{code, static_cast<uint32_t>(service)};
        } else {
            g_codesOverflowed = true;
        }
    }
    return code;
}

/* ---- mirror memory: every block lent out, by pointer ---- */

constexpr size_t kMaxBlocks = 256;
struct Block {
    void *ptr;
    size_t size;
};
// The live blocks fill the first g_blockCount entries without gaps, in no particular order.
Block g_blocks[kMaxBlocks];
size_t g_blockCount = 0;

// Lends a block and enters it in the table, where it stays until ReturnBlock or the next
// BeginInput takes it out. A 257th block outstanding at once aborts the run.
void *LendBlock(size_t size)
{
    FUZZ_CHECK(g_blockCount < kMaxBlocks);
    // malloc(0) may return null, which the check below would take for a failure. One byte gives an
    // empty list a real pointer that has to be freed like any other.
    void *ptr = malloc(size == 0 ? 1 : size);
    FUZZ_CHECK(ptr != nullptr);
    /* Not zero: the library must clear what it borrows. */
    memset(ptr, 0xA5, size);
    // The size asked for is kept, not the byte added for an empty block, so that
    // MIRR_AddDynObservPort can check a list's length against it.
    g_blocks[g_blockCount++] = Block{ptr, size};
    return ptr;
}

// Matches only the start of a block; a pointer into its middle is not found and so counts as never
// lent.
Block *FindBlock(const void *ptr)
{
    for (size_t i = 0; i < g_blockCount; ++i) {
        if (g_blocks[i].ptr == ptr) {
            return &g_blocks[i];
        }
    }
    return nullptr;
}

void ReturnBlock(void *ptr)
{
    Block *block = FindBlock(ptr);
    if (block == nullptr) {
        // Fail aborts, so the null block is not dereferenced below.
        Fail(__FILE__, __LINE__, "free of a pointer the mirror memory never lent (or freed twice)");
    }
    // Free before the slot is overwritten: the last entry then moves into the hole to keep the
    // table gapless. Returning A from A, B, C leaves C, B.
    free(block->ptr);
    *block = g_blocks[--g_blockCount];
}

/* Reads size bytes of a record the library handed in, so that the sanitizer
 * sees a bad pointer or size at the call. */
void Touch(const void *ptr, size_t size)
{
    FUZZ_CHECK(ptr != nullptr);
    // volatile keeps the compiler from dropping reads whose result nobody uses; without them the
    // sanitizer would have nothing to check.
    volatile uint8_t sink = 0;
    const auto *bytes = static_cast<const uint8_t *>(ptr);
    for (size_t i = 0; i < size; ++i) {
        sink = static_cast<uint8_t>(sink ^ bytes[i]);
    }
    (void)sink;
}

/* A list answer: how many records and whether a list is handed over. */
template <typename Record>
uint32_t AnswerList(Service service, Record **list, uint32_t *count)
{
    /* The library presets both, so that a reader that fails early leaves
     * nothing to free. */
    FUZZ_CHECK(list != nullptr && count != nullptr);
    FUZZ_CHECK(*list == nullptr && *count == 0u);
    // The code does not decide whether a list is handed over: a failing reader may lend one too,
    // and the library must free it or OutstandingBlocks stays above 0.
    const uint32_t code = Answer(service);
    // Gives 0 to 64 records, 64 included.
    const uint32_t records = g_input.U8() % 65u;
    const uint8_t shape = g_input.U8() & 3u;
    if (shape == 2u) {
        /* A count without a list: a broken answer the library must survive. */
        *count = records;
        return code;
    }
    // Zero records still lend a block, so an empty list needs freeing as well.
    auto *block = static_cast<Record *>(LendBlock(records * sizeof(Record)));
    g_input.Bytes(block, records * sizeof(Record));
    *list = block;
    /* Shape 3: a list handed over with a count of 0; it must be freed all the same. */
    *count = (shape == 3u) ? 0u : records;
    return code;
}

// Alloc, free and hold share this check, so all three must describe the AIB with the same fixed
// parameters and differ only in the kind.
void CheckAibRequest(uint32_t appId, const AibRequest *request)
{
    FUZZ_CHECK(appId == ERSPAN_AIB_APP_ID);
    FUZZ_CHECK(request != nullptr);
    FUZZ_CHECK(request->aibKind == ERSPAN_AIB_KIND_AIB1 ||
               request->aibKind == ERSPAN_AIB_KIND_AIB2);
    FUZZ_CHECK(request->param1 == 1u && request->param2 == 0u && request->param3 == 0u &&
               request->param4 == 2u);
}

void CheckAibKey(const AibKey *key)
{
    FUZZ_CHECK(key != nullptr && key->keyData != nullptr && key->keyLen == 4u);
    Touch(key->keyData, key->keyLen);
}

// Ties each table id to the record it carries. An id not listed here gives false, which makes
// MIRR_DBTblMsgSync abort.
bool SyncLengthFits(uint32_t tableId, uint32_t length)
{
    switch (tableId) {
        case ERSPAN_SYNC_ARP_ADD:
        case ERSPAN_SYNC_ARP_REFRESH:
            return length == sizeof(MirrorArp);
        case ERSPAN_SYNC_ARP_DEL:
            return length == sizeof(MirrorKey);
        case ERSPAN_SYNC_AIB_ADD:
        case ERSPAN_SYNC_AIB_DEL:
            return length == sizeof(AibRes);
        case ERSPAN_SYNC_ARP_HEAD:
            return length == sizeof(ArpHeadMsg);
        default:
            return false;
    }
}

/* Neighbour answer: the service's fields, and sometimes its private bytes. */
void FillNeighbour(ArpEntry *entry, uint32_t code)
{
    const uint8_t shape = g_input.U8();
    // A failing lookup may still write its fields: code 5 with shape 1 fills them, code 5 with
    // shape 0 leaves the entry as the library prepared it.
    if (code == 0u || (shape & 1u) != 0u) {
        g_input.Bytes(entry->mac, sizeof(entry->mac));
        entry->arpType = g_input.U8();
        entry->outIfIndex = g_input.U32();
        entry->tag = g_input.U16();
        entry->ndFlags = g_input.U8();
        entry->attr = g_input.U32();
    }
    // Independent of the code and of bit 0, so even a failed lookup may overwrite the reserved
    // bytes. The library cannot count on values it put there surviving the call.
    if ((shape & 2u) != 0u) {
        entry->reserved39 = g_input.U8();
        g_input.Bytes(entry->reserved44, sizeof(entry->reserved44));
        g_input.Bytes(entry->reserved54, sizeof(entry->reserved54));
        g_input.Bytes(entry->reserved64, sizeof(entry->reserved64));
        g_input.Bytes(entry->reserved140, sizeof(entry->reserved140));
    }
}

void FormatReport(const char *format, va_list args) __attribute__((format(printf, 1, 0)));
void FormatReport(const char *format, va_list args)
{
    FUZZ_CHECK(format != nullptr);
    // The text is thrown away; formatting it makes the sanitizer see each argument the format
    // reads. A longer line is cut at 511 characters, but its remaining arguments are still read.
    char line[512];
    (void)vsnprintf(line, sizeof(line), format, args);
}

}  // namespace

Input &In()
{
    return g_input;
}

// Clears the books only. The input position and the lent blocks carry on, so a target can make a
// second call on the same input with fresh books.
void BeginCall()
{
    g_codeCount = 0;
    g_codesOverflowed = false;
    memset(g_calls, 0, sizeof(g_calls));
    g_lastSyncCode = 0;
    g_refusedCopies = 0;
    memset(&g_seen, 0, sizeof(g_seen));
}

// Refers to the live record, which later service calls overwrite and BeginCall clears; copy it to
// compare across calls.
const Seen &Books()
{
    return g_seen;
}

void BeginInput(const uint8_t *data, size_t size)
{
    g_input.Reset(data, size);
    // Blocks left over from an earlier input are freed here, otherwise they would count as
    // outstanding in this one.
    while (g_blockCount != 0) {
        free(g_blocks[--g_blockCount].ptr);
    }
    BeginCall();
}

bool CodeReturned(uint32_t code, uint32_t services)
{
    if (g_codesOverflowed) {
        return true; /* too many to tell: do not accuse the library */
    }
    for (size_t i = 0; i < g_codeCount; ++i) {
        // Code and service must match in the same entry: a 5 answered by kL3Hold does not excuse a
        // 5 when the mask holds only kDbWriteAib.
        if (g_codes[i].code == code && (g_codes[i].service & services) != 0u) {
            return true;
        }
    }
    return false;
}

// Counts failed and successful answers alike. Pass a single service, since IndexOf looks at the
// lowest set bit alone.
uint32_t CallCount(Service service)
{
    return g_calls[IndexOf(service)];
}

// 0 means either that the last sync succeeded or that none ran; CallCount(kDbSync) tells the two
// apart.
uint32_t LastSyncCode()
{
    return g_lastSyncCode;
}

size_t OutstandingBlocks()
{
    return g_blockCount;
}

uint32_t RefusedCopies()
{
    return g_refusedCopies;
}

// Does not return, and callers such as ReturnBlock rely on that. The abort is what makes the
// fuzzer keep the input as a crash.
void Fail(const char *file, int line, const char *what)
{
    fprintf(stderr, "fuzz invariant violated at %s:%d: %s\n", file, line, what);
    abort();
}

}  // namespace fuzz

using fuzz::Answer;
using fuzz::g_input;
using fuzz::Touch;

extern "C" {

/* ---- memory service ---- */

uint32_t g_mirrMemHandle = 0x4D495252u;
uint8_t g_mirrMemPtNo = 7u;

void *ZALD_MemAlloc_F(uint32_t handle, uint8_t partition, uint32_t size, const char *file,
                      uint32_t line)
{
    FUZZ_CHECK(handle == g_mirrMemHandle && partition == g_mirrMemPtNo);
    FUZZ_CHECK(file != nullptr && line != 0u);
    /* Allocation failure on demand. */
    if (g_input.U8() >= 0xC0u) {
        // A quarter of the byte values end here. Nothing enters the table, so there is nothing to
        // free; a used-up input reads 0 and the allocation goes ahead.
        return nullptr;
    }
    return fuzz::LendBlock(size);
}

void ZALD_MemFree_F(uint32_t handle, void *ptr, const char *file, uint32_t line)
{
    FUZZ_CHECK(handle == g_mirrMemHandle);
    FUZZ_CHECK(file != nullptr && line != 0u);
    // Null is not in the table, so freeing it aborts, unlike with the standard free.
    fuzz::ReturnBlock(ptr);
}

/* ---- bounds-checked copies ---- */

static bool Overlap(const void *a, const void *b, size_t count)
{
    // Compared as integers, because ordering pointers into different objects is unspecified. The
    // smaller is taken from the larger, so nothing wraps: addresses 100 and 108 overlap for a
    // count of 16 but not for 8.
    const auto x = reinterpret_cast<uintptr_t>(a);
    const auto y = reinterpret_cast<uintptr_t>(b);
    return count != 0u && ((x <= y && y - x < count) || (y < x && x - y < count));
}

int memcpy_s(void *dest, size_t destSize, const void *src, size_t count)
{
    if (dest == nullptr || src == nullptr || count > destSize || Overlap(dest, src, count)) {
        // A refused copy leaves dest untouched and is counted even if the library handles the
        // return value, so CheckAfterCall fails on it.
        ++fuzz::g_refusedCopies;
        return 1;
    }
    memcpy(dest, src, count);
    return 0;
}

int memset_s(void *dest, size_t destSize, int value, size_t count)
{
    if (dest == nullptr || count > destSize) {
        ++fuzz::g_refusedCopies;
        return 1;
    }
    memset(dest, value, count);
    return 0;
}

/* ---- reports ---- */

void FWM_ORCH_MIRR_DiagLog(uint32_t code, const char *format, ...)
{
    /* Error reports log 1, the others the failing result: never 0. */
    FUZZ_CHECK(code != 0u);
    va_list args;
    va_start(args, format);
    fuzz::FormatReport(format, args);
    va_end(args);
}

void MIRR_PrintDbg(uint32_t level, const char *format, ...)
{
    FUZZ_CHECK(level == 2u || level == 4u);
    va_list args;
    va_start(args, format);
    fuzz::FormatReport(format, args);
    va_end(args);
}

/* ---- mirror database ---- */

uint32_t MIRR_DB_ReadMirrPortObserveCfg(const MirrorKey *key, PortObserveCfg *cfg)
{
    Touch(key, sizeof(*key));
    FUZZ_CHECK(cfg != nullptr);
    const uint32_t code = Answer(fuzz::kDbReadCfg);
    // A failed read writes nothing, so cfg keeps what the caller had in it.
    if (code == 0u) {
        g_input.Bytes(cfg, sizeof(*cfg));
    }
    return code;
}

uint32_t MIRR_DB_ReadMirrMirrorArp(const MirrorKey *key, MirrorArp *rec)
{
    Touch(key, sizeof(*key));
    FUZZ_CHECK(rec != nullptr);
    const uint32_t code = Answer(fuzz::kDbReadArp);
    if (code == 0u) {
        g_input.Bytes(rec, sizeof(*rec));
        // Kept so that a target can compare what the library stores or announces later with what
        // it read.
        fuzz::g_seen.readArp = *rec;
    }
    return code;
}

uint32_t MIRR_DB_WriteMirrMirrorArp(const MirrorArp *rec)
{
    Touch(rec, sizeof(*rec));
    // Noted before the answer is drawn, so the books hold the record even when the write fails.
    fuzz::g_seen.writtenArp = *rec;
    return Answer(fuzz::kDbWriteArp);
}

uint32_t MIRR_DB_DelMirrMirrorArp(const MirrorKey *key)
{
    Touch(key, sizeof(*key));
    return Answer(fuzz::kDbDelArp);
}

uint32_t MIRR_DB_MirrMirrorArpReadAll(MirrorArp **list, uint32_t *count)
{
    return fuzz::AnswerList(fuzz::kDbListArp, list, count);
}

uint32_t MIRR_DB_ReadDynResourceAll(DynResource **list, uint32_t *count)
{
    return fuzz::AnswerList(fuzz::kDbListDyn, list, count);
}

uint32_t MIRR_DB_ReadMirrAibRes(const MirrorKey *key, AibRes *res)
{
    Touch(key, sizeof(*key));
    FUZZ_CHECK(res != nullptr);
    const uint32_t code = Answer(fuzz::kDbReadAib);
    if (code == 0u) {
        g_input.Bytes(res, sizeof(*res));
    }
    return code;
}

uint32_t MIRR_DB_WriteMirrAibRes(const AibRes *res)
{
    Touch(res, sizeof(*res));
    // As with the ARP record, a write that fails is noted too; check CallCount(kDbWriteAib) before
    // reading it, since without a call it is all zeros.
    fuzz::g_seen.writtenAib = *res;
    return Answer(fuzz::kDbWriteAib);
}

uint32_t MIRR_DB_DelMirrAibRes(const MirrorKey *key)
{
    Touch(key, sizeof(*key));
    return Answer(fuzz::kDbDelAib);
}

uint32_t MIRR_DBTblMsgSync(uint32_t tableId, const void *data, uint32_t length)
{
    FUZZ_CHECK(fuzz::SyncLengthFits(tableId, length));
    Touch(data, length);
    fuzz::g_seen.lastSyncTable = tableId;
    // The record is picked by length, not by table id, which works only while MirrorArp and AibRes
    // differ in size. Other lengths update lastSyncTable alone.
    if (length == sizeof(MirrorArp)) {
        memcpy(&fuzz::g_seen.syncedArp, data, length);
    } else if (length == sizeof(AibRes)) {
        memcpy(&fuzz::g_seen.syncedAib, data, length);
    }
    fuzz::g_lastSyncCode = Answer(fuzz::kDbSync);
    return fuzz::g_lastSyncCode;
}

/* ---- mirror core ---- */

uint32_t MIRR_IsMmb(void)
{
    // Role and capability answers are raw bytes outside the books. Each call draws a new one, so
    // two questions within one entry point may get different answers, and any nonzero value can
    // stand for yes.
    return g_input.U8();
}

uint32_t MIRR_IsSmbOrCmb(void)
{
    return g_input.U8();
}

uint32_t MIRR_GetLpuCapability(void)
{
    return g_input.U8();
}

uint32_t MIRR_IsNeedDynAllocRes(void)
{
    return g_input.U8();
}

uint32_t MIRR_INTF_GetCapacity(uint32_t item, uint32_t *value)
{
    FUZZ_CHECK(item == 0u && value != nullptr);
    const uint32_t code = Answer(fuzz::kCapacity);
    if (code == 0u) {
        // One byte covers 0 to 254; 0xFF is the escape to a full 32-bit value read from the next
        // four bytes.
        const uint8_t small = g_input.U8();
        *value = (small == 0xFFu) ? g_input.U32() : small;
    }
    return code;
}

uint32_t MIRR_GetAllocAib1ResFlag(void)
{
    return g_input.U8();
}

uint32_t MIRR_GetMirrIdByObIndexAndType(uint32_t type, uint32_t obIndex, uint32_t *mirrorId)
{
    (void)obIndex;
    FUZZ_CHECK(type == 0u && mirrorId != nullptr);
    const uint32_t code = Answer(fuzz::kCoreObserve);
    if (code == 0u) {
        *mirrorId = g_input.U32();
    }
    return code;
}

uint32_t MIRR_GetObservInfoForDel(const PortObserveCfg *cfg, const ObservDelKey *key,
                                  uint32_t isDyn, ObservDelInfo *obsInfo, PortDelInfo *portInfo)
{
    Touch(cfg, sizeof(*cfg));
    Touch(key, sizeof(*key));
    FUZZ_CHECK(isDyn == 0u || isDyn == 1u);
    FUZZ_CHECK(obsInfo != nullptr && portInfo != nullptr);
    const uint32_t code = Answer(fuzz::kCoreObserve);
    if (code == 0u) {
        obsInfo->mcid = g_input.U32();
        // Only the first opaque byte is filled; the rest stays as the caller left it.
        portInfo->opaque[0] = g_input.U8();
    }
    return code;
}

uint32_t MIRR_INTF_DelObserPort(const ObservDelInfo *obsInfo, const PortDelInfo *portInfo)
{
    Touch(obsInfo, sizeof(*obsInfo));
    Touch(portInfo, sizeof(*portInfo));
    return Answer(fuzz::kCoreObserve);
}

uint32_t MIRR_ProcessObserveForMcid(uint32_t mirrorId, uint32_t mcid, uint32_t op)
{
    (void)mirrorId;
    (void)mcid;
    FUZZ_CHECK(op == 0u);
    return Answer(fuzz::kCoreObserve);
}

uint32_t MIRR_AddNonDynObservPort(const PortObserveCfg *cfg, uint32_t mirrorId)
{
    (void)mirrorId;
    Touch(cfg, sizeof(*cfg));
    return Answer(fuzz::kCoreObserve);
}

uint32_t MIRR_AddDynObservPort(uint32_t obIndex, const DynResource *list, uint32_t count)
{
    (void)obIndex;
    // A null list passes with any count, because AnswerList can report a count without handing
    // over a list.
    if (list != nullptr) {
        /* The list must still be lent out: it is freed only after this call. */
        const fuzz::Block *block = fuzz::FindBlock(list);
        FUZZ_CHECK(block != nullptr);
        // Compares with the size lent, so a count larger than the list read earlier aborts before
        // Touch runs past its end.
        FUZZ_CHECK(count * sizeof(DynResource) <= block->size);
        Touch(list, count * sizeof(DynResource));
    }
    return Answer(fuzz::kCoreObserve);
}

uint32_t MIRR_QueueMsgSend(const void *msg, uint32_t length)
{
    FUZZ_CHECK(length == sizeof(TimerMsg));
    Touch(msg, length);
    return Answer(fuzz::kQueue);
}

/* ---- L3 service ---- */

uint32_t MIRR_L3_GetAllNhpItem(const RouteKey *key, NhpItem *items, uint32_t capacity,
                               uint32_t *flags)
{
    Touch(key, sizeof(*key));
    FUZZ_CHECK(items != nullptr && flags != nullptr);
    const uint32_t count = g_input.RouteCount();
    *flags = g_input.U32();
    // The count returned may exceed what was written: 129 with a capacity of 128 writes 128 items
    // and still returns 129. The library must bound its own loop.
    const uint32_t written = (count < capacity) ? count : capacity;
    g_input.Bytes(items, written * sizeof(NhpItem));
    return count;
}

uint32_t MIRR_L3_GetAllNhpItemV6(const RouteKeyV6 *key, NhpItemV6 *items, uint32_t capacity,
                                 uint32_t *flags)
{
    Touch(key, sizeof(*key));
    FUZZ_CHECK(items != nullptr && flags != nullptr);
    const uint32_t count = g_input.RouteCount();
    *flags = g_input.U32();
    // Same clamp as for IPv4; a count of 0xFFFFFFFF writes just capacity items.
    const uint32_t written = (count < capacity) ? count : capacity;
    g_input.Bytes(items, written * sizeof(NhpItemV6));
    return count;
}

uint32_t MIRR_L3_BindArp(ArpEntry *entry)
{
    Touch(entry, sizeof(*entry));
    const uint32_t code = Answer(fuzz::kL3Bind);
    fuzz::FillNeighbour(entry, code);
    return code;
}

uint32_t MIRR_L3_GetNdByKey(ArpEntry *entry)
{
    Touch(entry, sizeof(*entry));
    // Booked under the same service as MIRR_L3_BindArp, so a mask with kL3Bind accepts codes from
    // either lookup.
    const uint32_t code = Answer(fuzz::kL3Bind);
    fuzz::FillNeighbour(entry, code);
    return code;
}

uint32_t MIRR_L3_StopArpMiss(uint32_t obIndex)
{
    (void)obIndex;
    // Drawn without Answer, so the code is not in the books: a library that passed it on as its
    // result would fail ResultAllowed unless a tracked service gave the same code.
    return g_input.Code();
}

uint32_t MIRR_L3_SaveArpMissData(uint32_t obIndex, const ArpEntry *entry)
{
    (void)obIndex;
    Touch(entry, sizeof(*entry));
    return g_input.Code();
}

uint32_t MIRR_L3_TriggerNdMiss(const NdMissData *missData, uint32_t op)
{
    Touch(missData, sizeof(*missData));
    FUZZ_CHECK(op == 0u);
    // Untracked like the two ARP-miss services above.
    return g_input.Code();
}

uint32_t MIRR_L3_GetVsiIndex(uint32_t ifIndex, uint32_t *vsi)
{
    (void)ifIndex;
    FUZZ_CHECK(vsi != nullptr);
    const uint32_t code = Answer(fuzz::kL3Vsi);
    if (code == 0u) {
        *vsi = g_input.U32();
    }
    return code;
}

uint32_t MIRR_L3_AllocAib(uint32_t appId, const AibRequest *request, const AibKey *key,
                          AibHandle *handle)
{
    fuzz::CheckAibRequest(appId, request);
    fuzz::CheckAibKey(key);
    FUZZ_CHECK(handle != nullptr);
    const uint32_t code = Answer(fuzz::kL3Alloc);
    // On failure the handle stays as the caller set it. On success id and version are arbitrary,
    // so 0 and repeated values occur.
    if (code == 0u) {
        handle->aibVer = g_input.U64();
        handle->aibId = g_input.U32();
    }
    return code;
}

uint32_t MIRR_L3_FreeAib(uint32_t appId, const AibRequest *request, const AibHandle *handle)
{
    fuzz::CheckAibRequest(appId, request);
    Touch(handle, sizeof(*handle));
    return Answer(fuzz::kL3Free);
}

uint32_t MIRR_L3_HoldAib(uint32_t appId, const AibKey *key, const AibRequest *request,
                         const AibHandle *handle)
{
    // The key comes before the request here, the reverse of MIRR_L3_AllocAib.
    fuzz::CheckAibRequest(appId, request);
    fuzz::CheckAibKey(key);
    Touch(handle, sizeof(*handle));
    return Answer(fuzz::kL3Hold);
}

uint32_t MIRR_IFM_IsIfIndexSupportByErspan(uint32_t ifIndex)
{
    (void)ifIndex;
    return g_input.U8();
}

uint32_t MIRR_IFM_IsIfIndexLinkUp(uint32_t ifIndex)
{
    (void)ifIndex;
    return g_input.U8();
}

uint32_t MIRR_INTF_SetMirrAib(uint32_t obIndex, uint32_t op, const AibPair *pair)
{
    (void)obIndex;
    // Any operation other than 0 or 1 aborts, whatever code the input holds next.
    FUZZ_CHECK(op == 0u || op == 1u);
    Touch(pair, sizeof(*pair));
    return Answer(fuzz::kIntfSetAib);
}

}  // extern "C"
