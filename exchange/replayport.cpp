/*
 * Plays a recorded session to a running call: input and line events appear after their recorded
 * pauses, and the call's output is compared with the recorded output. Play does the work, moving
 * next_ through the records as far as the virtual clock and written_ allow, and the reads, writes,
 * waits and status calls run it before they answer. Waiting for input advances the clock through
 * Pass, while StartTransfer jumps over a whole recorded transfer. The first mismatch lands in
 * divergence_ and halts the replay.
 */
#include "exchange/replayport.h"

#include <algorithm>
#include <cstdio>

#include "cpp_all/commerror.h"
#include "cpp_all/xferstatus.h"

namespace tarnel {
namespace {

// Line numbers in the snapshot (see TLineMonitor): two bits each, four to a byte.
constexpr int kDtrSlot = 0, kRtsSlot = 1, kDcdSlot = 6, kDcdChangedSlot = 7;

// Slot 7 with value 1 sets bit 6 of s[1], giving 0x40. The value is ORed in, so the snapshot must
// be zeroed beforehand.
void Put(uint8_t s[4], int slot, int value) {
    s[slot / 4] = static_cast<uint8_t>(s[slot / 4] | ((value & 3) << (2 * (slot % 4))));
}

// Whether the first `n` bytes the call wrote agree with the recording. The recording masked the
// password with asterisks (and with it any other text that happened to equal it, such as a user
// name of the same letters), so a recorded asterisk stands for any byte.
bool Agrees(std::string_view written, std::string_view recorded, size_t n) {
    // Both texts must hold at least n bytes; Play passes the shorter length.
    for (size_t i = 0; i < n; ++i)
        if (recorded[i] != '*' && recorded[i] != written[i]) return false;
    return true;
}

std::string Seconds(uint32_t ms) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f s", ms / 1000.0);
    return b;
}

}  // namespace

TReplayPort::TReplayPort(const TSessionFile& session, TReplayClock& clock)
    : TCommPort(kNoIndex, clock), session_(session), clock_(clock), stepStart_(clock.TickCount()) {}

std::string TReplayPort::Show(std::string_view bytes, size_t max) {
    return "'" + EscapeBytes(bytes, max) + "'";
}

std::string TReplayPort::At() const {
    return "at " + Seconds(clock_.Elapsed()) + " (recorded " + Seconds(prevTime_) + ")";
}

void TReplayPort::Diverge(std::string what) {
    // Later mismatches would be consequences of the first, so that one is kept and the callback
    // runs once.
    if (divergence_) return;
    divergence_ = std::move(what);
    if (onDiverge_) onDiverge_();
}

// Tells the records that the port must act on from mere notes, which Play skips. A transfer's end
// is not a step, because StartTransfer consumes it.
bool TReplayPort::IsLineStep(const TSessionRecord& r) const {
    if (r.type == SessionRecordType::Sent || r.type == SessionRecordType::Received) return true;
    if (r.type != SessionRecordType::Event) return false;
    return r.event == SessionEvent::CarrierLost || r.event == SessionEvent::LineGone ||
           r.event == SessionEvent::TransferStart;
}

void TReplayPort::Step(uint32_t recordedTime) {
    ++next_;
    prevTime_ = recordedTime;
    // The next pause counts from the moment this step was really taken, so a call that runs late
    // shifts the rest of the schedule instead of receiving a burst of overdue input.
    stepStart_ = clock_.TickCount();
}

std::optional<uint32_t> TReplayPort::UntilDue() const {
    for (size_t i = next_; i < session_.records.size(); ++i) {
        const TSessionRecord& r = session_.records[i];
        if (!IsLineStep(r)) continue;
        // The next step is up to the call, so no amount of waiting makes it due.
        if (r.type == SessionRecordType::Sent || r.event == SessionEvent::TransferStart)
            return std::nullopt;
        // With stepStart_ 5000, prevTime_ 1000 and a record at 1250, the step is due at tick 5250;
        // at tick 5100 the result is 150.
        uint32_t due = stepStart_ + (r.time - prevTime_);
        uint32_t now = clock_.TickCount();
        return TickReached(due, now) ? 0 : due - now;
    }
    return std::nullopt;
}

void TReplayPort::Play() {
    const auto& records = session_.records;
    // One call may take several steps, since a matched write can be followed by input that is due
    // at once.
    while (!divergence_ && next_ < records.size()) {
        const TSessionRecord& r = records[next_];
        if (!IsLineStep(r)) {
            ++next_;
            continue;
        }
        const uint32_t pause = r.time - prevTime_;
        const uint32_t waited = TicksElapsed(stepStart_, clock_.TickCount());
        if (r.type == SessionRecordType::Sent || r.event == SessionEvent::TransferStart) {
            const bool transfer = r.type != SessionRecordType::Sent;
            const size_t have = transfer ? 0 : std::min(written_.size(), r.bytes.size());
            // The part written so far is checked without waiting for the rest: "ATH" against a
            // recorded "ATZ" fails on its third byte, while "AT" is still good. Before a transfer,
            // unmatched output is already a mismatch.
            if ((transfer && !written_.empty()) || !Agrees(written_, r.bytes, have)) {
                Diverge(At() + ": the script sent " + Show(written_) + " where the recording " +
                        (transfer ? std::string(r.flag ? "started an upload" : "started a download")
                                  : "sent " + Show(r.bytes)));
                return;
            }
            if (transfer || have < r.bytes.size()) {
                // The call may take its recorded pause plus kPatienceMs before its silence counts
                // as a mismatch.
                if (waited > pause + kPatienceMs)
                    Diverge(
                        At() + ": the script has been quiet for " + Seconds(waited) +
                        " where the recording " +
                        (transfer ? std::string("started a transfer") : "sent " + Show(r.bytes)) +
                        " after " + Seconds(pause));
                return;
            }
            // Writes need not be split as they were recorded: "+++ATH0" satisfies a record of
            // "+++" and leaves "ATH0" for the next one. Output may also come sooner than recorded,
            // as the pause sets just the upper limit.
            written_.erase(0, r.bytes.size());
            Step(r.time);
            continue;
        }
        if (waited < pause) return;
        if (r.type == SessionRecordType::Received) {
            input_.insert(input_.end(), r.bytes.begin(), r.bytes.end());
        } else if (r.event == SessionEvent::CarrierLost) {
            // The drop is permanent, while the change flag lasts until the next LineSnapshot.
            dcdDropped_ = dcdChanged_ = true;
        } else {
            lineGone_ = true;
        }
        Step(r.time);
    }
    // Past the last record, further output or a silence longer than kPatienceMs is a mismatch too.
    if (divergence_ || next_ < records.size()) return;
    if (!written_.empty())
        Diverge(At() + ": the script sent " + Show(written_) + " after the end of the recording");
    else if (TicksElapsed(stepStart_, clock_.TickCount()) > kPatienceMs)
        Diverge(At() + ": the recording ended " +
                Seconds(TicksElapsed(stepStart_, clock_.TickCount())) +
                " ago, and the script is still running");
}

std::optional<TReplayPort::TTransferOutcome> TReplayPort::StartTransfer(bool upload, int protocol) {
    // Takes the steps already due, so that the transfer's start can be the next one.
    Play();
    const auto& records = session_.records;
    const std::string what = std::string(upload ? "an upload" : "a download") + " (" +
                             TXferStatus::ProtocolName(protocol) + ")";
    size_t start = next_;
    while (start < records.size() && !IsLineStep(records[start]))
        ++start;
    if (divergence_) return std::nullopt;
    // Direction and protocol must both match the recorded start.
    if (start >= records.size() || records[start].type != SessionRecordType::Event ||
        records[start].event != SessionEvent::TransferStart || records[start].flag != upload ||
        records[start].code != protocol) {
        std::string instead = "had ended";
        if (start < records.size()) {
            const TSessionRecord& r = records[start];
            instead = r.type == SessionRecordType::Sent       ? "sent " + Show(r.bytes)
                      : r.type == SessionRecordType::Received ? "received " + Show(r.bytes)
                      : r.event == SessionEvent::TransferStart
                          ? std::string("started ") + (r.flag ? "an upload" : "a download") + " (" +
                                TXferStatus::ProtocolName(r.code) + ")"
                          : SessionEventName(r.event);
        }
        Diverge(At() + ": the script started " + what + " where the recording " + instead);
        return std::nullopt;
    }
    // Records between start and end are passed over without being replayed; the outcome comes from
    // the end record.
    size_t end = start + 1;
    while (end < records.size() && !(records[end].type == SessionRecordType::Event &&
                                     records[end].event == SessionEvent::TransferEnd))
        ++end;
    if (end >= records.size()) {
        Diverge(At() + ": the recording ends during " + what);
        return std::nullopt;
    }
    const TSessionRecord& done = records[end];
    // What the host sent before the transfer began was the engine's to read, as in the call.
    input_.clear();
    written_.clear();
    // Lets the recorded duration pass at once: a start at 20000 and an end at 95000 move the clock
    // on by 75 seconds.
    clock_.Advance(done.time - records[start].time);
    next_ = end;
    Step(done.time);
    return TTransferOutcome{done.flag, done.code, done.bytes};
}

bool TReplayPort::Finished() {
    Play();
    if (divergence_) return false;
    // Leftover notes do not count, but a line step still to come does.
    for (size_t i = next_; i < session_.records.size(); ++i)
        if (IsLineStep(session_.records[i])) return false;
    return written_.empty();
}

std::string TReplayPort::RecentInput(size_t max) const {
    std::string_view tail(recent_);
    // Cuts from the front, so the latest bytes remain.
    if (tail.size() > max) tail.remove_prefix(tail.size() - max);
    return Show(tail, max);
}

int TReplayPort::Idle() {
    Play();
    // A mismatch looks like a failed line to the call.
    return divergence_ || lineGone_ ? CommError::Failed : 0;
}

void TReplayPort::GetStatus(TCommPortStatus& s) {
    Play();
    // Capped because the field has 16 bits: 70000 waiting bytes would otherwise show as 4464.
    s.inQueue = static_cast<uint16_t>(std::min<size_t>(input_.size(), 0xFFFF));
    s.outQueue = 0;
    s.rxSize = 8192;
    s.txSize = 256;
}

int TReplayPort::Line(int line, int value) {
    // A value of -1 asks for the state; other values set it and are returned.
    if (line == LineId::Dtr) return value == -1 ? dtr_ : (dtr_ = value);
    if (line == LineId::Rts) return value == -1 ? rts_ : (rts_ = value);
    if (line == LineId::Break) return 0;
    // Carrier reads as present from the start until the recorded loss.
    if (line == LineId::Dcd) return dcdDropped_ ? 0 : 1;
    return LineId::Unknown;
}

int TReplayPort::SetParams(int32_t baud, char parity, int dataBits, int stopBits) {
    // Kept for GetParams to return; the replay's timing does not depend on them.
    baud_ = baud;
    parity_ = parity;
    dataBits_ = dataBits;
    stopBits_ = stopBits;
    return 0;
}

void TReplayPort::GetParams(int32_t& baud, char& parity, int& dataBits, int& stopBits) {
    baud = baud_;
    parity = parity_;
    dataBits = dataBits_;
    stopBits = stopBits_;
}

int TReplayPort::LineSnapshot(uint8_t s[4]) {
    // Runs first so that a carrier loss due by now is in this snapshot.
    Play();
    std::fill(s, s + 4, 0);
    Put(s, kDtrSlot, dtr_ ? 1 : 0);
    Put(s, kRtsSlot, rts_ ? 1 : 0);
    Put(s, kDcdSlot, dcdDropped_ ? 0 : 1);
    Put(s, kDcdChangedSlot, dcdChanged_ ? 1 : 0);
    dcdChanged_ = false;
    return 0;
}

int TReplayPort::Write(const uint8_t* bytes, int n) {
    if (n <= 0) return 0;
    if (lineGone_) {
        lastError_ = CommError::Failed;
        return 0;
    }
    // Appended before Play, so a wrong byte is noticed within the write that sent it.
    written_.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
    Play();
    return n;
}

int TReplayPort::GetChar() {
    uint8_t c;
    return Read(&c, 1) == 1 ? c : CommError::NoChar;
}

int TReplayPort::Read(uint8_t* buffer, int n) {
    Play();
    int got = 0;
    while (got < n && !input_.empty()) {
        buffer[got++] = input_.front();
        input_.pop_front();
    }
    recent_.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
    // Trimming waits until 4096 bytes are exceeded and then keeps the last 256, which spares an
    // erase on each read.
    if (recent_.size() > 4096) recent_.erase(0, recent_.size() - 256);
    return got;
}

int TReplayPort::Flush(int which, int count) {
    // Other arguments leave the input alone, and output is not queued here.
    if (which == 0 && count == 0) input_.clear();
    return 0;
}

void TReplayPort::WaitInput(uint32_t ms) {
    Play();
    if (!input_.empty()) return;
    auto due = UntilDue();
    // Stops at the next due step or after ms, whichever is sooner: due in 20 with ms 50 passes 20.
    // The minimum of 1 keeps the clock moving even when ms is 0, so a polling loop cannot stall
    // the replay.
    Pass(due ? std::clamp<uint32_t>(*due, 1, std::max<uint32_t>(ms, 1))
             : std::max<uint32_t>(ms, 1));
}

void TReplayPort::Pass(uint32_t ms) {
    clock_.Advance(ms);
    // Input that fell due during the wait is ready when the wait returns.
    Play();
}

}  // namespace tarnel
