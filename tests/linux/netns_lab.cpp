// SPDX-License-Identifier: Apache-2.0
// Making and removing the test's namespaces with ip(8).
#include "netns_lab.h"

#include <sys/mount.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "erspan_linux/kernel_link.h"
#include "erspan_linux/kernel_neigh.h"
#include "erspan_linux/netns.h"

namespace netns_lab {
namespace {

// Every namespace this process made and has not removed yet, for the exit
// and signal paths. Fixed storage: the signal handler may not allocate.
constexpr int kSlots = 16;
// A slot's name counts only while the flag with the same index in g_used is set.
char g_made[kSlots][64];
// Atomic because the exit and signal paths take slots too. Whoever changes a flag from true to
// false is the one that removes that namespace.
std::atomic<bool> g_used[kSlots];

void removeNow(const char* name)
{
    // What `ip netns del` does, in calls a signal handler may make.
    char path[96] = "/run/netns/";
    // The length of "/run/netns/", so the name is appended right behind it. The loop keeps one
    // byte back for the terminator; a stored name has at most 63 characters and ends by byte 74 of
    // 96.
    size_t at = 11;
    for (size_t i = 0; name[i] != '\0' && at + 1 < sizeof path; ++i) {
        path[at++] = name[i];
    }
    path[at] = '\0';
    (void)umount2(path, MNT_DETACH);
    (void)unlink(path);
}

// Daemons to kill on the way out (0: a free slot).
std::atomic<int> g_pids[kSlots];

void removeAll()
{
    for (int i = 0; i < kSlots; ++i) {
        if (const int pid = g_pids[i].exchange(0); pid > 0) {
            (void)kill(pid, SIGKILL);
        }
    }
    for (int i = 0; i < kSlots; ++i) {
        if (g_used[i].exchange(false)) {
            removeNow(g_made[i]);
        }
    }
}

// Cleans up, then puts the default action back and raises the same signal, so the process still
// ends by that signal and its parent sees the true cause.
void onSignal(int sig)
{
    removeAll();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void installCleanup()
{
    // Each lab calls this, but the exit function and the handlers are registered once per process.
    static std::once_flag once;
    std::call_once(once, [] {
        std::atexit(removeAll);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGABRT, SIGSEGV}) {
            std::signal(sig, onSignal);
        }
    });
}

// Called before the namespace is made, so an interruption during ip netns add is covered too. The
// name is written before the flag is set, since removeAll reads the name of a slot as soon as its
// flag is true.
void remember(const std::string& name)
{
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (!g_used[i].load() && name.size() < sizeof g_made[i]) {
            std::snprintf(g_made[i], sizeof g_made[i], "%s", name.c_str());
            if (g_used[i].compare_exchange_strong(expected, true)) {
                return;
            }
        }
    }
}

// Called after the removal, so that until then the exit and signal paths still know the name.
void forget(const std::string& name)
{
    for (int i = 0; i < kSlots; ++i) {
        if (g_used[i].load() && name == g_made[i]) {
            g_used[i].store(false);
        }
    }
}

// The process id separates parallel test processes and the serial number the labs within one. In
// process 4242, where the probe took 1, the first lab gets erspan-sw-4242-2 and erspan-rt-4242-3.
std::string uniqueName(const char* role)
{
    static int serial = 0;
    return std::string("erspan-") + role + "-" + std::to_string(getpid()) + "-" +
           std::to_string(++serial);
}

// Asked of the kernel itself: ip(8) output is for people.
bool linkIn(const std::string& ns, const std::string& name, erspan_linux::KernelLink& link)
{
    // Declared outside the block because it outlives the scope: a socket belongs to the network
    // namespace it was opened in, so the query below still reaches ns after the scope has ended.
    std::unique_ptr<erspan_linux::RtNetlink> netlink;
    {
        erspan_linux::NetnsScope inside(ns);
        std::string error;
        netlink = inside.ok() ? erspan_linux::RtNetlink::open(0, error) : nullptr;
    }
    return netlink && erspan_linux::getLinkByName(*netlink, name, link) == 0;
}

}  // namespace

void killAtExit(int pid)
{
    installCleanup();
    for (int i = 0; i < kSlots; ++i) {
        int free = 0;
        if (g_pids[i].compare_exchange_strong(free, pid)) {
            return;
        }
    }
}

void forgetPid(int pid)
{
    for (int i = 0; i < kSlots; ++i) {
        int mine = pid;
        g_pids[i].compare_exchange_strong(mine, 0);
    }
}

Output run(const std::string& command)
{
    Output out;
    // Every command is bounded: a kernel or tool that hangs fails the test.
    const std::string bounded = "timeout 20 " + command + " 2>&1";
    FILE* pipe = ::popen(bounded.c_str(), "r");
    if (pipe == nullptr) {
        out.text = "cannot run: " + command;
        return out;
    }
    char chunk[512];
    // Reads until the end of the output before pclose; a command that prints more than the pipe
    // holds would otherwise block.
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) {
        out.text += chunk;
    }
    const int status = ::pclose(pipe);
    // A command that ran out of time gives 124, the exit status of timeout, and so counts as
    // failed. A shell ended by a signal gives -1.
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

std::string unavailable()
{
    if (geteuid() != 0) {
        return "not root (they need CAP_SYS_ADMIN to make network namespaces)";
    }
    // Being root is not enough in some containers, so one namespace is really made and deleted.
    // The static keeps the answer, and later tests do not pay for the probe again.
    static const std::string probe = [] {
        const std::string name = uniqueName("probe");
        remember(name);
        const Output made = run("ip netns add " + name);
        run("ip netns del " + name);
        forget(name);
        return made.status == 0 ? std::string() : "ip netns add failed: " + made.text;
    }();
    return probe;
}

NetnsLab::NetnsLab() : switch_(uniqueName("sw")), router_(uniqueName("rt"))
{
    installCleanup();
    for (const std::string& ns : {switch_, router_}) {
        remember(ns);
        const Output made = run("ip netns add " + ns);
        if (made.status != 0) {
            // A constructor has no return value, so the failure is kept for ok() and error(), and
            // the rest of the setup is skipped.
            error_ = "ip netns add " + ns + ": " + made.text;
            return;
        }
        // Addresses usable at once: no duplicate detection delaying the
        // link-local address that neighbour solicitations are sent from.
        run("ip netns exec " + ns +
            " sysctl -qw net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0");
        ip(ns, "link set lo up");
    }
}

NetnsLab::~NetnsLab()
{
    for (const std::string& ns : {switch_, router_}) {
        run("ip netns del " + ns);
        // Repeats the removal without ip, for the case where the command above failed or ran out
        // of time.
        removeNow(ns.c_str());
        forget(ns);
    }
}

bool NetnsLab::ip(const std::string& ns, const std::string& args)
{
    const Output out = run("ip -n " + ns + " " + args);
    // An expectation does not leave the function, so the caller still gets false and can stop its
    // own setup.
    EXPECT_EQ(out.status, 0) << "ip -n " << ns << " " << args << "\n" << out.text;
    return out.status == 0;
}

bool NetnsLab::sw(const std::string& args)
{
    return ip(switch_, args);
}

bool NetnsLab::rt(const std::string& args)
{
    return ip(router_, args);
}

// Unlike sw, a refusal here does not fail the test; the caller judges status and text.
Output NetnsLab::swOut(const std::string& args)
{
    return run("ip -n " + switch_ + " " + args);
}

bool NetnsLab::veth(const std::string& swIf, const std::string& rtIf)
{
    // The peer is created directly in the router namespace, so it never has to be moved. Both ends
    // must be up before either has a carrier.
    return ip(switch_, "link add " + swIf + " type veth peer name " + rtIf + " netns " + router_) &&
           sw("link set " + swIf + " up") && rt("link set " + rtIf + " up");
}

uint32_t NetnsLab::ifIndex(const std::string& swIf)
{
    erspan_linux::KernelLink link;
    EXPECT_TRUE(linkIn(switch_, swIf, link)) << swIf;
    return link.ifIndex;
}

std::string NetnsLab::routerMac(const std::string& rtIf)
{
    erspan_linux::KernelLink link;
    EXPECT_TRUE(linkIn(router_, rtIf, link)) << rtIf;
    return erspan_linux::formatMac(link.mac);
}

std::string NetnsLab::switchMac(const std::string& swIf)
{
    erspan_linux::KernelLink link;
    EXPECT_TRUE(linkIn(switch_, swIf, link)) << swIf;
    return erspan_linux::formatMac(link.mac);
}

bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The condition is tried before the clock is read, so it runs at least once even with a
        // limit of zero.
        if (cond()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace netns_lab
