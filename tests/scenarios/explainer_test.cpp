// SPDX-License-Identifier: Apache-2.0
// The explainer on journals written by hand: each next hop's verdict is the
// answer of the call that gave it, read in the journal's order, whatever
// order that is; a next hop whose calls tell no verdict is named as such.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "explainer.h"

namespace {

using erspan_sim::Explainer;

// Builds a service call as the journal would hold it. The board has to be the one hopLines asks
// about, and the result is the answer from which the explainer derives its verdict.
sim::Call service(const std::string& name, uint32_t result, const std::string& args = "")
{
    sim::Call c;
    c.kind = sim::CallKind::Service;
    c.board = "main";
    c.name = name;
    c.args = args;
    c.result = result;
    return c;
}

// The journal keeps output arguments as raw bytes, so a record is stored as its memory image; this
// fits only types that may be copied with memcpy.
template <class Record>
sim::Bytes bytesOf(const Record& r)
{
    sim::Bytes b(sizeof r);
    std::memcpy(b.data(), &r, sizeof r);
    return b;
}

// Next hops on interfaces 10, 11, ... all valid.
sim::Call lookup(uint32_t hops)
{
    sim::Call c = service("MIRR_L3_GetAllNhpItem", hops, "flags=0");
    sim::Bytes items;
    for (uint32_t i = 0; i < hops; ++i) {
        NhpItem item{};
        item.valid = 1;
        item.nhIp = 0x0A000001u + i;
        item.ifIndex = 10 + i;
        const sim::Bytes one = bytesOf(item);
        items.insert(items.end(), one.begin(), one.end());
    }
    // The items lie back to back in one output buffer, not in one buffer each.
    c.out.push_back(items);
    return c;
}

// An answer of MIRR_L3_BindArp with a neighbour found. The port also becomes the last MAC byte, so
// bound(5) reads as "arp 00:00:00:00:00:05 port 5" and each expected line can be traced to its
// call.
sim::Call bound(uint32_t outIf, uint8_t arpType = 0)
{
    ArpEntry e{};
    e.mac[5] = static_cast<uint8_t>(outIf);
    e.outIfIndex = outIf;
    e.arpType = arpType;
    sim::Call c = service("MIRR_L3_BindArp", 0);
    c.out.push_back(bytesOf(e));
    return c;
}

// The next-hop lines of explain after the entry point and the calls.
std::vector<std::string> hopLines(const std::vector<sim::Call>& calls, uint32_t outIf = 0)
{
    // Feeds the entry point first and then the calls in the given order. The 7 in its key is the
    // observe index whose lines are requested below.
    Explainer explainer;
    sim::Call entry;
    entry.kind = sim::CallKind::Entry;
    entry.board = "main";
    entry.name = "ERSPAN_AddArp";
    entry.args = "key=(0,7)";
    explainer.take(entry);
    for (const sim::Call& c : calls) {
        explainer.take(c);
    }
    // Only the required out interface matters to these cases; 0 means that none is required, so a
    // next hop on any port may be accepted.
    PortObserveCfg cfg{};
    cfg.outIfIndex = outIf;
    std::vector<std::string> out;
    for (const std::string& line : explainer.lines("main", 7, cfg)) {
        // Other lines of the explanation are dropped, so the cases do not depend on their wording.
        if (line.rfind("next hop ", 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

// Answers shared by the cases. For the two yes-or-no services 1 is yes and 0 is no, whereas
// MIRR_L3_GetVsiIndex reports success with 0 and a failure with its code.
const sim::Call kSupported = service("MIRR_IFM_IsIfIndexSupportByErspan", 1);
const sim::Call kStopMiss = service("MIRR_L3_StopArpMiss", 0);
const sim::Call kUp = service("MIRR_IFM_IsIfIndexLinkUp", 1);
const sim::Call kDown = service("MIRR_IFM_IsIfIndexLinkUp", 0);
const sim::Call kVsi = service("MIRR_L3_GetVsiIndex", 0);
const sim::Call kNoVsi = service("MIRR_L3_GetVsiIndex", 0x1102);

// One journal and its explanation: the calls after the entry point, the required out interface or
// 0, and the complete list of next-hop lines.
struct Case {
    const char* name;
    std::vector<sim::Call> calls;
    uint32_t requiredOut;
    std::vector<std::string> lines;
};

// Printed by its name: GoogleTest would print the struct's bytes, padding included.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class ExplainerReads : public testing::TestWithParam<Case> {};

TEST_P(ExplainerReads, EachVerdictFromTheCallThatGaveIt)
{
    // Compares whole lists, so a next hop explained twice, left out or given out of order fails as
    // well as a wrong text.
    EXPECT_EQ(hopLines(GetParam().calls, GetParam().requiredOut), GetParam().lines);
}

// In the first case hop 1 uses up one call, the refused interface check; hop 2 takes four, up to
// the saved miss; hop 3 takes the remaining five and is accepted. Where the calls break off, the
// explanation stops: calls_end_before_a_verdict looks up two next hops but expects a line for the
// first only.
INSTANTIATE_TEST_SUITE_P(
    Journals, ExplainerReads,
    testing::Values(
        Case{"library_order",
             {lookup(3), service("MIRR_IFM_IsIfIndexSupportByErspan", 0), kSupported, kStopMiss,
              service("MIRR_L3_BindArp", 0x1101), service("MIRR_L3_SaveArpMissData", 0), kSupported,
              kStopMiss, bound(5), kUp, kVsi},
             0,
             {"next hop 1: via 10.0.0.1 dev 10: interface 10 not ERSPAN-capable",
              "next hop 2: via 10.0.0.2 dev 11: no ARP entry (0x1101 no neighbour): handed to "
              "learning",
              "next hop 3: via 10.0.0.3 dev 12: arp 00:00:00:00:00:05 port 5: accepted"}},
        // An order the library does not use today (the VSI asked with no
        // link check): the answers still tell.
        Case{"vsi_without_the_link_check",
             {lookup(2), kSupported, bound(4), kNoVsi, kSupported, bound(5), kDown},
             0,
             {"next hop 1: via 10.0.0.1 dev 10: arp 00:00:00:00:00:04 port 4, no VSI on "
              "interface 10 (0x1102 no VSI)",
              "next hop 2: via 10.0.0.2 dev 11: arp 00:00:00:00:00:05 port 5, port 5 down"}},
        Case{"fake_then_required_out_interface",
             {lookup(3), kSupported, kStopMiss, bound(4, ERSPAN_ARP_TYPE_FAKE), kSupported,
              kStopMiss, bound(6), kUp, kSupported, kStopMiss, bound(5), kUp, kVsi},
             5,
             {"next hop 1: via 10.0.0.1 dev 10: fake ARP entry",
              "next hop 2: via 10.0.0.2 dev 11: arp 00:00:00:00:00:06 port 6, not the required out "
              "interface 5",
              "next hop 3: via 10.0.0.3 dev 12: arp 00:00:00:00:00:05 port 5: accepted"}},
        Case{"calls_end_before_a_verdict",
             {lookup(2), kSupported, kStopMiss, bound(4), kUp},
             0,
             {"next hop 1: via 10.0.0.1 dev 10: (the calls do not follow: no verdict, none "
              "found)"}},
        Case{"another_call_where_a_verdict_was_due",
             {lookup(1), kSupported, service("MIRR_DB_WriteMirrMirrorArp", 0)},
             0,
             {"next hop 1: via 10.0.0.1 dev 10: (the calls do not follow: no verdict, "
              "MIRR_DB_WriteMirrMirrorArp found)"}},
        Case{"vsi_without_a_neighbour",
             {lookup(1), kSupported, kVsi},
             0,
             {"next hop 1: via 10.0.0.1 dev 10: (the calls do not follow: MIRR_L3_GetVsiIndex "
              "with no neighbour entry found)"}}),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

TEST(ExplainerAnswers, EachServiceAnswersInItsOwnWords)
{
    // The same number reads differently by service: 1 is "yes" for a predicate but "1 next hop"
    // for a route lookup. MIRR_GetAllocAib1ResFlag shows its plain number, and a failure code is
    // followed by its name.
    EXPECT_EQ(erspan_sim::answerWord(service("MIRR_IFM_IsIfIndexLinkUp", 0)), "no");
    EXPECT_EQ(erspan_sim::answerWord(service("MIRR_IsMmb", 1)), "yes");
    EXPECT_EQ(erspan_sim::answerWord(service("MIRR_L3_GetAllNhpItemV6", 1)), "1 next hop");
    EXPECT_EQ(erspan_sim::answerWord(service("MIRR_L3_GetAllNhpItem", 3)), "3 next hops");
    EXPECT_EQ(erspan_sim::answerWord(service("MIRR_GetAllocAib1ResFlag", 2)), "2");
    EXPECT_EQ(erspan_sim::answerWord(service("MIRR_L3_GetVsiIndex", 0x1102)), "0x1102 no VSI");
    EXPECT_TRUE(erspan_sim::isRouteLookup(service("MIRR_L3_GetAllNhpItemV6", 0)));
    EXPECT_FALSE(erspan_sim::isPredicate(service("MIRR_L3_BindArp", 0)));
}

}  // namespace
