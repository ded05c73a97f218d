// SPDX-License-Identifier: Apache-2.0
// The capture, pcap and tshark path end to end: hand-built copies sent over
// a veth pair between two namespaces the test makes, captured on the far
// end (the kernel strips the outer tag there; the capture puts it back),
// written to pcap, and read by our decoder and by tshark, which must agree.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "capture.h"
#include "erspan_wire.h"
#include "netns_lab.h"
#include "pcap_file.h"
#include "test_frames.h"
#include "tshark_check.h"

namespace erspan_wire {
namespace {

// Sends two known copies through a veth pair and compares them at each stage: as captured on both
// ends, as decoded here, and as printed by tshark. The session number marks the test's own frames,
// so that isOurCopy can pass over other traffic on the link. The captures have to be open before
// the first send. A second test checks that errors name the missing interface or namespace.
constexpr uint16_t kSession = 0x155;  // only our copies carry it

// No reason is asked for, as a frame that does not decode is simply not ours.
bool isOurCopy(const CapturedFrame& f)
{
    const auto c = decodeErspan(f.bytes, nullptr);
    return c && c->sessionId == kSession;
}

// The two copies differ in family, outer tag and truncation, so that both branches of
// expectAgreement run. The tag holds priority 5 and VLAN 321, which is 0xA141. Sequences 1 and 2
// tell the copies apart.
std::vector<std::vector<uint8_t>> copiesToSend()
{
    test::CopyFields tagged;
    tagged.vlanTci = uint16_t{(5u << 13) | 321u};
    tagged.sessionId = kSession;
    tagged.sequence = 1;
    tagged.vlan = 10;
    tagged.cos = 4;
    tagged.dscp = 8;
    tagged.ipv4Id = 0x0BAD;
    test::CopyFields v6;
    v6.ipv6 = true;
    v6.sessionId = kSession;
    v6.sequence = 2;
    v6.truncated = true;
    v6.index = 77;
    return {test::buildCopy(tagged), test::buildCopy(v6)};
}

// The tshark side is optional, and an empty optional never equals a plain number: a missing
// truncated column fails against 0 as well as 1.
void expectAgreement(const ErspanCopy& c, const TsharkFrame& t)
{
    EXPECT_EQ(t.version, c.version);
    EXPECT_EQ(t.vlan, c.vlan);
    EXPECT_EQ(t.cos, c.cos);
    EXPECT_EQ(t.encap, c.en);
    EXPECT_EQ(t.truncated, c.truncated ? 1u : 0u);
    EXPECT_EQ(t.spanId, c.sessionId);
    EXPECT_EQ(t.index, c.index);
    EXPECT_EQ(t.sequence, c.sequence);
    EXPECT_EQ(t.src, c.src);
    EXPECT_EQ(t.dst, c.dst);
    EXPECT_EQ(t.ttl, c.ttl);
    EXPECT_EQ(t.dscp, c.dscp);
    EXPECT_EQ(t.innerSrc, macText(c.innerSrc));
    EXPECT_EQ(t.innerDst, macText(c.innerDst));
    // Presence is compared first, so a tag seen by one reader alone fails here even though the
    // value check below is skipped.
    EXPECT_EQ(t.outerVlanId.has_value(), c.outerVlanTci.has_value());
    if (c.outerVlanTci) {
        EXPECT_EQ(t.outerVlanId, c.outerVlanId());
    }
    if (c.family == Family::ipv4) {
        EXPECT_EQ(t.df, c.df ? 1u : 0u);
        EXPECT_EQ(t.ipv4Id, c.ipv4Id);
        EXPECT_EQ(t.ipv4ChecksumStatus, 1u);
    }
}

TEST(WireNetns, SentCopiesCapturedAsSentAndReadAlikeByTshark)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(lab.veth("wa1", "wb1"));
    std::string why;
    auto far = PacketCapture::open(lab.routerNs(), "wb1", Direction::incoming, &why);
    ASSERT_TRUE(far) << why;
    // Watches the sending end in both directions, so that the sent frames can be seen there marked
    // as outgoing.
    auto near = PacketCapture::open(lab.switchNs(), "wa1", Direction::both, &why);
    ASSERT_TRUE(near) << why;

    const std::vector<std::vector<uint8_t>> sent = copiesToSend();
    for (const auto& frame : sent) {
        ASSERT_TRUE(sendFrame(lab.switchNs(), "wa1", frame, &why)) << why;
    }
    const auto got = far->collect(sent.size(), isOurCopy, std::chrono::seconds(5));
    const auto echoed = near->collect(sent.size(), isOurCopy, std::chrono::seconds(5));
    // The sizes are asserted because the loop below indexes both captures by the position in sent.
    ASSERT_EQ(got.size(), sent.size()) << far->seen() << " frames seen";
    ASSERT_EQ(echoed.size(), sent.size()) << near->seen() << " frames seen";
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(got[i].bytes, sent[i]) << "frame " << i;
        EXPECT_FALSE(got[i].outgoing);
        EXPECT_TRUE(echoed[i].outgoing);
        EXPECT_EQ(echoed[i].bytes, sent[i]) << "frame " << i;
    }
    // veth takes the tag out on receive: it came back through the aux data.
    ASSERT_TRUE(got[0].strippedTci);
    EXPECT_EQ(*got[0].strippedTci, (5u << 13) | 321u);
    EXPECT_FALSE(got[1].strippedTci);

    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps runs at the same time from writing to one file.
    const std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/erspan-wire-netns-" +
                             std::to_string(::getpid()) + ".pcap";
    ASSERT_TRUE(writePcap(path, pcapRecords(got), &why)) << why;
    const TsharkResult seen = tsharkErspan(path);
    // Removed before the assertions on the result, since a failed ASSERT or a skip leaves the test
    // at once.
    std::remove(path.c_str());
    // The capture checks above have already run by now; without tshark just the comparison of the
    // two readers is left out.
    if (!seen.available) {
        GTEST_SKIP() << seen.reason;
    }
    ASSERT_TRUE(seen.error.empty()) << seen.error;
    ASSERT_EQ(seen.frames.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i) + ": " + seen.frames[i].protocols);
        const auto c = decodeErspan(got[i].bytes, &why);
        ASSERT_TRUE(c) << why;
        expectAgreement(*c, seen.frames[i]);
    }
}

TEST(WireNetns, MissingInterfaceOrNamespaceSaysWhich)
{
    NETNS_LAB_OR_SKIP(lab);
    std::string why;
    EXPECT_FALSE(PacketCapture::open(lab.switchNs(), "no-such-if", Direction::both, &why));
    EXPECT_NE(why.find("no-such-if"), std::string::npos) << why;
    // The interface name is an ordinary one, so the text to look for is the namespace.
    EXPECT_FALSE(sendFrame("erspan-no-such-ns", "lo", test::innerFrame(), &why));
    EXPECT_NE(why.find("erspan-no-such-ns"), std::string::npos) << why;
}

}  // namespace
}  // namespace erspan_wire
