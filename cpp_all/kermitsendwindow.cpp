/*
 * Looks packets up by sequence number modulo 64, scanning the queue from its oldest end.
 */
#include "cpp_all/kermitsendwindow.h"

namespace tarnel {

bool TKermitSendWindow::Ack(int seq) {
    bool found = false;
    for (TPacket& p : packets_)
        if (p.seq == seq % 64 && !p.acked) {
            p.acked = true;
            found = true;
            break;
        }
    // With 5, 6 and 7 in flight, acknowledging 6 removes nothing; acknowledging 5 then drops both
    // 5 and 6, leaving 7.
    while (!packets_.empty() && packets_.front().acked)
        packets_.pop_front();
    return found;
}

const TKermitSendWindow::TPacket* TKermitSendWindow::Find(int seq) const {
    for (const TPacket& p : packets_)
        if (p.seq == seq % 64 && !p.acked) return &p;
    return nullptr;
}

const TKermitSendWindow::TPacket* TKermitSendWindow::Oldest() const {
    for (const TPacket& p : packets_)
        if (!p.acked) return &p;
    return nullptr;
}

}  // namespace tarnel
