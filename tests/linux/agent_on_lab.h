// SPDX-License-Identifier: Apache-2.0
// The agent's mirror core on the switch namespace's kernel, in process,
// printing into a scratch file that a test can read back.
//
//   AgentOnLab on(lab);
//   on.add("observe add 7 dip 10.9.0.9");
//   on.tickUntil(7, [](const PortView& v) { return v.resolved; });
#ifndef ERSPAN_TESTS_LINUX_AGENT_ON_LAB_H
#define ERSPAN_TESTS_LINUX_AGENT_ON_LAB_H

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "agent.h"
#include "two_gateways.h"

namespace netns_lab {

class AgentOnLab {
public:
    explicit AgentOnLab(NetnsLab& lab, const erspan_linux::KernelL3Config& config = {},
                        const erspan_agent::PrintOptions& print = {});
    ~AgentOnLab();
    AgentOnLab(const AgentOnLab&) = delete;
    AgentOnLab& operator=(const AgentOnLab&) = delete;

    bool ok() const { return agent_ != nullptr; }
    erspan_agent::Agent& agent() { return *agent_; }
    erspan_linux::KernelL3& l3() { return *l3_; }

    // Parses, checks and adds the statements (the test fails on an error).
    void add(const std::string& statements);
    erspan_agent::PortView view(uint32_t obIndex) { return agent_->views().at(obIndex); }
    // Ticks until the port's view satisfies cond, within the kernel's settling time.
    bool tickUntil(uint32_t obIndex,
                   const std::function<bool(const erspan_agent::PortView&)>& cond);
    // Everything printed so far.
    std::string printed();

private:
    std::unique_ptr<erspan_linux::KernelL3> l3_;
    std::FILE* out_;
    erspan_agent::AgentPrinter printer_;
    std::unique_ptr<erspan_agent::Agent> agent_;
};

}  // namespace netns_lab

#endif
