// The receiving side of a Kermit sliding window: packets that arrived ahead of the one expected
// next (a packet before them was lost or damaged), held until their turn, and which of the
// missing ones have been asked for again.
//
// Sequence numbers run modulo 64; a window of W packets starting at the expected number E holds
// E..E+W-1. The W numbers before E are the previous window: packets taken already, whose
// acknowledgement may have been lost.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace tarnel {

class TKermitReceiveWindow {
  public:
    enum class Place { Expected, Ahead, Behind, Outside };

    void Reset(int size);
    int Size() const { return size_; }
    // Where `seq` lies relative to the window that starts at `expected`.
    Place Classify(int seq, int expected) const;
    bool Holds(int seq) const { return slots_[seq % 64].held; }
    void Hold(int seq, char type, std::string data);
    // The packet of `seq` has been taken in its turn: its slot starts afresh.
    void Clear(int seq) { slots_[seq % 64] = TSlot(); }
    // Takes the held packet of `seq` out of the window: its type and data.
    char Take(int seq, std::string& data);
    // The numbers between `expected` and `seq` (not `seq`) that are neither held nor asked for
    // already; they count as asked for from now on.
    std::vector<int> NewlyMissing(int expected, int seq);
    // A time-out: every missing packet may be asked for again.
    void ForgetAsked();

  private:
    struct TSlot {
        bool held = false;
        bool asked = false;
        char type = 0;
        std::string data;
    };
    int size_ = 1;
    std::array<TSlot, 64> slots_;
};

}  // namespace tarnel
