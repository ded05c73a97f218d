// SPDX-License-Identifier: Apache-2.0
// Fault rules: make any service answer a given code, once, on its Nth call,
// or always.
//
//   sim::chassis().faults().add({"MIRR_L3_BindArp", 0x77, sim::FaultMode::Nth, 2});
//
// Rules are consulted before a service answers. The code replaces the
// service's answer: a failure code for most services, the answer itself for
// role and capacity questions and for the route lookups (so a count of 0, 129
// or 0xFFFFFFFF is one rule away), a null result for ZALD_MemAlloc_F (the code
// is then ignored). A rule on a list reader fails it with no list, unless
// leaveList is set: then the list is handed out as usual and the code returned.
// A rule on a list reader with withholdList set answers its code (0 included)
// with the count of the rows but no list, as a broken database would.
// A refused table-sync is not put on the bus; a refused write stores nothing.
// A rule may be limited to one board. The Nth call counts the calls of that
// service (on that board) made after the rule was added, from 1.
// Beside the rules, a source may answer: it is asked on every call of a
// faultable service that no rule fires on, and its answer counts as a fired
// rule's (the fuzz driver answers from its input this way).
#ifndef ERSPAN_SIM_FAULTS_H
#define ERSPAN_SIM_FAULTS_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/names.h"

namespace sim {

enum class FaultMode { Once, Nth, Always };

// In the enum's order: the fuzz inputs pick a mode by its place.
inline constexpr auto kFaultModeNames = nameTable<FaultMode>(
    {{FaultMode::Once, "once"}, {FaultMode::Nth, "nth"}, {FaultMode::Always, "always"}});
static_assert(kFaultModeNames.inEnumOrder());

struct FaultRule {
    std::string service{};
    uint32_t code = 0;
    FaultMode mode = FaultMode::Once;
    uint32_t nth = 1;           // FaultMode::Nth only
    std::string board{};        // empty: any board
    bool leaveList = false;     // list readers: fail but hand out the list
    bool withholdList = false;  // list readers: answer the code and the count, no list

    FaultRule& onBoard(std::string name)
    {
        board = std::move(name);
        return *this;
    }
    FaultRule& leavingList()
    {
        leaveList = true;
        return *this;
    }
    FaultRule& withholdingList()
    {
        withholdList = true;
        return *this;
    }
};

// True for the services a fault rule can reach: those imported_services.def
// marks faultable, every imported function but the frees, the report calls
// and the bounds-checked copies.
bool faultableService(std::string_view name);

struct FaultHit {
    uint32_t code = 0;
    bool leaveList = false;
    bool withholdList = false;
};

class Faults {
public:
    using Mode = FaultMode;

    size_t add(FaultRule rule);  // returns the rule's index
    // Counts the call against every matching rule; the first rule (in the
    // order added) that fires on it decides the answer, else the source.
    std::optional<FaultHit> consult(std::string_view service, std::string_view board);
    using Source =
        std::function<std::optional<FaultHit>(std::string_view service, std::string_view board)>;
    void setSource(Source source) { source_ = std::move(source); }
    void clear();  // the rules and the source
    // Ends a rule before it is spent (an outage that is over); the rule keeps
    // its count. An index from before the last clear() names nothing.
    void retire(size_t rule, uint64_t clearsWhenAdded);
    uint64_t clears() const { return clears_; }

    uint64_t injected() const { return injected_; }  // the source's answers included
    uint64_t injected(std::string_view service) const;
    uint64_t firedCount(size_t rule) const { return rules_.at(rule).fired; }
    bool empty() const { return rules_.empty() && !source_; }

private:
    struct Active {
        FaultRule rule;
        uint64_t seen = 0;
        uint64_t fired = 0;
        bool spent = false;
    };
    static bool fires(Active& active);

    std::vector<Active> rules_;
    Source source_;
    uint64_t injected_ = 0;
    uint64_t clears_ = 0;
};

}  // namespace sim

#endif
