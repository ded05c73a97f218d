// SPDX-License-Identifier: Apache-2.0
// The simulated AIB service: pools that run short, versions of 2^32 and
// more, frees and holds by (kind, id, version), and the leak view.
#include <gtest/gtest.h>

#include "mirr_l3.h"
#include "sim/sim.h"

namespace {

// The fields are the kind and then p1 to p4, the order in which the journal prints them: kind 1
// draws on the aib2 pool, kind 0 on the aib1 pool.
constexpr AibRequest kAib2Request{1, 1, 0, 0, 2};
constexpr AibRequest kAib1Request{0, 1, 0, 0, 2};

struct Allocated {
    uint32_t result;
    AibHandle handle;
};

// The key points at the owner parameter by address, with 4 as its length, so the owner has to stay
// alive until the service call returns. Result and handle come back together, so a test can check
// a refusal as well as a success.
Allocated allocate(const AibRequest& request, uint32_t owner)
{
    const AibKey key{&owner, 4};
    Allocated out{0, {}};
    out.result = MIRR_L3_AllocAib(15, &request, &key, &out.handle);
    return out;
}

sim::AibService& aib(const char* board = sim::kMainBoard)
{
    return sim::chassis().board(board).aib();
}

class SimAibTest : public ::testing::Test {
protected:
    // Pool sizes, version bases and faults are set on the shared chassis, so each test starts from
    // a reset one.
    void SetUp() override { sim::reset(); }
};

TEST_F(SimAibTest, EmptyPoolAnswersResourcesShort)
{
    aib().setPoolSize(sim::kAib2, 1);
    ASSERT_EQ(allocate(kAib2Request, 7).result, 0u);
    // Owner 7 took the only aib2, so owner 8 is refused.
    EXPECT_EQ(allocate(kAib2Request, 8).result, sim::code::kAibShort);
    EXPECT_EQ(allocate(kAib1Request, 8).result, 0u) << "the aib1 pool is separate";
}

TEST_F(SimAibTest, VersionsCountUpFromTheBase)
{
    aib().setVersionBase(uint64_t{1} << 32);
    const Allocated first = allocate(kAib2Request, 7);
    const Allocated second = allocate(kAib2Request, 7);
    // A version cut to 32 bits would read 0 here and 1 on the next line.
    EXPECT_EQ(first.handle.aibVer, uint64_t{1} << 32);
    EXPECT_EQ(second.handle.aibVer, (uint64_t{1} << 32) + 1);
    EXPECT_NE(first.handle.aibId, second.handle.aibId);
}

TEST_F(SimAibTest, AllocationIsKeptUnderItsOwnerAndJournaled)
{
    const Allocated got = allocate(kAib1Request, 44);
    ASSERT_EQ(got.result, 0u);
    ASSERT_EQ(aib().allocated().size(), 1u);
    EXPECT_EQ(aib().allocated()[0].owner, 44u);
    EXPECT_EQ(aib().allocated()[0].kind, sim::kAib1);
    const sim::Call call = sim::chassis().journal().calls("MIRR_L3_AllocAib").at(0);
    // The first 33 characters end just after p4=2; what follows them in the entry is not checked.
    EXPECT_EQ(call.args.substr(0, 33), "app=15 kind=0 p1=1 p2=0 p3=0 p4=2");
    EXPECT_EQ(call.outAs<AibHandle>().aibId, got.handle.aibId);
}

TEST_F(SimAibTest, FreeNeedsKindIdAndVersion)
{
    const Allocated got = allocate(kAib2Request, 7);
    AibHandle stale = got.handle;
    stale.aibVer += 1;
    // Two near misses come first, one with the version off by one and one with the wrong kind. The
    // exact free succeeding afterwards shows that neither released the AIB.
    EXPECT_EQ(MIRR_L3_FreeAib(15, &kAib2Request, &stale), sim::code::kAibUnknown);
    EXPECT_EQ(MIRR_L3_FreeAib(15, &kAib1Request, &got.handle), sim::code::kAibUnknown);
    EXPECT_EQ(MIRR_L3_FreeAib(15, &kAib2Request, &got.handle), 0u);
    EXPECT_TRUE(aib().allocated().empty());
}

TEST_F(SimAibTest, HoldOfTheSameAibTwiceIsRefusedAndAFreeReleasesIt)
{
    sim::chassis().addBoard("smb1", sim::Role::Smb);
    // The MIRR_L3 calls below act on the selected board, so without this the hold would not land
    // on smb1.
    sim::chassis().select("smb1");
    const uint32_t owner = 7;
    const AibKey key{&owner, 4};
    const AibHandle handle{uint64_t{1} << 33, 2001, {}};
    EXPECT_EQ(MIRR_L3_HoldAib(15, &key, &kAib2Request, &handle), 0u);
    EXPECT_EQ(MIRR_L3_HoldAib(15, &key, &kAib2Request, &handle), sim::code::kAibHeldTwice);
    EXPECT_EQ(MIRR_L3_FreeAib(15, &kAib2Request, &handle), 0u);
    EXPECT_TRUE(aib("smb1").held().empty());
    EXPECT_EQ(MIRR_L3_FreeAib(15, &kAib2Request, &handle), sim::code::kAibUnknown);
}

TEST_F(SimAibTest, LeakViewShowsAibsNoRecordRefersTo)
{
    PortObserveCfg cfg{};
    cfg.obIndex = 5;
    cfg.ipType = 1;
    // With the write of the AIB record failing, the allocations remain but nothing stored refers
    // to them. The reset further down clears the fault, and the same configuration then leaves no
    // leak.
    sim::chassis().faults().add({"MIRR_DB_WriteMirrAibRes", 0x99});
    sim::chassis().core().addObservePort(cfg);
    EXPECT_EQ(sim::chassis().aibLeaks().size(), 2u) << "aib2 and aib1 allocated, nothing stored";

    sim::reset();
    sim::chassis().core().addObservePort(cfg);
    EXPECT_TRUE(sim::chassis().aibLeaks().empty());
}

}  // namespace
