// SPDX-License-Identifier: Apache-2.0
// erspan-agent as a daemon, driven by erspanctl while it runs: changes,
// answers (valid against the schema), refusals, who may ask, reload on
// SIGHUP, a client that never finishes its request.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

#include "agent_process.h"
#include "erspanctl_run.h"
#include "json_schema_check.h"
#include "scratch_dir.h"
#include "two_gateways.h"

namespace {

using netns_lab::NetnsLab;
using Json = nlohmann::json;

// A running erspan-agent together with the erspanctl that talks to it, both on one socket in a
// scratch directory. A test asserts ready() first, since a constructor cannot use gtest's ASSERT
// macros, then sends commands through ctl() or json(), rewrites the ports file with write(), and
// ends with stopAndCheck() unless it shuts the agent down itself.
class Daemon {
public:
    Daemon(NetnsLab& lab, const std::string& fileText, const std::vector<std::string>& extra = {})
        : file_(scratch_.path() + "/ports.txt")
    {
        write(fileText);
        chmod(scratch_.path().c_str(), 0755);  // a user who is not root may reach the socket
        std::vector<std::string> args = scratch_.agentArgs();
        // The caller's extra options follow these, and the ports file comes last as the positional
        // argument.
        args.insert(args.end(), {"--netns", lab.switchNs(), "--socket", socket(), "--json"});
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(file_);
        agent_ = std::make_unique<netns_lab::AgentProcess>(args);
        // Ready takes two steps: the agent has printed its "agent" line, and the socket answers a
        // harmless query. If the line does not come within 10 s, the && skips the polling and
        // ready_ is false.
        ready_ = agent_
                     ->lineMatching(
                         [](const std::string& line) {
                             return line.find("\"agent\"") != std::string::npos;
                         },
                         std::chrono::seconds(10))
                     .has_value() &&
                 netns_lab::waitFor([&] { return ctl("show sessions").status == 0; },
                                    std::chrono::seconds(5));
    }
    bool ready() const { return ready_; }
    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // text is written out before a test sends SIGHUP.
    void write(const std::string& text) { std::ofstream(file_) << text; }
    std::string socket() const { return scratch_.path() + "/ctl.sock"; }
    netns_lab::AgentProcess& agent() { return *agent_; }

    netns_lab::Output ctl(const std::string& command, const std::string& asUser = "")
    {
        return ctl_.run(command, asUser);
    }
    // A wrong answer fails the test without stopping it, and the value is returned all the same.
    // That lets json() be used inside polling lambdas and expressions.
    Json json(const std::string& command)
    {
        const Json j = ctl_.json(command);
        EXPECT_TRUE(j.is_object()) << command;
        return j;
    }
    // Waits for the exit before it collects the lines, so that what the agent prints while
    // stopping is held against the schema too. The answers erspanctl received are checked in the
    // same pass.
    void stopAndCheck()
    {
        agent_->signal(SIGTERM);
        EXPECT_EQ(agent_->wait(std::chrono::seconds(10)), 0) << agent_->errors();
        std::vector<std::string> lines = agent_->lines();
        lines.insert(lines.end(), ctl_.answers().begin(), ctl_.answers().end());
        EXPECT_TRUE(netns_lab::followTheAgentSchema(lines));
    }

private:
    // Declared first because file_ and ctl_ are built from its path. Members are destroyed in
    // reverse order, so agent_ goes before the directory that holds its socket and ports file.
    netns_lab::ScratchDir scratch_;
    std::string file_;
    netns_lab::Erspanctl ctl_{scratch_.path() + "/ctl.sock"};
    std::unique_ptr<netns_lab::AgentProcess> agent_;
    bool ready_ = false;
};

TEST(AgentDaemon, ErspanctlAddsShowsExplainsRefusesAndDeletes)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab) && lab.veth("s0", "h0"));
    Daemon d(lab, "");
    ASSERT_TRUE(d.ready()) << d.agent().errors();

    const netns_lab::Output added = d.ctl("observe add 7 dip 10.9.0.9 sip 192.0.2.1 ttl 20");
    EXPECT_EQ(added.status, 0) << added.text;
    EXPECT_EQ(d.ctl("mirror add s0 observe 7 rx").status, 0);
    // The add is answered before the port need be resolved, so the test polls up to 5 s. The
    // status is tested first: observe[0] is read only from an answer that is "done".
    ASSERT_TRUE(netns_lab::waitFor(
        [&] {
            const Json j = d.json("show observe 7");
            return j.value("status", "") == "done" && j["observe"][0].value("resolved", false);
        },
        std::chrono::seconds(5)));
    const Json shown = d.json("show observe");
    EXPECT_EQ(shown["observe"][0]["out-dev"], "a1");
    EXPECT_EQ(shown["observe"][0]["nh"], "10.1.0.1");
    EXPECT_EQ(shown["observe"][0]["copies"]["ttl"], 20);
    EXPECT_EQ(shown["observe"][0]["copies"]["sending"], true);
    EXPECT_EQ(d.json("show sessions")["sessions"][0]["dir"], "rx");
    EXPECT_EQ(d.json("show records")["records"].size(), 1u);
    EXPECT_EQ(d.json("show aibs")["aibs"].size(), 1u);
    EXPECT_EQ(d.json("show counters")["counters"].size(), 2u);
    EXPECT_EQ(d.json("route get 10.9.0.9")["route"]["next-hops"].size(), 2u);

    const netns_lab::Output text = d.ctl("show observe");
    EXPECT_NE(text.text.find("OB  DIP"), std::string::npos) << text.text;
    EXPECT_NE(text.text.find("\n    "), std::string::npos) << "attributes on indented lines";
    const Json why = d.json("explain 7");
    ASSERT_EQ(why["status"], "done");
    EXPECT_NE(why["lines"].dump().find("accepted"), std::string::npos) << why.dump();

    // Status 1 goes with a known command that is turned down, 2 with a command word that is
    // unknown. The first row repeats the destination port 7 already has: adding an existing index
    // again is a refusal, not a silent success.
    const struct {
        const char* command;
        int status;
        const char* says;
    } refusals[] = {
        {"observe add 7 dip 10.9.0.9", 1, "the index is in use"},
        {"observe add 9 dip 10.9.0.9 ttl 0", 1, "expected ttl from 1 to 255"},
        {"observe del 42", 1, "no such observe port"},
        {"mirror add nosuch0 observe 7", 1, "no such interface"},
        {"explain 99", 1, "no such observe port"},
        {"route get not-an-address", 1, "expected route get ADDR"},
        {"frobnicate", 2, "unknown command"},
    };
    for (const auto& r : refusals) {
        const netns_lab::Output out = d.ctl(r.command);
        EXPECT_EQ(out.status, r.status) << r.command << "\n" << out.text;
        EXPECT_NE(out.text.find(r.says), std::string::npos) << r.command << "\n" << out.text;
    }
    EXPECT_EQ(d.json("observe add 7 dip 10.9.0.9")["status"], "refused");

    EXPECT_EQ(d.ctl("mirror del s0").status, 0);
    EXPECT_EQ(d.ctl("observe del 7").status, 0);
    EXPECT_TRUE(d.json("show observe")["observe"].empty());
    EXPECT_TRUE(d.json("show aibs")["aibs"].empty()) << "the AIBs went back";
    d.stopAndCheck();
}

// Two barriers are told apart by the exit status. Without --read-group, uid 65534 cannot even open
// the socket, which gives 2. With it the connection succeeds and the agent itself decides, giving
// 1 for a change by that user and for any request by uid 4242. The inner block ends the first
// daemon before the second starts in the same namespace.
TEST(AgentDaemon, OnlyRootOrTheGroupsChangeAndTheReadGroupMayOnlyAsk)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    {
        Daemon d(lab, "observe add 7 dip 10.9.0.9\n");
        ASSERT_TRUE(d.ready()) << d.agent().errors();
        const netns_lab::Output nobody = d.ctl("show observe", "65534");
        EXPECT_EQ(nobody.status, 2) << "the socket is root's and its group's: " << nobody.text;
        EXPECT_NE(nobody.text.find("Permission denied"), std::string::npos) << nobody.text;
        d.stopAndCheck();
    }
    Daemon d(lab, "observe add 7 dip 10.9.0.9\n", {"--read-group", "65534"});
    ASSERT_TRUE(d.ready()) << d.agent().errors();
    const netns_lab::Output asked = d.ctl("show observe", "65534");
    EXPECT_EQ(asked.status, 0) << asked.text;
    const netns_lab::Output changed = d.ctl("observe del 7", "65534");
    EXPECT_EQ(changed.status, 1) << changed.text;
    EXPECT_NE(changed.text.find("not allowed: uid 65534 may not change the agent"),
              std::string::npos)
        << changed.text;
    const netns_lab::Output stranger = d.ctl("show observe", "4242");
    EXPECT_EQ(stranger.status, 1) << "connects, but is no member: " << stranger.text;
    EXPECT_EQ(d.json("show observe")["observe"].size(), 1u) << "nothing changed";
    d.stopAndCheck();
}

TEST(AgentDaemon, SighupAppliesOnlyTheDifferenceAndABadFileChangesNothing)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab) && lab.veth("s0", "h0"));
    Daemon d(lab, "observe add 7 dip 10.9.0.9\nobserve add 8 dip 10.2.0.1\n");
    ASSERT_TRUE(d.ready()) << d.agent().errors();
    // Entry 1 belongs to port 8 while 7 is loaded. After the reload has removed 7, port 8 is entry
    // 0, and the same aib2 there shows that it was not deleted and added again.
    const uint64_t aib8 = d.json("show aibs")["aibs"][1]["aib2"].get<uint64_t>();

    // Finds the reload event with the wanted outcome. Lines that are not JSON parse to a value
    // that is no object and are passed over, and the default !ok keeps an event without "ok" from
    // matching. As the two reloads differ in ok, the second search cannot pick up the first event.
    const auto reloaded = [&](bool ok) {
        return d.agent()
            .lineMatching(
                [&](const std::string& line) {
                    const Json j = Json::parse(line, nullptr, false);
                    return j.is_object() && j.value("event", "") == "reload" &&
                           j.value("ok", !ok) == ok;
                },
                std::chrono::seconds(5))
            .value_or("");
    };
    d.write(
        "observe add 8 dip 10.2.0.1\nobserve add 9 dip 10.9.0.9 ttl 9\nmirror add s0 observe 9\n");
    d.agent().signal(SIGHUP);
    const Json changes = Json::parse(reloaded(true), nullptr, false)["changes"];
    EXPECT_EQ(changes["observe-added"], Json::array({9}));
    EXPECT_EQ(changes["observe-removed"], Json::array({7}));
    EXPECT_TRUE(changes["observe-changed"].empty()) << "8 is as it was";
    EXPECT_EQ(changes["mirror-added"], Json::array({"s0"}));
    const Json aibs = d.json("show aibs")["aibs"];
    ASSERT_EQ(aibs.size(), 2u);
    EXPECT_EQ(aibs[0]["ob"], 8);
    EXPECT_EQ(aibs[0]["aib2"].get<uint64_t>(), aib8) << "an unchanged port keeps its AIBs";

    // The first line is valid and the second is not. Had the agent applied the valid part, port 9
    // would be gone and one port left; two ports show that the file is taken whole or not at all.
    d.write("observe add 8 dip 10.2.0.1\nobserve add 10 dip nowhere\n");
    d.agent().signal(SIGHUP);
    const Json failed = Json::parse(reloaded(false), nullptr, false);
    EXPECT_NE(failed.value("reason", "").find("ports.txt:2"), std::string::npos) << failed.dump();
    EXPECT_EQ(d.json("show observe")["observe"].size(), 2u) << "nothing changed";
    // Reads the same bad file again, this time on request, and the refusal comes back as the
    // answer.
    const Json viaCtl = d.json("reload");
    EXPECT_EQ(viaCtl["status"], "refused");
    d.stopAndCheck();
}

TEST(AgentDaemon, AClientThatNeverFinishesItsRequestStallsNothing)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    Daemon d(lab, "observe add 7 dip 10.9.0.9\n");
    ASSERT_TRUE(d.ready()) << d.agent().errors();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, d.socket().c_str(), sizeof addr.sun_path - 1);
    // A plain socket stands in for erspanctl here, to send part of a request and then keep the
    // connection open.
    const int slow = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(slow, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::write(slow, "show obs", 8), 8);  // and nothing more
    EXPECT_EQ(d.ctl("show observe").status, 0) << "answered while the slow one waits";
    const std::string huge(8192, 'x');
    EXPECT_EQ(d.ctl("show observe " + huge).status, 2) << "too long: refused by erspanctl itself";

    // The slow client is answered with an error and dropped at its deadline.
    std::string answer;
    char buffer[512];
    // Blocks until the agent closes the connection, so the test lasts as long as the agent's
    // deadline for a request. The answer may arrive in pieces and is joined before it is searched.
    for (ssize_t n = 0; (n = ::read(slow, buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<size_t>(n));
    }
    ::close(slow);
    EXPECT_NE(answer.find("no complete request within"), std::string::npos) << answer;
    d.stopAndCheck();
}

TEST(AgentDaemon, ShutdownRemovesEverythingAndASecondAgentOnTheSocketIsRefused)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    Daemon d(lab, "observe add 7 dip 10.9.0.9\n");
    ASSERT_TRUE(d.ready()) << d.agent().errors();
    // The second agent must give up without harming the first: the shutdown command below still
    // has to reach the first one through the same socket.
    const netns_lab::AgentRun second = netns_lab::runAgent(
        {"--netns", lab.switchNs(), "--socket", d.socket(), "--no-dataplane", "--for", "100"});
    EXPECT_EQ(second.status, 2);
    EXPECT_NE(second.err.find("another erspan-agent answers there"), std::string::npos)
        << second.err;
    EXPECT_EQ(d.ctl("shutdown").status, 0);
    EXPECT_EQ(d.agent().wait(std::chrono::seconds(10)), 0) << d.agent().errors();
    bool removed = false;
    for (const std::string& line : d.agent().lines()) {
        removed = removed || line.find("\"event\":\"removed\"") != std::string::npos;
    }
    EXPECT_TRUE(removed);
    EXPECT_NE(access(d.socket().c_str(), F_OK), 0) << "the socket file is gone";
}

// Tests the checker that stopAndCheck relies on, since one that accepts everything would let every
// daemon test pass. Among the lines are a port index given as a string, an unknown event and a
// "sending" that is not a boolean. It needs no lab.
TEST(AgentSchema, RefusesWhatIsNotOfIt)
{
    for (const char* line :
         {R"({"event":"observe","ob":"7"})", R"({"event":"nonsense"})",
          R"({"schema":1,"status":"refused"})",
          R"({"event":"copies","time":1,"ob":7,"sending":"yes","ttl":64,"dscp":0})"}) {
        EXPECT_FALSE(netns_lab::followTheAgentSchema({line})) << line;
    }
}

}  // namespace
