// SPDX-License-Identifier: Apache-2.0
// erspan-agent: the ERSPAN library as the mirror core of a Linux switch.
// Reads observe ports in erspan-sim's words, resolves them through the
// kernel's routes and neighbours, and keeps them following the network.
//
// Exit status: 0 done (every port removed, nothing left allocated); 1
// something stayed allocated after removal; 2 a bad file or option, an
// unknown interface, a missing kernel feature or a netlink error.
#include <CLI/CLI.hpp>
#include <chrono>
#include <nlohmann/json.hpp>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "agent.h"
#include "erspan_api.h"
#include "event_loop.h"
#include "erspan_linux/kernel_l3.h"
#include "erspan_linux/netns.h"
#include "observe_file.h"
#include "reload.h"

#include <systemd/sd-daemon.h>

namespace {

using erspan_agent::Agent;
using erspan_agent::AgentPrinter;

// CLI11 writes straight into these fields, so each default holds when its option is absent. For
// netns, readGroup and stateDir an empty string means the feature is off.
struct Options {
    std::string file;
    bool once = false;
    std::string netns;
    erspan_agent::LoopOptions loop;
    // Read only by settle(), so it has no effect without --once.
    uint32_t waitMs = 1000;
    std::vector<std::string> vrfs;
    std::vector<std::string> noErspan;
    erspan_agent::PrintOptions print;
    bool noDataPlane = false;
    erspan_linux::DataPlaneConfig dataPlane;
    std::string socket = "/run/erspan-agent.sock";
    std::string socketGroup = "root";
    std::string readGroup;
    // A directory here does two things in run(): it opens the state database and makes the data
    // plane persistent.
    std::string stateDir;
};

// Returns the exit status for a bad option or environment, so that a caller can print and leave in
// one step with `return fail(...)`.
int fail(const std::string& text)
{
    std::fprintf(stderr, "erspan-agent: %s\n", text.c_str());
    return 2;
}

// Splits each word at its first '=': "10=vrf-red" gives out[10] = "vrf-red". The first bad word
// ends the parse with false, and entries read before it stay in out, so out is of use only when
// this returns true.
bool parseVrfs(const std::vector<std::string>& words, std::map<uint32_t, std::string>& out,
               std::string& error)
{
    for (const std::string& word : words) {
        const size_t eq = word.find('=');
        char* end = nullptr;
        const unsigned long index =
            eq == std::string::npos ? 0 : std::strtoul(word.c_str(), &end, 10);
        // The missing '=' is tested first because end is still null then. The number has to stop
        // exactly at the '=', which refuses "10x=red"; "=red" and "10=" fail on an empty half.
        // Index 0 and anything that does not fit 32 bits are refused as well.
        if (eq == std::string::npos || eq == 0 || end != word.c_str() + eq ||
            eq + 1 == word.size() || index == 0 || index > UINT32_MAX) {
            error = "--vrf " + word + ": expected INDEX=DEVICE with an index above 0";
            return false;
        }
        // An index given twice keeps the device named last.
        out[static_cast<uint32_t>(index)] = word.substr(eq + 1);
    }
    return true;
}

// --once: after the ports are added, neighbours still being learnt get
// until the wait is over; each neighbour notification is a chance to resolve.
void settle(Agent& agent, erspan_linux::RtNetlink* events, uint32_t waitMs)
{
    // Nothing to wait for: no change socket, a wait of 0, or every port resolved by the time it
    // was added.
    if (events == nullptr || waitMs == 0 || agent.allResolved()) {
        return;
    }
    erspan_agent::LoopOptions loop;
    // The wait is cut into slices of this length, and allResolved() is looked at again between
    // them, so a quick neighbour ends the wait early.
    loop.periodMs = 100;
    loop.debounceMs = 5;
    // waited counts slices, not measured time, so the wait is rounded up to whole ones: 1000 ms
    // allows ten, 250 ms allows three (at 0, 100 and 200).
    for (uint32_t waited = 0; waited < waitMs && !agent.allResolved(); waited += loop.periodMs) {
        // Bounds runLoop to one slice; with 0 it would not stop by itself.
        loop.forMs = loop.periodMs;
        std::string error;
        if (erspan_agent::runLoop(agent, *events, loop, error) != 0) {
            return;
        }
        // One more resolving pass after each slice, so that the loop condition sees the result of
        // what was learnt during it.
        agent.tick("learn");
    }
}

// Where the agent's file and the control socket meet: reload from either.
bool reloadNow(Agent& agent, AgentPrinter& printer, const std::string& path,
               nlohmann::ordered_json& changes, std::string& error)
{
    // Refused before systemd is told anything, so a reload without a file never shows up as a
    // reloading service.
    if (path.empty()) {
        error = "no file to reload (the agent was started without one)";
        return false;
    }
    // systemd counts the service as reloading until the next READY=1. That one is sent whether or
    // not the reload worked, because the agent goes on running with what it has.
    sd_notify(0, "RELOADING=1");
    const bool ok = erspan_agent::reloadFile(agent, path, changes, error);
    sd_notify(0, "READY=1");
    // An empty reason tells the printer that the reload succeeded; on failure it gets the error
    // text along with whatever changes were filled in.
    printer.reloaded(changes, ok ? std::string() : error);
    return ok;
}

// The whole life of the agent, returning the exit status. File and options are checked first, then
// the namespace, netlink, control socket, state and data plane are opened in that order, and only
// then are ports added. The locals are destroyed in reverse order, so agent goes before the data
// plane, printer and l3 that it refers to; keep their declarations in this order.
int run(const Options& options)
{
    if (options.once && options.file.empty()) {
        return fail("--once needs a FILE of observe ports");
    }
    erspan_agent::ObserveFile file;
    // Without a file the default ObserveFile stands: no ports, no mirrors and no errors, so ok()
    // holds and startup goes on.
    if (!options.file.empty()) {
        file = erspan_agent::readObserveFile(options.file);
    }
    // Every error is printed before leaving, so one run shows all the bad lines of the file.
    for (const std::string& e : file.errors) {
        std::fprintf(stderr, "%s\n", e.c_str());
    }
    if (!file.ok()) {
        return 2;
    }
    std::string error;
    erspan_agent::AccessPolicy access;
    erspan_agent::ControlSocketConfig socketConfig;
    socketConfig.path = options.socket;
    if (!erspan_agent::parseGroup(options.socketGroup, access.changeGroup, error)) {
        return fail("--socket-group: " + error);
    }
    // The group set on the socket and the group that allowed() lets make changes are the same
    // value; they have to stay in step.
    socketConfig.group = access.changeGroup;
    if (!options.readGroup.empty()) {
        gid_t readGroup = 0;
        if (!erspan_agent::parseGroup(options.readGroup, readGroup, error)) {
            return fail("--read-group: " + error);
        }
        access.readGroup = readGroup;
        // A read group equal to the change group needs no wider access, as allowed() already
        // passes that group for every request. A different one has to reach the socket too, and
        // allowed() then tells the two apart.
        socketConfig.worldConnectable = readGroup != access.changeGroup;
    }
    if (!erspan_agent::blockStopSignals(error)) {
        return fail(error);
    }
    // Has to come before any netlink socket is opened: such a socket stays in the network
    // namespace it was created in, so l3 and events would otherwise watch the wrong one.
    if (!options.netns.empty() && !erspan_linux::enterNetns(options.netns, error)) {
        return fail(error);
    }
    erspan_linux::KernelL3Config config;
    config.noErspan.insert(options.noErspan.begin(), options.noErspan.end());
    if (!parseVrfs(options.vrfs, config.vrfDevices, error)) {
        return fail(error);
    }
    std::unique_ptr<erspan_linux::KernelL3> l3 = erspan_linux::KernelL3::open(config, error);
    if (!l3) {
        return fail(error);
    }
    const std::string missing = l3->missingFeatures();
    if (!missing.empty()) {
        return fail("this kernel lacks " + missing);
    }
    // A second netlink socket, apart from the one l3 asks its questions on. It is opened before
    // any port is added, so that changes during startup can wait on it until runLoop reads them.
    std::unique_ptr<erspan_linux::RtNetlink> events =
        erspan_linux::RtNetlink::openForChanges(error);
    if (!events) {
        return fail(error);
    }
    // The lambda holds l3 by reference, which works because l3 is declared earlier and so outlives
    // the printer.
    AgentPrinter printer(options.print, stdout,
                         [&](uint32_t ifIndex) { return l3->interfaceName(ifIndex); });
    printer.started(std::to_string(ERSPAN_VERSION_MAJOR) + "." +
                    std::to_string(ERSPAN_VERSION_MINOR) + "." +
                    std::to_string(ERSPAN_VERSION_PATCH));
    // The control socket before anything is programmed: a second agent on it
    // is refused while nothing of ours exists yet.
    std::unique_ptr<erspan_agent::ControlServer> control;
    // With --once control stays null, so such a run can take place beside an agent that holds the
    // socket.
    if (!options.once) {
        control = erspan_agent::ControlServer::open(socketConfig, error);
        if (!control) {
            return fail(error);
        }
    }
    // --state: the mirror database on disk, and a data plane that outlives us.
    std::unique_ptr<erspan_linux::StateDb> state;
    // Stays empty without --state and on the first start with a new database; the later tests of
    // stored.empty() tell a warm start from a cold one by it.
    erspan_linux::StoredState stored;
    if (!options.stateDir.empty()) {
        std::vector<std::string> notes;
        state = erspan_linux::StateDb::open(options.stateDir, error, notes);
        // Printed before the result is tested, so that the notes are seen even when opening
        // failed.
        for (const std::string& note : notes) {
            printer.note("state: " + note);
        }
        // load() runs only when open() gave a database; either one leaves its reason in error.
        if (!state || !state->load(stored, error)) {
            return fail("--state: " + error);
        }
    }
    // --once resolves and prints only: nothing is copied.
    std::unique_ptr<erspan_linux::DataPlane> dataPlane;
    if (!options.once && !options.noDataPlane) {
        // A copy, since the instance name and persistence are settled here from other options and
        // options is const.
        erspan_linux::DataPlaneConfig dpConfig = options.dataPlane;
        // The instance is named after the network namespace, so agents in differently named
        // namespaces do not share one.
        dpConfig.instance = options.netns.empty() ? "default" : options.netns;
        // Persistence goes with the state database: copies may outlive the process only when the
        // next start can read back what they belong to.
        dpConfig.persistent = state != nullptr;
        std::vector<std::string> notes;
        dataPlane = erspan_linux::DataPlane::open(dpConfig, error, notes);
        for (const std::string& note : notes) {
            printer.note("data plane: " + note);
        }
        if (!dataPlane) {
            return fail(error);
        }
    }
    // The agent borrows the data plane; run() keeps the ownership. The pointer is null with --once
    // or --no-dataplane.
    Agent agent(*l3, printer, dataPlane.get());
    if (!options.once) {
        agent.keepExplanations();  // erspanctl explain
    }
    if (state) {
        // A warm start: what was stored comes back as it was, the first
        // refresh follows the network, then the file is applied as a reload.
        const auto began = std::chrono::steady_clock::now();
        // Restored before keepStateIn() hands over the database, so the agent has no database to
        // write to while it is being filled from one.
        agent.restore(stored);
        agent.keepStateIn(state.get());
        if (!stored.empty()) {
            agent.tick("restart");
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began)
                    .count();
            // snprintf cuts the text at this size rather than writing past it.
            char text[160];
            std::snprintf(text, sizeof text,
                          "warm start: %zu observe ports and %zu sessions restored, the first "
                          "refresh done in %.1f ms",
                          stored.ports.size(), stored.sessions.size(), ms);
            printer.note(text);
        }
    }
    nlohmann::ordered_json changes;
    // On a cold start nothing runs yet, so every port and session of the file counts as added; on
    // a warm start only the differences from the restored state are applied.
    if (!erspan_agent::applyFile(agent, file, changes, error)) {
        if (state) {
            printer.reloaded(changes, error);  // the stored state runs on
        } else {
            // applyFile can fail after it has added ports, when a mirror session is refused at the
            // end, so what was applied is taken down before leaving.
            agent.removeAll();
            return fail(error);
        }
    } else if (state && !stored.empty()) {
        // Only a warm start reports its differences, as a reload does; on a cold start they would
        // merely repeat the file.
        printer.reloaded(changes, "");
    }
    int status = 0;
    bool cleanStop = false;
    if (options.once) {
        settle(agent, events.get(), options.waitMs);
    } else {
        // The context is shared with the loop by pointer and has to live until runLoop returns.
        // Its reload member is set afterwards because the lambda hands the summary and the reason
        // back to the one who asked.
        erspan_agent::CommandContext commands{agent, nullptr, false, false};
        commands.reload = [&](nlohmann::ordered_json& summary, std::string& why) {
            return reloadNow(agent, printer, options.file, summary, why);
        };
        erspan_agent::LoopServices services;
        services.control = control.get();
        services.commands = &commands;
        services.access = access;
        // The summary and reason are dropped here: reloadNow has already given both to the
        // printer, and this path has nobody waiting for an answer.
        services.reload = [&] {
            nlohmann::ordered_json summary;
            std::string why;
            reloadNow(agent, printer, options.file, summary, why);
        };
        // Sent only once the file is applied and the control socket is open, so units ordered
        // after this one find both in place.
        sd_notify(0, "READY=1");
        // Blocks until the agent is to stop. error is filled for a non-zero status and printed
        // below.
        status = erspan_agent::runLoop(agent, *events, options.loop, error, services);
        // Read after the loop because control commands work on the same context while it runs.
        cleanStop = commands.clean;
        sd_notify(0, "STOPPING=1");
    }
    // A kernel failure kept by the agent replaces the loop's own status and error, so a loop that
    // ended with 0 still exits with 2.
    if (!agent.kernelFailure().empty()) {
        error = agent.kernelFailure();
        status = 2;
    }
    if (status != 0) {
        printer.error(error);
    }
    if (state && !cleanStop) {
        // A warm stop: the state is saved, the data plane goes on copying.
        printer.note("warm stop: the state stays in " + options.stateDir +
                     " and the data plane keeps copying");
        // Leaves before the removals below, which would take away the very ports and copies the
        // next start is to adopt.
        return status;
    }
    // The agent removes its ports and sessions while the data plane still exists, since it holds a
    // pointer to it; the data plane's own removal follows.
    const bool clean = agent.removeAll();
    if (dataPlane) {
        dataPlane->removeAll();
    }
    // An earlier error outranks the leak check: 1 is returned only when the run itself ended with
    // 0 and something stayed allocated.
    return status != 0 ? status : (clean ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{
        "erspan-agent: the ERSPAN library as the mirror core of a Linux switch.\n"
        "Adds the observe ports of FILE (erspan-sim's `observe add` statements), resolves\n"
        "each through the kernel's routes and neighbours, and reports where it goes.\n"
        "`mirror add IF observe OB [rx|tx|both]` lines copy IF's frames, ERSPAN-encapsulated,\n"
        "to where OB goes (tc and eBPF); `--once` only resolves and prints."};
    // The options below are bound to these fields by reference, so this object has to outlive
    // app.parse().
    Options options;
    app.add_option("file", options.file,
                   "observe ports and mirror sessions, one statement a line (may be empty or "
                   "absent: they come through the control socket then)");
    app.add_flag("--once", options.once, "resolve, print, remove everything, exit");
    app.add_option("--netns", options.netns, "run inside this network namespace");
    app.add_option("--period", options.loop.periodMs, "refresh timer period, ms (default 1000)")
        ->check(CLI::Range(1u, 3600000u));
    app.add_option("--debounce", options.loop.debounceMs,
                   "after a tick on a kernel change, later changes within this many ms make one "
                   "more tick at its end (default 10)")
        ->check(CLI::Range(0u, 60000u));
    // The flag works backwards from its field: earlyTicks is on unless this is given, hence a
    // callback in place of a bound bool.
    app.add_flag(
        "--timer-only", [&](int64_t) { options.loop.earlyTicks = false; },
        "no early tick on netlink changes: the refresh timer alone");
    app.add_option("--for", options.loop.forMs, "stop by itself after this long, ms (0: never)");
    app.add_option("--wait", options.waitMs,
                   "--once: how long neighbours may take to be learnt, ms (default 1000)");
    // One value an occurrence: the file after them is not theirs.
    app.add_option("--vrf", options.vrfs, "INDEX=DEVICE: vrfIndex looked up in a VRF device")
        ->allow_extra_args(false);
    app.add_option("--no-erspan", options.noErspan, "an interface that carries no ERSPAN")
        ->allow_extra_args(false);
    app.add_flag("--json", options.print.json, "one JSON object per event");
    app.add_flag("--trace", options.print.trace, "every service call the library makes");
    app.add_flag("--explain", options.print.explain,
                 "why each port goes where it goes: each next hop's verdict, the decision");
    app.add_flag("--syslog", options.print.syslog, "the library's reports to syslog");
    app.add_flag("--no-dataplane", options.noDataPlane,
                 "resolve and program the mirror core only: load no mirror programs, copy nothing");
    app.add_option("--bpffs", options.dataPlane.bpffs,
                   "where the data plane's maps are pinned (a BPF file system, mounted when it is "
                   "not one; default /sys/fs/bpf)");
    app.add_option("--socket", options.socket,
                   "the control socket erspanctl talks to (default /run/erspan-agent.sock)");
    app.add_option("--socket-group", options.socketGroup,
                   "the group that may change the agent through the socket (default root)");
    app.add_option("--read-group", options.readGroup,
                   "a group that may also ask it (show, explain, route get)");
    app.add_option("--state", options.stateDir,
                   "keep the mirror database in DIR (SQLite) and the data plane pinned: a stop "
                   "or a crash keeps the copies flowing, the next start adopts both");
    app.add_option("--lock-dir", options.dataPlane.lockDir,
                   "where the lock that keeps a second agent off is (default /run/erspan-agent)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 throws for --help too; app.exit() prints the text and returns 0 for it. Its other
        // codes are folded into 2 to keep to the exit statuses listed at the top.
        return app.exit(e) == 0 ? 0 : 2;
    }
    // Set after parsing because it depends on --once and has no option of its own.
    options.print.clock = !options.once;
    return run(options);
}
