// SPDX-License-Identifier: Apache-2.0
// erspan-agent as a child process: its output read line by line with a
// time limit on every wait, stopped by a signal, and killed if it outlives
// the test.
#ifndef ERSPAN_TESTS_LINUX_AGENT_PROCESS_H
#define ERSPAN_TESTS_LINUX_AGENT_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace netns_lab {

class AgentProcess {
public:
    explicit AgentProcess(const std::vector<std::string>& args);
    ~AgentProcess();
    AgentProcess(const AgentProcess&) = delete;
    AgentProcess& operator=(const AgentProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The next stdout line that satisfies match, or none within limit.
    std::optional<std::string> lineMatching(const std::function<bool(const std::string&)>& match,
                                            std::chrono::milliseconds limit);
    void signal(int sig);
    // Exit status (-1 when killed or not ended within limit); reads the rest.
    int wait(std::chrono::milliseconds limit);
    const std::vector<std::string>& lines() const { return lines_; }
    const std::string& errors() const { return errors_; }

private:
    bool readSome(std::chrono::milliseconds limit);
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string partial_;
    std::vector<std::string> lines_;
    size_t consumed_ = 0;
    std::string errors_;
};

// Runs the agent to its end (bounded) and returns its status and output.
struct AgentRun {
    int status = -1;
    std::string out{};
    std::string err{};
};
AgentRun runAgent(const std::vector<std::string>& args);

}  // namespace netns_lab

#endif
