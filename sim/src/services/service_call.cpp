// SPDX-License-Identifier: Apache-2.0
// The common path of every service function.
#include "service_call.h"

#include <cstdio>

namespace sim::detail {

// One object gathers one service call and hands it to the chassis' journal at most once. The board
// and the recording state are fixed at construction, so a later switch of either does not reach a
// call under way. The recorders add to the same record and return the object for chaining. Ending
// the call moves the record out, so whatever the journal is to show has to be added before that.
ServiceCall::ServiceCall(const char* name)
    : name_(name),
      chassis_(sim::chassis()),
      board_(chassis_.current()),
      recording_(chassis_.journal().recording())
{
    if (recording_) {
        call_.kind = CallKind::Service;
        call_.board = board_.name();
        call_.name = name;
    }
}

void ServiceCall::append(const std::string& words)
{
    if (!call_.args.empty()) {
        call_.args += ' ';
    }
    call_.args += words;
}

ServiceCall& ServiceCall::arg(const char* label, uint64_t value)
{
    if (recording_) {
        append(std::string(label) + "=" + std::to_string(value));
        call_.values.push_back(value);
    }
    return *this;
}

ServiceCall& ServiceCall::hex(const char* label, uint64_t value)
{
    if (recording_) {
        char digits[24];
        // The # flag puts 0x before 31 (0x1f) but leaves zero as plain 0.
        std::snprintf(digits, sizeof digits, "%#llx", static_cast<unsigned long long>(value));
        append(std::string(label) + "=" + digits);
        call_.values.push_back(value);
    }
    return *this;
}

ServiceCall& ServiceCall::text(const std::string& words)
{
    if (recording_) {
        append(words);
    }
    return *this;
}

ServiceCall& ServiceCall::key(const MirrorKey* k)
{
    if (recording_) {
        append(k == nullptr ? std::string("key=null") : "key=" + keyText(*k));
        if (k != nullptr) {
            call_.values.push_back(k->vrId);
            call_.values.push_back(k->obIndex);
            inBytes(k, sizeof *k);
        }
    }
    return *this;
}

ServiceCall& ServiceCall::inBytes(const void* data, size_t size)
{
    if (recording_ && data != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        call_.in.emplace_back(bytes, bytes + size);
    }
    return *this;
}

ServiceCall& ServiceCall::outBytes(const void* data, size_t size)
{
    if (recording_ && data != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        call_.out.emplace_back(bytes, bytes + size);
    }
    return *this;
}

std::optional<FaultHit> ServiceCall::fault()
{
    // Consulted whether or not the journal records, so faults act in unrecorded runs too.
    Faults& faults = chassis_.faults();
    if (faults.empty()) {
        return std::nullopt;
    }
    return faults.consult(name_, board_.name());
}

uint32_t ServiceCall::done(uint32_t result)
{
    // A second done still returns its result but adds no entry, since the record has been moved
    // away.
    if (recording_ && !recorded_) {
        call_.result = result;
        chassis_.journal().add(std::move(call_));
        recorded_ = true;
    }
    return result;
}

uint32_t ServiceCall::faulted(const FaultHit& hit)
{
    // Set before done, which moves the record into the journal.
    call_.faulted = true;
    return done(hit.code);
}

}  // namespace sim::detail
