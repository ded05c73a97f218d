// SPDX-License-Identifier: Apache-2.0
// The names of an enum's values, written once beside the enum: what prints a
// value, what parses one, the grammar's and the help's lists of them and the
// generators that draw one all read the same table.
//
//   inline constexpr auto kRoleNames = sim::nameTable<Role>({{Role::Main, "main"}, ...});
//   kRoleNames.name(Role::Main);   // "main"
//   kRoleNames.find("lpu");        // Role::Lpu
//   kRoleNames.choices();          // "main, smb, cmb, lpu or other"
//   kRoleNames.alternatives();     // "main|smb|cmb|lpu|other"
//
// The rows' order is the order the lists give; a table in the enum's own
// order (inEnumOrder) may also be drawn from by position (at), as the fuzz
// inputs and the campaign generator do.
#ifndef ERSPAN_SIM_NAMES_H
#define ERSPAN_SIM_NAMES_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

template <class Enum>
struct NameRow {
    Enum value;
    const char* name;
};

template <class Enum, size_t N>
struct NameTable {
    NameRow<Enum> rows[N];

    static constexpr size_t size() { return N; }
    constexpr const NameRow<Enum>* begin() const { return rows; }
    constexpr const NameRow<Enum>* end() const { return rows + N; }

    // "?" for a value the table does not know (a cast from a wrong number).
    constexpr const char* name(Enum value) const
    {
        for (const NameRow<Enum>& row : rows) {
            if (row.value == value) {
                return row.name;
            }
        }
        return "?";
    }

    constexpr std::optional<Enum> find(std::string_view name) const
    {
        for (const NameRow<Enum>& row : rows) {
            if (name == row.name) {
                return row.value;
            }
        }
        return std::nullopt;
    }

    // The value in row `index` modulo the rows: any number picks one.
    constexpr Enum at(size_t index) const { return rows[index % N].value; }

    constexpr bool inEnumOrder() const
    {
        for (size_t i = 0; i < N; ++i) {
            if (static_cast<size_t>(rows[i].value) != i) {
                return false;
            }
        }
        return true;
    }

    // "a, b or c": what a message offers instead of a wrong word.
    std::string choices(std::string_view last = "or") const
    {
        std::string text;
        for (size_t i = 0; i < N; ++i) {
            if (i != 0) {
                text += i + 1 == N ? " " + std::string(last) + " " : std::string(", ");
            }
            text += rows[i].name;
        }
        return text;
    }

    // "a|b|c": the form of a statement in the help, leaving out `except`.
    std::string alternatives(std::optional<Enum> except = std::nullopt) const
    {
        std::string text;
        for (const NameRow<Enum>& row : rows) {
            if (except && row.value == *except) {
                continue;
            }
            text += (text.empty() ? "" : "|") + std::string(row.name);
        }
        return text;
    }
};

// Counts the rows, so that a table cannot hold a row left empty.
template <class Enum, size_t N>
constexpr NameTable<Enum, N> nameTable(const NameRow<Enum> (&rows)[N])
{
    NameTable<Enum, N> table{};
    for (size_t i = 0; i < N; ++i) {
        table.rows[i] = rows[i];
    }
    return table;
}

}  // namespace sim

#endif
