// SPDX-License-Identifier: Apache-2.0
// The control socket's connections.
#include "control_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

namespace erspan_agent {
namespace {

// Serves the control socket from the caller's poll loop: open() binds the path, addPollFds() lists
// the descriptors, and serve() acts on what poll reported for them. A client moves one way: its
// bytes gather in in until the request is complete, the answer goes to out with answered set, and
// it is closed once sent reaches the end of out. A socket error or the deadline closes it sooner.
// serve() adds and removes clients, so the list has to be built anew before each poll.
std::string errnoText(int err)
{
    return std::strerror(err);
}

bool fillAddress(const std::string& path, sockaddr_un& addr, std::string& error)
{
    addr = {};
    addr.sun_family = AF_UNIX;
    // The path must fit together with its terminating zero: where sun_path has 108 bytes, 107 is
    // the longest path taken.
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        error = "control socket " + path + ": expected a path of 1 to " +
                std::to_string(sizeof addr.sun_path - 1) + " bytes";
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Someone answers on path: another agent is running there.
bool answers(const sockaddr_un& addr)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool up = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return up;
}

}  // namespace

std::string ControlServer::errorAnswer(const std::string& reason)
{
    nlohmann::ordered_json answer;
    answer["schema"] = kAgentSchemaVersion;
    answer["status"] = "error";
    answer["reason"] = reason;
    return answer.dump() + "\n";
}

std::unique_ptr<ControlServer> ControlServer::open(const ControlSocketConfig& config,
                                                   std::string& error)
{
    sockaddr_un addr;
    if (!fillAddress(config.path, addr, error)) {
        return nullptr;
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link here counts as not a socket and is left
    // alone. bind() fails on an existing name, which is why a dead socket file has to go first.
    if (lstat(config.path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = "control socket " + config.path + ": exists and is not a socket";
            return nullptr;
        }
        if (answers(addr)) {
            error = "control socket " + config.path + ": another erspan-agent answers there";
            return nullptr;
        }
        unlink(config.path.c_str());  // left by an agent that did not stop
    }
    std::unique_ptr<ControlServer> server(new ControlServer());
    server->listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (server->listenFd_ < 0) {
        error = "control socket: " + errnoText(errno);
        return nullptr;
    }
    // Created with no access at all, then opened to exactly who may connect.
    const mode_t old = umask(0777);
    const int bound =
        bind(server->listenFd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const int bindErrno = errno;
    // The umask belongs to the whole process, so it is put back before either way out; files made
    // later would otherwise get no permissions.
    umask(old);
    if (bound != 0) {
        error = "control socket " + config.path + ": " + errnoText(bindErrno);
        return nullptr;
    }
    // Set only after bind() succeeded: the destructor unlinks path_, and an earlier failure must
    // not remove a file this server did not make.
    server->path_ = config.path;
    const mode_t mode = config.worldConnectable ? 0666 : 0660;
    // The order matters: owner and group are set while the file still gives no access, so the mode
    // never opens it to the group it was created with. Until listen() connections are refused.
    if (chown(config.path.c_str(), 0, config.group) != 0 || chmod(config.path.c_str(), mode) != 0 ||
        listen(server->listenFd_, 16) != 0) {
        error = "control socket " + config.path + ": " + errnoText(errno);
        return nullptr;
    }
    return server;
}

ControlServer::~ControlServer()
{
    for (Client& c : clients_) {
        ::close(c.fd);
    }
    if (listenFd_ >= 0) {
        ::close(listenFd_);
    }
    if (!path_.empty()) {
        unlink(path_.c_str());
    }
}

void ControlServer::addPollFds(std::vector<pollfd>& fds) const
{
    fds.push_back({listenFd_, POLLIN, 0});
    for (const Client& c : clients_) {
        // An answered client waits only for room to write; polling it for input that is no longer
        // read would wake the loop again and again.
        fds.push_back({c.fd, static_cast<short>(c.answered ? POLLOUT : POLLIN), 0});
    }
}

void ControlServer::accept()
{
    for (;;) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        ucred cred{};
        socklen_t length = sizeof cred;
        // At the limit the connection is still accepted, told so with a single write and closed,
        // so it does not wait in the queue and keep the listening socket readable.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 ||
            clients_.size() >= kMaxClients) {
            const std::string busy = errorAnswer("the agent is busy: too many clients at once");
            (void)!::write(fd, busy.data(), busy.size());
            ::close(fd);
            continue;
        }
        Client c;
        c.fd = fd;
        c.peer = Peer{cred.pid, cred.uid, cred.gid};
        c.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
        clients_.push_back(std::move(c));
    }
}

void ControlServer::readFrom(Client& c, const Handler& handler)
{
    char buffer[1024];
    for (;;) {
        // When read() fails, as with EAGAIN, the bytes so far stay in in and a later pass goes on
        // from there.
        const ssize_t n = ::read(c.fd, buffer, sizeof buffer);
        if (n > 0) {
            c.in.append(buffer, static_cast<size_t>(n));
            const size_t newline = c.in.find('\n');
            if (newline != std::string::npos) {
                // Only the text before the first newline is the request; what follows it is
                // dropped, since a connection carries one request.
                c.out = handler(c.in.substr(0, newline), c.peer);
                c.answered = true;
                return;
            }
            if (c.in.size() > kMaxRequest) {
                c.out =
                    errorAnswer("request longer than " + std::to_string(kMaxRequest) + " bytes");
                c.answered = true;
                return;
            }
            continue;
        }
        if (n == 0) {  // the client finished writing without a newline
            // A client that closed without sending a byte gets an empty out, so serve() finds it
            // done at once and the handler is not called.
            c.out = c.in.empty() ? std::string() : handler(c.in, c.peer);
            c.answered = true;
        }
        return;
    }
}

void ControlServer::writeTo(Client& c)
{
    while (c.sent < c.out.size()) {
        // MSG_NOSIGNAL makes a write to a closed connection an error instead of a SIGPIPE, which
        // would by default end the process. After a short send, sent marks the first byte still to
        // go.
        const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        c.sent += static_cast<size_t>(n);
    }
}

int ControlServer::serve(const std::vector<pollfd>& fds, const Handler& handler)
{
    for (const pollfd& p : fds) {
        if (p.fd == listenFd_ && p.revents != 0) {
            accept();
        }
    }
    const auto now = std::chrono::steady_clock::now();
    for (auto it = clients_.begin(); it != clients_.end();) {
        Client& c = *it;
        const auto polled =
            std::find_if(fds.begin(), fds.end(), [&](const pollfd& p) { return p.fd == c.fd; });
        // A client accepted just above is not in fds, so it gets 0 here and is first read after
        // the next poll.
        const short revents = polled == fds.end() ? 0 : polled->revents;
        if (!c.answered && (revents & (POLLIN | POLLHUP)) != 0) {
            readFrom(c, handler);
        }
        if (c.answered) {
            writeTo(c);
        }
        const bool done = c.answered && c.sent >= c.out.size();
        const bool broken = (revents & (POLLERR | POLLNVAL)) != 0;
        // A client too slow with its request gets one attempt at an error answer and is closed
        // right below. One already answered but slow to read is closed without another message,
        // since its answer may be half sent.
        if (!done && !broken && now >= c.deadline && !c.answered) {
            c.out =
                errorAnswer("no complete request within " + std::to_string(kDeadlineMs) + " ms");
            c.answered = true;
            writeTo(c);
        }
        if (done || broken || now >= c.deadline) {
            ::close(c.fd);
            it = clients_.erase(it);
            continue;
        }
        ++it;
    }
    int wait = -1;
    for (const Client& c : clients_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now).count();
        // The cast drops fractions, hence the added 1: with 0.4 ms left, left is 0 and poll waits
        // 1 ms instead of returning at once, still before the deadline.
        const int ms = static_cast<int>(std::max<long long>(left, 0) + 1);
        wait = wait < 0 ? ms : std::min(wait, ms);
    }
    return wait;
}

}  // namespace erspan_agent
