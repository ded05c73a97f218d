// SPDX-License-Identifier: Apache-2.0
// The data plane behind the agent's mirror core, in process: what each
// observe index's map entry says after the library's add, refresh and
// removal, against the kernel of a namespace. The copies themselves, on the
// wire, are the command's tests (mirror_wire_test.cpp).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "agent.h"
#include "bird_daemon.h"
#include "erspan_linux/netns.h"
#include "observe_file.h"
#include "scratch_dir.h"
#include "sim/addr.h"
#include "two_gateways.h"

namespace {

using erspan_linux::CopyTarget;
using erspan_linux::DataPlane;
using netns_lab::NetnsLab;

// Drives an erspan_agent::Agent over a real KernelL3 and DataPlane, and compares the entries the
// data plane reports as programmed with the state of the lab's namespaces. DataPlaneOnLab builds
// that chain and takes it down; add() feeds it observe and mirror statements, and target() reads
// one index back. The entry tests change a link, a neighbour or a route, call tick() and then look
// at target(). The other tests cover who may own the data plane and what is left after its end.
std::string qdiscs(NetnsLab& lab, const std::string& dev)
{
    return netns_lab::run("tc -n " + lab.switchNs() + " qdisc show dev " + dev).text;
}

std::string macText(const std::array<uint8_t, 6>& mac)
{
    return sim::formatMac(mac.data());
}

// The agent with a data plane, its thread inside the switch namespace for
// the fixture's life (libbpf's tc calls speak netlink where the thread is).
class DataPlaneOnLab {
public:
    // A failed open leaves its reason in error_ and agent_ null. The printer's lambda reads l3_
    // only when it is called, so the printer can be built before l3_ is opened.
    explicit DataPlaneOnLab(NetnsLab& lab)
        : inSwitch_(lab.switchNs()),
          out_(std::tmpfile()),
          printer_({}, out_, [this](uint32_t ifIndex) { return l3_->interfaceName(ifIndex); })
    {
        std::string error;
        l3_ = erspan_linux::KernelL3::open({}, error);
        if (!l3_) {
            error_ = error;
            return;
        }
        dataPlane_ = DataPlane::open(config(lab), error, notes_);
        if (!dataPlane_) {
            error_ = error;
            return;
        }
        agent_ = std::make_unique<erspan_agent::Agent>(*l3_, printer_, dataPlane_.get());
    }
    // The agent goes first because it was given a plain pointer to the data plane.
    ~DataPlaneOnLab()
    {
        agent_.reset();
        dataPlane_.reset();
        std::fclose(out_);
    }
    // Built from the same lab and scratch directory at each call, so a second open() with it asks
    // for the data plane this fixture already holds.
    erspan_linux::DataPlaneConfig config(NetnsLab& lab) const
    {
        erspan_linux::DataPlaneConfig c;
        c.instance = lab.switchNs();
        c.bpffs = scratch_.bpffs();
        c.lockDir = scratch_.lockDir();
        return c;
    }
    const std::string& error() const { return error_; }
    erspan_agent::Agent& agent() { return *agent_; }
    DataPlane& dataPlane() { return *dataPlane_; }
    erspan_linux::KernelL3& l3() { return *l3_; }
    const std::vector<std::string>& notes() const { return notes_; }

    // Observe ports are added before the mirrors, since a mirror statement refers to an observe
    // index. A failed ASSERT here ends add() only; the calling test runs on, marked as failed.
    void add(const std::string& statements)
    {
        const erspan_agent::ObserveFile file = erspan_agent::parseObserveFile("test", statements);
        ASSERT_TRUE(file.ok()) << file.errors.front();
        std::string error;
        ASSERT_TRUE(agent_->check(file.ports, error)) << error;
        agent_->addAll(file.ports, file.encap);
        ASSERT_TRUE(agent_->applyMirrors(file.mirrors, error)) << error;
    }
    // An index that is not programmed yields an empty CopyTarget instead of a failure, so a
    // polling loop can call this before the entry exists.
    CopyTarget target(uint32_t obIndex) const
    {
        const auto found = dataPlane_->programmed().find(obIndex);
        return found == dataPlane_->programmed().end() ? CopyTarget{} : found->second;
    }

private:
    // Declared first, so it is constructed before and destroyed after the members that talk to the
    // kernel.
    erspan_linux::NetnsScope inSwitch_;
    netns_lab::ScratchDir scratch_;
    std::FILE* out_;
    erspan_agent::AgentPrinter printer_;
    std::unique_ptr<erspan_linux::KernelL3> l3_;
    std::vector<std::string> notes_;
    std::unique_ptr<DataPlane> dataPlane_;
    std::unique_ptr<erspan_agent::Agent> agent_;
    std::string error_;
};

// A macro and not a function, so that ASSERT_TRUE returns from the test itself. It must come
// before the first use of agent() or dataPlane(), which dereference null after a failed open.
#define DATAPLANE_OR_FAIL(on) \
    ASSERT_TRUE((on).error().empty()) << "the data plane would not open: " << (on).error()

// Takes index 7 through four states: no neighbour (interface 0), out of a1, out of a2 once b1 is
// down, and interface 0 again without a route.
TEST(DataPlaneEntry, FollowsTheProgrammedPortFromUnresolvedToALinkDownAndBack)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    ASSERT_TRUE(lab.veth("s0", "h0"));
    DataPlaneOnLab on(lab);
    DATAPLANE_OR_FAIL(on);
    on.add(
        "observe add 7 dip 10.9.0.9 sip 192.0.2.1 ecmp-mark 1 ttl 9 dscp 46\n"
        "mirror add s0 observe 7 rx\n");
    EXPECT_EQ(on.target(7).outIfIndex, 0u) << "no neighbour yet: no copies";
    // Resolving the gateway takes the kernel some time, so the agent is ticked again on each poll
    // until the entry has an output interface.
    ASSERT_TRUE(netns_lab::waitFor(
        [&] {
            on.agent().tick("timer");
            return on.target(7).outIfIndex != 0;
        },
        std::chrono::seconds(5)));
    const CopyTarget first = on.target(7);
    EXPECT_EQ(first.outIfIndex, lab.ifIndex("a1"));
    EXPECT_EQ(macText(first.dstMac), lab.routerMac("b1"));
    EXPECT_EQ(first.ttl, 9);
    EXPECT_EQ(first.dscp, 46);
    EXPECT_FALSE(first.v6);
    EXPECT_EQ(first.src[0], 192);
    EXPECT_EQ(first.dst[3], 9);
    EXPECT_EQ(on.dataPlane().sessions().at(lab.ifIndex("s0")).obIndex, 7u);

    ASSERT_TRUE(lab.rt("link set b1 down"));
    ASSERT_TRUE(netns_lab::waitFor(
        [&] {
            on.agent().tick("timer");
            return on.target(7).outIfIndex == lab.ifIndex("a2");
        },
        std::chrono::seconds(5)))
        << "still out of a1 after its carrier went";
    EXPECT_EQ(macText(on.target(7).dstMac), lab.routerMac("b2"));

    ASSERT_TRUE(lab.sw("route del 10.9.0.0/16"));
    // One tick is enough here: the route is already gone from the kernel when the command returns,
    // so there is nothing to wait for.
    on.agent().tick("timer");
    EXPECT_EQ(on.target(7).outIfIndex, 0u) << "no route: no copies";
    EXPECT_TRUE(on.agent().removeAll());
    EXPECT_TRUE(on.dataPlane().programmed().empty());
}

TEST(DataPlaneEntry, NextHopMacFollowsTheHeadOfEachCycleAndComesBackWithTheRecord)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    DataPlaneOnLab on(lab);
    DATAPLANE_OR_FAIL(on);
    ASSERT_TRUE(netns_lab::learnGateway(lab, on.l3(), "a1", "10.1.0.1"));
    on.add("observe add 7 dip 10.9.0.9 sip 192.0.2.1\n");
    const std::string macA = lab.routerMac("b1");
    ASSERT_EQ(macText(on.target(7).dstMac), macA);

    // The router's MAC moves: the record keeps A, the heads say B.
    const std::string macB = "02:00:5e:00:53:0b";
    ASSERT_TRUE(lab.rt("link set b1 address " + macB));
    // Sets the kernel's neighbour entry directly, so the next tick sees the new MAC without
    // waiting for an ARP exchange.
    ASSERT_TRUE(lab.sw("neigh replace 10.1.0.1 dev a1 lladdr " + macB + " nud reachable"));
    // Three cycles, so that an entry which takes B in one refresh and falls back to the record's A
    // in the next is caught.
    for (int cycle = 0; cycle < 3; ++cycle) {
        on.agent().tick("timer");
        EXPECT_EQ(macText(on.target(7).dstMac), macB) << "cycle " << cycle;
        EXPECT_EQ(on.agent().views().at(7).mac, macA) << "the record is not rewritten";
    }
    // ... and back: no head in the cycle, the record's MAC is in use again.
    ASSERT_TRUE(lab.rt("link set b1 address " + macA));
    ASSERT_TRUE(lab.sw("neigh replace 10.1.0.1 dev a1 lladdr " + macA + " nud reachable"));
    on.agent().tick("timer");
    EXPECT_EQ(macText(on.target(7).dstMac), macA);
    EXPECT_TRUE(on.agent().removeAll());
}

// A live holder makes the second open() return null with an error naming its pid, here this very
// process. The leftovers of an ended process are removed instead, and reported in the notes.
TEST(DataPlaneOwner, ASecondAgentIsRefusedAndAStaleOneIsCleanedUp)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(lab.veth("s0", "h0"));
    DataPlaneOnLab on(lab);
    DATAPLANE_OR_FAIL(on);
    std::string error;
    std::vector<std::string> notes;
    EXPECT_EQ(DataPlane::open(on.config(lab), error, notes), nullptr);
    EXPECT_NE(error.find("is held by another erspan-agent (pid " + std::to_string(getpid())),
              std::string::npos)
        << error;

    // An agent killed with its filter and pins in place...
    erspan_linux::DataPlaneConfig config = on.config(lab);
    // Another instance name, because the first one stays held by the fixture for the whole test.
    config.instance = lab.switchNs() + "-2";
    // The child plays the killed agent. Status 0 tells the parent that the session was added
    // before the child ended; status 1 means the setup failed, and the test stops there.
    const pid_t child = fork();
    if (child == 0) {
        std::string e;
        std::vector<std::string> n;
        std::unique_ptr<DataPlane> doomed = DataPlane::open(config, e, n);
        if (doomed && doomed->addSession(lab.ifIndex("s0"), 3, ERSPAN_DP_RX, e) == 0) {
            doomed.release();  // no destructor: the state of a SIGKILL
            _exit(0);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // ... is found by the next one, which takes its place instead of doubling it.
    std::unique_ptr<DataPlane> next = DataPlane::open(config, error, notes);
    ASSERT_NE(next, nullptr) << error;
    std::string all;
    for (const std::string& note : notes) {
        all += note + "\n";
    }
    EXPECT_NE(all.find("removed a stale data plane"), std::string::npos) << all;
    EXPECT_NE(all.find("removed a stale mirror filter on s0 ingress"), std::string::npos) << all;
    // The same session on the same interface can be added again, so the old filter does not block
    // its successor.
    EXPECT_EQ(next->addSession(lab.ifIndex("s0"), 3, ERSPAN_DP_RX, error), 0) << error;
}

TEST(DataPlaneEnd, NothingIsLeftOnTheInterfacesOrInBpffs)
{
    NETNS_LAB_OR_SKIP(lab);
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    ASSERT_TRUE(lab.veth("s0", "h0"));
    // Kept outside the inner block, whose end destroys the fixture: the checks after it need the
    // path once the data plane is gone.
    std::string pinDir;
    {
        DataPlaneOnLab on(lab);
        DATAPLANE_OR_FAIL(on);
        ASSERT_TRUE(netns_lab::learnGateway(lab, on.l3(), "a1", "10.1.0.1"));
        on.add("observe add 7 dip 10.9.0.9\nmirror add s0 observe 7 both\n");
        ASSERT_NE(on.target(7).outIfIndex, 0u);
        pinDir = on.dataPlane().pinDir();
        EXPECT_EQ(access((pinDir + "/observe").c_str(), F_OK), 0) << pinDir;
        // Both interfaces carry a clsact qdisc: s0 as the mirrored port, a1 as the one the copies
        // leave by.
        EXPECT_NE(qdiscs(lab, "s0").find("clsact"), std::string::npos);
        EXPECT_NE(qdiscs(lab, "a1").find("clsact"), std::string::npos);
        EXPECT_TRUE(on.agent().removeAll());
    }
    for (const char* dev : {"s0", "a1"}) {
        EXPECT_EQ(qdiscs(lab, dev).find("clsact"), std::string::npos)
            << dev << ": " << qdiscs(lab, dev);
    }
    EXPECT_NE(access(pinDir.c_str(), F_OK), 0) << pinDir << " is still there";
}

}  // namespace

namespace {

// BIRD in the switch announces 10.9.0.0/16 via the first gateway to the
// kernel, above a static fallback via the second.
constexpr const char* kBirdConfig = R"(router id 10.1.0.2;
protocol device {}
protocol kernel { ipv4 { export all; }; metric 32; }
protocol static static1 { ipv4; route 10.9.0.0/16 via 10.1.0.1; }
)";

// BIRD's route via a1 has metric 32 and beats the fallback via a2 with 200. Withdrawing it must
// move the entry to a2, and announcing it again must move it back.
TEST(DataPlaneEntry, FollowsARouteThatBirdWithdrawsAndAnnouncesAgain)
{
    NETNS_LAB_OR_SKIP(lab);
    if (const std::string why = netns_lab::birdUnavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    ASSERT_TRUE(netns_lab::makeTwoGateways(lab));
    ASSERT_TRUE(lab.sw("route del 10.9.0.0/16"));
    ASSERT_TRUE(lab.sw("route add 10.9.0.0/16 via 10.2.0.1 dev a2 metric 200"));
    const netns_lab::ScratchDir birdDir;
    netns_lab::BirdDaemon bird(lab.switchNs(), birdDir.path(), kBirdConfig);
    ASSERT_TRUE(bird.ok()) << bird.error();
    // Asks the kernel's table and not BIRD, since the kernel's routes are what the agent works
    // from.
    const auto birdRoute = [&] {
        return lab.swOut("route show 10.9.0.0/16 proto bird").text.find("via 10.1.0.1") !=
               std::string::npos;
    };
    ASSERT_TRUE(netns_lab::waitFor(birdRoute, std::chrono::seconds(5)));

    DataPlaneOnLab on(lab);
    DATAPLANE_OR_FAIL(on);
    // Both gateways are learnt beforehand, so that a single tick after a route change can switch
    // the entry without waiting for a neighbour.
    ASSERT_TRUE(netns_lab::learnGateway(lab, on.l3(), "a1", "10.1.0.1"));
    ASSERT_TRUE(netns_lab::learnGateway(lab, on.l3(), "a2", "10.2.0.1"));
    on.add("observe add 7 dip 10.9.0.9 sip 192.0.2.1\n");
    ASSERT_EQ(on.target(7).outIfIndex, lab.ifIndex("a1"));

    const netns_lab::Output disabled = bird.birdc("disable static1");
    ASSERT_EQ(disabled.status, 0) << disabled.text;
    // birdc's answer does not prove that the kernel route is gone. The test ticks only once
    // afterwards, so it waits for the withdrawal first.
    ASSERT_TRUE(netns_lab::waitFor([&] { return !birdRoute(); }, std::chrono::seconds(5)));
    on.agent().tick("route");
    EXPECT_EQ(on.target(7).outIfIndex, lab.ifIndex("a2"));
    EXPECT_EQ(macText(on.target(7).dstMac), lab.routerMac("b2"));

    ASSERT_EQ(bird.birdc("enable static1").status, 0);
    ASSERT_TRUE(netns_lab::waitFor(birdRoute, std::chrono::seconds(5)));
    on.agent().tick("route");
    EXPECT_EQ(on.target(7).outIfIndex, lab.ifIndex("a1"));
    EXPECT_TRUE(on.agent().removeAll());
}

}  // namespace
