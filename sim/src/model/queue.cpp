// SPDX-License-Identifier: Apache-2.0
// Mirror queue of one board.
#include "sim/queue.h"

#include "sim/codes.h"

namespace sim {

// Works as a bounded FIFO of byte copies: send appends a message and pop hands out the oldest,
// while a second list keeps the latest kAcceptedHistory accepted messages, whether or not they
// have been popped.
uint32_t MsgQueue::send(const void* msg, uint32_t length)
{
    if (msg == nullptr || length == 0) {
        return code::kQueueBadMessage;
    }
    if (queued_.size() >= capacity_) {
        return code::kQueueFull;
    }
    const auto* bytes = static_cast<const uint8_t*>(msg);
    queued_.emplace_back(bytes, bytes + length);
    accepted_.push_back(queued_.back());
    if (accepted_.size() > kAcceptedHistory) {
        accepted_.pop_front();
    }
    ++acceptedCount_;
    return code::kOk;
}

std::optional<Bytes> MsgQueue::pop()
{
    if (queued_.empty()) {
        return std::nullopt;
    }
    // Moved out first, because pop_front destroys the element.
    Bytes front = std::move(queued_.front());
    queued_.pop_front();
    return front;
}

}  // namespace sim
