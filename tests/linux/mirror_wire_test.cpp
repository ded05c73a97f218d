// SPDX-License-Identifier: Apache-2.0
// erspan-agent mirroring for real: marked frames go into a mirrored port,
// the copies are captured where the library's answer sends them (the
// router's side of the out port) and read back by the test's own decoder
// (wire/erspan_wire.h) and by Debian's tshark.
//
//   router ns  h0 ---- s0  switch ns  a1 ---- b1  router ns (10.1.0.1)
//                                     a2 ---- b2  router ns (10.2.0.1)
//
// The frames enter s0 from h0 (rx) or leave s0 from the switch (tx).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "agent_process.h"
#include "erspanctl_run.h"
#include "erspan_linux/netns.h"
#include "json_schema_check.h"
#include "scratch_dir.h"
#include "two_gateways.h"
#include "wire/capture.h"
#include "wire/erspan_wire.h"
#include "wire/pcap_file.h"
#include "wire/tshark_check.h"

namespace {

using erspan_wire::CapturedFrame;
using erspan_wire::ErspanCopy;
using netns_lab::NetnsLab;

// The default limit of copiesOf. Tests that ask for one copy more than they expect use it up in
// full, which gives a surplus copy time to show itself.
constexpr auto kCopiesArrive = std::chrono::milliseconds(1500);

// A frame of the local experimental ethertype carrying "ERSPAN-TEST n".
std::vector<uint8_t> markedFrame(uint32_t n, size_t size = 64)
{
    // Both MACs and the ethertype take 14 bytes, so the mark starts at offset 14, where isMarked
    // looks for it.
    std::vector<uint8_t> f = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02,
                              0x00, 0x5e, 0x10, 0x00, 0x01, 0x88, 0xb5};
    // The space after the number ends it, so the text for frame 1 is not the beginning of the text
    // for frame 10.
    const std::string mark = "ERSPAN-TEST " + std::to_string(n) + " ";
    f.insert(f.end(), mark.begin(), mark.end());
    // Each filler byte is its own offset, modulo 256, so a shifted or missing byte in a copy shows
    // up in a comparison. For n = 0 and size 64 the mark ends at offset 28, and the filler runs
    // from 28 to 63. A size smaller than header and mark adds nothing and cuts nothing.
    while (f.size() < size) {
        f.push_back(static_cast<uint8_t>(f.size()));
    }
    return f;
}

// A gratuitous ARP request from h0's side.
std::vector<uint8_t> arpFrame()
{
    // The frame carries no mark, so isMarked and carriesAMark both refuse it. Its own test
    // compares the whole inner frame instead.
    return {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02, 0x00, 0x5e, 0x10, 0x00, 0x02, 0x08,
            0x06, 0x00, 0x01, 0x08, 0x00, 0x06, 0x04, 0x00, 0x01, 0x02, 0x00, 0x5e, 0x10,
            0x00, 0x02, 10,   5,    0,    2,    0,    0,    0,    0,    0,    0,    10,
            5,    0,    2,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
            0,    0,    0,    0,    0,    0,    0,    0,    0,    0};
}

class Portfile {
public:
    explicit Portfile(const std::string& dir, const std::string& text) : path_(dir + "/ports.txt")
    {
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the path is handed to the agent.
        std::ofstream(path_) << text;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The network, the agent running on it, and erspanctl to talk to it.
class MirrorLab {
public:
    // Keeps a reference, so the namespaces' owner must outlive this object.
    explicit MirrorLab(NetnsLab& lab) : lab_(lab) {}

    bool build() { return netns_lab::makeTwoGatewaysAndAQuietPort(lab_); }
    // Starts the agent on ports (its file's text) and waits for observe ob's
    // copies to be programmed.
    ::testing::AssertionResult start(const std::string& ports, uint32_t ob)
    {
        // The port file has to exist before the agent starts, because its path is the last
        // argument below.
        file_ = std::make_unique<Portfile>(scratch_.path(), ports);
        std::vector<std::string> args = scratch_.agentArgs();
        // The JSON option matters to this class: sending() and stopAndCheck() both read the
        // agent's output as JSON lines.
        args.insert(args.end(), {"--netns", lab_.switchNs(), "--socket", socket(), "--period",
                                 "100", "--json", file_->path()});
        agent_ = std::make_unique<netns_lab::AgentProcess>(args);
        if (!agent_->started()) {
            return ::testing::AssertionFailure() << "erspan-agent did not start";
        }
        // Waiting for the event keeps a test from sending frames before the mirror is in place,
        // when they would go uncopied. An agent that never reports it is shown with its own error
        // output.
        if (!sending(ob)) {
            return ::testing::AssertionFailure() << "observe " << ob << " never sent copies\n"
                                                 << agent_->errors();
        }
        return ::testing::AssertionSuccess();
    }
    // The next "copies" event of ob that says it sends (or not) through out.
    bool sending(uint32_t ob, const std::string& out = "", bool on = true)
    {
        return agent_
            ->lineMatching(
                [&](const std::string& line) {
                    // With exceptions turned off, a line that is not JSON gives a discarded value,
                    // which the is_object test below rejects, so such lines are passed over.
                    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
                    // The default for a missing "sending" key is the opposite of what is wanted,
                    // so an event without the key does not match in either direction. An empty out
                    // accepts any out port.
                    return j.is_object() && j.value("event", "") == "copies" &&
                           j.value("ob", 0u) == ob && j.value("sending", !on) == on &&
                           (out.empty() || j.value("out-dev", "") == out);
                },
                std::chrono::seconds(10))
            .has_value();
    }
    netns_lab::Output ctl(const std::string& command) { return ctl_.run(command); }
    // SIGTERM, a clean exit, and every JSON line the agent and erspanctl
    // printed valid against the schema.
    void stopAndCheck()
    {
        agent_->signal(SIGTERM);
        // The lines are read after the process has ended, so what it prints while shutting down is
        // checked too.
        EXPECT_EQ(agent_->wait(std::chrono::seconds(10)), 0) << agent_->errors();
        std::vector<std::string> lines = agent_->lines();
        lines.insert(lines.end(), ctl_.answers().begin(), ctl_.answers().end());
        EXPECT_TRUE(netns_lab::followTheAgentSchema(lines));
    }
    // Must stay the same path as the one ctl_ is built with below, or the agent would listen where
    // erspanctl does not call.
    std::string socket() const { return scratch_.path() + "/ctl.sock"; }
    netns_lab::AgentProcess& agent() { return *agent_; }
    const netns_lab::ScratchDir& scratch() const { return scratch_; }

    // Frames into s0 from the host side (rx) or out of s0 from the switch (tx).
    void sendRx(const std::vector<uint8_t>& f)
    {
        // h0 is the far end of the pair, so what it transmits is received by s0.
        std::string why;
        EXPECT_TRUE(erspan_wire::sendFrame(lab_.routerNs(), "h0", f, &why)) << why;
    }
    void sendTx(const std::vector<uint8_t>& f)
    {
        // Sent on s0 itself in the switch's namespace, so the frame leaves through the mirrored
        // port.
        std::string why;
        EXPECT_TRUE(erspan_wire::sendFrame(lab_.switchNs(), "s0", f, &why)) << why;
    }

private:
    NetnsLab& lab_;
    // The order of these members counts. ctl_ takes its path from scratch_, so scratch_ must be
    // built first; agent_ comes last and is therefore destroyed first, while the directory object
    // is still there.
    netns_lab::ScratchDir scratch_;
    std::unique_ptr<Portfile> file_;
    netns_lab::Erspanctl ctl_{scratch_.path() + "/ctl.sock"};
    std::unique_ptr<netns_lab::AgentProcess> agent_;
};

std::unique_ptr<erspan_wire::PacketCapture> captureAt(NetnsLab& lab, const std::string& rtIf)
{
    std::string why;
    // Capturing incoming frames at the router's side takes what came over the link and leaves out
    // what the router itself sends there. The capture must be opened before the frames are sent,
    // or early copies are missed.
    auto cap = erspan_wire::PacketCapture::open(lab.routerNs(), rtIf,
                                                erspan_wire::Direction::incoming, &why);
    EXPECT_NE(cap, nullptr) << why;
    return cap;
}

// The ERSPAN copies of session ob among what was captured, decoded.
struct Copies {
    // The two vectors run in parallel: decoded[i] is the reading of frames[i]. Tests rely on this
    // when they pair a length or a pcap record with its fields.
    std::vector<CapturedFrame> frames;
    std::vector<ErspanCopy> decoded;
};

Copies copiesOf(erspan_wire::PacketCapture& cap, uint32_t ob, size_t count,
                std::chrono::milliseconds limit = kCopiesArrive)
{
    Copies out;
    // Frames that do not decode, or that belong to another session, do not count towards the
    // number asked for. The result may hold fewer copies when the limit comes first.
    out.frames = cap.collect(
        count,
        [&](const CapturedFrame& f) {
            const auto copy = erspan_wire::decodeErspan(f.bytes, nullptr);
            return copy && copy->sessionId == ob;
        },
        limit);
    for (const CapturedFrame& f : out.frames) {
        std::string why;
        // The dereference needs no check, because the filter above has already decoded these same
        // bytes.
        out.decoded.push_back(*erspan_wire::decodeErspan(f.bytes, &why));
    }
    return out;
}

bool isMarked(const std::vector<uint8_t>& inner)
{
    static const std::string mark = "ERSPAN-TEST ";
    // The length test comes first, so the comparison stays inside the frame: 14 bytes of header
    // and 12 of mark need more than 26 bytes.
    return inner.size() > 14 + mark.size() &&
           std::equal(mark.begin(), mark.end(), inner.begin() + 14);
}

TEST(MirrorWire, CopiesCarryTheResolvedPathAndTheFrameByteForByteInEachDirection)
{
    NETNS_LAB_OR_SKIP(lab);
    MirrorLab m(lab);
    ASSERT_TRUE(m.build());
    ASSERT_TRUE(
        m.start("observe add 7 dip 10.9.0.9 sip 192.0.2.1 ecmp-mark 1 ttl 33 dscp 10\n"
                "mirror add s0 observe 7 rx\n",
                7));
    const std::string a1 = lab.switchMac("a1");
    const std::string b1 = lab.routerMac("b1");
    const uint32_t s0 = lab.ifIndex("s0");
    const struct {
        const char* dir;
        bool rx, tx;
    } rows[] = {{"rx", true, false}, {"tx", false, true}, {"both", true, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.dir);
        // Repeating the command for the same port and session changes the direction while the
        // agent runs. The new direction replaces the old one: after the rx row, the tx row expects
        // no copies of received frames.
        const netns_lab::Output set = m.ctl(std::string("mirror add s0 observe 7 ") + row.dir);
        ASSERT_EQ(set.status, 0) << set.text;
        // A fresh capture per row, opened after the direction is set, keeps copies from the row
        // before out of this row's count.
        auto cap = captureAt(lab, "b1");
        ASSERT_NE(cap, nullptr);
        std::vector<std::vector<uint8_t>> expected;
        for (uint32_t n = 0; n < 4; ++n) {
            // Numbers and lengths differ between the directions (0 to 3 with 64 bytes, 100 to 103
            // with 80), so a copy of the wrong one cannot pass for the right one.
            const std::vector<uint8_t> rx = markedFrame(n);
            const std::vector<uint8_t> tx = markedFrame(100 + n, 80);
            // Both frames are sent in every row, even where one direction is not mirrored. A copy
            // of the unmirrored one would then break the count below.
            m.sendRx(rx);
            m.sendTx(tx);
            if (row.rx) {
                expected.push_back(rx);
            }
            if (row.tx) {
                expected.push_back(tx);
            }
        }
        // Asks for one more than expected, so that a surplus copy is collected too: the rx row
        // expects 4 and asks for 5, the row with both directions expects 8 and asks for 9.
        const Copies got = copiesOf(*cap, 7, expected.size() + 1);
        std::vector<ErspanCopy> marked;
        for (const ErspanCopy& c : got.decoded) {
            // Other traffic crossing s0, such as the kernel's own, may be mirrored as well. It is
            // set aside here, and the marked copies are compared in the order sent.
            if (isMarked(c.inner)) {
                marked.push_back(c);
            }
        }
        ASSERT_EQ(marked.size(), expected.size()) << "copies of the marked frames";
        for (size_t i = 0; i < marked.size(); ++i) {
            const ErspanCopy& c = marked[i];
            EXPECT_EQ(erspan_wire::macText(c.outerDst), b1) << "the router's real MAC";
            EXPECT_EQ(erspan_wire::macText(c.outerSrc), a1) << "the out port's MAC";
            EXPECT_EQ(c.family, erspan_wire::Family::ipv4);
            EXPECT_EQ(c.src, "192.0.2.1");
            EXPECT_EQ(c.dst, "10.9.0.9");
            EXPECT_EQ(c.ttl, 33);
            EXPECT_EQ(c.dscp, 10);
            EXPECT_TRUE(c.df);
            EXPECT_TRUE(c.ipv4ChecksumValid);
            EXPECT_EQ(c.greFlags, erspan_wire::kGreFlagSequence);
            EXPECT_EQ(c.greProtocol, erspan_wire::kGreProtoErspanII);
            EXPECT_EQ(c.version, 1);
            EXPECT_EQ(c.sessionId, 7);
            // The index field names the mirrored port by its interface index, not the port the
            // copy leaves through.
            EXPECT_EQ(c.index, s0);
            EXPECT_EQ(c.en, 0) << "untagged originals";
            EXPECT_FALSE(c.truncated);
            EXPECT_EQ(c.inner, expected[i]) << "copy " << i;
        }
        // Runs over every decoded copy and not just the marked ones, because a copy of other
        // traffic takes a sequence number too and would look like a gap.
        for (size_t i = 1; i < got.decoded.size(); ++i) {
            EXPECT_EQ(got.decoded[i].sequence, got.decoded[i - 1].sequence + 1)
                << "consecutive sequence numbers";
        }
    }
    m.stopAndCheck();
}

TEST(MirrorWire, AnIpv6DestinationGetsAnIpv6OuterHeaderAndArpIsMirroredToo)
{
    NETNS_LAB_OR_SKIP(lab);
    MirrorLab m(lab);
    ASSERT_TRUE(m.build());
    ASSERT_TRUE(
        m.start("observe add 8 dip 2001:db8:9::9 sip 2001:db8::1 dscp 46\n"
                "mirror add s0 observe 8\n",
                8));
    auto cap = captureAt(lab, "b1");
    ASSERT_NE(cap, nullptr);
    const std::vector<uint8_t> arp = arpFrame();
    m.sendRx(arp);
    // One copy is asked for and one frame was sent, so the collection can end as soon as the copy
    // arrives.
    const Copies got = copiesOf(*cap, 8, 1);
    ASSERT_EQ(got.decoded.size(), 1u);
    const ErspanCopy& c = got.decoded.front();
    EXPECT_EQ(c.family, erspan_wire::Family::ipv6);
    EXPECT_EQ(c.src, "2001:db8::1");
    EXPECT_EQ(c.dst, "2001:db8:9::9");
    EXPECT_EQ(c.ttl, 64) << "the default hop limit";
    EXPECT_EQ(c.dscp, 46);
    EXPECT_EQ(erspan_wire::macText(c.outerDst), lab.routerMac("b1"));
    EXPECT_EQ(c.inner, arp) << "the ARP frame as it was";
    m.stopAndCheck();
}

// The captured copies go through a pcap file to tshark, and its reading is compared field by field
// with that of the test's decoder. A mistake the decoder shares with the agent's encoding would
// show here.
TEST(MirrorWire, TsharkDecodesTheCopiesAsOurReaderDoes)
{
    NETNS_LAB_OR_SKIP(lab);
    MirrorLab m(lab);
    ASSERT_TRUE(m.build());
    ASSERT_TRUE(
        m.start("observe add 9 dip 10.9.0.9 sip 192.0.2.1 ttl 40\n"
                "mirror add s0 observe 9 both\n",
                9));
    auto cap = captureAt(lab, "b1");
    ASSERT_NE(cap, nullptr);
    for (uint32_t n = 0; n < 3; ++n) {
        m.sendRx(markedFrame(n));
        m.sendTx(markedFrame(50 + n));
    }
    m.sendRx(arpFrame());
    // Three frames in each direction and one ARP frame make 7.
    const Copies got = copiesOf(*cap, 9, 7);
    ASSERT_GE(got.frames.size(), 7u);
    const std::string pcap = m.scratch().path() + "/copies.pcap";
    std::string why;
    // Records are written in capture order, which lets frame i of tshark's answer be compared with
    // decoded copy i.
    ASSERT_TRUE(erspan_wire::writePcap(pcap, erspan_wire::pcapRecords(got.frames), &why)) << why;
    const erspan_wire::TsharkResult tshark = erspan_wire::tsharkErspan(pcap);
    if (!tshark.available) {
        // Without tshark there is nothing to compare with, so the test ends here as skipped and
        // stopAndCheck is not reached.
        GTEST_SKIP() << "tshark: " << tshark.reason;
    }
    ASSERT_EQ(tshark.error, "");
    // Fatal, because the loop indexes both lists with the same i.
    ASSERT_EQ(tshark.frames.size(), got.decoded.size());
    for (size_t i = 0; i < got.decoded.size(); ++i) {
        SCOPED_TRACE("copy " + std::to_string(i));
        const ErspanCopy& ours = got.decoded[i];
        const erspan_wire::TsharkFrame& theirs = tshark.frames[i];
        EXPECT_NE(theirs.protocols.find("gre:erspan:eth"), std::string::npos) << theirs.protocols;
        EXPECT_EQ(theirs.version, 1u) << "ERSPAN type II";
        EXPECT_EQ(theirs.spanId, ours.sessionId);
        EXPECT_EQ(theirs.index, ours.index);
        EXPECT_EQ(theirs.sequence, ours.sequence);
        EXPECT_EQ(theirs.truncated, 0u);
        EXPECT_EQ(theirs.src, "192.0.2.1");
        EXPECT_EQ(theirs.dst, "10.9.0.9");
        EXPECT_EQ(theirs.ttl, 40u);
        EXPECT_EQ(theirs.df, 1u);
        EXPECT_EQ(theirs.ipv4ChecksumStatus, 1u) << "a correct header checksum";
        EXPECT_EQ(theirs.innerSrc, erspan_wire::macText(ours.innerSrc));
        EXPECT_EQ(theirs.innerDst, erspan_wire::macText(ours.innerDst));
    }
    m.stopAndCheck();
}

// The marked frame n with an 802.1Q (or 802.1ad) tag after its MACs.
std::vector<uint8_t> taggedFrame(uint32_t n, uint16_t tpid, uint16_t tci)
{
    std::vector<uint8_t> f = markedFrame(n);
    // Both fields go out in network byte order, high byte first: 0x8100 and 0x6064 give 81 00 60
    // 64.
    const uint8_t tag[4] = {static_cast<uint8_t>(tpid >> 8), static_cast<uint8_t>(tpid),
                            static_cast<uint8_t>(tci >> 8), static_cast<uint8_t>(tci)};
    // Offset 12 is just behind the two 6-byte MACs. The frame's own ethertype moves to offset 16
    // and a 64-byte frame becomes 68 bytes long.
    f.insert(f.begin() + 12, tag, tag + 4);
    return f;
}

// The frame with its tag taken out, as a copy carries it when the tag
// travelled beside the frame.
std::vector<uint8_t> withoutTag(std::vector<uint8_t> f)
{
    // Removes bytes 12 to 15, the exact reverse of taggedFrame. The frame is taken by value, so
    // the caller's copy of what was sent stays whole.
    f.erase(f.begin() + 12, f.begin() + 16);
    return f;
}

bool carriesAMark(const std::vector<uint8_t>& inner)
{
    // Searches the whole frame, because the mark sits at offset 14 without a tag and at 18 with
    // one. isMarked would miss the second case.
    static const std::string mark = "ERSPAN-TEST ";
    return std::search(inner.begin(), inner.end(), mark.begin(), mark.end()) != inner.end();
}

// Where the original's tag was decides the copy's En: beside the frame (the
// kernel untags what it receives before tc ingress) is 2, the tag gone from
// the inner frame and carried in VLAN and CoS; inside the frame (a tagged
// frame a packet socket sends, seen at tc egress) is 3, the frame as it was.
// Untagged frames (En 0) are the first test's.
TEST(MirrorWire, ATaggedFramesCopySaysWhereItsTagWasAndCarriesItsVlanAndCos)
{
    NETNS_LAB_OR_SKIP(lab);
    MirrorLab m(lab);
    ASSERT_TRUE(m.build());
    ASSERT_TRUE(
        m.start("observe add 6 dip 10.9.0.9 sip 192.0.2.1\nmirror add s0 observe 6 both\n", 6));
    const struct {
        const char* name;
        bool rx;
        // VLAN is the low 12 bits of the TCI and CoS the top 3. 0x6064 is VLAN 100 with CoS 3,
        // 0xA0C8 is 200 with 5, and 0xEFFF is 4095 with 7, the largest value of both fields.
        uint16_t tpid, tci;
        uint16_t vlan;
        uint8_t cos, en;
        bool tagInside;
    } rows[] = {
        {"rx 802.1Q, stripped on receive", true, 0x8100, 0x6064, 100, 3, 2, false},
        {"tx 802.1Q, in the frame", false, 0x8100, 0xA0C8, 200, 5, 3, true},
        {"tx 802.1ad, in the frame", false, 0x88A8, 0xEFFF, 4095, 7, 3, true},
    };
    // Runs on across the rows, so no two frames carry the same number: the rows send 200 and 201,
    // 202 and 203, 204 and 205.
    uint32_t n = 0;
    // Gathers the marked copies of all rows, with their decoded form beside them in the same
    // order, for a single tshark run at the end.
    std::vector<CapturedFrame> all;
    std::vector<ErspanCopy> ours;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto cap = captureAt(lab, "b1");
        ASSERT_NE(cap, nullptr);
        std::vector<std::vector<uint8_t>> sent;
        for (int i = 0; i < 2; ++i, ++n) {
            sent.push_back(taggedFrame(200 + n, row.tpid, row.tci));
            if (row.rx) {
                m.sendRx(sent.back());
            } else {
                m.sendTx(sent.back());
            }
        }
        const Copies got = copiesOf(*cap, 6, sent.size() + 1);
        std::vector<ErspanCopy> marked;
        for (size_t i = 0; i < got.decoded.size(); ++i) {
            // The frame and its decoded form are added together, which keeps the two lists in step
            // even when other copies are passed over.
            if (carriesAMark(got.decoded[i].inner)) {
                marked.push_back(got.decoded[i]);
                all.push_back(got.frames[i]);
                ours.push_back(got.decoded[i]);
            }
        }
        ASSERT_EQ(marked.size(), sent.size()) << "copies of the tagged frames";
        for (size_t i = 0; i < marked.size(); ++i) {
            const ErspanCopy& c = marked[i];
            EXPECT_EQ(c.en, row.en) << "copy " << i;
            EXPECT_EQ(c.vlan, row.vlan) << "copy " << i;
            EXPECT_EQ(c.cos, row.cos) << "copy " << i;
            EXPECT_FALSE(c.outerVlanTci.has_value()) << "the original's tag is not the copy's";
            EXPECT_EQ(c.sessionId, 6);
            EXPECT_FALSE(c.truncated);
            EXPECT_EQ(c.inner, row.tagInside ? sent[i] : withoutTag(sent[i])) << "copy " << i;
            if (!row.tagInside) {
                // The tag put back from VLAN and CoS gives the frame sent.
                const uint16_t tci = static_cast<uint16_t>((c.cos << 13) | c.vlan);
                std::vector<uint8_t> back = c.inner;
                // CoS 3 shifted up by 13 is 0x6000, and with VLAN 100 that is 0x6064, the TCI
                // sent. The copy does not carry the tag's type, so 0x8100 is written here; it
                // suits the one row whose tag is removed.
                const uint8_t tag[4] = {0x81, 0x00, static_cast<uint8_t>(tci >> 8),
                                        static_cast<uint8_t>(tci)};
                back.insert(back.begin() + 12, tag, tag + 4);
                EXPECT_EQ(back, sent[i]) << "copy " << i;
            }
        }
    }

    // tshark reads the same VLAN, CoS and En.
    const std::string pcap = m.scratch().path() + "/tagged.pcap";
    std::string why;
    ASSERT_TRUE(erspan_wire::writePcap(pcap, erspan_wire::pcapRecords(all), &why)) << why;
    const erspan_wire::TsharkResult tshark = erspan_wire::tsharkErspan(pcap);
    // A missing tshark does not skip this test: the checks against the test's own decoder have
    // already run, and the agent still has to be stopped and checked.
    if (tshark.available) {
        ASSERT_EQ(tshark.error, "");
        ASSERT_EQ(tshark.frames.size(), ours.size());
        for (size_t i = 0; i < ours.size(); ++i) {
            SCOPED_TRACE("copy " + std::to_string(i));
            EXPECT_EQ(tshark.frames[i].vlan, ours[i].vlan);
            EXPECT_EQ(tshark.frames[i].cos, ours[i].cos);
            EXPECT_EQ(tshark.frames[i].encap, ours[i].en);
            EXPECT_EQ(tshark.frames[i].innerSrc, erspan_wire::macText(ours[i].innerSrc));
        }
    } else {
        std::printf("tshark not checked: %s\n", tshark.reason.c_str());
    }
    m.stopAndCheck();
}

// One agent runs through a chain of changes, and each stage starts from the state the one before
// left. b1 stays down from the second stage on, so the later copies are looked for at b2.
TEST(MirrorWire, CopiesFollowALinkDownAMacMovingAndBackAndStopWhenUnresolvedAndAfterStop)
{
    NETNS_LAB_OR_SKIP(lab);
    MirrorLab m(lab);
    ASSERT_TRUE(m.build());
    ASSERT_TRUE(
        m.start("observe add 7 dip 10.9.0.9 sip 192.0.2.1 ecmp-mark 1\n"
                "mirror add s0 observe 7 rx\n",
                7));
    // Opens the capture before sending, then returns at most one decoded copy. An empty result
    // means none came within the default limit.
    const auto oneCopyAt = [&](const std::string& rtIf, uint32_t n) {
        auto cap = captureAt(lab, rtIf);
        m.sendRx(markedFrame(n));
        return copiesOf(*cap, 7, 1).decoded;
    };
    // Shows that copies do leave through the first next hop to begin with, so that finding them at
    // b2 later is a real move.
    ASSERT_EQ(oneCopyAt("b1", 1).size(), 1u);

    // The first next hop's link goes: the copies move to the second.
    ASSERT_TRUE(lab.rt("link set b1 down"));
    // Waits for the agent to report the new out port. A frame sent earlier could still be handled
    // by the old path.
    ASSERT_TRUE(m.sending(7, "a2"));
    const std::vector<ErspanCopy> moved = oneCopyAt("b2", 2);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(erspan_wire::macText(moved[0].outerDst), lab.routerMac("b2"));
    EXPECT_EQ(erspan_wire::macText(moved[0].outerSrc), lab.switchMac("a2"));

    // The router's MAC on b2 moves to B, then back to A: the copies follow.
    const std::string macA = lab.routerMac("b2");
    const std::string macB = "02:00:5e:00:53:0b";
    ASSERT_TRUE(lab.rt("link set b2 address " + macB));
    // The neighbour entry is replaced by hand, so the test does not depend on when the kernel
    // would notice the router's new MAC.
    ASSERT_TRUE(lab.sw("neigh replace 10.2.0.1 dev a2 lladdr " + macB + " nud reachable"));
    // The out port stays a2 through this change, so an event naming a2 could not tell the new MAC
    // from the old. The test therefore sends a frame per attempt and looks at where its copy is
    // addressed.
    ASSERT_TRUE(netns_lab::waitFor(
        [&] {
            const auto c = oneCopyAt("b2", 3);
            return c.size() == 1 && erspan_wire::macText(c[0].outerDst) == macB;
        },
        std::chrono::seconds(5)))
        << "copies still to the old MAC";
    ASSERT_TRUE(lab.rt("link set b2 address " + macA));
    ASSERT_TRUE(lab.sw("neigh replace 10.2.0.1 dev a2 lladdr " + macA + " nud reachable"));
    // Returning to an address used before is a case of its own: an answer remembered from the
    // first time must not hide the change.
    ASSERT_TRUE(netns_lab::waitFor(
        [&] {
            const auto c = oneCopyAt("b2", 4);
            return c.size() == 1 && erspan_wire::macText(c[0].outerDst) == macA;
        },
        std::chrono::seconds(5)))
        << "copies stayed on the MAC that moved back";

    // No route: no copies anywhere, and the frames are counted as dropped.
    ASSERT_TRUE(lab.sw("route del 10.9.0.0/16"));
    ASSERT_TRUE(m.sending(7, "", false));
    // Both captures are open before the frames go out, so a copy on either path would be seen.
    auto capB1 = captureAt(lab, "b1");
    auto capB2 = captureAt(lab, "b2");
    for (uint32_t n = 0; n < 3; ++n) {
        m.sendRx(markedFrame(10 + n));
    }
    EXPECT_TRUE(copiesOf(*capB2, 7, 1, std::chrono::milliseconds(500)).frames.empty());
    // A shorter limit is enough here: this capture was already open during the 500 ms spent on the
    // other one.
    EXPECT_TRUE(copiesOf(*capB1, 7, 1, std::chrono::milliseconds(100)).frames.empty());
    const netns_lab::Output counters = m.ctl("--json show counters");
    ASSERT_EQ(counters.status, 0) << counters.text;
    const nlohmann::json answer = nlohmann::json::parse(counters.text);
    EXPECT_EQ(answer["counters"][0]["ob"], 7);
    // At least 3 and not exactly 3, since other frames crossing s0 without a route may be counted
    // as well.
    EXPECT_GE(answer["counters"][0]["dropped-unresolved"].get<uint64_t>(), 3u);

    // Stopped: nothing of the data plane is left, and nothing is copied.
    ASSERT_TRUE(lab.sw("route add 10.9.0.0/16 via 10.2.0.1 dev a2"));
    // Copies must flow again before the agent stops. Otherwise the silence checked at the end
    // would prove nothing about stopping.
    ASSERT_TRUE(m.sending(7, "a2"));
    m.stopAndCheck();
    // s0 is the mirrored port and a2 the out port in use; neither may keep the clsact qdisc that
    // tc programs hang on.
    for (const char* dev : {"s0", "a2"}) {
        EXPECT_EQ(netns_lab::run("tc -n " + lab.switchNs() + " qdisc show dev " + dev)
                      .text.find("clsact"),
                  std::string::npos)
            << dev;
    }
    struct stat st {};
    EXPECT_NE(stat((m.scratch().bpffs() + "/erspan_cc").c_str(), &st), 0) << "pins left";
    // Listens at b2, where copies went until just before the stop.
    auto after = captureAt(lab, "b2");
    m.sendRx(markedFrame(20));
    EXPECT_TRUE(copiesOf(*after, 7, 1, std::chrono::milliseconds(500)).frames.empty());
}

TEST(MirrorWire, BigFramesAreCutToTheMtuWithTheTBitAndCountedAsCaptured)
{
    NETNS_LAB_OR_SKIP(lab);
    MirrorLab m(lab);
    ASSERT_TRUE(m.build());
    ASSERT_TRUE(
        m.start("observe add 7 dip 10.9.0.9 sip 192.0.2.1\nmirror add s0 observe 7 rx\n", 7));
    auto cap = captureAt(lab, "b1");
    const std::vector<uint8_t> big = markedFrame(1, 1514);  // a full frame of a 1500-byte MTU
    // Small enough to fit with its headers, so it shows that cutting depends on the size of the
    // frame.
    const std::vector<uint8_t> small = markedFrame(2, 200);
    m.sendRx(big);
    m.sendRx(small);
    // Everything that arrives in a second: the counters must say as much.
    const Copies got = copiesOf(*cap, 7, 100, std::chrono::seconds(1));
    ASSERT_EQ(got.decoded.size(), 2u);
    const ErspanCopy& cut = got.decoded[0];
    EXPECT_TRUE(cut.truncated);
    // 1514 is the 1500-byte MTU plus the 14 bytes of the outer Ethernet header.
    EXPECT_EQ(got.frames[0].bytes.size(), 1514u) << "the copy fills the MTU, no more";
    // The MTU less 20 bytes of IPv4, 8 of GRE with its sequence number and 8 of ERSPAN leaves 1464
    // bytes for the inner frame. The last 50 of the 1514 sent are cut off.
    ASSERT_EQ(cut.inner.size(), 1500u - 20 - 8 - 8);
    EXPECT_TRUE(std::equal(cut.inner.begin(), cut.inner.end(), big.begin())) << "its head, intact";
    EXPECT_FALSE(got.decoded[1].truncated);
    EXPECT_EQ(got.decoded[1].inner, small);

    const netns_lab::Output counters = m.ctl("--json show counters");
    ASSERT_EQ(counters.status, 0) << counters.text;
    const nlohmann::json ob = nlohmann::json::parse(counters.text)["counters"][0];
    EXPECT_EQ(ob["truncated"], 1);
    uint64_t bytes = 0;
    for (const CapturedFrame& f : got.frames) {
        // The counter includes the outer Ethernet header, as the capture does. The cut copy is
        // 1514 bytes and the small one 200 + 50 = 250, so 1764 are expected.
        bytes += f.bytes.size();
    }
    EXPECT_EQ(ob["sent"], got.frames.size()) << "every copy sent was captured";
    EXPECT_EQ(ob["bytes"], bytes);
    m.stopAndCheck();
}

}  // namespace

namespace {

// A TCP stream from the switch to the host side across s0, for segmentation
// offload to make large frames of; the server reads all of it.
bool streamAcross(NetnsLab& lab, size_t bytes)
{
    // A socket belongs to the namespace it was created in, so the scope is needed just while
    // creating it; accept can run later in another thread. Listening starts before the client
    // connects, so the connection is not refused.
    int listener = -1;
    {
        erspan_linux::NetnsScope inRouter(lab.routerNs());
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(5001);
        inet_pton(AF_INET, "10.5.0.2", &addr.sin_addr);
        if (!inRouter.ok() || listener < 0 ||
            bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(listener, 1) != 0) {
            return false;
        }
    }
    size_t received = 0;
    std::thread server([&] {
        const int c = accept(listener, nullptr, nullptr);
        std::vector<char> buffer(65536);
        // Reads until the client closes or an error occurs. A failed accept leaves c negative, and
        // the loop does not start.
        for (ssize_t n = 0; c >= 0 && (n = read(c, buffer.data(), buffer.size())) > 0;) {
            received += static_cast<size_t>(n);
        }
        if (c >= 0) {
            close(c);
        }
    });
    bool sent = false;
    {
        erspan_linux::NetnsScope inSwitch(lab.switchNs());
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(5001);
        inet_pton(AF_INET, "10.5.0.2", &addr.sin_addr);
        // Bounds the send, and on Linux the connect as well, at 5 seconds, so a path that stalls
        // ends in a failed result.
        timeval limit{5, 0};
        setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        if (s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            const std::vector<char> data(bytes, 'z');
            // A send cut short by the time limit returns fewer bytes and counts as a failure.
            // MSG_NOSIGNAL turns a closed connection into an error return instead of a signal that
            // would end the test program.
            sent = send(s, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes);
        }
        if (s >= 0) {
            // Closing gives the server its end of stream. Without it the read loop, and the join
            // below, would wait on.
            close(s);
        }
    }
    // received is a plain variable written by the server thread. Joining first is what makes
    // reading it below well defined.
    server.join();
    close(listener);
    return sent && received == bytes;
}

// The parameter says whether segmentation offload is on. The same expectations must hold when the
// stack hands over large frames and when it hands over ready-cut segments.
class MirrorOffloads : public ::testing::TestWithParam<bool> {};

TEST_P(MirrorOffloads, NoCopyIsLargerThanTheMtuAndTheCountersSayWhatWasCaptured)
{
    NETNS_LAB_OR_SKIP(lab);
    if (netns_lab::run("ethtool --version").status != 0) {
        GTEST_SKIP() << "ethtool is not installed (Debian's ethtool)";
    }
    MirrorLab m(lab);
    ASSERT_TRUE(m.build());
    // Gives both ends of the s0 pair an address; streamAcross listens on and connects to 10.5.0.2.
    ASSERT_TRUE(lab.sw("addr add 10.5.0.1/24 dev s0") && lab.rt("addr add 10.5.0.2/24 dev h0"));
    const bool offloads = GetParam();
    const std::string onOff = offloads ? "on" : "off";
    // The setting is made at both ends of the pair, each in its own namespace, before the agent
    // starts.
    for (const std::string& ns : {lab.switchNs(), lab.routerNs()}) {
        const std::string dev = ns == lab.switchNs() ? "s0" : "h0";
        const netns_lab::Output set = netns_lab::run("ip netns exec " + ns + " ethtool -K " + dev +
                                                     " tso " + onOff + " gso " + onOff);
        ASSERT_EQ(set.status, 0) << set.text;
    }
    // Mirrors tx alone: the stream leaves the switch through s0, and the acknowledgements coming
    // back are not copied.
    ASSERT_TRUE(
        m.start("observe add 7 dip 10.9.0.9 sip 192.0.2.1\nmirror add s0 observe 7 tx\n", 7));
    auto cap = captureAt(lab, "b1");
    ASSERT_TRUE(streamAcross(lab, 256 * 1024));
    // The count is far above what 256 KiB can produce, so the capture runs its full two seconds
    // and can be held against the counters as a total.
    const Copies got = copiesOf(*cap, 7, 100000, std::chrono::seconds(2));
    ASSERT_FALSE(got.frames.empty());
    uint64_t bytes = 0;
    uint64_t truncated = 0;
    for (size_t i = 0; i < got.frames.size(); ++i) {
        EXPECT_LE(got.frames[i].bytes.size(), 1514u) << "copy " << i;
        bytes += got.frames[i].bytes.size();
        truncated += got.decoded[i].truncated ? 1u : 0u;
    }
    // A full segment is a 1514-byte frame, and 50 bytes of outer headers would make it 1564, so
    // such copies have to be cut even with offloads off.
    EXPECT_GT(truncated, 0u) << "full-sized segments do not fit with the headers";
    const netns_lab::Output counters = m.ctl("--json show counters");
    ASSERT_EQ(counters.status, 0) << counters.text;
    const nlohmann::json ob = nlohmann::json::parse(counters.text)["counters"][0];
    // These equalities hold just when the capture saw every copy, so a frame lost on the way to
    // the test fails here as well.
    EXPECT_EQ(ob["sent"], got.frames.size());
    EXPECT_EQ(ob["bytes"], bytes);
    EXPECT_EQ(ob["truncated"], truncated);
    EXPECT_EQ(ob["dropped"], 0);
    std::printf("offloads %s: %zu copies, %llu truncated\n", onOff.c_str(), got.frames.size(),
                static_cast<unsigned long long>(truncated));
    m.stopAndCheck();
}

// The lambda names the two runs On and Off, where gtest would otherwise number them.
INSTANTIATE_TEST_SUITE_P(Offloads, MirrorOffloads, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& row) {
                             return row.param ? "On" : "Off";
                         });

}  // namespace
