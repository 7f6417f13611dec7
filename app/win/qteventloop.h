// TQtEventLoop: the core's event loop (platform/eventloop.h) on Qt's.
//
// Posted tasks wait in a queue of their own, and each Post queues one zero-time Qt timer that
// runs the oldest task, so tasks run in the order posted whether Qt's loop or a nested wait gets
// to them first. A deadline is a single-shot Qt timer that runs its task unless it was disarmed
// or has already run. DispatchOne, called from inside a long wait, runs a deadline whose time
// has come by the loop's clock, else the oldest posted task; when neither is waiting it lets Qt
// handle its pending events once (the windows repaint and take input during a call) and answers
// false. Qt is asked at most once every kQtPassMs (a screen's frame): a wait on a slow line wakes
// for every few bytes, and each pass costs a poll of Qt's own sources, which doubled the call's
// system calls for nothing a user could see. From the second pass in a row that finds nothing
// for Qt to do, each such pass widens the gap to the next by a frame, up to kQtIdlePassMs; a
// pass that finds something (input, a repaint, a timer) brings the gap back to kQtPassMs.
// ServeWindows lets Qt handle its pending events too, but holds the core's tasks and deadlines (a
// task or deadline whose timer fires meanwhile is queued again afterwards) and the user's input (Qt
// keeps it for a later pass).
#pragma once

#include <QObject>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "platform/eventloop.h"

class QTimer;

namespace tarnel {

class IClock;

class TQtEventLoop final : public QObject, public IEventLoop {
    Q_OBJECT
  public:
    static constexpr int kQtPassMs = 16;
    static constexpr int kQtIdlePassMs = 48;

    explicit TQtEventLoop(IClock& clock, QObject* parent = nullptr);
    ~TQtEventLoop() override;

    void Post(TTask task) override;
    bool DispatchOne() override;
    uint32_t ArmDeadline(uint32_t ms, TTask task) override;
    void DisarmDeadline(uint32_t id) override;
    void ServeWindows() override;

  private:
    struct TDeadline {
        uint32_t due;
        TTask task;
        QTimer* timer;
    };
    bool RunPosted();
    void RunDeadline(uint32_t id);

    IClock& clock_;
    std::deque<TTask> posted_;
    std::map<uint32_t, TDeadline> deadlines_;
    uint32_t nextId_ = 1;
    int64_t lastQtPassMs_ = INT64_MIN / 2;  // when Qt was last asked (coarse monotonic ms)
    int qtPassGapMs_ = kQtPassMs;           // the least time from that pass to the next
    int idleQtPasses_ = 0;                  // passes in a row that found nothing for Qt to do
    // Inside ServeWindows: the wake-ups of posted tasks and the deadlines that came meanwhile.
    bool holding_ = false;
    int heldPosts_ = 0;
    std::vector<uint32_t> heldDeadlines_;
};

}  // namespace tarnel
