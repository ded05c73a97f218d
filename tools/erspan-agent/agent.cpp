// The agent's mirror core.
#include "agent.h"

#include "sim/sim.h"

namespace erspan_agent {
namespace {

// The library stores the AIB pair under vr 0 and the low 8 bits of the
// observe index but frees it by the configuration's key: only these ports
// can give their AIBs back.
constexpr uint32_t kAibKeyedIndexes = 256;

}  // namespace

Agent::Agent(erspan_linux::KernelL3& l3, AgentPrinter& printer)
    : l3_(l3), printer_(printer)
{
    sim::reset();
    sim::Chassis& chassis = sim::chassis();
    // A long-running agent keeps no history: what it prints is its record,
    // and the explainer keeps the last resolution of each port.
    chassis.journal().setRecording(printer.options().trace || printer.options().explain);
    chassis.bus().setHistory(false);
    chassis.memory().setHistory(false);
    erspan_linux::KernelL3::setCurrent(&l3_);
}

Agent::~Agent()
{
    erspan_linux::KernelL3::setCurrent(nullptr);
    sim::reset();
}

bool Agent::check(const std::vector<PortObserveCfg>& ports, std::string& error)
{
    // The first problem ends the loop, and error is written only then. Nothing is added here and
    // addAll does not repeat these tests, so a caller has to run check before it.
    for (const PortObserveCfg& cfg : ports) {
        const std::string which = "observe " + std::to_string(cfg.obIndex);
        if (!l3_.vrfMapped(cfg.vrfIndex)) {
            error = which + ": vrf " + std::to_string(cfg.vrfIndex) +
                    " is not mapped to a VRF device (--vrf " + std::to_string(cfg.vrfIndex) +
                    "=DEV)";
            return false;
        }
        erspan_linux::KernelLink link;
        // An out interface of 0 means none is required, so the kernel is asked only about a
        // nonzero one.
        if (cfg.outIfIndex != 0 &&
            erspan_linux::getLink(l3_.netlink(), cfg.outIfIndex, link) != 0) {
            error = which + ": out " + std::to_string(cfg.outIfIndex) + ": no such interface";
            return false;
        }
        // Both parts must hold for the AIBs to come back: vr 0 with index 255 passes, while vr 0
        // with index 256 or vr 1 with index 7 is refused.
        if (cfg.vrId != 0 || cfg.obIndex >= kAibKeyedIndexes) {
            error = which +
                    ": the library gives AIBs back only for vr 0 and observe indexes "
                    "below 256; this port would keep its AIBs after removal";
            return false;
        }
    }
    return true;
}

void Agent::flushJournal()
{
    sim::Chassis& chassis = sim::chassis();
    // The journal and the reports are cleared once they are read, so each entry is printed once
    // and neither grows from tick to tick. With neither trace nor explain on, recording is off and
    // only the reports matter.
    for (const sim::Call& call : chassis.journal().all()) {
        printer_.call(call);
        if (printer_.options().explain) {
            explainer_.take(call);
        }
    }
    chassis.journal().clear();
    for (const sim::Report& report : chassis.reports().all()) {
        printer_.report(report);
    }
    chassis.reports().clear();
}

std::map<uint32_t, PortView> Agent::views() const
{
    std::map<uint32_t, PortView> out;
    for (const PortObserveCfg& cfg : ports_) {
        // The map is keyed by observe index: two configurations with the same index would leave
        // one view, that of the later one.
        out[cfg.obIndex] = viewOf(cfg);
    }
    return out;
}

void Agent::printChanges(const std::string& cause)
{
    // The journal goes first: its call lines then stand above the port they led to, and the
    // explainer has taken the new calls before explanation() reads from it.
    flushJournal();
    for (const auto& [obIndex, view] : views()) {
        const auto was = last_.find(obIndex);
        // A port without an entry in last_ counts as changed, so it is printed once after being
        // added even if it is unresolved.
        if (was == last_.end() || !(was->second == view)) {
            printer_.port(view, cause);
            last_[obIndex] = view;
            if (printer_.options().explain) {
                printer_.explain(obIndex, explanation(obIndex));
            }
        }
    }
}

std::vector<std::string> Agent::explanation(uint32_t obIndex) const
{
    for (const PortObserveCfg& cfg : ports_) {
        if (cfg.obIndex == obIndex) {
            return explainer_.lines(sim::chassis().mainBoard().name(), obIndex, cfg);
        }
    }
    return {};
}

void Agent::addAll(const std::vector<PortObserveCfg>& ports)
{
    for (const PortObserveCfg& cfg : ports) {
        ports_.push_back(cfg);
        sim::chassis().core().addObservePort(cfg);
    }
    // Printing waits until all ports are in, so each view shows the state after the whole batch
    // and not a stage in between.
    printChanges("add");
}

void Agent::tick(const std::string& cause)
{
    sim::chassis().core().tick(sim::chassis().mainBoard().name());
    printChanges(cause);
}

bool Agent::allResolved() const
{
    // This reads the views as last printed, not the live state, so it is as fresh as the last
    // addAll or tick. With no ports it is true.
    for (const auto& [obIndex, view] : last_) {
        if (!view.resolved) {
            return false;
        }
    }
    return true;
}

bool Agent::removeAll()
{
    sim::Chassis& chassis = sim::chassis();
    for (const PortObserveCfg& cfg : ports_) {
        const sim::RemoveResult result = chassis.core().removeObservePort(sim::keyOf(cfg));
        // Flushing inside the loop puts the calls and reports of one removal above that port's own
        // removed line.
        flushJournal();
        printer_.removed(cfg.obIndex, result.delArp, result.delAib);
    }
    ports_.clear();
    last_.clear();
    sim::Board& main = chassis.mainBoard();
    const size_t memory = chassis.memory().outstanding().size();
    // Leaked AIBs and pairs still in the database are added together: one leak and one stored pair
    // are reported as 2 AIBs. The result rests on these counts, not on the codes the removals
    // returned.
    const size_t aibs = chassis.aibLeaks().size() + main.db().aibRes().size();
    const size_t records = main.db().mirrorArps().size();
    if (memory == 0 && aibs == 0 && records == 0) {
        return true;
    }
    printer_.error("left allocated after removal: " + std::to_string(memory) +
                   " mirror memory blocks, " + std::to_string(aibs) + " AIBs, " +
                   std::to_string(records) + " mirror-ARP records");
    return false;
}

}  // namespace erspan_agent
