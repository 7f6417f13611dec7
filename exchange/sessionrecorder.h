// TSessionRecorder: collects what a call says and hears and what happens on its line, and writes
// it as the call's session file when the call closes (see sessionfile.h for the layout and where
// it goes). The modem window owns one for each call; its port is wrapped in a TRecordingPort so
// that every byte in either direction is noted, also during a transfer, and the modem and script
// add their events (dial, connect, carrier loss, hang-up, transfers and their outcome, confirmed
// letters). Times count from Start (the port's opening) on the call's own clock.
//
// Save masks the secret (the service's password) before anything is written, wherever it stands:
// in both directions, also split over chunks, and in every name, subject and received file of the
// record (a user name that equals the password goes too). A call that never opened its port saves
// nothing.
//
// A call keeps at most kMaxLineBytes of what went over the line (both directions and what
// downloads left, together): a host that sends without end must not fill the memory or the disk.
// What comes after that is counted, not kept; the saved session then says how much in its
// "unrecorded" entry, and a replay of it parts from the call where the record ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/sessionfile.h"

namespace tarnel {

class IClock;

class TSessionRecorder {
  public:
    static constexpr size_t kMaxLineBytes = 16u << 20;

    explicit TSessionRecorder(IClock& clock) : clock_(clock) {}

    void Start();
    bool Started() const { return started_; }
    void SetSecret(std::string_view secret) { secret_ = secret; }

    void Meta(std::string_view key, std::string_view value);
    void Letter(std::string_view subject, std::vector<std::string> addresses);
    void Sent(const uint8_t* bytes, size_t n) { Chunk(SessionRecordType::Sent, bytes, n); }
    void Received(const uint8_t* bytes, size_t n) { Chunk(SessionRecordType::Received, bytes, n); }
    void Event(SessionEvent e);
    void Dial(std::string_view number) { Named(SessionEvent::Dial, number); }
    void State(std::string_view name) { Named(SessionEvent::State, name); }
    void TransferStart(bool upload, int protocol);
    void TransferEnd(bool success, int code);
    // What the last download left in the exchange file, added to its TransferEnd.
    void TransferFile(std::string bytes);
    void Confirm(int what, bool successful);

    const TSessionFile& File() const { return file_; }

    // Writes the session into `dataDirectory` as "modem.ses" (0600, atomically), after moving
    // the earlier ones one place down the list of kept files (the oldest goes). 0, or the errno
    // of the failure; the earlier sessions are kept either way.
    int Save(const std::string& dataDirectory);

  private:
    void Chunk(SessionRecordType type, const uint8_t* bytes, size_t n);
    TSessionRecord& Add(SessionRecordType type);
    void Named(SessionEvent e, std::string_view text);
    // The secret in one direction's bytes, taken as one stream.
    void MaskSecret(SessionRecordType type);
    // How much of `n` bytes more may be kept; counts the rest as unrecorded.
    size_t Keep(size_t n);
    void Mask(std::string& text) const;

    IClock& clock_;
    uint32_t start_ = 0;
    bool started_ = false;
    std::string secret_;
    TSessionFile file_;
    size_t kept_ = 0;          // line bytes kept so far
    uint64_t unrecorded_ = 0;  // line bytes beyond kMaxLineBytes
};

}  // namespace tarnel
