// SPDX-License-Identifier: Apache-2.0
// Starting, asking and stopping a test's FRR.
#include "frr_daemons.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace netns_lab {
namespace {

// Runs zebra and the named daemons as children of the test, all sharing one temporary directory.
// The constructor makes the directory, starts zebra, waits for its socket and then starts the
// others in the given order through start(). The first failure sets error_ and stops the sequence,
// but the object still exists, so its destructor ends whatever was started and removes the
// directory.
constexpr const char* kDaemons = "/usr/lib/frr";

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string frrUnavailable()
{
    for (const char* daemon : {"zebra", "staticd", "bgpd"}) {
        if (access((std::string(kDaemons) + "/" + daemon).c_str(), X_OK) != 0) {
            return "FRR is not installed (Debian's frr)";
        }
    }
    if (access("/usr/bin/vtysh", X_OK) != 0) {
        return "FRR's vtysh is not installed (Debian's frr)";
    }
    if (getpwnam("frr") == nullptr || getgrnam("frr") == nullptr) {
        return "FRR's user and group frr do not exist";
    }
    return "";
}

FrrDaemons::FrrDaemons(const std::string& ns,
                       const std::vector<std::pair<std::string, std::string>>& daemons)
{
    // mkdtemp writes the chosen name into this array, so it must be writable. dir_ is set only on
    // success, which keeps the destructor from removing anything after a failure.
    char pattern[] = "/tmp/erspan-frr-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        error_ = "cannot make a directory for FRR";
        return;
    }
    dir_ = pattern;
    const passwd* user = getpwnam("frr");
    const group* grp = getgrnam("frr");
    if (user == nullptr || grp == nullptr || chown(dir_.c_str(), user->pw_uid, grp->gr_gid) != 0) {
        error_ = "cannot give " + dir_ + " to FRR's user";
        return;
    }
    if (!start(ns, "zebra", "")) {
        return;
    }
    // The others talk to zebra on its socket: it must be there first.
    if (!waitFor([&] { return exists(dir_ + "/zserv.api"); }, std::chrono::seconds(5))) {
        error_ = "zebra made no socket in " + dir_ + " within 5 s";
        return;
    }
    for (const auto& [name, config] : daemons) {
        if (!start(ns, name, config)) {
            return;
        }
    }
}

bool FrrDaemons::start(const std::string& ns, const std::string& name, const std::string& config)
{
    const std::string conf = dir_ + "/" + name + ".conf";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // daemon reads it.
    std::ofstream(conf) << config;
    const passwd* user = getpwnam("frr");
    if (user == nullptr || chown(conf.c_str(), user->pw_uid, user->pw_gid) != 0) {
        error_ = "cannot give " + conf + " to FRR's user";
        return false;
    }
    const std::string daemon = std::string(kDaemons) + "/" + name;
    const std::string pidFile = dir_ + "/" + name + ".pid";
    const std::string zserv = dir_ + "/zserv.api";
    const std::string log = "file:" + dir_ + "/" + name + ".log";
    const pid_t child = fork();
    if (child < 0) {
        error_ = "fork failed";
        return false;
    }
    if (child == 0) {
        // -P 0: no TCP vty; the Unix sockets in the directory only.
        execl("/usr/sbin/ip", "ip", "netns", "exec", ns.c_str(), daemon.c_str(), "-u", "frr", "-g",
              "frr", "-f", conf.c_str(), "-i", pidFile.c_str(), "-z", zserv.c_str(), "--vty_socket",
              dir_.c_str(), "-P", "0", "--log", log.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Recorded before the wait below, so a daemon that never makes its socket is still stopped by
    // the destructor.
    pids_.push_back(child);
    killAtExit(child);
    const std::string vty = dir_ + "/" + name + ".vty";
    // Once the socket exists vtysh() can reach the daemon, so a successful constructor leaves
    // nothing to wait for.
    if (!waitFor([&] { return exists(vty); }, std::chrono::seconds(5))) {
        error_ = name + " made no vty socket in " + dir_ + " within 5 s";
        return false;
    }
    return true;
}

FrrDaemons::~FrrDaemons()
{
    // The clients first, zebra last: it removes the routes they gave it.
    for (auto pid = pids_.rbegin(); pid != pids_.rend(); ++pid) {
        kill(*pid, SIGTERM);
        bool gone = false;
        // Up to 300 polls of 10 ms, about 3 s per daemon. The next one is signalled only when this
        // one is gone, which keeps the order.
        for (int i = 0; i < 300 && !gone; ++i) {
            gone = waitpid(*pid, nullptr, WNOHANG) == *pid;
            if (!gone) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (!gone) {
            kill(*pid, SIGKILL);
            waitpid(*pid, nullptr, 0);
        }
        // A reaped pid may be given to another process, so it must no longer be on the list to
        // kill at exit.
        forgetPid(*pid);
    }
    if (!dir_.empty()) {
        run("rm -rf " + dir_);
    }
}

Output FrrDaemons::vtysh(const std::vector<std::string>& commands)
{
    std::string line = "/usr/bin/vtysh --vty_socket " + dir_;
    for (const std::string& c : commands) {
        // The quotes keep a command with spaces as one argument, so a command must not contain a
        // single quote. One vtysh runs them in order, so "configure terminal" holds for those
        // after it.
        line += " -c '" + c + "'";
    }
    return run(line);
}

}  // namespace netns_lab
