// RunAside: one long piece of file work (reading, converting or copying a received file of many
// megabytes) done on a thread of its own while the owner's windows stay served.
//
// The caller waits for the work, as it would for the work done in place, so what comes after it
// runs in the same order as before; meanwhile the owner's loop serves its windows once every
// kPollSliceMs (IEventLoop::ServeWindows), which runs none of the core's tasks and takes no user
// input, so nothing of the core changes under the waiting code. The work must touch only what it
// was given: files and objects that no one else uses until it has finished. With no loop (null)
// the work runs in place.
#pragma once

#include <chrono>
#include <future>
#include <type_traits>
#include <utility>

#include "platform/eventloop.h"

namespace tarnel {

template <class Work>
std::invoke_result_t<Work> RunAside(IEventLoop* loop, Work work) {
    if (!loop) return work();
    // std::async with launch::async joins its thread before get() answers, so nothing the work
    // uses outlives this call on the other thread.
    auto done = std::async(std::launch::async, std::move(work));
    while (done.wait_for(std::chrono::milliseconds(kPollSliceMs)) != std::future_status::ready)
        loop->ServeWindows();
    return done.get();
}

}  // namespace tarnel
