// SPDX-License-Identifier: Apache-2.0
// Queries over the journal. Entries are only appended, so a mark is an index
// and "since" is a suffix.
#include "sim/journal.h"

#include <algorithm>

namespace sim {
namespace {

// Keeps the calls made during a run and answers questions about them. Callers take a mark, let the
// simulation run and pass the mark back as the start of a query. Marks and indexes count from the
// first entry recorded, even after old entries are dropped, and base_ is the difference between
// them and positions in calls_. An empty filter in a query matches everything.
bool matches(const Call& call, const JournalQuery& query)
{
    if (!query.board.empty() && call.board != query.board) {
        return false;
    }
    if (query.kind && call.kind != *query.kind) {
        return false;
    }
    return query.names.empty() ||
           std::find(query.names.begin(), query.names.end(), call.name) != query.names.end();
}

}  // namespace

std::string Call::line() const
{
    std::string text = "#" + std::to_string(seq) + " [" + board + "] " + kindName(kind) + " " +
                       name + "(" + args + ")";
    // Core steps have no result code, so none is printed for them.
    if (kind != CallKind::Core) {
        text += " -> " + std::to_string(result);
    }
    return faulted ? text + " (fault)" : text;
}

size_t Journal::add(Call call)
{
    // The number advances even while recording is off, so a jump in the numbers shows where calls
    // were not kept. In that case the index returned is that of the next entry to be recorded, so
    // no entry is there yet.
    call.seq = nextSeq_++;
    if (!recording_) {
        return mark();
    }
    calls_.push_back(std::move(call));
    return mark() - 1;
}

Call& Journal::at(size_t index)
{
    if (!holds(index)) {
        throw std::out_of_range("journal entry not kept");
    }
    // After 100 entries have been dropped base_ is 100, and index 105 is found at position 5.
    return calls_[index - base_];
}

void Journal::discardBefore(size_t mark)
{
    const size_t drop = offset(mark);
    calls_.erase(calls_.begin(), calls_.begin() + static_cast<std::ptrdiff_t>(drop));
    // Raising base_ by the number erased keeps indexes handed out earlier pointing at the same
    // entries.
    base_ += drop;
}

std::vector<Call> Journal::select(const JournalQuery& query) const
{
    std::vector<Call> out;
    for (size_t i = offset(query.from); i < calls_.size(); ++i) {
        if (matches(calls_[i], query)) {
            out.push_back(calls_[i]);
        }
    }
    return out;
}

std::vector<Call> Journal::calls(std::string_view name, size_t from) const
{
    return select(JournalQuery{{std::string(name)}, {}, {}, from});
}

std::vector<std::string> Journal::names(const JournalQuery& query) const
{
    // Scans directly instead of going through select, which would copy whole calls just to read
    // their names.
    std::vector<std::string> out;
    for (size_t i = offset(query.from); i < calls_.size(); ++i) {
        if (matches(calls_[i], query)) {
            out.push_back(calls_[i].name);
        }
    }
    return out;
}

std::vector<std::string> Journal::names(std::initializer_list<std::string_view> only,
                                        size_t from) const
{
    JournalQuery query;
    query.from = from;
    for (std::string_view name : only) {
        query.names.emplace_back(name);
    }
    return names(query);
}

std::vector<std::string> Journal::namesOn(std::string_view board, size_t from) const
{
    JournalQuery query;
    query.board = std::string(board);
    query.from = from;
    return names(query);
}

size_t Journal::count(std::string_view name, size_t from) const
{
    return static_cast<size_t>(
        std::count_if(calls_.begin() + static_cast<std::ptrdiff_t>(offset(from)), calls_.end(),
                      [name](const Call& call) { return call.name == name; }));
}

std::vector<Call> Journal::since(size_t mark) const
{
    return select(JournalQuery{{}, {}, {}, mark});
}

std::string Journal::trace(size_t from) const
{
    std::string text;
    for (size_t i = offset(from); i < calls_.size(); ++i) {
        text += calls_[i].line() + "\n";
    }
    return text;
}

}  // namespace sim
