/*
 * Work runs one task per DispatchOne call: a reached deadline goes before any posted task, and
 * posted tasks run in the order they came. Run repeats this and sleeps only when neither is ready.
 */
#include "platform/simpleeventloop.h"

#include <poll.h>

#include <algorithm>

namespace tarnel {

void TSimpleEventLoop::Post(TTask task) {
    tasks_.push_back(std::move(task));
}

bool TSimpleEventLoop::DispatchOne() {
    uint32_t now = clock_.TickCount();
    auto due = std::find_if(deadlines_.begin(), deadlines_.end(),
                            [now](const Deadline& d) { return TickReached(d.tick, now); });
    if (due != deadlines_.end()) {
        // The entry is moved out and erased before the call because the task may arm or disarm
        // deadlines and so change the vector.
        TTask task = std::move(due->task);
        deadlines_.erase(due);
        task();
        return true;
    }
    if (tasks_.empty()) return false;
    TTask task = std::move(tasks_.front());
    tasks_.pop_front();
    task();
    return true;
}

uint32_t TSimpleEventLoop::ArmDeadline(uint32_t ms, TTask task) {
    uint32_t id = nextId_++;
    // The counter skips 0 when it wraps, so 0 is never handed out as an id.
    if (nextId_ == 0) nextId_ = 1;
    deadlines_.push_back({id, clock_.TickCount() + ms, std::move(task)});
    return id;
}

void TSimpleEventLoop::DisarmDeadline(uint32_t id) {
    std::erase_if(deadlines_, [id](const Deadline& d) { return d.id == id; });
}

void TSimpleEventLoop::Run() {
    stopped_ = false;
    while (!stopped_ && !Empty()) {
        if (DispatchOne()) continue;
        uint32_t now = clock_.TickCount();
        uint32_t wait = kPollSliceMs;
        // A reached deadline counts as 0 here, since d.tick - now would wrap to a huge value once
        // the tick has passed.
        for (const auto& d : deadlines_)
            wait = std::min<uint32_t>(wait, TickReached(d.tick, now) ? 0 : d.tick - now);
        if (wait) poll(nullptr, 0, static_cast<int>(wait));
    }
}

}  // namespace tarnel
