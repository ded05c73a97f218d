// SPDX-License-Identifier: Apache-2.0
// The agent's control socket: a Unix stream socket, one request a
// connection (a line of at most kMaxRequest bytes), one answer (a JSON
// document), then the connection is closed.
//
// Nothing a client does can hold the agent up: sockets are non-blocking,
// every connection has a deadline (kDeadlineMs from accept to the last
// byte of the answer), at most kMaxClients are open at once, and a request
// that is too long or does not come in time is answered with an error and
// dropped. The answer to a request is made in one go, between two
// refreshes, by the handler.
#ifndef ERSPAN_AGENT_CONTROL_SERVER_H
#define ERSPAN_AGENT_CONTROL_SERVER_H

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "control_protocol.h"

namespace erspan_agent {

struct Peer {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

struct ControlSocketConfig {
    std::string path = kDefaultSocket;
    gid_t group = 0;
    // Anyone may connect (the requests are still checked one by one): set
    // when a read group other than the socket's group may ask.
    bool worldConnectable = false;
};

class ControlServer {
public:
    static constexpr size_t kMaxRequest = kMaxRequestBytes;
    static constexpr int kDeadlineMs = 2000;
    static constexpr size_t kMaxClients = 16;

    using Handler = std::function<std::string(const std::string& request, const Peer& peer)>;

    // Binds and listens; nullptr with error set. A socket file left by an
    // agent that did not stop is replaced; one that answers is another
    // agent's, and refused.
    static std::unique_ptr<ControlServer> open(const ControlSocketConfig& config,
                                               std::string& error);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // The descriptors to poll, appended; then serve() with what poll said.
    void addPollFds(std::vector<pollfd>& fds) const;
    // Accepts, reads, answers and closes; handler makes the answer of a
    // complete request. Returns how long the next poll may wait at most (ms,
    // -1: no deadline pending).
    int serve(const std::vector<pollfd>& fds, const Handler& handler);
    const std::string& path() const { return path_; }

    // The answer to a request that could not be read (too long, too slow).
    static std::string errorAnswer(const std::string& reason);

private:
    struct Client {
        int fd = -1;
        Peer peer{};
        std::string in{};
        std::string out{};
        size_t sent = 0;
        bool answered = false;
        std::chrono::steady_clock::time_point deadline{};
    };

    ControlServer() = default;
    void accept();
    void readFrom(Client& c, const Handler& handler);
    void writeTo(Client& c);

    int listenFd_ = -1;
    std::string path_;
    std::list<Client> clients_;
};

}  // namespace erspan_agent

#endif
