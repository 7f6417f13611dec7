// The owner's event loop, as the core sees it.
//
// Long operations in the core (a transfer, a call) run on the one thread of their owner and keep
// it alive by handing control back between short waits. They need three things of the loop: post
// a callable to run later (the "start transfer" and "transfer finished" messages), dispatch one
// waiting event from inside a nested wait (the message pump), and arm a deadline (a timer that
// posts a callable once). The program implements this on Qt's loop, `tarnel` on
// TSimpleEventLoop, tests on a fake that drives a fake clock.
//
// Waiting never spins: a wait loop blocks in poll(2) on its device for at most kPollSliceMs and
// then calls its Idle operation, which is where the owner dispatches one waiting event. A negative
// answer from Idle ends the wait with that code.
#pragma once

#include <cstdint>
#include <functional>

namespace tarnel {

// The longest a wait loop blocks before it calls Idle again (milliseconds).
inline constexpr uint32_t kPollSliceMs = 15;

class IEventLoop {
  public:
    using TTask = std::function<void()>;
    virtual ~IEventLoop() = default;

    // Queues `task` to run when the loop next dispatches; tasks run in the order posted.
    virtual void Post(TTask task) = 0;
    // Runs one waiting event: a deadline that has come, else the oldest posted task. Returns
    // false (and runs nothing) when nothing was waiting. Never blocks.
    virtual bool DispatchOne() = 0;
    // Runs `task` once, `ms` milliseconds from now (as the loop's clock counts). Returns an id
    // (never 0) for DisarmDeadline.
    virtual uint32_t ArmDeadline(uint32_t ms, TTask task) = 0;
    // Forgets a deadline that has not run yet; an unknown id is ignored.
    virtual void DisarmDeadline(uint32_t id) = 0;
    // Lets the owner serve its own windows once (repaints, timers, the window system) while the
    // core waits for work done on another thread: none of the tasks or deadlines above run and no
    // user input is taken meanwhile (it waits for the next dispatch), so the core's state stays as
    // the waiting code left it. Never blocks. An owner without windows has nothing to do.
    virtual void ServeWindows() {}
};

}  // namespace tarnel
