// SPDX-License-Identifier: Apache-2.0
// Starting, asking and stopping a test's BIRD.
#include "bird_daemon.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace netns_lab {

// Runs one BIRD as a child of the test process: the constructor writes the configuration, forks,
// and polls the control socket through birdc() until it answers; the destructor ends the child.
// Callers ask birdUnavailable() first, because a missing binary would otherwise show only as a
// start that times out.
std::string birdUnavailable()
{
    if (access("/usr/sbin/bird", X_OK) != 0 || access("/usr/sbin/birdc", X_OK) != 0) {
        return "BIRD 2 is not installed (Debian's bird2)";
    }
    return "";
}

BirdDaemon::BirdDaemon(const std::string& ns, const std::string& dir, const std::string& config)
    : socket_(dir + "/bird.ctl")
{
    const std::string conf = dir + "/bird.conf";
    std::ofstream(conf) << config;
    const pid_t child = fork();
    if (child < 0) {
        error_ = "fork failed";
        return;
    }
    if (child == 0) {
        // The daemon goes with the test, whatever ends it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const std::string pidFile = dir + "/bird.pid";
        // ip netns exec replaces itself with bird and -f keeps bird in the foreground, so pid_ is
        // the daemon's own pid and the destructor's signals reach it.
        execl("/usr/sbin/ip", "ip", "netns", "exec", ns.c_str(), "/usr/sbin/bird", "-f", "-c",
              conf.c_str(), "-s", socket_.c_str(), "-P", pidFile.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    pid_ = child;
    const bool up =
        waitFor([&] { return birdc("show status").status == 0; }, std::chrono::seconds(5));
    if (!up) {
        error_ = "BIRD did not answer on " + socket_ + " within 5 s";
    }
}

BirdDaemon::~BirdDaemon()
{
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    // 200 polls of 10 ms give BIRD about 2 s to end on SIGTERM before SIGKILL and a blocking
    // waitpid.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

Output BirdDaemon::birdc(const std::string& command)
{
    return run("/usr/sbin/birdc -s " + socket_ + " " + command);
}

}  // namespace netns_lab
