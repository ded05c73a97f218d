// SPDX-License-Identifier: Apache-2.0
// Change detection of a refresh: which differences between the stored record
// and its fresh resolution count as a change, when the ARP-head message goes
// out, and what that message carries byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "erspan_api.h"
#include "erspan_test.h"
#include "refresh_checks.h"
#include "sim/sim.h"

namespace {

using erspan_test::BytesOf;
using erspan_test::V4Config;
using erspan_test::V6Config;
using refresh_test::ExpectErrorReport;
using refresh_test::ExpectNote;
using refresh_test::PutWord;
using refresh_test::ReportsOf;
using refresh_test::SetMac;
using refresh_test::SyncsSent;

// Drives the refresh comparison against a simulated board and checks three things: the answer, the
// sync messages sent and the contents of the new record. The tests start from a record that agrees
// with the routes and neighbours set up in ChangeDetect, alter the old record or the scene,
// prepare the new record from the old one, and then make the call. Counts and marks taken just
// before the call separate its effects from those of the setup. The ArpHead tests call the sender
// directly and compare the message with an expected byte image.
constexpr sim::Vrf kVrf{0, 0};
constexpr uint32_t kOb = 7;
constexpr const char* kMacA = "00:11:22:33:44:55";

// Format strings as the code under test passes them, placeholders included; a change of wording
// there has to be repeated here.
constexpr const char* kCfgReadFailed =
    "[MIRR]Get observe port db failed, ret %u obindex %u!(%s,%d)";
constexpr const char* kV4Failed = "[MIRR]Erspan mirror Timer get out port failed.(%s,%d)";
constexpr const char* kV6Failed = "[MIRR]Erspan mirror Timer get out port V6 failed.(%s,%d)";

// 10.9.0.0/16 over 10.1.0.1 (L3 interface 10, VSI 500) whose ARP entry is
// MAC A on port 3, tag 0x55, attribute 0x66; 2001:db8:9::/48 over
// 2001:db8:1::1 (L3 interface 20, VSI 600), ND entry MAC A on port 6, tag
// 0x57, attribute 0x68.
class ChangeDetect : public erspan_test::ErspanTest {
protected:
    // The base class goes first, since the board is used right after it. Just the IPv4
    // configuration is stored; tests over IPv6 build their own.
    void SetUp() override
    {
        ErspanTest::SetUp();
        sim::L3Service& l3 = mainBoard().l3();
        l3.addInterface(10, 500);
        l3.addInterface(20, 600);
        l3.addPort(3);
        l3.addPort(6);
        l3.addRoute(kVrf, "10.9.0.0/16", {{sim::ipv4("10.1.0.1"), 10}});
        l3.setArp(kVrf, 10, sim::ipv4("10.1.0.1"), {sim::mac(kMacA), 0, 3, 0x55, 0x66});
        l3.addRoute6(kVrf, "2001:db8:9::/48", {{sim::ipv6Key("2001:db8:1::1"), 20}});
        l3.setNd(kVrf, 20, sim::ipv6Key("2001:db8:1::1"),
                 {sim::mac(kMacA), sim::kNdUsable, 6, 0x57, 0x68});
        mainBoard().db().putConfig(cfg4);
    }

    // The record as the IPv4 scene resolves it.
    static MirrorArp ResolvedV4()
    {
        // These values repeat the scene from SetUp, so an unaltered record compares as identical.
        // Changing a port, tag or attribute there means changing it here too.
        MirrorArp rec{};
        rec.obIndex = kOb;
        rec.ipType = 1;
        rec.dipV4 = sim::ipv4("10.9.0.9");
        rec.isResolved = 1;
        rec.outIfIndex = 3;
        rec.nhAttr = 0x66;
        rec.vsiIndex = 500;
        rec.nhTag = 0x55;
        rec.nhIfIndex = 10;
        rec.nhIpV4 = sim::ipv4("10.1.0.1");
        SetMac(rec.nhMac, kMacA);
        return rec;
    }

    // Uses the program's own preparation step, so the new record starts out as it does in a
    // refresh, not as a plain copy made by the test.
    static MirrorArp NewFrom(const MirrorArp& old)
    {
        MirrorArp fresh{};
        ERSPAN_SetNewArpByOldArp(&old, &fresh);
        return fresh;
    }

    // Counts the ARP-head messages sent after the given position; other kinds of sync message are
    // left out.
    static size_t HeadsSince(size_t syncsBefore)
    {
        return SyncsSent(mainBoard(), ERSPAN_SYNC_ARP_HEAD, syncsBefore).size();
    }

    PortObserveCfg cfg4 = V4Config(kOb, "10.9.0.9");
};

// The six conditions and the MAC, one difference at a time.
struct ConditionRow {
    const char* name;
    // Alters the old record before the new one is prepared from it.
    void (*differ)(MirrorArp& old);
    // Changes the board before the call; null leaves the scene as SetUp made it.
    void (*scene)(sim::L3Service& l3);
    uint32_t result;
    // Either 0 or 2, because one head is sent as two messages, one for each phase.
    size_t heads;
};

// GoogleTest finds this by argument type and prints the row's name in place of its raw bytes.
void PrintTo(const ConditionRow& row, std::ostream* os)
{
    *os << row.name;
}

// The result and the number of heads are separate columns because they can differ: a changed MAC
// sends the head while the answer stays 0. The other rows either have both or neither.
const ConditionRow kConditions[] = {
    {"Identical", [](MirrorArp&) {}, nullptr, 0, 0},
    {"IsDirectDiffers", [](MirrorArp& old) { old.isDirect = 1; }, nullptr, 1, 2},
    {"OutIfIndexDiffers", [](MirrorArp& old) { old.outIfIndex = 9; }, nullptr, 1, 2},
    {"NewOutIfIndexZeroIsTheSame", [](MirrorArp& old) { old.outIfIndex = 9; },
     [](sim::L3Service& l3) {
         // The ARP entry moves to port 0, so the old record says 9 and the fresh resolution says
         // 0. A new out interface of zero is not counted as a difference.
         l3.addPort(0);
         l3.setArp(kVrf, 10, sim::ipv4("10.1.0.1"), {sim::mac(kMacA), 0, 0, 0x55, 0x66});
     },
     0, 0},
    {"NhTagDiffersWithCfgTagZero", [](MirrorArp& old) { old.nhTag = 0x56; }, nullptr, 1, 2},
    {"NhTagDiffersWithCfgTagSet",
     [](MirrorArp& old) {
         // The same tag difference as in the row above, 0x56 against 0x55, but with a configured
         // tag it no longer counts.
         old.nhTag = 0x56;
         old.cfgTag = 9;
     },
     nullptr, 0, 0},
    {"NhAttrDiffers", [](MirrorArp& old) { old.nhAttr = 0x67; }, nullptr, 1, 2},
    {"VsiIndexDiffers", [](MirrorArp& old) { old.vsiIndex = 501; }, nullptr, 1, 2},
    {"OldWasEcmpNewIsNot", [](MirrorArp& old) { old.isEcmp = 1; }, nullptr, 1, 2},
    {"NhIfIndexAloneIsNoChange", [](MirrorArp& old) { old.nhIfIndex = 11; }, nullptr, 0, 0},
    {"NhIpV4AloneIsNoChange", [](MirrorArp& old) { old.nhIpV4 = sim::ipv4("10.1.0.2"); }, nullptr,
     0, 0},
    {"NhIpV6AloneIsNoChange", [](MirrorArp& old) { old.nhIpV6[3] = 5; }, nullptr, 0, 0},
    {"MacAloneSendsTheHeadButIsNoChange", [](MirrorArp& old) { old.nhMac[5] = 0x56; }, nullptr, 0,
     2},
    // A difference in any one byte of the MAC counts: the last (above), the
    // first, and the two either side of the comparison's 4-byte step.
    {"MacFirstByteAloneSendsTheHead", [](MirrorArp& old) { old.nhMac[0] = 0x01; }, nullptr, 0, 2},
    {"MacFourthByteAloneSendsTheHead", [](MirrorArp& old) { old.nhMac[3] = 0x34; }, nullptr, 0, 2},
    {"MacFifthByteAloneSendsTheHead", [](MirrorArp& old) { old.nhMac[4] = 0x45; }, nullptr, 0, 2},
};

class OutInfoCondition : public ChangeDetect, public ::testing::WithParamInterface<ConditionRow> {};

TEST_P(OutInfoCondition, DecidesChangeAndHead)
{
    const ConditionRow& row = GetParam();
    if (row.scene != nullptr) {
        row.scene(mainBoard().l3());
    }
    MirrorArp old = ResolvedV4();
    // The order matters: the new record is prepared from the already altered old one, so a
    // difference can be found only if the call writes its own resolution into the new record.
    row.differ(old);
    MirrorArp fresh = NewFrom(old);
    const size_t syncsBefore = mainBoard().db().syncs().size();

    EXPECT_EQ(ERSPAN_TimerOutInfoIsDiffV4(&old, &fresh, &cfg4), row.result);

    EXPECT_EQ(HeadsSince(syncsBefore), row.heads);
    // Checked in rows without a change too. Where the old record holds 11, a 10 here shows that
    // the resolution was stored even though the answer is 0.
    EXPECT_EQ(fresh.nhIfIndex, 10u) << "the new record holds the resolution";
}

INSTANTIATE_TEST_SUITE_P(Rows, OutInfoCondition, ::testing::ValuesIn(kConditions),
                         erspan_test::RowName{});

// A failed resolution is a change exactly when the old record had an out
// interface; the new record keeps what the refresh gave it and no head goes out.
struct FailureRow {
    const char* name;
    uint32_t ipType;
    // Zero stands for a record that never had an out interface; the other rows use the port their
    // family resolves to, 3 or 6.
    uint32_t oldOut;
    uint32_t result;
    const char* note;
};

void PrintTo(const FailureRow& row, std::ostream* os)
{
    *os << row.name;
}

class FailedResolution : public ChangeDetect, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(FailedResolution, IsAChangeOnlyForARecordThatHadAnOutInterface)
{
    const FailureRow& row = GetParam();
    // Both routes go, so the lookup fails whichever family the row asks for.
    mainBoard().l3().removeRoute(kVrf, "10.9.0.0/16");
    mainBoard().l3().removeRoute6(kVrf, "2001:db8:9::/48");
    // The configuration is handed straight to the call, so the IPv6 one need not be in the
    // database.
    const PortObserveCfg cfg = row.ipType == 1 ? cfg4 : V6Config(kOb, "2001:db8:9::9");
    MirrorArp old = ResolvedV4();
    // isResolved stays 1 from ResolvedV4 in all four rows, so the differing answers within a
    // family come from outIfIndex alone.
    old.ipType = row.ipType;
    old.outIfIndex = row.oldOut;
    MirrorArp fresh = NewFrom(old);
    // A snapshot to show that the failed resolution leaves the new record as it was prepared, byte
    // for byte.
    const MirrorArp prepared = fresh;
    const size_t syncsBefore = mainBoard().db().syncs().size();
    const size_t reportMark = reports().mark();

    const uint32_t result = row.ipType == 1 ? ERSPAN_TimerOutInfoIsDiffV4(&old, &fresh, &cfg)
                                            : ERSPAN_TimerOutInfoIsDiffV6(&old, &fresh, &cfg);

    EXPECT_EQ(result, row.result);
    EXPECT_EQ(HeadsSince(syncsBefore), 0u);
    EXPECT_EQ(BytesOf(fresh), BytesOf(prepared)) << sim::describe(fresh);
    EXPECT_EQ(fresh.isResolved, 1u);
    const std::vector<sim::Report> since = reports().since(reportMark);
    ASSERT_FALSE(since.empty());
    // The failure note has to be the last report, and the count below makes sure that it was given
    // once.
    ExpectNote(since.back(), row.note, {});
    EXPECT_EQ(ReportsOf(since, row.note).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Rows, FailedResolution,
                         ::testing::Values(FailureRow{"V4OldHadOutInterface", 1, 3, 1, kV4Failed},
                                           FailureRow{"V4OldNeverResolved", 1, 0, 0, kV4Failed},
                                           FailureRow{"V6OldHadOutInterface", 2, 6, 1, kV6Failed},
                                           FailureRow{"V6OldNeverResolved", 2, 0, 0, kV6Failed}),
                         erspan_test::RowName{});

TEST_F(ChangeDetect, ReadsTheConfigurationUnderTheRecordsVrIdAndFollowsItsIpType)
{
    // Drops the configuration stored by SetUp, so that a read under VR 0 finds nothing and cannot
    // pass by accident.
    mainBoard().db().configs().clear();
    const sim::Vrf vr5{5, 0};
    // The IPv6 route and neighbour are repeated under VR 5, because the scene's own entries belong
    // to VR 0.
    mainBoard().l3().addRoute6(vr5, "2001:db8:9::/48", {{sim::ipv6Key("2001:db8:1::1"), 20}});
    mainBoard().l3().setNd(vr5, 20, sim::ipv6Key("2001:db8:1::1"),
                           {sim::mac(kMacA), sim::kNdUsable, 6, 0x57, 0x68});
    PortObserveCfg cfg6 = V6Config(kOb, "2001:db8:9::9", /*vrId=*/5);
    mainBoard().db().configs().put(sim::key(5, kOb), cfg6);  // under (5, 7) only
    MirrorArp old = ResolvedV4();
    old.vrId = 5;
    old.ipType = 2;
    // The record gets the same IPv6 destination as the configuration, so both lead to the route
    // just added.
    std::memcpy(old.dipV6, cfg6.dipV6, sizeof old.dipV6);
    MirrorArp fresh = NewFrom(old);
    const size_t mark = journal().mark();

    // The IPv6 path resolves port 6: a change from the old port 3.
    EXPECT_EQ(ERSPAN_TimerOutInfoIsDiff(&old, &fresh), 1u);

    const std::vector<sim::Call> reads = journal().calls("MIRR_DB_ReadMirrPortObserveCfg", mark);
    ASSERT_EQ(reads.size(), 1u);
    // The values of the call in order: the record's VR 5, then observe index 7.
    EXPECT_EQ(reads[0].values, (std::vector<uint64_t>{5, kOb}));
    EXPECT_EQ(journal().count("MIRR_L3_GetAllNhpItemV6", mark), 1u);
    EXPECT_EQ(journal().count("MIRR_L3_GetAllNhpItem", mark), 0u);
    EXPECT_EQ(fresh.outIfIndex, 6u);
}

TEST_F(ChangeDetect, FailedConfigurationReadIsReportedAndAnswersNoChangeWithoutResolving)
{
    // The fault makes one read return 0x77, the value that must turn up in the report below.
    chassis().faults().add({"MIRR_DB_ReadMirrPortObserveCfg", 0x77, sim::FaultMode::Once});
    MirrorArp old = ResolvedV4();
    old.outIfIndex = 9;  // would be a change
    MirrorArp fresh = NewFrom(old);
    const MirrorArp prepared = fresh;
    const size_t mark = journal().mark();
    const size_t reportMark = reports().mark();

    EXPECT_EQ(ERSPAN_TimerOutInfoIsDiff(&old, &fresh), 0u);

    // The configuration read is the sole service call, which shows that no route or neighbour was
    // looked up.
    EXPECT_EQ(refresh_test::ServiceNamesSince(mark),
              (std::vector<std::string>{"MIRR_DB_ReadMirrPortObserveCfg"}));
    ExpectErrorReport(reports().since(reportMark), kCfgReadFailed, {0x77u, kOb});
    EXPECT_EQ(BytesOf(fresh), BytesOf(prepared));
}

TEST_F(ChangeDetect, RecordOfNoKnownIpTypeReadsTheConfigurationAndAnswersNoChange)
{
    // The values on either side of the two known types, 1 and 2.
    for (const uint32_t ipType : {0u, 3u}) {
        SCOPED_TRACE(ipType);
        MirrorArp old = ResolvedV4();
        old.ipType = ipType;
        // Port 9 differs from the scene's port 3, so an answer of 0 means the comparison was not
        // made.
        old.outIfIndex = 9;
        MirrorArp fresh = NewFrom(old);
        const size_t mark = journal().mark();
        const size_t reportMark = reports().mark();

        EXPECT_EQ(ERSPAN_TimerOutInfoIsDiff(&old, &fresh), 0u);

        EXPECT_EQ(refresh_test::ServiceNamesSince(mark, true),
                  (std::vector<std::string>{"MIRR_DB_ReadMirrPortObserveCfg"}));
        // Unlike a failed read, an unknown type leaves no report.
        EXPECT_TRUE(reports().since(reportMark).empty());
    }
}

// The comparison follows the record; the head's observe index and address
// family follow the configuration read for it.
TEST_F(ChangeDetect, HeadTakesObserveIndexAndAddressFamilyFromTheConfiguration)
{
    // Index and family are set against the record on purpose: the configuration says 9 and IPv6,
    // the record 7 and IPv4. The values in the head then show which of the two it was filled from.
    PortObserveCfg cfg = V6Config(/*obIndex=*/9, "2001:db8:9::9");
    // IPv4 addresses are filled in as well, so the zeros expected in the head show that they were
    // left out and not merely missing.
    cfg.dipV4 = sim::ipv4("10.9.0.9");
    cfg.sipV4 = sim::ipv4("192.0.2.1");
    mainBoard().db().configs().put(sim::key(0, kOb), cfg);  // stored under 7
    MirrorArp old = ResolvedV4();
    // The scene resolves to 0x66, so this one difference makes the change, and the 0x66 in the
    // head can come only from the new record.
    old.nhAttr = 0x65;
    MirrorArp fresh = NewFrom(old);
    const size_t syncsBefore = mainBoard().db().syncs().size();

    EXPECT_EQ(ERSPAN_TimerOutInfoIsDiff(&old, &fresh), 1u);

    const std::vector<sim::SyncMessage> heads =
        SyncsSent(mainBoard(), ERSPAN_SYNC_ARP_HEAD, syncsBefore);
    ASSERT_EQ(heads.size(), 2u);
    const ArpHeadMsg head = refresh_test::RecordOf<ArpHeadMsg>(heads[0]);
    EXPECT_EQ(head.obIndex, 9u);
    EXPECT_EQ(head.ipType, 2u);
    EXPECT_EQ(head.sipV4, 0u);
    EXPECT_EQ(head.dipV4, 0u);
    EXPECT_EQ(0, std::memcmp(head.dipV6, cfg.dipV6, sizeof head.dipV6));
    EXPECT_EQ(head.nhAttr, 0x66u) << "from the new record";
    EXPECT_EQ(fresh.outIfIndex, 3u) << "resolved over IPv4, as the record says";
}

// The ARP-head message as laid out on the wire.
class ArpHead : public erspan_test::ErspanTest {
protected:
    static MirrorArp Record()
    {
        MirrorArp rec;
        // The filler differs from the one in Config, so a byte copied by mistake shows up in the
        // message and points to its source.
        std::memset(&rec, 0x3C, sizeof rec);  // everything but three fields stays out
        // Index 99 disagrees with the configuration's 7, which is the one expected in the message.
        rec.obIndex = 99;
        rec.ipType = 1;
        rec.nhAttr = 0x11223344;
        rec.vsiIndex = 0x501;
        SetMac(rec.nhMac, "0a:0b:0c:0d:0e:0f");
        return rec;
    }

    static PortObserveCfg Config(uint32_t ipType)
    {
        PortObserveCfg cfg;
        // Fields not set below keep the 0x77 filler, which would stand out among the zeros of the
        // expected image.
        std::memset(&cfg, 0x77, sizeof cfg);
        cfg.obIndex = 7;
        cfg.ipType = ipType;
        cfg.sipV4 = 0xC0000201;
        cfg.dipV4 = 0x0A090009;
        // Two different bytes, so the test can tell which half is sent.
        cfg.hdrParam = 0xABCD;
        // The source runs from 0x10 to 0x1F and the destination from 0x40 to 0x4F, so swapped or
        // shifted addresses cannot compare equal.
        for (uint8_t i = 0; i < 16; ++i) {
            cfg.sipV6[i] = static_cast<uint8_t>(0x10 + i);
            cfg.dipV6[i] = static_cast<uint8_t>(0x40 + i);
        }
        return cfg;
    }

    // The two messages sent, after checking they differ only in syncPhase.
    static sim::Bytes SendAndTakeFirst(const MirrorArp& rec, const PortObserveCfg& cfg)
    {
        const size_t syncsBefore = mainBoard().db().syncs().size();
        MIRR_RefreshArpHeadByDynRes(&rec, &cfg);
        const std::vector<sim::SyncMessage> sent =
            SyncsSent(mainBoard(), ERSPAN_SYNC_ARP_HEAD, syncsBefore);
        // Counts sync messages of every kind, whereas the list above holds heads alone; a stray
        // message of another kind fails here.
        EXPECT_EQ(mainBoard().db().syncs().size() - syncsBefore, 2u) << "nothing but the two heads";
        // An ASSERT cannot be used in a function that returns a value. The empty result also keeps
        // sent[1] from being read when it is not there, and fails the caller's comparison.
        if (sent.size() != 2u) {
            ADD_FAILURE() << sent.size() << " heads sent";
            return {};
        }
        sim::Bytes second = sent[1].data;
        // The phase word at offset 60 is 0 in the second send. It is checked, then set to 1 as in
        // the first, so that the whole messages can be compared.
        EXPECT_EQ(refresh_test::WordAt(second, 60), 0u) << "second phase";
        PutWord(second, 60, 1);
        EXPECT_EQ(second, sent[0].data) << "the two sends differ only in syncPhase";
        return sent[0].data;
    }

    static sim::Bytes Common()
    {
        // The image starts as zeros, so bytes that no test fills in are expected to be zero. The
        // family at offset 4 and the addresses from 12 to 51 are left to the tests.
        sim::Bytes want(76, 0);
        PutWord(want, 0, 7);  // obIndex
        PutWord(want, 8, 0x11223344);
        PutWord(want, 52, 1);  // headFlag
        PutWord(want, 56, 0x501);
        PutWord(want, 60, 1);  // syncPhase of the first send
        const uint8_t mac[] = {0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
        std::memcpy(want.data() + 68, mac, sizeof mac);
        // hdrParam is 0xABCD and only 0xCD is expected; the byte after it stays zero.
        want[74] = 0xCD;  // low byte of hdrParam
        return want;
    }
};

TEST_F(ArpHead, IPv4HeadCarriesSourceBeforeDestinationAndNoIPv6Bytes)
{
    sim::Bytes want = Common();
    PutWord(want, 4, 1);
    // The IPv6 range from 20 to 51 stays zero in the expected image although Config fills both
    // IPv6 addresses.
    PutWord(want, 12, 0xC0000201);
    PutWord(want, 16, 0x0A090009);

    EXPECT_EQ(SendAndTakeFirst(Record(), Config(1)), want);
}

TEST_F(ArpHead, OtherIpTypesCarryTheIPv6PairAndNoIPv4Bytes)
{
    // Type 0 is treated like 2: whatever is not 1 takes the IPv6 pair, and the type itself is sent
    // unchanged.
    for (const uint32_t ipType : {2u, 0u}) {
        SCOPED_TRACE(ipType);
        sim::Bytes want = Common();
        PutWord(want, 4, ipType);
        // Source at 20 and destination at 36, sixteen bytes each; the IPv4 words at 12 and 16 stay
        // zero.
        for (uint8_t i = 0; i < 16; ++i) {
            want[20 + i] = static_cast<uint8_t>(0x10 + i);  // source
            want[36 + i] = static_cast<uint8_t>(0x40 + i);  // destination
        }

        EXPECT_EQ(SendAndTakeFirst(Record(), Config(ipType)), want);
    }
}

}  // namespace
