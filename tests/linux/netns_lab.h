// SPDX-License-Identifier: Apache-2.0
// A small network made for one test: a "switch" namespace, where the
// platform runs, and a "router" namespace that holds the gateways, joined
// by veth pairs, so that the kernel itself answers ARP and ND. Names are
// unique per process and test (other suites may run at the same time) and
// both namespaces are removed on every way out: the destructor, exit(), and
// the signals a test runner sends.
//
//   NetnsLab lab;                       // skips the test when it cannot be made
//   lab.veth("a1", "b1");               // switch a1 <-> router b1, both up
//   lab.sw("addr add 10.1.0.2/24 dev a1");
//   lab.rt("addr add 10.1.0.1/24 dev b1");
#ifndef ERSPAN_TESTS_LINUX_NETNS_LAB_H
#define ERSPAN_TESTS_LINUX_NETNS_LAB_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace netns_lab {

// Why namespaces cannot be made here ("" when they can).
std::string unavailable();

// Runs a command with a time limit; its exit status and what it printed.
struct Output {
    int status = -1;
    std::string text{};
};
Output run(const std::string& command);

class NetnsLab {
public:
    NetnsLab();
    ~NetnsLab();
    NetnsLab(const NetnsLab&) = delete;
    NetnsLab& operator=(const NetnsLab&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& switchNs() const { return switch_; }
    const std::string& routerNs() const { return router_; }

    // `ip -n NS ARGS`; false (the test fails, with the command and its
    // output) when ip refuses.
    bool sw(const std::string& args);
    bool rt(const std::string& args);
    Output swOut(const std::string& args);
    Output rtOut(const std::string& args) { return run("ip -n " + router_ + " " + args); }
    // A veth pair from the switch (swIf) to the router (rtIf), both ends up.
    bool veth(const std::string& swIf, const std::string& rtIf);
    uint32_t ifIndex(const std::string& swIf);  // 0: none
    // The MAC of a router interface, as the switch will learn it.
    std::string routerMac(const std::string& rtIf);
    // The MAC of a switch interface (the outer source of what leaves it).
    std::string switchMac(const std::string& swIf);

private:
    bool ip(const std::string& ns, const std::string& args);
    std::string switch_;
    std::string router_;
    std::string error_;
};

// A daemon the test started that must not outlive the test process, whatever
// ends it (a daemon that changes its user loses PR_SET_PDEATHSIG): killed on
// exit and on the signals a runner sends, until forgotten.
void killAtExit(int pid);
void forgetPid(int pid);

// Polls cond every 10 ms until it holds or limit has passed.
bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit);

}  // namespace netns_lab

// Skips the test, saying why, when namespaces cannot be made.
#define NETNS_LAB_OR_SKIP(lab)                                            \
    if (const std::string why = netns_lab::unavailable(); !why.empty()) { \
        GTEST_SKIP() << "network namespace tests skipped: " << why;       \
    }                                                                     \
    netns_lab::NetnsLab lab;                                              \
    ASSERT_TRUE(lab.ok()) << lab.error()

#endif
