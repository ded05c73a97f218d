// SPDX-License-Identifier: Apache-2.0
// poll() over a periodic timerfd, a one-shot coalescing timerfd, the
// notification socket, a signalfd and the control socket's connections.
#include "event_loop.h"

#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <vector>

namespace erspan_agent {
namespace {

using erspan_linux::errnoText;
using Clock = std::chrono::steady_clock;

// Runs the agent from one poll loop in which signals, timers, notifications and client requests
// all arrive as readable descriptors, so they are handled in turn and a blocked signal does not
// interrupt a tick. blockStopSignals() has to come before runLoop(), because a signal that is not
// blocked takes its usual action instead of waiting in the signalfd. Notifications go through
// EarlyTicks, which either allows a tick now or keeps their causes until its timer fires; the
// periodic timer ticks regardless of it.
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
    // -1 marks a descriptor that is not open, so the destructor also fits an openFds() that gave
    // up halfway.
    int period = -1;
    int coalesce = -1;
    int signals = -1;
    int deadline = -1;
    ~Fds()
    {
        for (int fd : {period, coalesce, signals, deadline}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
};

// The read resets the expiration count; without it the descriptor stays readable and poll keeps
// returning at once. Expirations missed during a long tick come back as one count, hence one tick.
// The timers are blocking descriptors, so call this only after poll reported one.
bool drainTimer(int fd)
{
    uint64_t expirations = 0;
    return ::read(fd, &expirations, sizeof expirations) == sizeof expirations;
}

sigset_t loopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);   // reload
    sigaddset(&set, SIGUSR1);  // the counters, printed
    return set;
}

bool openFds(const LoopOptions& options, Fds& fds, std::string& error)
{
    fds.period = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    fds.coalesce = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    fds.deadline = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const sigset_t set = loopSignals();
    fds.signals = signalfd(-1, &set, SFD_CLOEXEC);
    if (fds.period < 0 || fds.coalesce < 0 || fds.deadline < 0 || fds.signals < 0) {
        error = "cannot create the agent's timers: " + errnoText(errno);
        return false;
    }
    const itimerspec period = spanOf(options.periodMs, true);
    if (timerfd_settime(fds.period, 0, &period, nullptr) != 0) {
        error = "cannot start the refresh timer: " + errnoText(errno);
        return false;
    }
    // With forMs 0 the timer stays unarmed and its descriptor never becomes readable, so the loop
    // sets itself no end.
    if (options.forMs != 0) {
        const itimerspec deadline = spanOf(options.forMs, false);
        (void)timerfd_settime(fds.deadline, 0, &deadline, nullptr);
    }
    return true;
}

// The causes of one tick, each once, in the order they came: "route+neigh".
std::string joinCauses(const std::string& have, const std::string& more)
{
    std::string out = have;
    size_t at = 0;
    while (at <= more.size()) {
        size_t end = more.find('+', at);
        if (end == std::string::npos) {
            end = more.size();
        }
        const std::string one = more.substr(at, end - at);
        // The plus signs on both sides make the search match whole causes, not parts of longer
        // ones. With have "route" and more "neigh+route", neigh is appended, then +route+ is found
        // in +route+neigh+, and the result is "route+neigh".
        const std::string bounded = "+" + out + "+";
        if (!one.empty() && bounded.find("+" + one + "+") == std::string::npos) {
            out += (out.empty() ? "" : "+") + one;
        }
        at = end + 1;
    }
    return out;
}

// The early ticks: at once for the first change, then one per window.
class EarlyTicks {
public:
    EarlyTicks(int timerFd, uint32_t windowMs) : timer_(timerFd), window_(windowMs) {}

    // Changes were seen (their causes, "route+neigh"); true: tick now.
    bool changed(const std::string& cause)
    {
        const Clock::time_point now = Clock::now();
        // With a window of 10 ms, a change at 100 ticks at once, one at 103 arms the timer for 7
        // ms, and one at 106 only adds its cause. The window closes at 110, which starts the next
        // one, so a change at 112 waits until 120.
        if (!armed_ && now - last_ >= std::chrono::milliseconds(window_)) {
            last_ = now;
            return true;
        }
        pending_ = joinCauses(pending_, cause);
        if (!armed_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  last_ + std::chrono::milliseconds(window_) - now)
                                  .count();
            // left is cut to whole milliseconds and can be 0, which spanOf() turns into the
            // shortest wait. A disarmed timer would leave armed_ set and the pending causes stuck.
            const itimerspec at = spanOf(static_cast<uint64_t>(left > 0 ? left : 0), false);
            (void)timerfd_settime(timer_, 0, &at, nullptr);
            armed_ = true;
        }
        return false;
    }
    // The window closed: the cause of the changes it held (empty: none).
    std::string windowClosed()
    {
        armed_ = false;
        last_ = Clock::now();
        std::string cause;
        // The swap also empties pending_, so the next window starts without old causes.
        cause.swap(pending_);
        return cause;
    }

private:
    int timer_;
    uint32_t window_;
    bool armed_ = false;
    Clock::time_point last_{};
    std::string pending_;
};

}  // namespace

bool blockStopSignals(std::string& error)
{
    const sigset_t set = loopSignals();
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) {
        error = "cannot take over the agent's signals: " + errnoText(errno);
        return false;
    }
    return true;
}

int runLoop(Agent& agent, erspan_linux::RtNetlink& events, const LoopOptions& options,
            std::string& error, const LoopServices& services)
{
    Fds fds;
    if (!openFds(options, fds, error)) {
        return 2;
    }
    EarlyTicks early(fds.coalesce, options.debounceMs);
    // Indexes into watched, in the order the entries are listed below. kFixed is their number and
    // so the place where the control socket's entries start; a new source has to be added in both
    // places.
    enum { kSignals, kDeadline, kPeriod, kCoalesce, kEvents, kFixed };
    std::vector<pollfd> watched;
    int wait = -1;
    for (;;) {
        // Rebuilt each pass because clients come and go. poll ignores a negative descriptor and
        // reports no events for it, which is how earlyTicks set to false silences the
        // notifications.
        watched = {{fds.signals, POLLIN, 0},
                   {fds.deadline, POLLIN, 0},
                   {fds.period, POLLIN, 0},
                   {fds.coalesce, POLLIN, 0},
                   {options.earlyTicks ? events.fd() : -1, POLLIN, 0}};
        if (services.control != nullptr) {
            services.control->addPollFds(watched);
        }
        if (::poll(watched.data(), watched.size(), wait) < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = "poll: " + errnoText(errno);
            return 2;
        }
        if (watched[kSignals].revents != 0) {
            signalfd_siginfo info{};
            // One signal is taken per pass; another one pending keeps the descriptor readable for
            // the next poll.
            if (::read(fds.signals, &info, sizeof info) == sizeof info) {
                if (info.ssi_signo == SIGUSR1) {
                    agent.printCounters();
                } else if (info.ssi_signo == SIGHUP) {
                    if (services.reload) {
                        services.reload();
                    }
                } else {
                    return 0;
                }
            }
        }
        if (watched[kDeadline].revents != 0) {
            return 0;
        }
        if (watched[kEvents].revents != 0) {
            std::string cause;
            const int read = events.readPending([&](const nlmsghdr& nlh) {
                if (services.notification) {
                    services.notification(nlh);
                }
                if (const char* what = erspan_linux::changeOf(nlh.nlmsg_type)) {
                    cause = joinCauses(cause, what);
                }
            });
            if (read == -ENOBUFS) {
                // Notifications were lost: something changed, say what is now.
                cause = "netlink overrun";
            } else if (read < 0) {
                error = "reading rtnetlink notifications: " + errnoText(-read);
                return 2;
            }
            // When changed() returns false it has stored the cause for the coalescing timer. That
            // timer's turn comes after this one, so changes read in this pass still join the tick
            // of a window that has just closed.
            if (!cause.empty() && early.changed(cause)) {
                agent.tick(cause);
            }
        }
        if (watched[kCoalesce].revents != 0 && drainTimer(fds.coalesce)) {
            const std::string cause = early.windowClosed();
            if (!cause.empty()) {
                agent.tick(cause);
            }
        }
        if (watched[kPeriod].revents != 0 && drainTimer(fds.period)) {
            agent.tick("timer");
        }
        wait = -1;
        if (services.control != nullptr && services.commands != nullptr) {
            const std::vector<pollfd> clientFds(watched.begin() + kFixed, watched.end());
            wait = services.control->serve(
                clientFds, [&](const std::string& request, const Peer& peer) {
                    return answerRequest(*services.commands, services.access, request, peer);
                });
            // Looked at after serve(), which has by then tried to send the answer to the shutdown
            // request, so the client can hear of it before the loop ends.
            if (services.commands->shutdown) {
                return 0;
            }
        }
        // Checked at the end of the pass, after its ticks and commands, so that a failure the
        // agent reports ends the loop before poll waits again.
        if (!agent.kernelFailure().empty()) {
            error = agent.kernelFailure();
            return 2;
        }
    }
}

}  // namespace erspan_agent
