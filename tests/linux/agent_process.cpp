// SPDX-License-Identifier: Apache-2.0
// Spawning and reading erspan-agent.
#include "agent_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

// Starts the agent binary with its stdout and stderr on two pipes and gathers both without a
// reader thread. readSome() is the one place that empties the pipes; lineMatching() and wait()
// call it in a loop up to a deadline, so output arrives only while one of them runs. Once wait()
// has reaped the child it clears pid_, which keeps signal() and the destructor from touching a
// process id that may since belong to another process.
extern char** environ;

namespace netns_lab {
namespace {

constexpr auto kRunLimit = std::chrono::seconds(30);

}  // namespace

AgentProcess::AgentProcess(const std::vector<std::string>& args)
{
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A descriptor made by dup2 does not carry close-on-exec, so 1 and 2 stay open in the agent
    // while the original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> argv = {ERSPAN_AGENT_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    // The pointers lead into argv's strings, so argv must be complete before this loop and
    // unchanged until the spawn.
    for (std::string& a : argv) {
        raw.push_back(a.data());
    }
    raw.push_back(nullptr);
    if (posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // With the write ends closed here, the pipes report end of file once the child's side is
    // closed.
    out_ = out[0];
    err_ = err[0];
}

AgentProcess::~AgentProcess()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        (void)::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {out_, err_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

bool AgentProcess::readSome(std::chrono::milliseconds limit)
{
    pollfd fds[] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(limit.count())) <= 0) {
        return false;
    }
    bool any = false;
    char chunk[4096];
    for (pollfd& p : fds) {
        if (p.fd < 0 || (p.revents & (POLLIN | POLLHUP)) == 0) {
            continue;
        }
        const ssize_t n = ::read(p.fd, chunk, sizeof chunk);
        if (n <= 0) {
            continue;
        }
        any = true;
        const std::string text(chunk, static_cast<size_t>(n));
        if (p.fd == err_) {
            errors_ += text;
            continue;
        }
        partial_ += text;
        // A chunk "ab\ncd" adds the line "ab" and leaves "cd" in partial_ until its newline comes.
        for (size_t nl = partial_.find('\n'); nl != std::string::npos; nl = partial_.find('\n')) {
            lines_.push_back(partial_.substr(0, nl));
            partial_.erase(0, nl + 1);
        }
    }
    return any;
}

std::optional<std::string> AgentProcess::lineMatching(
    const std::function<bool(const std::string&)>& match, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        while (consumed_ < lines_.size()) {
            // The position moves on for a line that does not match too, so a later call never sees
            // it again.
            const std::string& line = lines_[consumed_++];
            if (match(line)) {
                return line;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        // At end of file poll returns at once with nothing to read; the pause keeps this loop from
        // spinning until the deadline.
        if (!readSome(left)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

void AgentProcess::signal(int sig)
{
    if (pid_ > 0) {
        ::kill(pid_, sig);
    }
}

int AgentProcess::wait(std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            // Collects what the child wrote before it ended; a zero limit stops at the first poll
            // that finds nothing.
            while (readSome(std::chrono::milliseconds(0))) {
            }
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return -1;  // the destructor kills it
        }
        // Reading while waiting keeps the child from blocking on a full pipe and so never ending.
        readSome(std::chrono::milliseconds(20));
    }
    return -1;
}

AgentRun runAgent(const std::vector<std::string>& args)
{
    AgentProcess agent(args);
    AgentRun run;
    if (!agent.started()) {
        run.err = "cannot start " ERSPAN_AGENT_PATH;
        return run;
    }
    run.status = agent.wait(kRunLimit);
    for (const std::string& line : agent.lines()) {
        run.out += line + "\n";
    }
    run.err = agent.errors();
    return run;
}

}  // namespace netns_lab
