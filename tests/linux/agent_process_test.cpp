// SPDX-License-Identifier: Apache-2.0
// The erspan-agent command: --once, the running mode's early tick on a
// netlink event, the removal on SIGTERM, and the exit status 2 with a
// clear message for what it cannot run with.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "agent_process.h"
#include "scratch_dir.h"
#include "two_gateways.h"

namespace {

using netns_lab::NetnsLab;

// An observe-port file for the test, removed with it.
class PortFile {
public:
    // mkstemp creates the file and replaces the X's in name with the real suffix, so path_ is
    // copied after the call. The text goes in through a temporary stream that is flushed and
    // closed at the end of its statement, so an agent started afterwards reads the whole file.
    explicit PortFile(const std::string& text)
    {
        char name[] = "/tmp/erspan-agent-test-XXXXXX";
        const int fd = ::mkstemp(name);
        path_ = name;
        std::ofstream(path_) << text;
        if (fd >= 0) {
            ::close(fd);
        }
    }
    ~PortFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(AgentOnce, PrintsWhereEachPortGoesThenRemovesEverything)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    const PortFile ports(
        "# the mirror destinations\n"
        "observe add 7 dip 10.9.0.9 sip 192.0.2.1 ecmp-mark 1\n"
        "observe add 8 dip 2001:db8:9::9 sip 2001:db8::1\n"
        "observe add 9 dip 10.2.0.1\n");
    // Runs the agent to its end, so all three ports have been added, resolved and removed before
    // the output is looked at.
    const netns_lab::AgentRun run =
        netns_lab::runAgent({"--once", "--netns", lab.switchNs(), ports.path()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string mac1 = lab.routerMac("b1");
    const std::string mac2 = lab.routerMac("b2");
    // A VSI id is the base plus the interface index, so an a1 with index 4 is expected as kVsiBase
    // + 4. The indexes are asked from the lab because they are not the same in each run.
    const std::string vsi1 = std::to_string(erspan_linux::kVsiBase + lab.ifIndex("a1"));
    const std::string vsi2 = std::to_string(erspan_linux::kVsiBase + lab.ifIndex("a2"));
    // Learnt during --once's wait: the first answer is "unresolved", the last the route.
    EXPECT_TRUE(contains(run.out, "observe 7 dip 10.9.0.9: out a1 via 10.1.0.1 dev a1 mac " + mac1 +
                                      " vsi " + vsi1 + " tag 0 ecmp\n"))
        << run.out;
    // This statement has no ecmp-mark, and its line must end after the tag without the word ecmp.
    EXPECT_TRUE(
        contains(run.out, "observe 8 dip 2001:db8:9::9: out a1 via 2001:db8:1::1 dev a1 mac " +
                              mac1 + " vsi " + vsi1 + " tag 0\n"))
        << run.out;
    // The destination is the second gateway itself, so the next hop equals the destination and the
    // line says direct.
    EXPECT_TRUE(contains(run.out, "observe 9 dip 10.2.0.1: out a2 via 10.2.0.1 dev a2 mac " + mac2 +
                                      " vsi " + vsi2 + " tag 0 direct\n"))
        << run.out;
    // Both library calls must report 0 for each of the three ports; a removal that failed would
    // print another number and not match.
    for (const char* ob : {"7", "8", "9"}) {
        EXPECT_TRUE(contains(run.out, std::string("observe ") + ob +
                                          " removed (ERSPAN_DelArp -> 0, ERSPAN_DelAib -> 0)"))
            << run.out;
    }
}

// --explain: after each port line, why it goes there, as erspan-sim's explain
// tells it, from the kernel's answers.
TEST(AgentOnce, ExplainTellsEachNextHopsVerdictAndTheDecision)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    const PortFile ports("observe add 7 dip 10.9.0.9 sip 192.0.2.1 ecmp-mark 1\n");
    const netns_lab::AgentRun text =
        netns_lab::runAgent({"--once", "--explain", "--netns", lab.switchNs(), ports.path()});
    ASSERT_EQ(text.status, 0) << text.out << text.err;
    EXPECT_TRUE(contains(text.out, "  route: 2 next hops, flags 0\n")) << text.out;
    EXPECT_TRUE(contains(text.out, "  next hop 1: via 10.1.0.1 dev a1: arp " + lab.routerMac("b1") +
                                       " port a1: accepted\n"))
        << "interfaces named as the port line names them\n"
        << text.out;
    EXPECT_TRUE(contains(text.out, "  decision: ECMP (2 next hops, ecmp-mark 1)\n")) << text.out;
    // The kernel's mark of a next hop whose carrier went, said as the kernel says it.
    ASSERT_TRUE(lab.rt("link set b1 down"));
    // The carrier loss reaches the route asynchronously. Without this wait the agent could start
    // early and still read the next hop as usable.
    ASSERT_TRUE(netns_lab::waitFor(
        [&] {
            return lab.swOut("route show 10.9.0.0/16").text.find("linkdown") != std::string::npos;
        },
        std::chrono::seconds(5)))
        << "the kernel never marked the next hop";
    const netns_lab::AgentRun down =
        netns_lab::runAgent({"--once", "--explain", "--netns", lab.switchNs(), ports.path()});
    EXPECT_TRUE(contains(down.out,
                         "  next hop 1: via 10.1.0.1 dev a1: marked invalid (linkdown) "
                         "(valid 0)\n"))
        << down.out;

    const netns_lab::AgentRun json = netns_lab::runAgent(
        {"--once", "--explain", "--json", "--netns", lab.switchNs(), ports.path()});
    ASSERT_EQ(json.status, 0) << json.out << json.err;
    // One explain event for observe 7 that closes with either of the two sentences is enough, so
    // the flag gathers over all lines.
    bool explained = false;
    std::istringstream lines(json.out);
    for (std::string line; std::getline(lines, line);) {
        // This parse throws on text that is not JSON, so a stray print on stdout fails the test as
        // well.
        const nlohmann::json event = nlohmann::json::parse(line);
        if (event["event"] == "explain" && event["ob"] == 7) {
            explained = explained ||
                        event["lines"].back() ==
                            "refresh: re-programmed (table-sync 4, "
                            "the port removed and added again)" ||
                        event["lines"].back() == "stored and announced (table-sync 2)";
        }
    }
    EXPECT_TRUE(explained) << json.out;
}

TEST(AgentRunning, FollowsARouteChangeOnTheNetlinkEventAndRemovesAllOnSigterm)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    const PortFile ports("observe add 7 dip 10.9.0.9 sip 192.0.2.1\n");
    const netns_lab::ScratchDir scratch;
    std::vector<std::string> args = scratch.agentArgs();
    // A period far beyond the test: only the early tick can follow the change.
    args.insert(args.end(),
                {"--netns", lab.switchNs(), "--period", "600000", "--json", ports.path()});
    netns_lab::AgentProcess agent(args);
    ASSERT_TRUE(agent.started());
    const auto json = [](const std::string& line) {
        // The last argument turns a parse error into a discarded value instead of an exception.
        // Such a value is not an object, so the predicates below pass over lines that are not
        // JSON.
        return nlohmann::json::parse(line, nullptr, false);
    };
    const auto resolvedVia = [&](const std::string& gateway) {
        // The gateway is captured by value because the returned predicate outlives the call's
        // parameter.
        return [&, gateway](const std::string& line) {
            // Each field is read with a default that cannot match, so an event that lacks one is
            // skipped and does not count as resolved.
            const nlohmann::json j = json(line);
            return j.is_object() && j.value("event", "") == "observe" &&
                   j.value("nh", "") == gateway && j.value("programmed", false);
        };
    };
    // The neighbour is learnt after the miss at add, on its own netlink event.
    ASSERT_TRUE(agent.lineMatching(resolvedVia("10.1.0.1"), std::chrono::seconds(10)))
        << agent.errors();
    // The second gateway's neighbour is set before the route changes, so the port can be
    // programmed as soon as the agent sees the route. Otherwise the time measured below would
    // include learning the neighbour.
    ASSERT_TRUE(
        lab.sw("neigh replace 10.2.0.1 dev a2 lladdr " + lab.routerMac("b2") + " nud reachable"));
    // Wall-clock seconds, because the value is subtracted from the time field that the agent
    // prints in its event.
    const double changedAt =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    ASSERT_TRUE(lab.sw("route replace 10.9.0.0/16 via 10.2.0.1 dev a2"));
    // The search goes on after the line matched earlier, so the first resolution cannot be taken
    // for the move.
    const std::optional<std::string> moved =
        agent.lineMatching(resolvedVia("10.2.0.1"), std::chrono::seconds(10));
    ASSERT_TRUE(moved) << agent.errors();
    const nlohmann::json j = json(*moved);
    // The event's cause must name the route, which shows that the change itself woke the agent.
    EXPECT_NE(j.value("cause", "").find("route"), std::string::npos) << j.dump();
    EXPECT_EQ(j.value("out-dev", ""), "a2");
    std::printf("route change to re-programmed observe port: %.1f ms (includes ip(8) itself)\n",
                (j.value("time", 0.0) - changedAt) * 1000.0);

    agent.signal(SIGTERM);
    // wait() also drains the pipes, so it has to come before lines() is read; otherwise the events
    // printed during the removal could be missing.
    EXPECT_EQ(agent.wait(std::chrono::seconds(10)), 0) << agent.errors();
    bool removed = false;
    for (const std::string& line : agent.lines()) {
        const nlohmann::json r = json(line);
        // The results default to 1, so a removed event without them does not pass for a success.
        removed = removed || (r.is_object() && r.value("event", "") == "removed" &&
                              r.value("del-arp", 1) == 0 && r.value("del-aib", 1) == 0);
    }
    EXPECT_TRUE(removed) << "ERSPAN_DelArp and ERSPAN_DelAib on SIGTERM";
}

TEST(AgentErrors, AFileThatIsNotObservePortsExitsTwoBeforeTouchingTheKernel)
{
    const PortFile ports("observe add 7 dip 10.9.0.9\nroute add 10.0.0.0/8 via 10.1.0.1 dev 3\n");
    // Needs no lab, since the file is refused first. The first statement is good and the second is
    // not, so the message must carry line number 2.
    const netns_lab::AgentRun run = netns_lab::runAgent({"--once", ports.path()});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(contains(run.err, ports.path() + ":2: route add 10.0.0.0/8 via 10.1.0.1 dev 3\n"
                                                 "  expected observe add"))
        << run.err;
    // The good first statement must not have been acted on either: an empty stdout means no port
    // line was printed.
    EXPECT_EQ(run.out, "");
}

TEST(AgentErrors, WhatTheKernelCannotServeExitsTwoWithAClearMessage)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    const PortFile good("observe add 7 dip 10.9.0.9\n");
    const PortFile badOut("observe add 7 dip 10.9.0.9 out 99999\n");
    // Each row breaks one thing and keeps the rest valid. In the VRF row, for example, a1 does
    // exist, so the refusal has to come from its kind and not from a failed lookup.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    } rows[] = {
        {"unknown namespace",
         {"--once", "--netns", "erspan-no-such-ns", good.path()},
         "erspan-agent: network namespace \"erspan-no-such-ns\": No such file or directory"},
        {"unknown out interface",
         {"--once", "--netns", lab.switchNs(), badOut.path()},
         "erspan-agent: observe 7: out 99999: no such interface"},
        {"unknown interface without ERSPAN",
         {"--once", "--netns", lab.switchNs(), "--no-erspan", "nosuch0", good.path()},
         "erspan-agent: interface \"nosuch0\": no such interface"},
        {"VRF map to a device that is no VRF",
         {"--once", "--netns", lab.switchNs(), "--vrf", "1=a1", good.path()},
         "erspan-agent: vrf 1: interface \"a1\" is not a VRF device (kind \"veth\")"},
        {"VRF map without a device",
         {"--once", "--vrf", "1", good.path()},
         "erspan-agent: --vrf 1: expected INDEX=DEVICE"},
    };
    for (const auto& row : rows) {
        const netns_lab::AgentRun run = netns_lab::runAgent(row.args);
        EXPECT_EQ(run.status, 2) << row.name;
        // Looks for the message inside stderr, so the agent may print more around it.
        EXPECT_TRUE(contains(run.err, row.message)) << row.name << "\n" << run.err;
    }
}

}  // namespace
