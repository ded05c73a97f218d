// SPDX-License-Identifier: Apache-2.0
// The decoder against copies built by hand from the wire format, a pcap
// file's bytes, and tshark's reading of the same frames (no root needed).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "erspan_wire.h"
#include "pcap_file.h"
#include "test_frames.h"
#include "tshark_check.h"

namespace erspan_wire {
namespace {

using test::buildCopy;
using test::CopyFields;

// A type II copy over IPv4 with an outer tag (VID 100, PCP 3): ERSPAN vlan
// 0x123, cos 5, en 2, T set, session 0x2AB, index 0xABCDE, sequence 77,
// DSCP 46, TTL 64, id 0x1234. tshark reads it as the test below says.
const std::vector<uint8_t> kKnownCopy = {
    0x0a, 0x00, 0x00, 0x00, 0x00, 0x02, 0x0a, 0x00, 0x00, 0x00, 0x00, 0x01, 0x81, 0x00, 0x60,
    0x64, 0x08, 0x00, 0x45, 0xb8, 0x00, 0x60, 0x12, 0x34, 0x40, 0x00, 0x40, 0x2f, 0xa3, 0x7f,
    0xc0, 0x00, 0x02, 0x01, 0xc0, 0x00, 0x02, 0x02, 0x10, 0x00, 0x88, 0xbe, 0x00, 0x00, 0x00,
    0x4d, 0x11, 0x23, 0xb6, 0xab, 0x00, 0x0a, 0xbc, 0xde, 0x02, 0x00, 0x00, 0x00, 0x00, 0x02,
    0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Works on literal bytes rather than on buildCopy's output, so a layout mistake shared by the
// builder and the decoder would still show here.
TEST(ErspanWire, KnownCopyDecodesEveryField)
{
    std::string why;
    const auto c = decodeErspan(kKnownCopy, &why);
    // ASSERT rather than EXPECT, since everything below dereferences c.
    ASSERT_TRUE(c) << why;
    EXPECT_EQ(macText(c->outerDst), "0a:00:00:00:00:02");
    EXPECT_EQ(macText(c->outerSrc), "0a:00:00:00:00:01");
    ASSERT_TRUE(c->outerVlanTci);
    // The TCI is 0x6064: the low 12 bits are 0x064 = 100, and 0x6064 >> 13 is 3.
    EXPECT_EQ(c->outerVlanId(), 100);
    EXPECT_EQ(c->outerVlanPcp(), 3);
    EXPECT_EQ(c->family, Family::ipv4);
    EXPECT_EQ(c->src, "192.0.2.1");
    EXPECT_EQ(c->dst, "192.0.2.2");
    EXPECT_EQ(c->srcBytes, (std::vector<uint8_t>{192, 0, 2, 1}));
    EXPECT_EQ(c->ttl, 64);
    // From the byte 0xb8: 0xb8 >> 2 is 46, and the two low bits left over are the ECN of 0.
    EXPECT_EQ(c->dscp, 46);
    EXPECT_EQ(c->ecn, 0);
    EXPECT_TRUE(c->df);
    EXPECT_EQ(c->ipv4Id, 0x1234);
    EXPECT_EQ(c->ipv4Checksum, 0xa37f);
    EXPECT_TRUE(c->ipv4ChecksumValid);
    // 20 of IPv4, 8 of GRE, 8 of ERSPAN and the 60-byte mirrored frame. With 18 bytes of tagged
    // Ethernet in front that is the whole 114-byte frame, hence no padding.
    EXPECT_EQ(c->ipLength, 96);
    EXPECT_EQ(c->padding, 0u);
    EXPECT_EQ(c->greFlags, 0x1000);
    EXPECT_EQ(c->greProtocol, 0x88BE);
    EXPECT_EQ(c->sequence, 77u);
    EXPECT_FALSE(c->greKey);
    EXPECT_EQ(c->erspanType, 2);
    EXPECT_EQ(c->version, 1);
    EXPECT_EQ(c->vlan, 0x123);
    EXPECT_EQ(c->cos, 5);
    EXPECT_EQ(c->en, 2);
    EXPECT_TRUE(c->truncated);
    EXPECT_EQ(c->sessionId, 0x2AB);
    EXPECT_EQ(c->reserved, 0);
    EXPECT_EQ(c->index, 0xABCDEu);
    EXPECT_EQ(c->inner.size(), 60u);
    EXPECT_EQ(macText(c->innerDst), "02:00:00:00:00:02");
    EXPECT_EQ(macText(c->innerSrc), "02:00:00:00:00:01");
}

// Rows whose copy decodes: every field the row sets comes back.
struct Accepted {
    // Becomes the last part of the gtest name, so it must be unique among the rows and hold only
    // letters, digits and underscores.
    const char* name;
    // Changes a default CopyFields, so a row names only what it is about and the rest stays as the
    // builder has it.
    std::function<void(CopyFields&)> set;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the row
// type. Without it a failure would dump the row's raw bytes.
void PrintTo(const Accepted& row, std::ostream* os)
{
    *os << row.name;
}

class DecodesCopy : public ::testing::TestWithParam<Accepted> {};

// The expected values come from the same CopyFields that built the frame, so a new row needs no
// expectations of its own.
TEST_P(DecodesCopy, FieldsAsBuilt)
{
    CopyFields fields;
    GetParam().set(fields);
    const std::vector<uint8_t> frame = buildCopy(fields);
    std::string why;
    const auto c = decodeErspan(frame, &why);
    ASSERT_TRUE(c) << why;
    // Compares optionals, so a row without a tag also checks that none is reported.
    EXPECT_EQ(c->outerVlanTci, fields.vlanTci);
    EXPECT_EQ(c->family, fields.ipv6 ? Family::ipv6 : Family::ipv4);
    EXPECT_EQ(c->srcBytes.size(), fields.ipv6 ? 16u : 4u);
    EXPECT_EQ(c->ttl, fields.ttl);
    EXPECT_EQ(c->dscp, fields.dscp);
    // IPv6 has neither a DF bit nor a header checksum; this and the next line must be false there
    // whatever the row asked for.
    EXPECT_EQ(c->df, !fields.ipv6 && fields.df);
    EXPECT_EQ(c->ipv4ChecksumValid, !fields.ipv6);
    EXPECT_EQ(c->sequence, fields.sequence);
    EXPECT_EQ(c->vlan, fields.vlan);
    EXPECT_EQ(c->cos, fields.cos);
    EXPECT_EQ(c->en, fields.en);
    EXPECT_EQ(c->truncated, fields.truncated);
    EXPECT_EQ(c->sessionId, fields.sessionId);
    EXPECT_EQ(c->index, fields.index);
    // An empty inner in the row stands for the builder's own test frame.
    EXPECT_EQ(c->inner, fields.inner.empty() ? test::innerFrame() : fields.inner);
    EXPECT_EQ(c->padding, 0u);
}

// Several rows fill a field to its full width (vlan 4095 in 12 bits, session 1023 in 10, index
// 0xFFFFF in 20), where a wrong mask or shift would lose bits or spill into a neighbour.
INSTANTIATE_TEST_SUITE_P(
    Rows, DecodesCopy,
    ::testing::Values(Accepted{"plain_ipv4", [](CopyFields&) {}},
                      Accepted{"ipv4_without_df_ttl_1",
                               [](CopyFields& s) {
                                   s.df = false;
                                   s.ttl = 1;
                               }},
                      Accepted{"ipv6",
                               [](CopyFields& s) {
                                   s.ipv6 = true;
                                   s.ttl = 255;
                                   s.dscp = 10;
                               }},
                      Accepted{"outer_tag", [](CopyFields& s) { s.vlanTci = uint16_t{0xE00A}; }},
                      Accepted{"ipv6_outer_tag",
                               [](CopyFields& s) {
                                   s.ipv6 = true;
                                   s.vlanTci = uint16_t{7};
                               }},
                      Accepted{"erspan_vlan_max", [](CopyFields& s) { s.vlan = 4095; }},
                      Accepted{"cos_7_dscp_63",
                               [](CopyFields& s) {
                                   s.cos = 7;
                                   s.dscp = 63;
                               }},
                      Accepted{"en_3_truncated",
                               [](CopyFields& s) {
                                   s.en = 3;
                                   s.truncated = true;
                               }},
                      Accepted{"session_max_index_max",
                               [](CopyFields& s) {
                                   s.sessionId = 1023;
                                   s.index = 0xFFFFF;
                               }},
                      Accepted{"sequence_max", [](CopyFields& s) { s.sequence = 0xFFFFFFFF; }},
                      Accepted{"inner_of_14_bytes",
                               [](CopyFields& s) {
                                   // The shortest mirrored frame the decoder takes, one Ethernet
                                   // header. The refused rows have its counterpart with 13 bytes.
                                   s.inner = std::vector<uint8_t>(14, 0x11);
                                   s.truncated = true;
                               }}),
    [](const auto& row) { return std::string(row.param.name); });

// Rows whose frame is refused, and a word of the reason.
struct Refused {
    const char* name;
    // Runs before the frame is built, for faults the builder can write itself, such as another GRE
    // protocol.
    std::function<void(CopyFields&)> set;
    // Runs on the finished bytes, for cuts and single wrong bytes. Lengths and checksum are not
    // adjusted afterwards.
    std::function<void(std::vector<uint8_t>&)> damage;
    // A part of the expected message, enough to tell which layer refused.
    const char* reason;
};

// Fillers for rows that need only one of the two hooks: calling an empty std::function would
// throw.
void none(CopyFields&) {}
void intact(std::vector<uint8_t>&) {}
std::function<void(std::vector<uint8_t>&)> cutTo(size_t n)
{
    // Captures n by value because the function outlives this call. For example, cutTo(36) leaves
    // 22 bytes from the IP header on, enough for the header but less than its total length, so the
    // IPv4 step refuses before GRE is tried.
    return [n](std::vector<uint8_t>& f) { f.resize(n); };
}
std::function<void(std::vector<uint8_t>&)> setByte(size_t at, uint8_t v)
{
    // The offset must lie inside the frame, as nothing checks it. setByte(20, 0x20) hits the IPv4
    // flags (14 + 6) and sets more-fragments. The checksum goes stale, which does not matter
    // because the decoder reports it without refusing.
    return [at, v](std::vector<uint8_t>& f) { f[at] = v; };
}

void PrintTo(const Refused& row, std::ostream* os)
{
    *os << row.name;
}

class RefusesFrame : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusesFrame, WithTheReason)
{
    CopyFields fields;
    GetParam().set(fields);
    std::vector<uint8_t> frame = buildCopy(fields);
    GetParam().damage(frame);
    std::string why;
    EXPECT_FALSE(decodeErspan(frame, &why));
    // A refusal alone is not enough: a frame turned down by the wrong layer would pass without
    // this check.
    EXPECT_NE(why.find(GetParam().reason), std::string::npos) << why;
}

// Offsets in the plain IPv4 copy: IP at 14, GRE at 34, ERSPAN at 42, inner at 50.
INSTANTIATE_TEST_SUITE_P(
    Rows, RefusesFrame,
    ::testing::Values(
        Refused{"empty", none, cutTo(0), "outer Ethernet header"},
        Refused{"ethernet_only", none, cutTo(14), "IPv4 header"},
        Refused{"tag_cut", [](CopyFields& s) { s.vlanTci = uint16_t{5}; }, cutTo(16), "802.1Q"},
        Refused{"not_ip", none, setByte(13, 0x06), "EtherType 0x0806"},
        Refused{"ipv4_cut_in_gre", none, cutTo(36), "IPv4 total length"},
        Refused{"ipv4_version_wrong", none, setByte(14, 0x55), "version 5"},
        Refused{"ipv4_ihl_under_5", none, setByte(14, 0x44), "under 20"},
        Refused{"ipv4_fragment", none, setByte(20, 0x20), "fragment"},
        Refused{"ipv4_not_gre", none, setByte(23, 17), "protocol 17"},
        Refused{"ipv6_cut", [](CopyFields& s) { s.ipv6 = true; }, cutTo(60), "IPv6 payload length"},
        Refused{"ipv6_header_cut", [](CopyFields& s) { s.ipv6 = true; }, cutTo(40), "IPv6 header"},
        Refused{"ipv6_not_gre", [](CopyFields& s) { s.ipv6 = true; }, setByte(20, 0),
                "next header 0"},
        Refused{"gre_protocol_wrong", [](CopyFields& s) { s.greProtocol = 0x6558; }, intact,
                "GRE protocol 0x6558"},
        Refused{"gre_without_sequence", [](CopyFields& s) { s.greFlags = 0; }, intact,
                "without a sequence number"},
        Refused{"gre_version_1", [](CopyFields& s) { s.greFlags = 0x1001; }, intact,
                "GRE version 1"},
        Refused{"erspan_version_2_under_88be", [](CopyFields& s) { s.version = 2; }, intact,
                "ERSPAN version 2"},
        Refused{"inner_under_14", [](CopyFields& s) { s.inner = std::vector<uint8_t>(13, 1); },
                intact, "mirrored frame"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ErspanWire, BadIpv4ChecksumIsReportedNotRefused)
{
    std::vector<uint8_t> frame = buildCopy(CopyFields{});
    // The IP header starts at 14 and its checksum at 10 within it. The XOR changes the byte
    // whatever value the builder wrote.
    frame[24] ^= 0x01;  // the checksum's first byte
    std::string why;
    const auto c = decodeErspan(frame, &why);
    ASSERT_TRUE(c) << why;
    EXPECT_FALSE(c->ipv4ChecksumValid);
}

TEST(ErspanWire, BytesAfterTheDatagramArePadding)
{
    std::vector<uint8_t> frame = buildCopy(CopyFields{});
    // The IPv4 total length is left alone, so the six new bytes lie beyond the datagram and must
    // not end up in inner.
    frame.resize(frame.size() + 6, 0);
    std::string why;
    const auto c = decodeErspan(frame, &why);
    ASSERT_TRUE(c) << why;
    EXPECT_EQ(c->padding, 6u);
    EXPECT_EQ(c->inner, test::innerFrame());
}

TEST(ErspanWire, StrippedTagIsTheOuterTagAndAThirdIsRefused)
{
    const std::vector<uint8_t> untagged = buildCopy(CopyFields{});
    std::string why;
    // 0x2064 splits into VID 0x064 = 100 and PCP 1; the frame's own bytes carry no tag.
    const auto c = decodeErspan(untagged, uint16_t{0x2064}, &why);
    ASSERT_TRUE(c) << why;
    EXPECT_EQ(c->outerVlanId(), 100);
    EXPECT_EQ(c->outerVlanPcp(), 1);

    CopyFields tagged;
    tagged.vlanTci = uint16_t{5};
    // One tag in the bytes and one from the caller make two.
    EXPECT_FALSE(decodeErspan(buildCopy(tagged), uint16_t{0x2064}, &why));
    EXPECT_NE(why.find("second outer VLAN tag"), std::string::npos) << why;
}

TEST(ErspanWire, GreKeyAndChecksumWordsAreSkipped)
{
    CopyFields fields;
    fields.greFlags = 0x1000 | 0x2000 | 0x8000;  // C, K and S
    std::vector<uint8_t> frame = buildCopy(fields);
    // The builder writes only the sequence word: put the checksum and key
    // words in front of it (IPv4 total length grows by 8).
    const uint8_t words[8] = {0, 0, 0, 0, 0xCA, 0xFE, 0xBE, 0xEF};
    // 14 of Ethernet, 20 of IPv4 and 4 of GRE flags and protocol: the words land right before the
    // sequence number, in the order checksum, key, sequence.
    frame.insert(frame.begin() + 38, words, words + 8);
    // Byte 17 is the low half of the total length. Only that half is raised, so the old value plus
    // 8 has to stay under 256.
    frame[17] = static_cast<uint8_t>(frame[17] + 8);
    std::string why;
    const auto c = decodeErspan(frame, &why);
    ASSERT_TRUE(c) << why;
    EXPECT_EQ(c->greKey, 0xCAFEBEEFu);
    EXPECT_EQ(c->sequence, 0u);
    EXPECT_FALSE(c->ipv4ChecksumValid);  // the length changed under it
}

TEST(ErspanWire, TypeIIIHeaderWithPlatformSubheader)
{
    std::vector<uint8_t> frame = buildCopy(CopyFields{});
    frame[36] = 0x22;  // GRE protocol 0x22EB
    frame[37] = 0xEB;
    // ver 2, vlan 9 | cos 6, bso 1, T, session 5 | timestamp | sgt | p 1, ft 3, hw 0x15,
    // d 1, gra 2, o 1 | the platform subheader.
    const std::vector<uint8_t> header = {0x20, 0x09, 0xCC, 0x05, 0x01, 0x02, 0x03, 0x04, 0xAB, 0xCD,
                                         0x8D, 0x5D, 1,    2,    3,    4,    5,    6,    7,    8};
    // Swaps the 8-byte type II header for 20 bytes, 12 fixed and 8 of subheader; the datagram thus
    // grows by 12, which the total length below must follow.
    frame.erase(frame.begin() + 42, frame.begin() + 50);
    frame.insert(frame.begin() + 42, header.begin(), header.end());
    frame[17] = static_cast<uint8_t>(frame[17] + 12);
    std::string why;
    const auto c = decodeErspan(frame, &why);
    ASSERT_TRUE(c) << why;
    EXPECT_EQ(c->erspanType, 3);
    EXPECT_EQ(c->version, 2);
    EXPECT_EQ(c->vlan, 9);
    // 0xCC05 is 110 01 1 0000000101: cos 6, bso 1, T set, session 5.
    EXPECT_EQ(c->cos, 6);
    EXPECT_EQ(c->bso, 1);
    EXPECT_TRUE(c->truncated);
    EXPECT_EQ(c->sessionId, 5);
    EXPECT_EQ(c->timestamp, 0x01020304u);
    EXPECT_EQ(c->sgt, 0xABCD);
    // 0x8D5D is 1 00011 010101 1 10 1: p, ft 3, hw 0x15, d, gra 2, and the O bit that announces
    // the subheader.
    EXPECT_TRUE(c->p);
    EXPECT_EQ(c->ft, 3);
    EXPECT_EQ(c->hwId, 0x15);
    EXPECT_TRUE(c->direction);
    EXPECT_EQ(c->granularity, 2);
    ASSERT_TRUE(c->platformSubheader);
    EXPECT_EQ((*c->platformSubheader)[7], 8);
    // Shows that the cursor passed all 20 bytes: stopping after the fixed 12 would leave the
    // subheader at the front of inner.
    EXPECT_EQ(c->inner, test::innerFrame());
}

std::string scratchFile(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps test runs going on at the same time apart; within one run each caller
    // has to pick its own name.
    return std::string(tmp != nullptr ? tmp : "/tmp") + "/erspan-wire-" +
           std::to_string(::getpid()) + "-" + name;
}

std::vector<uint8_t> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The braces pick the vector's iterator-range constructor. A file that cannot be opened gives
    // an empty vector, which then fails the comparison.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PcapFile, HeaderAndRecordsLittleEndian)
{
    const std::string path = scratchFile("layout.pcap");
    std::string why;
    // The seconds have four different bytes, so their order in the file (4, 3, 2, 1) proves
    // little-endian writing.
    ASSERT_TRUE(writePcap(path, {{{1, 2, 3}, 0x01020304, 5}}, &why)) << why;
    const std::vector<uint8_t> bytes = readAll(path);
    std::remove(path.c_str());
    // 43 bytes: a 24-byte file header, a 16-byte record header (seconds, microseconds, captured
    // length, original length) and the 3 data bytes.
    const std::vector<uint8_t> expected = {0xd4, 0xc3, 0xb2, 0xa1, 2, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0,    0,    0,    4,    0, 1, 0, 0, 0, 4, 3, 2, 1, 5, 0,
                                           0,    0,    3,    0,    0, 0, 3, 0, 0, 0, 1, 2, 3};
    EXPECT_EQ(bytes, expected);
}

TEST(PcapFile, UnwritablePathSaysWhy)
{
    std::string why;
    // The directory does not exist, so opening the file fails even for root, and the record list
    // can stay empty.
    EXPECT_FALSE(writePcap("/nonexistent-dir/x.pcap", {}, &why));
    EXPECT_NE(why.find("/nonexistent-dir/x.pcap"), std::string::npos) << why;
}

// tshark's reading of the same bytes, field by field with ours.
TEST(TsharkCheck, AgreesWithTheDecoderOnHandBuiltCopies)
{
    // The second frame covers IPv6 without a tag, next to the tagged IPv4 of kKnownCopy. The
    // sequence 0xFFFFFFFE would come out negative if either side read it as signed.
    CopyFields v6;
    v6.ipv6 = true;
    v6.dscp = 26;
    v6.ttl = 9;
    v6.sessionId = 1023;
    v6.index = 0x12345;
    v6.sequence = 0xFFFFFFFE;
    const std::vector<std::vector<uint8_t>> frames = {kKnownCopy, buildCopy(v6)};
    const std::string path = scratchFile("agree.pcap");
    std::string why;
    std::vector<PcapRecord> records;
    for (const auto& f : frames) {
        records.push_back({f, 1, 0});
    }
    ASSERT_TRUE(writePcap(path, records, &why)) << why;
    const TsharkResult seen = tsharkErspan(path);
    // Removed before the skip and the ASSERTs below, each of which leaves the test early.
    std::remove(path.c_str());
    // A machine without tshark skips the test, whereas a tshark that ran and reported an error
    // fails it.
    if (!seen.available) {
        GTEST_SKIP() << seen.reason;
    }
    ASSERT_TRUE(seen.error.empty()) << seen.error;
    // Must stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(seen.frames.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i) + ": " + seen.frames[i].protocols);
        const auto c = decodeErspan(frames[i], &why);
        ASSERT_TRUE(c) << why;
        const TsharkFrame& t = seen.frames[i];
        EXPECT_EQ(t.version, c->version);
        EXPECT_EQ(t.vlan, c->vlan);
        EXPECT_EQ(t.cos, c->cos);
        EXPECT_EQ(t.encap, c->en);
        // The tshark side holds numbers, so the decoder's booleans are turned into 1 and 0 here
        // and for DF and the checksum below.
        EXPECT_EQ(t.truncated, c->truncated ? 1u : 0u);
        EXPECT_EQ(t.spanId, c->sessionId);
        EXPECT_EQ(t.index, c->index);
        EXPECT_EQ(t.sequence, c->sequence);
        EXPECT_EQ(t.greProtocol, c->greProtocol);
        EXPECT_EQ(t.src, c->src);
        EXPECT_EQ(t.dst, c->dst);
        EXPECT_EQ(t.ttl, c->ttl);
        EXPECT_EQ(t.dscp, c->dscp);
        EXPECT_EQ(t.innerSrc, macText(c->innerSrc));
        EXPECT_EQ(t.innerDst, macText(c->innerDst));
        if (c->family == Family::ipv4) {
            EXPECT_EQ(t.df, c->df ? 1u : 0u);
            EXPECT_EQ(t.ipv4Id, c->ipv4Id);
            EXPECT_EQ(t.ipv4ChecksumStatus, c->ipv4ChecksumValid ? 1u : 0u);
        }
        // Compares presence first, so a tag seen by only one side fails. The value is compared
        // only when there is a tag, as outerVlanId() gives 0 without one and could not be told
        // from VID 0.
        EXPECT_EQ(t.outerVlanId.has_value(), c->outerVlanTci.has_value());
        if (c->outerVlanTci) {
            EXPECT_EQ(t.outerVlanId, c->outerVlanId());
        }
    }
}

}  // namespace
}  // namespace erspan_wire
