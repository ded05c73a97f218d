// SPDX-License-Identifier: Apache-2.0
// The records as the L3 service receives them, read back from the journal's
// byte copies at fixed offsets (little-endian), so that a layout that
// compiles but moves a field is caught on either build.
#include <cstring>
#include <vector>

#include "erspan_test.h"

namespace {

using erspan_test::ErspanTest;
using erspan_test::V4Config;
using erspan_test::V6Config;

// The two ids differ and each has two non-zero bytes, so a swapped pair or a field cut to one byte
// shows in the checks.
constexpr sim::Vrf kVrf{0x0301, 0x0402};

// Built byte by byte, so the result does not depend on the host's byte order: 0B 0A 00 00 reads as
// 0x0A0B. Each byte is widened before its shift, which keeps a top byte of 0x80 or more out of the
// sign bit.
uint32_t Word(const sim::Bytes& bytes, size_t offset)
{
    return static_cast<uint32_t>(bytes.at(offset)) |
           static_cast<uint32_t>(bytes.at(offset + 1)) << 8 |
           static_cast<uint32_t>(bytes.at(offset + 2)) << 16 |
           static_cast<uint32_t>(bytes.at(offset + 3)) << 24;
}

uint32_t Half(const sim::Bytes& bytes, size_t offset)
{
    return static_cast<uint32_t>(bytes.at(offset)) | static_cast<uint32_t>(bytes.at(offset + 1))
                                                         << 8;
}

// The range is half-open: the byte at `to` is not looked at, and an empty range counts as zero.
bool AllZero(const sim::Bytes& bytes, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i) {
        if (bytes.at(i) != 0) {
            return false;
        }
    }
    return true;
}

sim::Bytes ToBytes(const MirrorArp& rec)
{
    return erspan_test::BytesOf(rec);
}

class RecordLayoutTest : public ErspanTest {
protected:
    static sim::L3Service& l3() { return mainBoard().l3(); }
    // The one call of a service in this test.
    static sim::Call Only(std::string_view name)
    {
        // EXPECT only records a wrong count and goes on. With no call at all, at(0) then throws
        // and ends the test; with several, the first one is returned after the failure is noted.
        const std::vector<sim::Call> found = journal().calls(name);
        EXPECT_EQ(found.size(), 1u) << name;
        return found.at(0);
    }
};

TEST_F(RecordLayoutTest, RouteKeyAndArpEntryAsTheL3ServiceSeesThem)
{
    l3().addInterface(0x0A0B, 500);
    l3().addPort(0x0C0D);
    // Address and interface match the next hop of the route below, so the bind finds this entry.
    // The values differ from one another, so each can be recognised at its offset.
    l3().setArp(kVrf, 0x0A0B, 0x0A010001u,
                {sim::mac("01:02:03:04:05:06"), 7, 0x0C0D, 0xE1E2, 0xF1F2F3F4u});
    l3().addRoute(kVrf, "10.9.0.0/16", {{0x0A010001u, 0x0A0B}});
    PortObserveCfg cfg = V4Config(7, "10.9.0.9", 0x0301, 0x0402);
    MirrorArp rec{};
    rec.ipType = ERSPAN_IP_TYPE_V4;
    rec.dipV4 = cfg.dipV4;
    ASSERT_EQ(ERSPAN_GetOutPort(&rec, &cfg), 0u);

    const sim::Call lookup = Only("MIRR_L3_GetAllNhpItem");
    const sim::Bytes& key = lookup.in.at(0);
    ASSERT_EQ(key.size(), 12u);
    EXPECT_EQ(Word(key, 0), 0x0301u);
    EXPECT_EQ(Word(key, 4), 0x0402u);
    EXPECT_EQ(Word(key, 8), 0x0A090009u);

    const sim::Call bind = Only("MIRR_L3_BindArp");
    const sim::Bytes& asked = bind.in.at(0);
    ASSERT_EQ(asked.size(), 284u);
    EXPECT_EQ(Word(asked, 0), 0u) << "family ARP";
    EXPECT_EQ(Word(asked, 4), 0x0A0Bu);
    EXPECT_EQ(Word(asked, 8), 0x0A010001u);
    // The address field has room for four words, from 8 up to 24. ARP fills the first, and the
    // other three must be zero.
    EXPECT_TRUE(AllZero(asked, 12, 24));
    EXPECT_EQ(Word(asked, 24), 0x0301u);
    EXPECT_EQ(Word(asked, 28), 0x0402u);
    EXPECT_TRUE(AllZero(asked, 32, 284)) << "result fields and service bytes zero-filled";

    // The same entry after the call: bytes from 32 on, zero in the input copy, now carry what
    // setArp stored.
    const sim::Bytes& bound = bind.out.at(0);
    EXPECT_EQ(sim::formatMac(bound.data() + 32), "01:02:03:04:05:06");
    EXPECT_EQ(bound.at(38), 7u);
    EXPECT_EQ(Word(bound, 40), 0x0C0Du);
    EXPECT_EQ(Half(bound, 52), 0xE1E2u);
    EXPECT_EQ(Word(bound, 136), 0xF1F2F3F4u);

    // What reached the record, at its own offsets; the IPv6 bytes stay 0.
    const sim::Bytes stored = ToBytes(rec);
    EXPECT_EQ(Word(stored, 20), 0x0C0Du);      // outIfIndex
    EXPECT_EQ(Word(stored, 24), 0xF1F2F3F4u);  // nhAttr
    EXPECT_EQ(Word(stored, 28), 1u);           // isResolved
    EXPECT_EQ(Word(stored, 64), 500u);         // vsiIndex
    // The tag is two bytes wide in the service's entry but a full word here, so this also checks
    // that the upper half is zero.
    EXPECT_EQ(Word(stored, 68), 0xE1E2u);      // nhTag
    EXPECT_EQ(Word(stored, 76), 0x0A0Bu);      // nhIfIndex
    EXPECT_EQ(Word(stored, 80), 0x0A010001u);  // nhIpV4
    EXPECT_EQ(sim::formatMac(stored.data() + 104), "01:02:03:04:05:06");
    EXPECT_TRUE(AllZero(stored, 40, 64));
    EXPECT_TRUE(AllZero(stored, 84, 100));
}

// No ND entry is set for the next hop, so the resolution returns 1 and hands a miss over. That is
// how one run yields all three records: route key, ND key and miss request.
TEST_F(RecordLayoutTest, RouteKeyV6AndNdMissDataAsTheL3ServiceSeesThem)
{
    l3().addInterface(0x0A0B, 500);
    const sim::Ipv6Key hop = sim::ipv6Key("fe80::1:2");
    l3().addRoute6(kVrf, "2001:db8::/32", {{hop, 0x0A0B}});
    PortObserveCfg cfg = V6Config(7, "2001:db8:102:304:506:708:90a:b0c", 0x0301, 0x0402);
    MirrorArp rec{};
    ASSERT_EQ(ERSPAN_GetOutPortV6(&rec, &cfg), 1u);

    const sim::Call lookup = Only("MIRR_L3_GetAllNhpItemV6");
    const sim::Bytes& key = lookup.in.at(0);
    ASSERT_EQ(key.size(), 24u);
    EXPECT_EQ(Word(key, 0), 0x0301u);
    EXPECT_EQ(Word(key, 4), 0x0402u);
    EXPECT_EQ(Word(key, 8), 0x20010DB8u) << "key form: each word in host order";
    EXPECT_EQ(Word(key, 12), 0x01020304u);
    EXPECT_EQ(Word(key, 16), 0x05060708u);
    EXPECT_EQ(Word(key, 20), 0x090A0B0Cu);

    const sim::Call find = Only("MIRR_L3_GetNdByKey");
    const sim::Bytes& asked = find.in.at(0);
    ASSERT_EQ(asked.size(), 284u);
    EXPECT_EQ(Word(asked, 0), 1u) << "family ND";
    EXPECT_EQ(Word(asked, 4), 0x0A0Bu);
    // The words sit at 8, 12, 16 and 20, ending where the VRF ids begin at 24.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Word(asked, 8 + 4 * i), hop[i]) << "word " << i;
    }
    EXPECT_EQ(Word(asked, 24), 0x0301u);
    EXPECT_EQ(Word(asked, 28), 0x0402u);
    EXPECT_EQ(asked.at(63), 0u) << "ndFlags";

    const sim::Call miss = Only("MIRR_L3_TriggerNdMiss");
    const sim::Bytes& request = miss.in.at(0);
    // The request has its own order: ids first, then the address, with the interface at 40 rather
    // than at 4 as in the ND entry.
    ASSERT_EQ(request.size(), 56u);
    EXPECT_EQ(Word(request, 0), 0x0301u);
    EXPECT_EQ(Word(request, 4), 0x0402u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Word(request, 8 + 4 * i), hop[i]) << "word " << i;
    }
    EXPECT_TRUE(AllZero(request, 24, 40));
    EXPECT_EQ(Word(request, 40), 0x0A0Bu);
    EXPECT_TRUE(AllZero(request, 44, 56));
}

}  // namespace
