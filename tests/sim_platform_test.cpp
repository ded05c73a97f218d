// SPDX-License-Identifier: Apache-2.0
// The platform pieces of the simulated switch: bounds-checked copies, report
// capture, the mirror queue, memory accounting and the address helpers.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "mirr_core.h"
#include "mirr_db.h"
#include "mirr_report.h"
#include "secure_mem.h"
#include "sim/sim.h"
#include "zald_mem.h"

namespace {

// Calls the platform functions the library uses and checks their results, mostly through the
// chassis: captured reports, queued messages, accounted blocks and stored records. That state
// outlives a single call, so the tests that use the chassis begin with sim::reset(); the copy, set
// and address tests work on local data only. Each copy case is a row that chooses the null
// pointers, the two sizes and, for an overlap, how far into the destination the source starts.
struct CopyCase {
    const char* name;
    bool nullDest;
    bool nullSrc;
    size_t destSize;
    size_t count;
    size_t srcOffset;  // into the destination buffer itself when overlapping
    bool overlap;
    int result;
};

// Rows print by name: their raw bytes would include padding.
void PrintTo(const CopyCase& row, std::ostream* os)
{
    *os << row.name;
}

class SimSecureCopyTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(SimSecureCopyTest, RefusesWithoutWriting)
{
    const CopyCase& c = GetParam();
    std::array<uint8_t, 16> dest{};
    std::array<uint8_t, 16> src{};
    src.fill(0xEE);
    uint8_t* d = c.nullDest ? nullptr : dest.data();
    // In the overlapping row the source starts 4 bytes into the destination and the count is 8, so
    // bytes 4 to 7 belong to both ranges.
    const uint8_t* s = c.nullSrc ? nullptr : (c.overlap ? dest.data() + c.srcOffset : src.data());
    EXPECT_EQ(memcpy_s(d, c.destSize, s, c.count), c.result) << c.name;
    const uint8_t expected = c.result == 0 ? 0xEE : 0x00;
    // A count of zero succeeds but copies nothing, so its first byte stays 0 although the result
    // is 0.
    EXPECT_EQ(dest[0], c.count == 0 ? 0x00 : expected) << c.name;
}

// In CountOverDestSize both arrays hold 16 bytes, so 9 bytes would fit; the refusal comes from the
// size of 8 that is passed, not from the real buffer.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimSecureCopyTest,
    ::testing::Values(
        CopyCase{"Fits", false, false, 16, 16, 0, false, 0},
        CopyCase{"CountOverDestSize", false, false, 8, 9, 0, false, sim::code::kSecureRange},
        CopyCase{"NullDest", true, false, 16, 4, 0, false, sim::code::kSecureNull},
        CopyCase{"NullSrc", false, true, 16, 4, 0, false, sim::code::kSecureNull},
        CopyCase{"Overlapping", false, false, 16, 8, 4, true, sim::code::kSecureOverlap},
        CopyCase{"NothingToCopy", false, false, 0, 0, 0, false, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SimSecureSet, RefusesCountOverDestSize)
{
    std::array<uint8_t, 8> dest{};
    // The limit is the passed size of 4, although the array has 8 bytes.
    EXPECT_EQ(memset_s(dest.data(), 4, 0x11, 5), sim::code::kSecureRange);
    EXPECT_EQ(dest[0], 0);
    EXPECT_EQ(memset_s(nullptr, 4, 0x11, 4), sim::code::kSecureNull);
    // Only count bytes are set: bytes 0 to 3 change and byte 4 keeps its zero, even though the
    // size would allow all 8.
    EXPECT_EQ(memset_s(dest.data(), 8, 0x11, 4), 0);
    EXPECT_EQ(dest[3], 0x11);
    EXPECT_EQ(dest[4], 0);
}

TEST(SimReports, EveryArgumentIsCapturedWithItsWidth)
{
    sim::reset();
    // 2^32 + 5 = 4294967301 needs more than 32 bits; cut to 32 it would print as 5.
    const uint64_t version = (uint64_t{1} << 32) + 5;
    FWM_ORCH_MIRR_DiagLog(9, "[MIRR]a:%u-b:%d-c:%#x-v:%llu-d:%-4u|%s(%s,%d)", 7u, -3, 255u,
                          static_cast<unsigned long long>(version), 12u, "x", "ERSPAN", 42);
    // The doubled percent sign prints as one and takes no argument, so this report's argument list
    // stays empty.
    MIRR_PrintDbg(4, "plain%%");

    const std::vector<sim::Report>& reports = sim::chassis().reports().all();
    ASSERT_EQ(reports.size(), 2u);
    const sim::Report& log = reports[0];
    EXPECT_EQ(log.kind, sim::ReportKind::DiagLog);
    EXPECT_EQ(log.codeOrLevel, 9u);
    EXPECT_EQ(log.text, "[MIRR]a:7-b:-3-c:0xff-v:4294967301-d:12  |x(ERSPAN,42)");
    // The types matter as much as the values: %u and %#x are captured as uint32_t, %d as int32_t,
    // %llu as uint64_t and %s as a string.
    const std::vector<sim::ReportArg> expected{
        uint32_t{7},  int32_t{-3},      uint32_t{255},         uint64_t{version},
        uint32_t{12}, std::string("x"), std::string("ERSPAN"), int32_t{42}};
    EXPECT_EQ(log.args, expected);
    EXPECT_EQ(reports[1].kind, sim::ReportKind::PrintDbg);
    EXPECT_EQ(reports[1].codeOrLevel, 4u);
    EXPECT_EQ(reports[1].text, "plain%");
    EXPECT_TRUE(reports[1].args.empty());
}

TEST(SimQueue, FullQueueRefusesAndMessagesAreCopies)
{
    sim::reset();
    // MIRR_QueueMsgSend takes no board, so the limit is set on the current board, whose queue
    // receives the messages.
    sim::chassis().current().queue().setCapacity(2);
    TimerMsg msg{12, 1};
    EXPECT_EQ(MIRR_QueueMsgSend(&msg, sizeof msg), 0u);
    // Changing the record after sending shows whether the queue kept its own bytes: the first
    // message must still read 1 when popped.
    msg.msgValue = 2;
    EXPECT_EQ(MIRR_QueueMsgSend(&msg, sizeof msg), 0u);
    EXPECT_EQ(MIRR_QueueMsgSend(&msg, sizeof msg), sim::code::kQueueFull);

    sim::MsgQueue& queue = sim::chassis().current().queue();
    const std::optional<sim::Bytes> first = queue.pop();
    ASSERT_TRUE(first.has_value());
    TimerMsg copied{};
    // The queue hands out plain bytes, so the record is copied out of them rather than read
    // through a cast pointer.
    std::memcpy(&copied, first->data(), sizeof copied);
    EXPECT_EQ(copied.msgValue, 1u);
    // Two were accepted and one popped; the refused third message was not stored.
    EXPECT_EQ(queue.size(), 1u);
}

TEST(SimMemory, AccountsEveryBlockAndRecordsBadFrees)
{
    sim::reset();
    void* a = ZALD_MemAlloc_F(g_mirrMemHandle, g_mirrMemPtNo, 4096, "file.c", 10);
    void* b = ZALD_MemAlloc_F(g_mirrMemHandle, g_mirrMemPtNo, 100, "file.c", 11);
    sim::MirrorMemory& memory = sim::chassis().memory();
    ASSERT_EQ(memory.outstanding().size(), 2u);
    EXPECT_EQ(memory.outstanding()[0].line, 10u);

    ZALD_MemFree_F(g_mirrMemHandle, a, "file.c", 20);
    // Freeing a block twice and freeing an address that was never allocated are both recorded as
    // errors, and neither changes the byte count.
    ZALD_MemFree_F(g_mirrMemHandle, a, "file.c", 21);
    int local = 0;
    ZALD_MemFree_F(g_mirrMemHandle, &local, "file.c", 22);
    // The peak keeps 4096 + 100 = 4196 after the first block is gone, while the current count
    // drops to the 100 bytes of the second.
    EXPECT_EQ(memory.peakBytes(), 4196u);
    EXPECT_EQ(memory.peakCount(), 2u);
    EXPECT_EQ(memory.currentBytes(), 100u);
    ASSERT_EQ(memory.errors().size(), 2u);
    EXPECT_EQ(memory.errors()[0].what, "unknown pointer");
    EXPECT_EQ(memory.errors()[1].line, 22u);
    ZALD_MemFree_F(g_mirrMemHandle, b, "file.c", 23);
    EXPECT_TRUE(memory.outstanding().empty());
}

// Another module's handle on either call is the library's bug: recorded,
// and the block handed out and released all the same.
TEST(SimMemory, RecordsAnotherModulesHandle)
{
    sim::reset();
    const uint32_t other = g_mirrMemHandle + 1;
    void* block = ZALD_MemAlloc_F(other, g_mirrMemPtNo, 32, "file.c", 30);
    ASSERT_NE(block, nullptr);
    sim::MirrorMemory& memory = sim::chassis().memory();
    ASSERT_EQ(memory.outstanding().size(), 1u);
    EXPECT_EQ(memory.outstanding()[0].handle, other);
    // The block is freed with the same handle it was allocated with, and that still counts as an
    // error: each call is compared with the module's handle, not with the block's.
    ZALD_MemFree_F(other, block, "file.c", 31);
    EXPECT_TRUE(memory.outstanding().empty());
    ASSERT_EQ(memory.errors().size(), 2u);
    EXPECT_EQ(memory.errors()[0].what, "wrong handle");
    EXPECT_EQ(memory.errors()[0].line, 30u);
    EXPECT_EQ(memory.errors()[1].what, "wrong handle");
    EXPECT_EQ(memory.errors()[1].line, 31u);
}

TEST(SimDatabase, ListReaderHandsRecordsOutInKeyOrder)
{
    sim::reset();
    sim::MirrorDb& db = sim::chassis().current().db();
    // Written out of order on purpose. Keys sort by vrId first and obIndex second, so (1,2),
    // (0,9), (0,3) come back as (0,3), (0,9), (1,2).
    for (const MirrorKey k : {sim::key(1, 2), sim::key(0, 9), sim::key(0, 3)}) {
        MirrorArp rec{};
        rec.vrId = k.vrId;
        rec.obIndex = k.obIndex;
        MIRR_DB_WriteMirrMirrorArp(&rec);
    }
    MirrorArp* list = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(MIRR_DB_MirrMirrorArpReadAll(&list, &count), 0u);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(list[0].obIndex, 3u);
    EXPECT_EQ(list[1].obIndex, 9u);
    EXPECT_EQ(list[2].vrId, 1u);
    // The list is a block from the mirror memory and belongs to the caller; left unfreed, it would
    // show up in the outstanding check at the end.
    ZALD_MemFree_F(g_mirrMemHandle, list, "t", 1);

    db.mirrorArps().clear();
    ASSERT_EQ(MIRR_DB_MirrMirrorArpReadAll(&list, &count), 0u);
    EXPECT_EQ(list, nullptr) << "an empty table hands out no list";
    // Switches an empty table to handing out a real block with a count of 0, so a caller must free
    // by the pointer, not by the count.
    db.setEmptyListAllocated(true);
    ASSERT_EQ(MIRR_DB_MirrMirrorArpReadAll(&list, &count), 0u);
    EXPECT_NE(list, nullptr);
    EXPECT_EQ(count, 0u);
    ZALD_MemFree_F(g_mirrMemHandle, list, "t", 2);
    EXPECT_TRUE(sim::chassis().memory().outstanding().empty());
}

TEST(SimAddr, FormsConvertBothWays)
{
    EXPECT_EQ(sim::ipv4("10.1.2.3"), 0x0A010203u);
    EXPECT_EQ(sim::formatIpv4(0x0A010203u), "10.1.2.3");
    const sim::Ipv6Key key = sim::ipv6Key("2001:db8::1:2");
    // The key form packs two address groups into each word, the earlier one in the upper half:
    // 2001:db8 becomes 0x20010DB8 and the closing 1:2 becomes 0x00010002.
    EXPECT_EQ(key[0], 0x20010DB8u);
    EXPECT_EQ(key[3], 0x00010002u);
    EXPECT_EQ(sim::formatIpv6Key(key.data()), "2001:db8::1:2");
    EXPECT_EQ(sim::formatIpv6(sim::toNet(key).data()), "2001:db8::1:2");
    EXPECT_EQ(sim::formatMac(sim::mac("0a:1b:2c:3d:4e:5f").data()), "0a:1b:2c:3d:4e:5f");
    EXPECT_EQ(sim::prefix4("10.1.2.3/8").addr, 0x0A000000u);
    // Malformed text throws instead of giving a default address: here three octets instead of
    // four, and below a length over the 128 bits of IPv6.
    EXPECT_THROW(sim::ipv4("10.1.2"), std::invalid_argument);
    EXPECT_THROW(sim::prefix6("::/129"), std::invalid_argument);
}

}  // namespace
