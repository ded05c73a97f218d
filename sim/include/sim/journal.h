// SPDX-License-Identifier: Apache-2.0
// The journal: one ordered list of everything that crossed the seam between
// the library and the simulated switch.
//
// Three kinds of entries read together as a story: service calls the library
// made (board, name, decoded arguments, copies of the records passed in and
// handed out, result), entry points the mirror core called, and the mirror
// core's own actions (a table-sync applied on a peer board, a neighbour
// learnt, an observe port programmed). Tests assert on it; the tool prints it.
#ifndef ERSPAN_SIM_JOURNAL_H
#define ERSPAN_SIM_JOURNAL_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sim/bytes.h"
#include "sim/names.h"

namespace sim {

enum class CallKind {
    Service,  // an imported service called by the library
    Entry,    // a library entry point called by the mirror core
    Core,     // an action of the mirror core itself
};

inline constexpr auto kCallKindNames = nameTable<CallKind>(
    {{CallKind::Service, "svc"}, {CallKind::Entry, "entry"}, {CallKind::Core, "core"}});

inline const char* kindName(CallKind kind)
{
    return kCallKindNames.name(kind);
}

struct Call {
    uint64_t seq = 0;
    CallKind kind = CallKind::Service;
    std::string board{};
    std::string name{};
    std::string args{};              // readable, e.g. "key=(0,7) flags=2"
    std::vector<uint64_t> values{};  // the scalar arguments, in order
    std::vector<Bytes> in{};         // copies of the records passed in
    std::vector<Bytes> out{};        // copies of the records handed back
    uint32_t result = 0;
    bool faulted = false;  // the result came from a fault rule

    // The i-th record passed in / handed out, as T. Throws std::out_of_range
    // when there is no such record or it is shorter than T.
    template <class T>
    T inAs(size_t i = 0) const
    {
        return recordAs<T>(in, i);
    }
    template <class T>
    T outAs(size_t i = 0) const
    {
        return recordAs<T>(out, i);
    }

    std::string line() const;  // one line of trace

private:
    template <class T>
    static T recordAs(const std::vector<Bytes>& records, size_t i)
    {
        if (i >= records.size() || records[i].size() < sizeof(T)) {
            throw std::out_of_range("journal entry holds no such record");
        }
        T value{};
        std::memcpy(&value, records[i].data(), sizeof(T));
        return value;
    }
};

// What to select; empty members select everything.
struct JournalQuery {
    std::vector<std::string> names{};
    std::string board{};
    std::optional<CallKind> kind{};
    size_t from = 0;  // a mark: entries recorded after it
};

// Indexes and marks count every entry ever added, so that they stay valid
// after older entries are discarded: a long run keeps only what its current
// step needs, and a mark taken before stays a mark.
class Journal {
public:
    size_t add(Call call);  // returns the index of the entry
    Call& at(size_t index);
    bool holds(size_t index) const { return index >= base_ && index - base_ < calls_.size(); }
    const std::vector<Call>& all() const { return calls_; }  // the entries kept
    size_t first() const { return base_; }                   // the index of all()[0]

    std::vector<Call> select(const JournalQuery& query) const;
    std::vector<Call> calls(std::string_view name, size_t from = 0) const;
    std::vector<std::string> names(const JournalQuery& query = {}) const;
    std::vector<std::string> names(std::initializer_list<std::string_view> only,
                                   size_t from = 0) const;
    std::vector<std::string> namesOn(std::string_view board, size_t from = 0) const;
    size_t count(std::string_view name, size_t from = 0) const;

    size_t mark() const { return base_ + calls_.size(); }
    std::vector<Call> since(size_t mark) const;
    void clear() { discardBefore(mark()); }
    // Drops the entries before the mark.
    void discardBefore(size_t mark);
    std::string trace(size_t from = 0) const;

    // Benchmarks and long soaks switch recording off; nothing is kept then.
    void setRecording(bool on) { recording_ = on; }
    bool recording() const { return recording_; }

private:
    size_t offset(size_t from) const
    {
        return from < base_ ? 0 : std::min(from - base_, calls_.size());
    }

    std::vector<Call> calls_;
    size_t base_ = 0;
    uint64_t nextSeq_ = 1;
    bool recording_ = true;
};

}  // namespace sim

#endif
