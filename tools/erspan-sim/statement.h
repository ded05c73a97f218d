// SPDX-License-Identifier: Apache-2.0
// The statements of a scenario, as the parser hands them to the
// interpreter: every address, MAC and number already converted, every board
// name already known to exist, so that running a parsed scenario cannot fail
// on its own text.
#ifndef ERSPAN_SIM_TOOL_STATEMENT_H
#define ERSPAN_SIM_TOOL_STATEMENT_H

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "erspan_records.h"
#include "sim/sim.h"

namespace erspan_sim {

// Where a statement was written, for every message about it.
struct Origin {
    std::string file{};
    uint32_t line = 0;
    std::string text{};
};

// What a statement says, parsed: the record of its family (each family's
// file defines its own), held without the reader knowing every family.
// get_if names the record a reader wants; a statement of another family
// answers nullptr.
class Action {
public:
    Action() = default;
    template <class Record>
    Action(Record record)  // NOLINT(google-explicit-constructor): a parse returns its record
        : record_(std::make_shared<const Record>(std::move(record))), family_(&kFamilyTag<Record>)
    {
    }

    template <class Record>
    const Record* get_if() const
    {
        return family_ == &kFamilyTag<Record> ? static_cast<const Record*>(record_.get()) : nullptr;
    }
    // The record of a statement known to be of that family (its own run).
    template <class Record>
    const Record& as() const
    {
        const Record* record = get_if<Record>();
        if (record == nullptr) {
            std::abort();  // a row whose run names another family's record
        }
        return *record;
    }

private:
    // One object per record type, in every translation unit the same: its
    // address tells the families apart.
    template <class Record>
    static constexpr char kFamilyTag = 0;

    std::shared_ptr<const void> record_{};
    const void* family_ = nullptr;
};

// What `on ...` named.
struct BoardChoice {
    bool named = false;  // false: the statement's default
    bool all = false;    // on all
    std::vector<std::string> names{};
};

struct StatementDecl;

struct Statement {
    Origin origin{};
    BoardChoice on{};
    Action action{};
    const StatementDecl* decl = nullptr;  // its row of the statement table
};

struct Scenario {
    std::string name{};
    std::vector<Statement> statements{};
};

}  // namespace erspan_sim

#endif
