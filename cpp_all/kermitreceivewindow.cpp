/*
 * Sorts packets by their modular distance from the expected number and keeps early ones in 64
 * slots, one per sequence number, until their turn.
 */
#include "cpp_all/kermitreceivewindow.h"

namespace tarnel {

void TKermitReceiveWindow::Reset(int size) {
    size_ = size;
    slots_.fill(TSlot());
}

TKermitReceiveWindow::Place TKermitReceiveWindow::Classify(int seq, int expected) const {
    // Adding 128 keeps the remainder non-negative across the wrap: with expected 62, seq 2 gives 4
    // ahead and seq 60 gives 62, two behind.
    int ahead = (seq - expected + 128) % 64;
    if (ahead == 0) return Place::Expected;
    if (ahead < size_) return Place::Ahead;
    if (64 - ahead <= size_) return Place::Behind;
    return Place::Outside;
}

void TKermitReceiveWindow::Hold(int seq, char type, std::string data) {
    TSlot& s = slots_[seq % 64];
    s.held = true;
    s.type = type;
    s.data = std::move(data);
}

char TKermitReceiveWindow::Take(int seq, std::string& data) {
    TSlot& s = slots_[seq % 64];
    data = std::move(s.data);
    char type = s.type;
    // This also clears asked, so the number can be requested again after the sequence wraps.
    s = TSlot();
    return type;
}

std::vector<int> TKermitReceiveWindow::NewlyMissing(int expected, int seq) {
    std::vector<int> out;
    for (int n = expected % 64; n != seq % 64; n = (n + 1) % 64) {
        TSlot& s = slots_[n];
        if (s.held || s.asked) continue;
        s.asked = true;
        out.push_back(n);
    }
    return out;
}

void TKermitReceiveWindow::ForgetAsked() {
    // Held packets stay held, so NewlyMissing still skips them.
    for (TSlot& s : slots_)
        s.asked = false;
}

}  // namespace tarnel
