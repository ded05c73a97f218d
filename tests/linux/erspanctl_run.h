// SPDX-License-Identifier: Apache-2.0
// erspanctl run against an agent's socket, as root or as another user
// (setpriv), with the time limit of every command the tests run; the
// answers of --json requests are kept for the schema check.
#ifndef ERSPAN_TESTS_LINUX_ERSPANCTL_RUN_H
#define ERSPAN_TESTS_LINUX_ERSPANCTL_RUN_H

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "netns_lab.h"

namespace netns_lab {

class Erspanctl {
public:
    explicit Erspanctl(std::string socket) : socket_(std::move(socket)) {}

    // asUser: a uid (and the same gid) to run as, without supplementary groups.
    Output run(const std::string& command, const std::string& asUser = "");
    // `--json COMMAND`, its answer parsed (discarded when it is no JSON).
    nlohmann::json json(const std::string& command);
    const std::vector<std::string>& answers() const { return answers_; }

private:
    std::string socket_;
    std::vector<std::string> answers_;
};

}  // namespace netns_lab

#endif
