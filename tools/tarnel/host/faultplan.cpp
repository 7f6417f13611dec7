/*
 * Decides how each dial ends and edits outgoing bytes, using the run's options and counters that
 * persist between calls.
 */
#include "tools/tarnel/host/faultplan.h"

namespace tarnel::tool {

// No dial tone outranks busy, and busy outranks no answer: with busyDials 2 and noAnswer set,
// dials 1 and 2 are Busy, dial 3 is NoAnswer.
TFaultPlan::Dial TFaultPlan::NextDial() {
    ++dials_;
    if (options_.noDialtone) return Dial::NoDialtone;
    if (dials_ <= options_.busyDials) return Dial::Busy;
    if (options_.noAnswer) return Dial::NoAnswer;
    return Dial::Connect;
}

bool TFaultPlan::Filter(std::string& data) {
    std::string out;
    out.reserve(data.size() + 8);
    bool drop = false;
    for (char c : data) {
        if (options_.dropAfter > 0 && callBytes_ >= options_.dropAfter) drop = true;
        if (options_.dropInTransfer > 0 && transferBytes_ >= options_.dropInTransfer) drop = true;
        if (drop) break;
        out.push_back(c);
        ++callBytes_;
        if (transferBytes_ >= 0) ++transferBytes_;
        // Stray bytes are not added to callBytes_ or transferBytes_.
        if (options_.garbageEvery > 0 && ++sinceGarbage_ >= options_.garbageEvery) {
            sinceGarbage_ = 0;
            seed_ = seed_ * 1103515245u + 12345u;
            out.push_back(static_cast<char>((seed_ >> 16) & 0xFF));
        }
    }
    // Checked again so that a drop is reported with its last byte: dropAfter 3 and "abc" answers
    // true at once.
    if (options_.dropAfter > 0 && callBytes_ >= options_.dropAfter) drop = true;
    if (options_.dropInTransfer > 0 && transferBytes_ >= options_.dropInTransfer) drop = true;
    data.swap(out);
    return drop;
}

}  // namespace tarnel::tool
