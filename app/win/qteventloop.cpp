#include "app/win/qteventloop.h"

#include <time.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "platform/clock.h"

namespace tarnel {

TQtEventLoop::TQtEventLoop(IClock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

TQtEventLoop::~TQtEventLoop() = default;

void TQtEventLoop::Post(TTask task) {
    posted_.push_back(std::move(task));
    QTimer::singleShot(0, this, [this] { RunPosted(); });
}

bool TQtEventLoop::RunPosted() {
    if (holding_) {
        ++heldPosts_;
        return false;
    }
    if (posted_.empty()) return false;
    TTask task = std::move(posted_.front());
    posted_.pop_front();
    task();
    return true;
}

void TQtEventLoop::RunDeadline(uint32_t id) {
    auto it = deadlines_.find(id);
    if (it == deadlines_.end()) return;
    if (holding_) {
        heldDeadlines_.push_back(id);
        return;
    }
    TTask task = std::move(it->second.task);
    it->second.timer->deleteLater();
    deadlines_.erase(it);
    task();
}

bool TQtEventLoop::DispatchOne() {
    // A window's handler that reaches into the core while the core waits aside runs nothing of it.
    if (holding_) return false;
    uint32_t now = clock_.TickCount();
    for (auto& [id, d] : deadlines_) {
        if (TickReached(d.due, now)) {
            RunDeadline(id);
            return true;
        }
    }
    if (RunPosted()) return true;
    // Real time, not the loop's clock (a test's clock may stand still), and the coarse clock: this
    // is asked on every wake-up of a wait, and a frame's length needs no finer one.
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    const int64_t nowMs = int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    if (nowMs - lastQtPassMs_ < qtPassGapMs_) return false;
    lastQtPassMs_ = nowMs;
    // An empty pass costs about as much as a busy one; while Qt keeps finding nothing to do (a
    // call with its windows still), the passes spread out, and the first event found brings back
    // the rate of a screen's frame. One empty pass alone changes nothing: a timer of about a
    // frame's period is not due at every pass.
    QAbstractEventDispatcher* qt = QAbstractEventDispatcher::instance();
    const bool busy = qt && qt->processEvents(QEventLoop::AllEvents);
    idleQtPasses_ = busy ? 0 : idleQtPasses_ + 1;
    if (busy)
        qtPassGapMs_ = kQtPassMs;
    else if (idleQtPasses_ > 1)
        qtPassGapMs_ = std::min(qtPassGapMs_ + kQtPassMs, kQtIdlePassMs);
    return false;
}

uint32_t TQtEventLoop::ArmDeadline(uint32_t ms, TTask task) {
    uint32_t id = nextId_++;
    if (nextId_ == 0) nextId_ = 1;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, id] { RunDeadline(id); });
    deadlines_[id] = TDeadline{clock_.TickCount() + ms, std::move(task), timer};
    timer->start(static_cast<int>(ms));
    return id;
}

void TQtEventLoop::DisarmDeadline(uint32_t id) {
    auto it = deadlines_.find(id);
    if (it == deadlines_.end()) return;
    it->second.timer->deleteLater();
    deadlines_.erase(it);
}

void TQtEventLoop::ServeWindows() {
    if (holding_) return;
    holding_ = true;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    holding_ = false;
    // What came meanwhile runs at the next dispatch, in the order it would have run.
    for (; heldPosts_ > 0; --heldPosts_)
        QTimer::singleShot(0, this, [this] { RunPosted(); });
    for (uint32_t id : std::exchange(heldDeadlines_, {}))
        QTimer::singleShot(0, this, [this, id] { RunDeadline(id); });
}

}  // namespace tarnel
