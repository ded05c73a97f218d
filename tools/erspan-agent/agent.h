// SPDX-License-Identifier: Apache-2.0
// The mirror core of a Linux switch: one main board in process (the
// simulated switch's model and services), the L3 service from the kernel,
// and the library doing what it does in a mirror core: observe ports added
// with ERSPAN_AddArp and ERSPAN_AddAib, programmed from the route-info
// query, refreshed on every tick, removed with ERSPAN_DelArp and
// ERSPAN_DelAib. With a data plane, what the mirror core programs is what
// the kernel's mirror programs do: each observe index's map entry follows
// the programmed port, and the mirror sessions feed it.
#ifndef ERSPAN_AGENT_AGENT_H
#define ERSPAN_AGENT_AGENT_H

#include <map>
#include <string>
#include <vector>

#include "agent_printer.h"
#include "agent_statements.h"
#include "erspan_linux/dataplane.h"
#include "erspan_linux/kernel_l3.h"
#include "erspan_linux/state_db.h"
#include "explainer.h"
#include "erspan_records.h"
#include "port_view.h"
#include "sim/sim.h"

namespace erspan_agent {

class Agent {
public:
    // Makes a fresh chassis with the main board and answers its L3 service
    // from l3 until destroyed. The printer's options say whether calls are
    // recorded (trace, explain).
    // dataPlane may be null: the ports are resolved and programmed in the
    // mirror core only, nothing is copied.
    Agent(erspan_linux::KernelL3& l3, AgentPrinter& printer,
          erspan_linux::DataPlane* dataPlane = nullptr);
    ~Agent();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    // What the kernel must have for the ports (their VRF mapped, a required
    // out interface present) and what the library needs to give every AIB
    // back. False with the first problem.
    bool check(const std::vector<PortObserveCfg>& ports, std::string& error);
    void addAll(const std::vector<PortObserveCfg>& ports,
                const std::map<uint32_t, EncapOptions>& encap = {});
    // The sessions in order; false with the first that cannot be applied
    // (an unknown interface, a refused filter).
    bool applyMirrors(const std::vector<MirrorStmt>& mirrors, std::string& error);

    // One observe port at a time, as the control socket asks: false with
    // the reason when refused (an index in use, unknown, not servable), and
    // then nothing has changed.
    bool addPort(const PortObserveCfg& cfg, const EncapOptions& encap, std::string& error);
    bool changePort(const PortObserveCfg& cfg, const EncapOptions& encap, std::string& error);
    bool removePort(uint32_t obIndex, std::string& error);
    bool applyMirror(const MirrorStmt& mirror, std::string& error);
    const std::map<uint32_t, EncapOptions>& encap() const { return encap_; }
    // The sessions as configured, by interface name (also without a data plane).
    const std::map<std::string, MirrorStmt>& mirrors() const { return mirrors_; }
    erspan_linux::DataPlane* dataPlane() const { return dataPlane_; }
    // Keep what explain needs of every resolution (the control socket's
    // explain), also when nothing is printed of it.
    void keepExplanations()
    {
        sim::chassis().journal().setRecording(true);
        explaining_ = true;
    }
    // Why observe index ob goes where it goes (explain's lines).
    std::vector<std::string> explain(uint32_t obIndex) const { return explanation(obIndex); }
    erspan_linux::KernelL3& kernel() { return l3_; }

    // --state: every change of what the mirror core stores is saved there.
    void keepStateIn(erspan_linux::StateDb* state) { state_ = state; }
    // A warm start: the stored state put back as it was (no library call
    // allocates or announces anything), its ports programmed again, the
    // data plane's entries and sessions that it does not know removed.
    void restore(const erspan_linux::StoredState& state);
    erspan_linux::StoredState storedState() const;
    // One refresh cycle (the timer event, the queue, the re-programming);
    // prints the ports whose view changed, with the cause.
    void tick(const std::string& cause);
    // Removes every port; true when nothing is left allocated (mirror
    // memory, AIBs, records), else prints what is.
    bool removeAll();

    bool allResolved() const;
    // The data plane's counters, per observe index and per session.
    void printCounters();
    const std::vector<PortObserveCfg>& ports() const { return ports_; }
    std::map<uint32_t, PortView> views() const;
    // The kernel failed a request (not a "none"): the message, else empty.
    std::string kernelFailure() const { return l3_.failure(); }

private:
    void printChanges(const std::string& cause);
    // The map entries follow what the mirror core holds now.
    void syncDataPlane();
    erspan_linux::CopyTarget targetOf(const PortObserveCfg& cfg) const;
    std::vector<std::string> explanation(uint32_t obIndex) const;
    void flushJournal();

    erspan_linux::KernelL3& l3_;
    AgentPrinter& printer_;
    // The kernel's answers carry no route prefix: the lines name none.
    erspan_sim::Explainer explainer_;
    std::vector<PortObserveCfg> ports_;
    std::map<uint32_t, PortView> last_;
    erspan_linux::DataPlane* dataPlane_;
    std::map<uint32_t, EncapOptions> encap_;
    std::map<std::string, MirrorStmt> mirrors_;
    bool explaining_ = false;
    erspan_linux::StateDb* state_ = nullptr;

    void persist();
};

}  // namespace erspan_agent

#endif
