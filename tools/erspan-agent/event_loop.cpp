// poll() over a periodic timerfd, a one-shot debounce timerfd, the
// notification socket and a signalfd.
#include "event_loop.h"

#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace erspan_agent {
namespace {

using erspan_linux::errnoText;

itimerspec spanOf(uint64_t ms, bool periodic)
{
    itimerspec timer{};
    timer.it_value.tv_sec = static_cast<time_t>(ms / 1000);
    timer.it_value.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    if (timer.it_value.tv_sec == 0 && timer.it_value.tv_nsec == 0) {
        timer.it_value.tv_nsec = 1;  // 0 would disarm: "at once" instead
    }
    if (periodic) {
        timer.it_interval = timer.it_value;
    }
    return timer;
}

// The file descriptors of the loop, closed on every way out.
struct Fds {
    int period = -1;
    int debounce = -1;
    int stop = -1;
    int deadline = -1;
    ~Fds()
    {
        for (int fd : {period, debounce, stop, deadline}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
};

bool drainTimer(int fd)
{
    uint64_t expirations = 0;
    return ::read(fd, &expirations, sizeof expirations) == sizeof expirations;
}

const char* causeOf(uint16_t type)
{
    switch (type) {
        case RTM_NEWROUTE:
        case RTM_DELROUTE:
            return "route";
        case RTM_NEWNEIGH:
        case RTM_DELNEIGH:
            return "neigh";
        case RTM_NEWLINK:
        case RTM_DELLINK:
            return "link";
        default:
            return nullptr;
    }
}

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);  // not a stop: the counters, printed
    return set;
}

bool openFds(const LoopOptions& options, Fds& fds, std::string& error)
{
    fds.period = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    fds.debounce = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    fds.deadline = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const sigset_t set = stopSignals();
    fds.stop = signalfd(-1, &set, SFD_CLOEXEC);
    if (fds.period < 0 || fds.debounce < 0 || fds.deadline < 0 || fds.stop < 0) {
        error = "cannot create the agent's timers: " + errnoText(errno);
        return false;
    }
    const itimerspec period = spanOf(options.periodMs, true);
    if (timerfd_settime(fds.period, 0, &period, nullptr) != 0) {
        error = "cannot start the refresh timer: " + errnoText(errno);
        return false;
    }
    if (options.forMs != 0) {
        const itimerspec deadline = spanOf(options.forMs, false);
        (void)timerfd_settime(fds.deadline, 0, &deadline, nullptr);
    }
    return true;
}

}  // namespace

uint32_t changeGroups()
{
    return RTMGRP_LINK | RTMGRP_NEIGH | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
}

bool blockStopSignals(std::string& error)
{
    const sigset_t set = stopSignals();
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) {
        error = "cannot take over SIGINT and SIGTERM: " + errnoText(errno);
        return false;
    }
    return true;
}

int runLoop(Agent& agent, erspan_linux::RtNetlink& events, const LoopOptions& options,
            std::string& error)
{
    Fds fds;
    if (!openFds(options, fds, error)) {
        return 2;
    }
    std::string cause;  // of the pending early tick; empty: none pending
    const itimerspec debounce = spanOf(options.debounceMs, false);
    pollfd watched[] = {{fds.stop, POLLIN, 0},
                        {fds.deadline, POLLIN, 0},
                        {fds.period, POLLIN, 0},
                        {fds.debounce, POLLIN, 0},
                        {options.earlyTicks ? events.fd() : -1, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, std::size(watched), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = "poll: " + errnoText(errno);
            return 2;
        }
        if (watched[0].revents != 0) {
            signalfd_siginfo info{};
            if (::read(fds.stop, &info, sizeof info) == sizeof info && info.ssi_signo == SIGUSR1) {
                agent.printCounters();
                continue;
            }
            return 0;
        }
        if (watched[1].revents != 0) {
            return 0;
        }
        if (watched[4].revents != 0) {
            // The first change of a burst arms the debounce; later ones ride along.
            const int read = events.readPending([&](const nlmsghdr& nlh) {
                const char* what = causeOf(nlh.nlmsg_type);
                if (what != nullptr && cause.empty()) {
                    cause = what;
                    (void)timerfd_settime(fds.debounce, 0, &debounce, nullptr);
                }
            });
            if (read == -ENOBUFS && cause.empty()) {
                // Notifications were lost: something changed, say what is now.
                cause = "netlink overrun";
                (void)timerfd_settime(fds.debounce, 0, &debounce, nullptr);
            } else if (read < 0 && read != -ENOBUFS) {
                error = "reading rtnetlink notifications: " + errnoText(-read);
                return 2;
            }
        }
        if (watched[3].revents != 0 && drainTimer(fds.debounce)) {
            agent.tick(cause);
            cause.clear();
        }
        if (watched[2].revents != 0 && drainTimer(fds.period)) {
            agent.tick("timer");
        }
        if (!agent.kernelFailure().empty()) {
            error = agent.kernelFailure();
            return 2;
        }
    }
}

}  // namespace erspan_agent
