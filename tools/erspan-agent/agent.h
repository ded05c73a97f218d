// The mirror core of a Linux switch: one main board in process (the
// simulated switch's model and services), the L3 service from the kernel,
// and the library doing what it does in a mirror core: observe ports added
// with ERSPAN_AddArp and ERSPAN_AddAib, programmed from the route-info
// query, refreshed on every tick, removed with ERSPAN_DelArp and
// ERSPAN_DelAib.
#ifndef ERSPAN_AGENT_AGENT_H
#define ERSPAN_AGENT_AGENT_H

#include <map>
#include <string>
#include <vector>

#include "agent_printer.h"
#include "erspan_linux/kernel_l3.h"
#include "explainer.h"
#include "erspan_records.h"
#include "port_view.h"

namespace erspan_agent {

class Agent {
public:
    // Makes a fresh chassis with the main board and answers its L3 service
    // from l3 until destroyed. The printer's options say whether calls are
    // recorded (trace, explain).
    Agent(erspan_linux::KernelL3& l3, AgentPrinter& printer);
    ~Agent();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    // What the kernel must have for the ports (their VRF mapped, a required
    // out interface present) and what the library needs to give every AIB
    // back. False with the first problem.
    bool check(const std::vector<PortObserveCfg>& ports, std::string& error);
    void addAll(const std::vector<PortObserveCfg>& ports);
    // One refresh cycle (the timer event, the queue, the re-programming);
    // prints the ports whose view changed, with the cause.
    void tick(const std::string& cause);
    // Removes every port; true when nothing is left allocated (mirror
    // memory, AIBs, records), else prints what is.
    bool removeAll();

    bool allResolved() const;
    const std::vector<PortObserveCfg>& ports() const { return ports_; }
    std::map<uint32_t, PortView> views() const;
    // The kernel failed a request (not a "none"): the message, else empty.
    std::string kernelFailure() const { return l3_.failure(); }

private:
    void printChanges(const std::string& cause);
    std::vector<std::string> explanation(uint32_t obIndex) const;
    void flushJournal();

    erspan_linux::KernelL3& l3_;
    AgentPrinter& printer_;
    // The kernel's answers carry no route prefix: the lines name none.
    erspan_sim::Explainer explainer_;
    std::vector<PortObserveCfg> ports_;
    std::map<uint32_t, PortView> last_;
};

}  // namespace erspan_agent

#endif
