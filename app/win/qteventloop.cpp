#include "app/win/qteventloop.h"

#include <QCoreApplication>
#include <QTimer>

#include "platform/clock.h"

namespace tarnel {

TQtEventLoop::TQtEventLoop(IClock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

TQtEventLoop::~TQtEventLoop() = default;

void TQtEventLoop::Post(TTask task) {
    posted_.push_back(std::move(task));
    QTimer::singleShot(0, this, [this] { RunPosted(); });
}

bool TQtEventLoop::RunPosted() {
    if (posted_.empty()) return false;
    TTask task = std::move(posted_.front());
    posted_.pop_front();
    task();
    return true;
}

void TQtEventLoop::RunDeadline(uint32_t id) {
    auto it = deadlines_.find(id);
    if (it == deadlines_.end()) return;
    TTask task = std::move(it->second.task);
    it->second.timer->deleteLater();
    deadlines_.erase(it);
    task();
}

bool TQtEventLoop::DispatchOne() {
    uint32_t now = clock_.TickCount();
    for (auto& [id, d] : deadlines_) {
        if (TickReached(d.due, now)) {
            RunDeadline(id);
            return true;
        }
    }
    if (RunPosted()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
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

}  // namespace tarnel
