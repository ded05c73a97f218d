// SPDX-License-Identifier: Apache-2.0
// erspan-agent --state: the copies go on while the agent is killed, the
// restarted agent adopts its database and its pinned data plane (the same
// AIBs, no second allocation), and a campaign of kills at random points
// under churn finds the state sound after every restart.
#include <bpf/bpf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "agent_process.h"
#include "erspanctl_run.h"
#include "erspan_linux/dataplane_abi.h"
#include "json_schema_check.h"
#include "scratch_dir.h"
#include "two_gateways.h"
#include "wire/capture.h"
#include "wire/erspan_wire.h"

namespace {

using netns_lab::NetnsLab;
using Json = nlohmann::json;

// The network, a state directory, and the agent started and killed on it.
class StatefulAgent {
public:
    // Writes the ports file and starts nothing; start() does that. The lab is kept by reference
    // and must outlive this object.
    StatefulAgent(NetnsLab& lab, const std::string& fileText) : lab_(lab)
    {
        std::ofstream(file()) << fileText;
    }
    std::string file() const { return scratch_.path() + "/ports.txt"; }
    std::string socket() const { return scratch_.path() + "/ctl.sock"; }
    std::string stateDir() const { return scratch_.path() + "/state"; }
    std::string pinDir() const { return scratch_.bpffs() + "/erspan_cc/" + lab_.switchNs(); }

    // Started the same way every time; true once it answers.
    bool start()
    {
        std::vector<std::string> args = scratch_.agentArgs();
        args.insert(args.end(), {"--netns", lab_.switchNs(), "--socket", socket(), "--state",
                                 stateDir(), "--period", "100", "--json", file()});
        // The new process is spawned before the old object is destroyed, so a running agent has to
        // be stopped before start() or two would share the socket and the state for a moment. The
        // old object's lines go with it, which is why kill() saves them.
        agent_ = std::make_unique<netns_lab::AgentProcess>(args);
        // A started process is not yet a usable one, so this waits until a command over the
        // control socket succeeds.
        return agent_->started() &&
               netns_lab::waitFor([&] { return ctl("show sessions").status == 0; },
                                  std::chrono::seconds(10));
    }
    // SIGKILL gives the agent no chance to tidy up, so its pins and database stay as they were at
    // that instant. wait() reaps it and drains its pipes, and the lines are saved after that so
    // the last ones are included.
    void kill()
    {
        agent_->signal(SIGKILL);
        agent_->wait(std::chrono::seconds(5));
        lines_.insert(lines_.end(), agent_->lines().begin(), agent_->lines().end());
    }
    netns_lab::AgentProcess& agent() { return *agent_; }
    netns_lab::Output ctl(const std::string& command) { return ctl_.run(command); }
    Json json(const std::string& command) { return ctl_.json(command); }
    // Every line any of its runs printed.
    std::vector<std::string> allLines() const
    {
        // Earlier runs come from what kill() saved and the latest from its own process. Call it
        // while a started run is current; between kill() and start() the last run's lines would
        // appear twice.
        std::vector<std::string> all = lines_;
        if (agent_) {
            all.insert(all.end(), agent_->lines().begin(), agent_->lines().end());
        }
        return all;
    }

    // The pinned observe map as the kernel holds it: the indexes whose copies
    // are programmed (an entry with a TTL), read without the agent.
    std::set<uint32_t> pinnedEntries() const
    {
        std::set<uint32_t> obs;
        // Opens the map by its pinned path, which works while no agent is running. A missing pin
        // gives an empty set, the same answer as a map with nothing programmed.
        const int fd = bpf_obj_get((pinDir() + "/observe").c_str());
        if (fd < 0) {
            return obs;
        }
        for (uint32_t ob = 0; ob < ERSPAN_DP_OBSERVE_MAX; ++ob) {
            erspan_dp_observe e{};
            // A failed lookup and a zero TTL both mean that this index is not programmed.
            if (bpf_map_lookup_elem(fd, &ob, &e) == 0 && e.ttl != 0) {
                obs.insert(ob);
            }
        }
        close(fd);
        return obs;
    }

private:
    NetnsLab& lab_;
    netns_lab::ScratchDir scratch_;
    // Built from scratch_'s path, so scratch_ must stay declared above it: members are initialised
    // in the order of their declaration.
    netns_lab::Erspanctl ctl_{scratch_.path() + "/ctl.sock"};
    std::unique_ptr<netns_lab::AgentProcess> agent_;
    std::vector<std::string> lines_;
};

// Builds a 64-byte frame that carries its own number, so a copy can be traced to the frame it came
// from. After 14 fixed header bytes, n is stored high byte first in bytes 14 to 17: n = 258 gives
// 00 00 01 02. The rest is filler.
std::vector<uint8_t> markedFrame(uint32_t n)
{
    std::vector<uint8_t> f = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02,
                              0x00, 0x5e, 0x10, 0x00, 0x01, 0x88, 0xb5};
    for (int shift = 24; shift >= 0; shift -= 8) {
        f.push_back(static_cast<uint8_t>(n >> shift));
    }
    f.resize(64, 0x5a);
    return f;
}

// Reads back the number that markedFrame() stored. An inner frame shorter than 18 bytes cannot
// hold it and gives UINT32_MAX, which is no number the sender uses.
uint32_t markOf(const std::vector<uint8_t>& inner)
{
    return inner.size() < 18 ? UINT32_MAX
                             : (uint32_t{inner[14]} << 24) | (uint32_t{inner[15]} << 16) |
                                   (uint32_t{inner[16]} << 8) | inner[17];
}

TEST(AgentState, CopiesFlowWhileTheAgentIsKilledAndTheRestartedOneKeepsItsAibs)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGatewaysAndAQuietPort(lab));
    StatefulAgent a(lab, "observe add 7 dip 10.9.0.9 sip 192.0.2.1\nmirror add s0 observe 7 rx\n");
    ASSERT_TRUE(a.start()) << a.agent().errors();
    // Copying must already work before the first frame goes out, or frames sent too early would be
    // counted as lost in the restart.
    ASSERT_TRUE(netns_lab::waitFor(
        [&] { return a.json("show observe 7")["observe"][0]["copies"]["sending"] == true; },
        std::chrono::seconds(5)));
    // Taken before the kill, to be compared with what the restarted agent reports.
    const Json aibsBefore = a.json("show aibs")["aibs"];

    std::string why;
    // Opened before the sender starts, so the first copy cannot slip past. It captures what
    // arrives on the router's side of the first link.
    auto cap = erspan_wire::PacketCapture::open(lab.routerNs(), "b1",
                                                erspan_wire::Direction::incoming, &why);
    ASSERT_NE(cap, nullptr) << why;
    // Frames every 2 ms while the agent is killed and started again.
    std::atomic<bool> sending{true};
    // Written by the sender and read here while it runs, hence atomic. It holds a count, so the
    // marks in use are 0 to sent - 1.
    std::atomic<uint32_t> sent{0};
    std::thread sender([&] {
        // The limit of 5000 frames at 2 ms or more each gives at least 10 seconds of traffic, more
        // than the sleeps below need, and still bounds the thread.
        for (uint32_t n = 0; sending && n < 5000; ++n) {
            std::string e;
            erspan_wire::sendFrame(lab.routerNs(), "h0", markedFrame(n), &e);
            sent = n + 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    a.kill();
    // No agent runs during this pause, so copies of the frames sent in it can come only from the
    // data plane left in the kernel.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const uint32_t sentWhileDown = sent;
    ASSERT_TRUE(a.start()) << a.agent().errors();
    // Keeps traffic flowing for a while under the restarted agent, so that a break caused by its
    // taking over would show too.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sending = false;
    // After the join, sent no longer changes and can be compared with the capture.
    sender.join();

    // Keeps the frames that decode as ERSPAN with session id 7, the observe index. The loop below
    // relies on this when it uses the decoded value without testing it.
    const std::vector<erspan_wire::CapturedFrame> frames = cap->collect(
        100000,
        [](const erspan_wire::CapturedFrame& f) {
            const auto c = erspan_wire::decodeErspan(f.bytes, nullptr);
            return c && c->sessionId == 7;
        },
        std::chrono::milliseconds(500));
    std::set<uint32_t> copied;
    uint32_t lastSequence = 0;
    bool sequential = true;
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto c = erspan_wire::decodeErspan(frames[i].bytes, nullptr);
        copied.insert(markOf(c->inner));
        // Each sequence number must be one more than that of the copy before, with the first taken
        // as it is: 41, 42, 43 passes, while 41, 42, 0 would mean that the counter began again.
        sequential = sequential && (i == 0 || c->sequence == lastSequence + 1);
        lastSequence = c->sequence;
    }
    uint32_t lost = 0;
    // Looks for each sent mark in the set, so a frame copied twice is not counted here; the
    // sequence check is separate.
    for (uint32_t n = 0; n < sent; ++n) {
        lost += copied.count(n) == 0 ? 1u : 0u;
    }
    std::printf("warm restart: %u frames sent (%u before the restart), %u copies lost\n",
                sent.load(), sentWhileDown, lost);
    EXPECT_EQ(lost, 0u) << "every frame copied across the kill and the restart";
    EXPECT_TRUE(sequential) << "one sequence, not restarted";
    EXPECT_EQ(a.json("show aibs")["aibs"], aibsBefore) << "the same AIB ids and versions";

    EXPECT_EQ(a.ctl("shutdown --clean").status, 0);
    // The command may answer before the process has ended, so the exit is awaited before its
    // leftovers are looked for.
    EXPECT_EQ(a.agent().wait(std::chrono::seconds(10)), 0) << a.agent().errors();
    struct stat st {};
    EXPECT_NE(stat(a.pinDir().c_str(), &st), 0) << "pins left after a clean shutdown";
    // The clsact qdisc on the mirrored port must be gone as well, since it would otherwise stay on
    // the interface after the agent.
    EXPECT_EQ(netns_lab::run("tc -n " + lab.switchNs() + " qdisc show dev s0").text.find("clsact"),
              std::string::npos);
    // Reads the database file with the sqlite3 tool after the agent has gone. The three counts
    // come out one to a line, so three empty tables give exactly this text.
    EXPECT_EQ(netns_lab::run("sqlite3 " + a.stateDir() +
                             "/state.db 'SELECT COUNT(*) FROM config; SELECT COUNT(*) FROM "
                             "aib_allocation; SELECT COUNT(*) FROM session;'")
                  .text,
              "0\n0\n0\n")
        << "an empty database";
    EXPECT_TRUE(netns_lab::followTheAgentSchema(a.allLines()));
}

TEST(AgentState, AStartWithoutAnAgentToAdoptAndADamagedDatabaseAreReportedAndRepaired)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGatewaysAndAQuietPort(lab));
    StatefulAgent a(lab, "observe add 7 dip 10.9.0.9\n");
    ASSERT_TRUE(a.start()) << a.agent().errors();
    a.kill();
    // Its log gone and its pages overwritten: no SQLite can read it.
    std::remove((a.stateDir() + "/state.db-wal").c_str());
    std::remove((a.stateDir() + "/state.db-shm").c_str());
    // An SQLite database begins with a fixed header string. These 8192 equal bytes do not have it,
    // so the file is rejected when it is read.
    std::ofstream(a.stateDir() + "/state.db", std::ios::binary | std::ios::trunc)
        << std::string(8192, 'x');
    // Damage must not keep the agent from starting: this start has to succeed and answer commands
    // like the first one.
    ASSERT_TRUE(a.start()) << a.agent().errors();
    // start() talks over the socket and does not read the pipe, so a message printed during the
    // start is still waiting to be found here.
    const bool reported =
        a.agent()
            .lineMatching(
                [](const std::string& line) { return line.find("moved to") != std::string::npos; },
                std::chrono::seconds(5))
            .has_value();
    EXPECT_TRUE(reported) << "the damaged database is named and set aside";
    EXPECT_EQ(a.json("show observe")["observe"].size(), 1u) << "the file's port, applied afresh";
    // Asks the kernel as well, so the port is known to be programmed again and not merely listed.
    EXPECT_EQ(a.pinnedEntries(), std::set<uint32_t>{7});
    EXPECT_EQ(a.ctl("shutdown --clean").status, 0);
    EXPECT_EQ(a.agent().wait(std::chrono::seconds(10)), 0);
}

// The chassis-wide invariants the campaign checks after every restart.
struct Verdict {
    std::string violation;  // empty: sound
};

// Compares what the restarted agent reports with the kernel's map and with what earlier restarts
// saw. owners holds each live AIB and its observe index, and retired holds those that were live
// once and then went; the caller must pass the same two each time. The first violation ends the
// check, so the later comparisons are then not made.
Verdict check(StatefulAgent& a, std::map<std::string, uint32_t>& owners,
              std::set<std::string>& retired)
{
    const Json aibs = a.json("show aibs")["aibs"];
    const Json records = a.json("show records")["records"];
    const Json observe = a.json("show observe")["observe"];
    // A command that failed leaves no array here, and going on would read empty lists as a sound
    // state with nothing configured.
    if (!aibs.is_array() || !records.is_array() || !observe.is_array()) {
        return {"the agent did not answer"};
    }
    std::set<std::string> live;
    std::set<uint32_t> pairObs, recordObs, configured;
    for (const Json& p : aibs) {
        const uint32_t ob = p["ob"];
        pairObs.insert(ob);
        for (const char* kind : {"aib2", "aib1"}) {
            // The key joins kind, id and version: aib2 with id 17 and version 3 becomes
            // "aib2:17/3". The same id with a new version is therefore a different AIB, and
            // handing it out is no violation.
            const std::string aib = std::string(kind) + ":" + p[kind].dump() + "/" +
                                    p[std::string(kind) + "-ver"].dump();
            // live is filled from this one answer, so a key that is already in it is shared by two
            // pairs at the same moment.
            if (!live.insert(aib).second) {
                return {aib + " is in two live pairs"};
            }
            const auto owner = owners.find(aib);
            // An AIB that was live at the last check must still belong to the same observe port.
            if (owner != owners.end() && owner->second != ob) {
                return {aib + " handed out to observe " + std::to_string(ob) + " and to " +
                        std::to_string(owner->second)};
            }
            // A key that has gone must not come back, not even for the observe port that had it
            // before.
            if (retired.count(aib) != 0 && owner == owners.end()) {
                return {aib + " handed out again after it was freed"};
            }
            owners[aib] = ob;
        }
    }
    // What was live before and is not now has been freed for good.
    for (auto it = owners.begin(); it != owners.end();) {
        if (live.count(it->first) == 0) {
            retired.insert(it->first);
            // erase() returns the next element, so this branch must not advance the iterator
            // itself.
            it = owners.erase(it);
        } else {
            ++it;
        }
    }
    for (const Json& r : records) {
        recordObs.insert(r["ob"].get<uint32_t>());
    }
    for (const Json& o : observe) {
        configured.insert(o["ob"].get<uint32_t>());
    }
    // Three separate answers must name the same ports. A kill between two steps of an add or a
    // delete could leave a port in one and not in another, such as a record without its AIB pair.
    if (pairObs != configured || recordObs != configured) {
        return {"configured, records and AIB pairs differ: " + Json(configured).dump() + " " +
                Json(recordObs).dump() + " " + Json(pairObs).dump()};
    }
    // This set is read from the kernel and not from the agent, so it also finds an entry left
    // behind for a deleted port or one that was never written.
    if (a.pinnedEntries() != configured) {
        return {"the data plane's entries " + Json(a.pinnedEntries()).dump() +
                " are not the configured " + Json(configured).dump()};
    }
    return {};
}

TEST(AgentState, KilledAtRandomPointsUnderChurnItRestartsSound)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGatewaysAndAQuietPort(lab));
    StatefulAgent a(lab, "");
    // The fixed seed gives the same sequence of choices in each run. Where a kill lands within the
    // agent's work still depends on timing.
    std::mt19937 twister(20270103);
    const auto random = [&] { return static_cast<uint32_t>(twister()); };
    std::map<std::string, uint32_t> owners;
    std::set<std::string> retired;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(75);
    uint32_t restarts = 0;
    uint32_t changes = 0;
    std::vector<std::string> violations;
    const char* dips[] = {"10.9.0.9", "10.2.0.1", "2001:db8:9::9", "10.1.0.1"};
    // Ends after 200 restarts or 75 seconds, whichever comes first, so a slow machine does fewer
    // rounds; the last expectation sets the lowest useful number.
    while (restarts < 200 && std::chrono::steady_clock::now() < until) {
        // Without a running agent there is nothing to change or kill, so the campaign stops here.
        if (!a.start()) {
            violations.push_back("restart " + std::to_string(restarts) +
                                 ": did not start: " + a.agent().errors());
            break;
        }
        // Checked before any new change, so this sees the state as the restart recovered it. A
        // violation is noted and the rounds go on, which shows whether later restarts fail as
        // well.
        const Verdict v = check(a, owners, retired);
        if (!v.violation.empty()) {
            violations.push_back("restart " + std::to_string(restarts) + ": " + v.violation);
        }
        // Churn, then a kill at a random point of it (a request in flight).
        const uint32_t steps = random() % 4;
        // Up to three changes, each to one of the observe ports 1 to 6. Two of the six cases add a
        // port, so adding is twice as likely as any other kind of change. The commands' results
        // are ignored, because a refused command is a valid part of the churn.
        for (uint32_t s = 0; s < steps; ++s) {
            const uint32_t ob = 1 + random() % 6;
            switch (random() % 6) {
                case 0:
                case 1:
                    a.ctl("observe add " + std::to_string(ob) + " dip " + dips[random() % 4]);
                    break;
                case 2:
                    a.ctl("observe del " + std::to_string(ob));
                    break;
                case 3:
                    a.ctl("mirror add s0 observe " + std::to_string(ob));
                    break;
                case 4:
                    // Moves the route between the two gateways under the agent, so that a kill can
                    // fall into a refresh as well as into a command.
                    lab.sw(random() % 2 ? "route replace 10.9.0.0/16 via 10.2.0.1 dev a2"
                                        : "route replace 10.9.0.0/16 via 10.1.0.1 dev a1");
                    break;
                default:
                    lab.rt(random() % 2 ? "link set b1 down" : "link set b1 up");
                    break;
            }
            // Counts attempts, including commands that were refused.
            ++changes;
        }
        // Half of the rounds kill the agent within about 3 ms of sending a request, to hit it in
        // the middle of the work. The others wait up to 150 ms, which with a period of 100 ms can
        // also reach into a tick.
        if (random() % 2 == 0) {
            std::thread inFlight([&] { a.ctl("observe add 6 dip 10.9.0.9"); });
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            a.kill();
            // Joined after the kill, since the request may end only because the agent went away.
            inFlight.join();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 150000));
            a.kill();
        }
        ++restarts;
    }
    // The loop checks before it kills, so the state left by the last kill still needs a start and
    // a check of its own.
    ASSERT_TRUE(a.start()) << a.agent().errors();
    const Verdict last = check(a, owners, retired);
    if (!last.violation.empty()) {
        violations.push_back("the last start: " + last.violation);
    }
    // After all the kills a clean shutdown must still find and remove everything, including what
    // earlier runs had pinned.
    EXPECT_EQ(a.ctl("shutdown --clean").status, 0);
    EXPECT_EQ(a.agent().wait(std::chrono::seconds(10)), 0) << a.agent().errors();
    struct stat st {};
    EXPECT_NE(stat(a.pinDir().c_str(), &st), 0) << "pins left after the clean shutdown";
    std::printf("crash campaign: %u kills and restarts, %u changes, %zu violations\n", restarts,
                changes, violations.size());
    // Reported one by one at the end, so a single run shows them all and the summary is printed in
    // any case.
    for (const std::string& v : violations) {
        ADD_FAILURE() << v;
    }
    EXPECT_GE(restarts, 20u) << "too few restarts to mean anything";
}

}  // namespace
