/*
 * Counts, for each port index, the objects holding that port open, in one table shared by the
 * whole process. HoldOpen adds an object at most once and its destructor takes it off again; an
 * index of kPorts or above is not counted.
 */
#include "cpp_all/commport.h"

namespace tarnel {
namespace {

int16_t gOpenCount[TCommPort::kPorts] = {};

}  // namespace

TCommPort::TCommPort(uint16_t index, IClock& clock) : index_(index), clock_(clock) {}

TCommPort::TCommPort(const TCommPort& other)
    : index_(other.index_), lastError_(other.lastError_), clock_(other.clock_) {
    // The copy becomes a holder in its own right; copying the flag alone would make two
    // destructors lower a count raised once.
    if (other.heldOpen_) HoldOpen();
}

TCommPort::~TCommPort() {
    if (heldOpen_ && index_ < kPorts) --gOpenCount[index_];
}

uint32_t TCommPort::OutQueue() {
    TCommPortStatus st;
    st.flags = 0;
    GetStatus(st);
    return st.outQueue;
}

int16_t TCommPort::OpenCount(uint16_t index) {
    return index < kPorts ? gOpenCount[index] : 0;
}

void TCommPort::HoldOpen() {
    if (heldOpen_) return;
    heldOpen_ = true;
    if (index_ < kPorts) ++gOpenCount[index_];
}

}  // namespace tarnel
