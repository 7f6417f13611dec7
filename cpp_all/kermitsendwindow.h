// The sending side of a Kermit sliding window: the data packets sent and not yet acknowledged,
// oldest first, with the sequence numbers (0..63) they went out under.
//
// A packet leaves the window when it and every packet before it are acknowledged; an
// acknowledgement of a later packet is kept until then. At most Size() packets are in flight.
#pragma once

#include <deque>
#include <string>

namespace tarnel {

class TKermitSendWindow {
  public:
    struct TPacket {
        int seq;
        std::string data;
        bool acked = false;
    };

    void Reset(int size) {
        size_ = size;
        packets_.clear();
    }
    int Size() const { return size_; }
    bool Empty() const { return packets_.empty(); }
    bool Full() const { return static_cast<int>(packets_.size()) >= size_; }
    void Add(int seq, std::string data) { packets_.push_back({seq % 64, std::move(data)}); }
    // Marks the packet of `seq` acknowledged and slides the window past every acknowledged
    // packet at its start; false when no packet in flight has that number.
    bool Ack(int seq);
    // Everything in flight has arrived (the receiver asks for the packet after them).
    void AckAll() { packets_.clear(); }
    // The packet in flight under `seq` and not yet acknowledged, or null.
    const TPacket* Find(int seq) const;
    // The oldest packet not yet acknowledged, or null.
    const TPacket* Oldest() const;

  private:
    int size_ = 1;
    std::deque<TPacket> packets_;
};

}  // namespace tarnel
