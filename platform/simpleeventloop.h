// A minimal event loop for programs without a GUI (`tarnel`).
//
// Posted tasks wait in a queue; deadlines are kept sorted by their tick. Run() dispatches until
// the stop flag is set, and when nothing waits it sleeps in poll(2) until the next deadline, at
// most kPollSliceMs at a time, so that a signal handler that sets a flag is noticed promptly.
#pragma once

#include <deque>
#include <vector>

#include "platform/clock.h"
#include "platform/eventloop.h"

namespace tarnel {

class TSimpleEventLoop final : public IEventLoop {
  public:
    explicit TSimpleEventLoop(IClock& clock = SystemClock()) : clock_(clock) {}

    void Post(TTask task) override;
    bool DispatchOne() override;
    uint32_t ArmDeadline(uint32_t ms, TTask task) override;
    void DisarmDeadline(uint32_t id) override;

    // Dispatches events until Stop() is called (by a task) or nothing is left to wait for.
    void Run();
    void Stop() { stopped_ = true; }
    bool Empty() const { return tasks_.empty() && deadlines_.empty(); }

  private:
    struct Deadline {
        uint32_t id;
        uint32_t tick;
        TTask task;
    };
    IClock& clock_;
    std::deque<TTask> tasks_;
    std::vector<Deadline> deadlines_;
    uint32_t nextId_ = 1;
    bool stopped_ = false;
};

}  // namespace tarnel
