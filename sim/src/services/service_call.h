// SPDX-License-Identifier: Apache-2.0
// The shape every service function has: find the current board, consult the
// fault rules, record the call in the journal, let the board answer.
//
//   sim::detail::ServiceCall call("MIRR_L3_BindArp");
//   call.in(*entry).arg("if", entry->ifIndex);
//   if (const auto hit = call.fault()) return call.faulted(*hit);
//   return call.done(call.board().l3().bindArp(*entry));
//
// Argument text is only built while the journal records, so a benchmark
// with recording off pays for the answer alone.
#ifndef ERSPAN_SIM_SERVICE_CALL_H
#define ERSPAN_SIM_SERVICE_CALL_H

#include <cstdint>
#include <optional>
#include <string>

#include "sim/chassis.h"
#include "sim/describe.h"

namespace sim::detail {

class ServiceCall {
public:
    explicit ServiceCall(const char* name);
    ServiceCall(const ServiceCall&) = delete;
    ServiceCall& operator=(const ServiceCall&) = delete;

    Chassis& chassis() { return chassis_; }
    Board& board() { return board_; }
    bool recording() const { return recording_; }

    ServiceCall& arg(const char* label, uint64_t value);
    ServiceCall& hex(const char* label, uint64_t value);
    ServiceCall& text(const std::string& words);
    ServiceCall& key(const MirrorKey* key);
    template <class T>
    ServiceCall& described(const T& record)
    {
        if (recording_) {
            append(describe(record));
        }
        return *this;
    }
    template <class T>
    ServiceCall& in(const T& record)
    {
        return inBytes(&record, sizeof record);
    }
    template <class T>
    ServiceCall& out(const T& record)
    {
        return outBytes(&record, sizeof record);
    }
    // A route lookup's answer: the count, the items written and the flags.
    template <class Item>
    ServiceCall& items(const Item* written, uint32_t count, const uint32_t* flags)
    {
        arg("count", count);
        if (count != 0) {
            outBytes(written, sizeof(Item) * count);
        }
        if (flags != nullptr) {
            arg("flags", *flags);
        }
        return *this;
    }
    ServiceCall& inBytes(const void* data, size_t size);
    ServiceCall& outBytes(const void* data, size_t size);

    std::optional<FaultHit> fault();
    uint32_t done(uint32_t result);
    uint32_t faulted(const FaultHit& hit);

private:
    void append(const std::string& words);

    const char* name_;
    Chassis& chassis_;
    Board& board_;
    Call call_;
    bool recording_;
    bool recorded_ = false;
};

}  // namespace sim::detail

#endif
