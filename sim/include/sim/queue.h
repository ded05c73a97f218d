// SPDX-License-Identifier: Apache-2.0
// The mirror queue of one board: messages copied in by MIRR_QueueMsgSend,
// taken off in order by the board's mirror core. A full queue refuses.
#ifndef ERSPAN_SIM_QUEUE_H
#define ERSPAN_SIM_QUEUE_H

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "sim/bytes.h"

namespace sim {

class MsgQueue {
public:
    static constexpr uint32_t kDefaultCapacity = 16;

    void setCapacity(uint32_t capacity) { capacity_ = capacity; }
    uint32_t capacity() const { return capacity_; }

    uint32_t send(const void* msg, uint32_t length);  // 0, or a refusal code
    std::optional<Bytes> pop();
    void clear() { queued_.clear(); }
    size_t size() const { return queued_.size(); }
    bool empty() const { return queued_.empty(); }
    // The latest kAcceptedHistory messages queued, and how many ever were: a
    // queue fed on every tick keeps a bounded history.
    static constexpr size_t kAcceptedHistory = 64;
    const std::deque<Bytes>& accepted() const { return accepted_; }
    uint64_t acceptedCount() const { return acceptedCount_; }

private:
    uint32_t capacity_ = kDefaultCapacity;
    std::deque<Bytes> queued_;
    std::deque<Bytes> accepted_;
    uint64_t acceptedCount_ = 0;
};

}  // namespace sim

#endif
