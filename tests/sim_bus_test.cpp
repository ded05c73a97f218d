// SPDX-License-Identifier: Apache-2.0
// The table-sync bus: messages sent during a library call reach the other
// boards only after the call returns, and each board's mirror core applies
// them by their id.
#include <gtest/gtest.h>

#include "erspan_api.h"
#include "mirr_db.h"
#include "sim/sim.h"

namespace {

// Three boards take part: the main board, which sends, and smb1 and lpu1 as its peers. A message
// sent by a direct MIRR_DBTblMsgSync call waits on the bus until the test pumps the chassis, while
// callAs delivers by itself once the call is over.
class SimBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::reset();
        sim::chassis().addBoard("smb1", sim::Role::Smb);
        sim::chassis().addBoard("lpu1", sim::Role::Lpu);
    }
    static sim::Board& board(const char* name) { return sim::chassis().board(name); }
};

// The single pending message expected in the next test is for an address without a route, so a
// reachable address here could change that count.
PortObserveCfg unresolvableV4(uint32_t obIndex)
{
    PortObserveCfg cfg{};
    cfg.obIndex = obIndex;
    cfg.ipType = 1;
    cfg.dipV4 = sim::ipv4("198.51.100.1");  // no route on any board
    return cfg;
}

TEST_F(SimBusTest, SyncReachesPeersOnlyAfterTheCallReturns)
{
    const PortObserveCfg cfg = unresolvableV4(7);
    size_t pendingAfterCall = 0;
    bool peerHadRecord = true;
    // The bus and the peer are sampled inside the lambda, while the call is still in progress.
    // After callAs returns the bus is already empty and smb1 has its record, so the same checks
    // placed later would miss the interval being tested.
    const uint32_t result = sim::chassis().core().callAs(sim::kMainBoard, "ERSPAN_AddArp", [&] {
        const uint32_t r = ERSPAN_AddArp(&cfg);
        pendingAfterCall = sim::chassis().bus().pendingCount();
        peerHadRecord = board("smb1").db().mirrorArps().contains(sim::key(0, 7));
        return r;
    });
    ASSERT_EQ(result, 0u);
    EXPECT_EQ(pendingAfterCall, 1u);
    EXPECT_FALSE(peerHadRecord);
    const auto stored = board("smb1").db().mirrorArps().get(sim::key(0, 7));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->ipType, 1u);
    EXPECT_TRUE(sim::chassis().bus().empty());
    EXPECT_EQ(board(sim::kMainBoard).db().syncs(ERSPAN_SYNC_ARP_ADD).size(), 1u);
}

// One row sends one message id and names the journal entry expected on each peer.
struct SyncCase {
    const char* name;
    uint32_t tableId;
    const char* appliedAs;  // what the peer's mirror core does with it
};

// By name: the raw bytes would include the padding after tableId.
void PrintTo(const SyncCase& row, std::ostream* os)
{
    *os << row.name;
}

class SimSyncApplyTest : public SimBusTest, public ::testing::WithParamInterface<SyncCase> {};

// Builds a payload of the type each id carries: the bare key for a mirror ARP delete, an AibRes
// for both AIB ids, an ArpHeadMsg for a head, and a whole MirrorArp for the rest, such as add and
// refresh. All of them concern observe index 7.
sim::Bytes payloadOf(uint32_t tableId)
{
    MirrorArp rec{};
    rec.obIndex = 7;
    AibRes res{0, 7, 2001, 1001, 1, 1};
    ArpHeadMsg head{};
    head.obIndex = 7;
    const MirrorKey key{0, 7};
    auto bytes = [](const auto& r) {
        // The whole object is taken as raw bytes, so the length sent equals the struct's sizeof,
        // padding included.
        const auto* p = reinterpret_cast<const uint8_t*>(&r);
        return sim::Bytes(p, p + sizeof r);
    };
    switch (tableId) {
        case ERSPAN_SYNC_ARP_DEL:
            return bytes(key);
        case ERSPAN_SYNC_AIB_ADD:
        case ERSPAN_SYNC_AIB_DEL:
            return bytes(res);
        case ERSPAN_SYNC_ARP_HEAD:
            return bytes(head);
        default:
            return bytes(rec);
    }
}

TEST_P(SimSyncApplyTest, EveryOtherBoardAppliesIt)
{
    const SyncCase& c = GetParam();
    const sim::Bytes data = payloadOf(c.tableId);
    // Marking the journal before the send keeps entries from the setup out of the counts below.
    const size_t mark = sim::chassis().journal().mark();
    ASSERT_EQ(MIRR_DBTblMsgSync(c.tableId, data.data(), static_cast<uint32_t>(data.size())), 0u);
    sim::chassis().pump();

    const sim::Journal& journal = sim::chassis().journal();
    for (const char* peer : {"smb1", "lpu1"}) {
        sim::JournalQuery query;
        query.names = {c.appliedAs};
        query.board = peer;
        query.from = mark;
        // Exactly one entry is wanted, so a message applied twice fails just as a lost one does.
        EXPECT_EQ(journal.select(query).size(), 1u) << c.name << " on " << peer;
    }
    sim::JournalQuery onSender;
    onSender.names = {c.appliedAs};
    onSender.board = sim::kMainBoard;
    onSender.from = mark;
    // A head is recorded on the sender too; the other ids must leave no such entry there, since
    // the sender does not apply its own message.
    const size_t expectedOnSender = c.tableId == ERSPAN_SYNC_ARP_HEAD ? 1 : 0;
    EXPECT_EQ(journal.select(onSender).size(), expectedOnSender) << c.name;
}

// Ids 2 and 4 end in the same write, so add and refresh differ only in the id sent. The lambda
// turns the row's name into the test's suffix, which gtest requires to be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Ids, SimSyncApplyTest,
                         ::testing::Values(SyncCase{"MirrorArpAdd", 2, "ERSPAN_WriteMirrorArp"},
                                           SyncCase{"MirrorArpDelete", 3, "core.deleteMirrorArp"},
                                           SyncCase{"MirrorArpRefresh", 4, "ERSPAN_WriteMirrorArp"},
                                           SyncCase{"AibAdd", 5, "ERSPAN_AddAibRes"},
                                           SyncCase{"AibDelete", 6, "ERSPAN_DelAibRes"},
                                           SyncCase{"ArpHead", 21, "core.recordHead"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(SimBusTest, AibAddIsHeldOnSmbAndBoundOnSmbAndLpu)
{
    // Index 7 is tied to aib2 2001 with version 2^32 and aib1 1001 with version 5. A single
    // message therefore gives smb1 two holds, while lpu1 holds nothing and still gets the binding.
    // A version cut to 32 bits would come back as 0.
    const AibRes res{0, 7, 2001, 1001, uint64_t{1} << 32, 5};
    MIRR_DBTblMsgSync(ERSPAN_SYNC_AIB_ADD, &res, sizeof res);
    sim::chassis().pump();
    EXPECT_EQ(board("smb1").aib().held().size(), 2u);
    EXPECT_TRUE(board("lpu1").aib().held().empty());
    for (const char* peer : {"smb1", "lpu1"}) {
        const auto bound = board(peer).aib().binding(7);
        ASSERT_TRUE(bound.has_value()) << peer;
        EXPECT_EQ(bound->aib2Ver, uint64_t{1} << 32) << peer;
        EXPECT_TRUE(board(peer).db().aibRes().contains(sim::key(0, 7))) << peer;
    }
}

TEST_F(SimBusTest, DeleteRemovesThePeersRecord)
{
    MirrorArp rec{};
    rec.obIndex = 7;
    const MirrorKey key{0, 7};
    MIRR_DBTblMsgSync(ERSPAN_SYNC_ARP_ADD, &rec, sizeof rec);
    sim::chassis().pump();
    // Without this check the test would also pass if the add had never arrived. The pump before it
    // makes sure the record is there to be deleted.
    ASSERT_TRUE(board("lpu1").db().mirrorArps().contains(key));
    MIRR_DBTblMsgSync(ERSPAN_SYNC_ARP_DEL, &key, sizeof key);
    sim::chassis().pump();
    EXPECT_FALSE(board("lpu1").db().mirrorArps().contains(key));
}

TEST_F(SimBusTest, HeadIsRecordedOnEveryBoardIncludingTheSender)
{
    ArpHeadMsg head{};
    head.obIndex = 9;
    head.syncPhase = 1;
    // Both heads are queued before the one pump, so the outcome depends on their order: phase 1
    // with a zero MAC first, then phase 0 with 0x42 as the last MAC byte.
    MIRR_DBTblMsgSync(ERSPAN_SYNC_ARP_HEAD, &head, sizeof head);
    head.syncPhase = 0;
    head.nhMac[5] = 0x42;
    MIRR_DBTblMsgSync(ERSPAN_SYNC_ARP_HEAD, &head, sizeof head);
    sim::chassis().pump();
    for (sim::Board* b : sim::chassis().boards()) {
        const ArpHeadMsg* recorded = b->observe().head(9);
        ASSERT_NE(recorded, nullptr) << b->name();
        EXPECT_EQ(recorded->syncPhase, 0u) << "the last of the two sends stands";
        EXPECT_EQ(recorded->nhMac[5], 0x42);
        // A count of 2 shows that both messages were applied in turn, not merged into the last
        // one.
        EXPECT_EQ(b->observe().headUpdates(), 2u);
    }
}

}  // namespace
