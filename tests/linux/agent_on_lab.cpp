// SPDX-License-Identifier: Apache-2.0
// The agent's mirror core for the namespace tests.
#include "agent_on_lab.h"

#include <gtest/gtest.h>

#include "observe_file.h"

namespace netns_lab {

namespace {
// Puts an Agent on a lab's kernel, feeds it statements and ticks it by hand until a view satisfies
// the test. If the kernel cannot be opened no agent is made, so ok() has to be checked before the
// other calls. Output goes through printer_ into out_, from which printed() reads it back.
constexpr auto kKernelSettles = std::chrono::seconds(5);
}  // namespace

AgentOnLab::AgentOnLab(NetnsLab& lab, const erspan_linux::KernelL3Config& config,
                       const erspan_agent::PrintOptions& print)
    : l3_(openKernel(lab, config)),
      out_(std::tmpfile()),
      printer_(print, out_, [this](uint32_t ifIndex) { return l3_->interfaceName(ifIndex); })
{
    if (l3_) {
        agent_ = std::make_unique<erspan_agent::Agent>(*l3_, printer_);
    }
}

AgentOnLab::~AgentOnLab()
{
    // The agent was built on the printer, which writes to out_, so it must be gone before the file
    // closes.
    agent_.reset();
    std::fclose(out_);
}

void AgentOnLab::add(const std::string& statements)
{
    const erspan_agent::ObserveFile file = erspan_agent::parseObserveFile("test", statements);
    ASSERT_TRUE(file.ok()) << file.errors.front();
    std::string error;
    ASSERT_TRUE(agent_->check(file.ports, error)) << error;
    agent_->addAll(file.ports);
}

bool AgentOnLab::tickUntil(uint32_t obIndex,
                           const std::function<bool(const erspan_agent::PortView&)>& cond)
{
    return waitFor(
        [&] {
            agent_->tick("timer");
            return cond(view(obIndex));
        },
        kKernelSettles);
}

std::string AgentOnLab::printed()
{
    std::fflush(out_);
    std::string text;
    std::rewind(out_);
    char chunk[1024];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, out_)) > 0) {
        text.append(chunk, n);
    }
    // Leaves the stream at its end, so later prints follow the earlier text.
    std::fseek(out_, 0, SEEK_END);
    return text;
}

}  // namespace netns_lab
