// An event loop for tests: posted tasks and deadlines on a TFakeClock. RunUntilIdle dispatches
// everything that is due and, when only deadlines remain, moves the clock to the next one.
#pragma once

#include <deque>
#include <vector>

#include "fakeclock.h"
#include "platform/eventloop.h"

namespace tarnel::test {

// Each DispatchOne call runs at most one callback, and due deadlines go ahead of posted tasks, in
// the order they were armed rather than by due time. The clock is held by reference, so it must
// outlive the loop, and a test may advance it directly between dispatches.
class TFakeEventLoop final : public IEventLoop {
  public:
    explicit TFakeEventLoop(TFakeClock& clock) : clock_(clock) {}

    void Post(TTask task) override { tasks_.push_back(std::move(task)); }
    bool DispatchOne() override {
        for (size_t i = 0; i < deadlines_.size(); ++i) {
            if (TickReached(deadlines_[i].tick, clock_.TickCount())) {
                // Moved out and erased before the call, since the task may arm or disarm deadlines
                // and so change the vector.
                TTask t = std::move(deadlines_[i].task);
                deadlines_.erase(deadlines_.begin() + static_cast<long>(i));
                t();
                return true;
            }
        }
        if (tasks_.empty()) return false;
        TTask t = std::move(tasks_.front());
        tasks_.pop_front();
        t();
        return true;
    }
    uint32_t ArmDeadline(uint32_t ms, TTask task) override {
        // The sum may wrap: 70000 ms armed at 0xFFFF0000 falls due at 0x1170.
        deadlines_.push_back({nextId_, clock_.TickCount() + ms, std::move(task)});
        return nextId_++;
    }
    void DisarmDeadline(uint32_t id) override {
        std::erase_if(deadlines_, [id](const Deadline& d) { return d.id == id; });
    }

    void RunUntilIdle() {
        // Ends only when both queues are empty, so a task that always re-arms itself keeps this
        // running forever.
        for (;;) {
            if (DispatchOne()) continue;
            if (deadlines_.empty()) return;
            uint32_t next = deadlines_.front().tick;
            // The signed difference orders ticks across the wrap, provided they lie less than 2^31
            // ms apart.
            for (const auto& d : deadlines_)
                if (static_cast<int32_t>(d.tick - next) < 0) next = d.tick;
            clock_.Advance(next - clock_.TickCount());
        }
    }
    size_t Pending() const { return tasks_.size() + deadlines_.size(); }

  private:
    struct Deadline {
        uint32_t id;
        uint32_t tick;
        TTask task;
    };
    TFakeClock& clock_;
    std::deque<TTask> tasks_;
    std::vector<Deadline> deadlines_;
    uint32_t nextId_ = 1;
};

}  // namespace tarnel::test
