/*
 * Builds one call's records in memory and writes them out once at the end. Metadata and letters
 * may be noted before Start and then get time 0, while line bytes and events are dropped until it
 * has run. Both directions pass through Chunk, which draws on one byte budget shared with
 * downloaded files. Save adds the count of what did not fit, masks the secret, moves the older
 * files down and writes the new one.
 */
#include "exchange/sessionrecorder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/atomicfile.h"
#include "platform/clock.h"

namespace tarnel {

void TSessionRecorder::Start() {
    start_ = clock_.TickCount();
    started_ = true;
}

// The reference holds only until the next record is added, since the vector may then move its
// elements.
TSessionRecord& TSessionRecorder::Add(SessionRecordType type) {
    TSessionRecord& r = file_.records.emplace_back();
    r.type = type;
    r.time = started_ ? TicksElapsed(start_, clock_.TickCount()) : 0;
    return r;
}

// A key already present is overwritten in its own record, which keeps its first time and place, so
// a key has at most one Meta record.
void TSessionRecorder::Meta(std::string_view key, std::string_view value) {
    for (auto& r : file_.records)
        if (r.type == SessionRecordType::Meta && r.key == key) {
            r.bytes = value;
            return;
        }
    TSessionRecord& r = Add(SessionRecordType::Meta);
    r.key = key;
    r.bytes = value;
}

void TSessionRecorder::Letter(std::string_view subject, std::vector<std::string> addresses) {
    TSessionRecord& r = Add(SessionRecordType::Letter);
    r.bytes = subject;
    r.addresses = std::move(addresses);
}

// kept_ never exceeds kMaxLineBytes, so the subtraction cannot wrap. With room for 10 bytes and n
// = 25, it takes 10 and counts 15 as unrecorded.
size_t TSessionRecorder::Keep(size_t n) {
    const size_t take = std::min(n, kMaxLineBytes - kept_);
    kept_ += take;
    unrecorded_ += n - take;
    return take;
}

void TSessionRecorder::Chunk(SessionRecordType type, const uint8_t* bytes, size_t n) {
    if (n == 0 || !started_) return;
    n = Keep(n);
    if (n == 0) return;
    const uint32_t now = TicksElapsed(start_, clock_.TickCount());
    // Bytes written one at a time (a transfer's acknowledgements) join the chunk of the same
    // millisecond rather than take a record each.
    if (!file_.records.empty() && file_.records.back().type == type &&
        file_.records.back().time == now)
        file_.records.back().bytes.append(reinterpret_cast<const char*>(bytes), n);
    else
        Add(type).bytes.assign(reinterpret_cast<const char*>(bytes), n);
}

void TSessionRecorder::Event(SessionEvent e) {
    if (!started_) return;
    Add(SessionRecordType::Event).event = e;
}

void TSessionRecorder::Named(SessionEvent e, std::string_view text) {
    if (!started_) return;
    TSessionRecord& r = Add(SessionRecordType::Event);
    r.event = e;
    r.bytes = text;
}

void TSessionRecorder::TransferStart(bool upload, int protocol) {
    if (!started_) return;
    TSessionRecord& r = Add(SessionRecordType::Event);
    r.event = SessionEvent::TransferStart;
    r.flag = upload;
    r.code = protocol;
}

void TSessionRecorder::TransferEnd(bool success, int code) {
    if (!started_) return;
    TSessionRecord& r = Add(SessionRecordType::Event);
    r.event = SessionEvent::TransferEnd;
    r.flag = success;
    r.code = code;
}

void TSessionRecorder::TransferFile(std::string bytes) {
    // Whole or not at all: a replay stands a download's file in for the transfer.
    if (bytes.size() > kMaxLineBytes - kept_) {
        unrecorded_ += bytes.size();
        return;
    }
    kept_ += bytes.size();
    // Walks back to the newest TransferEnd, so that event has to be noted first; without one the
    // bytes are dropped.
    for (auto it = file_.records.rbegin(); it != file_.records.rend(); ++it)
        if (it->type == SessionRecordType::Event && it->event == SessionEvent::TransferEnd) {
            it->bytes = std::move(bytes);
            return;
        }
}

void TSessionRecorder::Confirm(int what, bool successful) {
    if (!started_) return;
    TSessionRecord& r = Add(SessionRecordType::Event);
    r.event = SessionEvent::Confirm;
    r.code = what;
    r.flag = successful;
}

// secret_ must not be empty, or the search would match at the same place for ever; Save checks
// this. The replacement has the same length, which MaskSecret needs to cut its stream up again.
void TSessionRecorder::Mask(std::string& text) const {
    for (size_t at = text.find(secret_); at != std::string::npos;
         at = text.find(secret_, at + secret_.size()))
        text.replace(at, secret_.size(), secret_.size(), '*');
}

void TSessionRecorder::MaskSecret(SessionRecordType type) {
    // The direction's bytes as one stream, so that a secret split between chunks is found.
    std::string stream;
    std::vector<TSessionRecord*> parts;
    for (auto& r : file_.records)
        if (r.type == type) {
            stream += r.bytes;
            parts.push_back(&r);
        }
    const std::string before = stream;
    Mask(stream);
    // Where the record was cut short, the start of the secret may be all that was kept of it.
    if (unrecorded_ > 0)
        for (size_t k = std::min(secret_.size() - 1, stream.size()); k > 0; --k)
            if (stream.compare(stream.size() - k, k, secret_, 0, k) == 0) {
                // The longest match is tried first: with the secret "abcd" and a stream ending in
                // "xab", k = 3 fails and k = 2 turns the end into "x**".
                stream.replace(stream.size() - k, k, k, '*');
                break;
            }
    if (stream == before) return;
    size_t at = 0;
    // Each record takes back as many bytes as it gave, in the same order.
    for (TSessionRecord* r : parts) {
        r->bytes = stream.substr(at, r->bytes.size());
        at += r->bytes.size();
    }
}

int TSessionRecorder::Save(const std::string& dataDirectory) {
    if (!started_) return 0;
    if (unrecorded_ > 0) Meta("unrecorded", std::to_string(unrecorded_));
    if (!secret_.empty()) {
        MaskSecret(SessionRecordType::Sent);
        MaskSecret(SessionRecordType::Received);
        // Names, subjects and what a download left may hold the same text (a user name equal to
        // the password, an echo captured with a letter).
        for (auto& r : file_.records) {
            Mask(r.bytes);
            for (auto& a : r.addresses)
                Mask(a);
        }
    }
    auto path = [&](int n) {
        return dataDirectory.empty() ? SessionFileName(n)
                                     : dataDirectory + "/" + SessionFileName(n);
    };
    // The oldest place is filled first, from modem.3.ses to modem.4.ses, and modem.ses moves last;
    // the other way round, a file would be replaced before it had moved. A gap in the list is
    // normal and passes as ENOENT, but another failure ends Save before the new session is
    // written.
    for (int n = TSessionFile::kKept - 1; n > 0; --n)
        if (std::rename(path(n - 1).c_str(), path(n).c_str()) != 0 && errno != ENOENT) return errno;
    const std::string bytes = file_.Encode();
    return WriteFileAtomically(path(0), bytes.data(), bytes.size(), 0600);
}

}  // namespace tarnel
