/*
 * Turns a recorded call session into bytes and back, and renders single records as readable text
 * lines. Encode writes a magic and a version, then the records one after another, each with a
 * nine-byte header (type, time, payload length) before its payload. ReadSessionFile walks the same
 * layout with one TCursor over the whole file and a second one confined to the current payload, so
 * a bad field cannot read into the next record. Reading is all or nothing: the first error, with
 * its file offset, replaces the whole result. Encode and the readers must change together, since
 * the order and width of the fields are fixed only by their code.
 */
#include "exchange/sessionfile.h"

#include <cstdio>

namespace tarnel {
namespace {

void PutU8(std::string& out, uint8_t v) {
    out += static_cast<char>(v);
}
// Numbers are stored low byte first whatever the machine's own order: 0x1234 becomes 34 12. PutU32
// builds on this, and TCursor reassembles in the same order.
void PutU16(std::string& out, uint16_t v) {
    PutU8(out, static_cast<uint8_t>(v));
    PutU8(out, static_cast<uint8_t>(v >> 8));
}
void PutU32(std::string& out, uint32_t v) {
    PutU16(out, static_cast<uint16_t>(v));
    PutU16(out, static_cast<uint16_t>(v >> 16));
}
// Strings carry a 32-bit byte count instead of a terminator, so embedded zero bytes survive: "ab"
// takes six bytes, 02 00 00 00 and then the two letters.
void PutStr(std::string& out, std::string_view s) {
    PutU32(out, static_cast<uint32_t>(s.size()));
    out += s;
}

// Reads within one span of the file; every read checks what is left first.
class TCursor {
  public:
    // The base is the file offset at which the span begins. It is only added to reported offsets,
    // so an error inside a payload still names a position in the whole file.
    TCursor(std::string_view bytes, size_t base) : bytes_(bytes), base_(base) {}
    bool U8(uint8_t& v) {
        if (Left() < 1) return Short(1);
        v = static_cast<uint8_t>(bytes_[at_++]);
        return true;
    }
    bool U16(uint16_t& v) {
        uint8_t a = 0, b = 0;
        // The full width is checked before the first byte is taken, so a failed read leaves the
        // position unchanged and the message names the whole field as wanted, not half of it.
        if (Left() < 2) return Short(2);
        U8(a);
        U8(b);
        v = static_cast<uint16_t>(a | (b << 8));
        return true;
    }
    bool U32(uint32_t& v) {
        uint16_t a = 0, b = 0;
        if (Left() < 4) return Short(4);
        U16(a);
        U16(b);
        v = a | (static_cast<uint32_t>(b) << 16);
        return true;
    }
    bool Str(std::string& s) {
        uint32_t n = 0;
        // Remembered before the length is read, so that an overlong string is reported at its
        // length field, not at the text after it.
        size_t start = Offset();
        if (!U32(n)) return false;
        if (n > Left())
            return Fail(start, "a string of " + std::to_string(n) +
                                   " bytes runs past its record (" + std::to_string(Left()) +
                                   " bytes left)");
        s.assign(bytes_.substr(at_, n));
        at_ += n;
        return true;
    }
    // Hands out a view into the original bytes, without copying. The buffer must outlive the view.
    bool Take(size_t n, std::string_view& out) {
        if (n > Left()) return Short(n);
        out = bytes_.substr(at_, n);
        at_ += n;
        return true;
    }
    size_t Left() const { return bytes_.size() - at_; }
    size_t Offset() const { return base_ + at_; }
    // Keeps the first error only, since later ones tend to follow from it. Returning false lets a
    // caller report and fail in a single return statement.
    bool Fail(size_t offset, std::string text) {
        if (error_.empty()) error_ = "offset " + std::to_string(offset) + ": " + std::move(text);
        return false;
    }
    const std::string& Error() const { return error_; }

  private:
    bool Short(size_t n) {
        return Fail(Offset(), "the file ends inside a record (" + std::to_string(n) +
                                  " bytes wanted, " + std::to_string(Left()) + " left)");
    }
    std::string_view bytes_;
    size_t base_;
    size_t at_ = 0;
    std::string error_;
};

// Reads the payload of an event record: the kind byte, then the fields that Encode writes for that
// kind. A new kind needs a case both here and there, or it ends as "unknown event kind".
bool ReadEvent(TCursor& c, TSessionRecord& r) {
    uint8_t kind = 0;
    size_t at = c.Offset();
    if (!c.U8(kind)) return false;
    r.event = static_cast<SessionEvent>(kind);
    uint8_t a = 0, b = 0;
    uint32_t code = 0;
    switch (r.event) {
        case SessionEvent::Dial:
        case SessionEvent::State:
            return c.Str(r.bytes);
        case SessionEvent::Connected:
        case SessionEvent::NoConnection:
        case SessionEvent::CarrierLost:
        case SessionEvent::HungUp:
        case SessionEvent::LineGone:
            return true;
        case SessionEvent::TransferStart:
            if (!c.U8(a) || !c.U8(b)) return false;
            // Flags must be exactly 0 or 1. The kind byte sits at `at`, so the flag is at `at +
            // 1`, which is where the error points.
            if (a > 1) return c.Fail(at + 1, "an upload flag of " + std::to_string(a));
            r.flag = a != 0;
            r.code = b;
            return true;
        case SessionEvent::TransferEnd:
            if (!c.U8(a) || !c.U32(code) || !c.Str(r.bytes)) return false;
            if (a > 1) return c.Fail(at + 1, "a success flag of " + std::to_string(a));
            r.flag = a != 0;
            // The code travels as 32 unsigned bits and gets its sign back here: -1 is stored as FF
            // FF FF FF and returns as -1.
            r.code = static_cast<int32_t>(code);
            return true;
        case SessionEvent::Confirm:
            if (!c.U8(a) || !c.U8(b)) return false;
            if (a != 1 && a != 2)
                return c.Fail(at + 1, "a Confirm of unknown kind " + std::to_string(a));
            if (b > 1) return c.Fail(at + 2, "a success flag of " + std::to_string(b));
            r.code = a;
            r.flag = b != 0;
            return true;
    }
    return c.Fail(at, "unknown event kind " + std::to_string(kind));
}

}  // namespace

// The limit counts input bytes, not output characters: with max 2, the input "\r\nA" gives \r\n
// and then "...", seven characters. Quotes and backslashes are escaped too, so the result can
// stand between quotes without ambiguity.
std::string EscapeBytes(std::string_view bytes, size_t max) {
    std::string out;
    char b[8];
    for (size_t i = 0; i < bytes.size() && i < max; ++i) {
        unsigned char ch = static_cast<unsigned char>(bytes[i]);
        if (ch == '\r')
            out += "\\r";
        else if (ch == '\n')
            out += "\\n";
        else if (ch == '\\')
            out += "\\\\";
        else if (ch == '"')
            out += "\\\"";
        else if (ch >= 32 && ch < 127)
            out += static_cast<char>(ch);
        else {
            // Two hex digits are always written, so a byte 0x07 gives \x07: four characters and
            // the terminator, which fit in the buffer.
            std::snprintf(b, sizeof b, "\\x%02x", ch);
            out += b;
        }
    }
    if (bytes.size() > max) out += "...";
    return out;
}

// The first record with the key wins when there are several. A missing key gives an empty string,
// the same as a key stored with an empty value.
std::string TSessionFile::Meta(std::string_view key) const {
    for (const auto& r : records)
        if (r.type == SessionRecordType::Meta && r.key == key) return r.bytes;
    return {};
}

std::string TSessionFile::Encode() const {
    std::string out(kMagic);
    PutU16(out, kVersion);
    for (const auto& r : records) {
        // The payload is built separately because its length has to be written before it.
        std::string p;
        switch (r.type) {
            case SessionRecordType::Meta:
                PutStr(p, r.key);
                PutStr(p, r.bytes);
                break;
            case SessionRecordType::Letter:
                PutStr(p, r.bytes);
                PutU32(p, static_cast<uint32_t>(r.addresses.size()));
                for (const auto& a : r.addresses)
                    PutStr(p, a);
                break;
            case SessionRecordType::Sent:
            case SessionRecordType::Received:
                // Raw bytes without a count of their own: the record's length already bounds them.
                p = r.bytes;
                break;
            // Kinds with no branch below store the kind byte alone. An upload start with protocol
            // 3, for example, has a three-byte payload: kind, 1, 3.
            case SessionRecordType::Event:
                PutU8(p, static_cast<uint8_t>(r.event));
                if (r.event == SessionEvent::Dial || r.event == SessionEvent::State)
                    PutStr(p, r.bytes);
                if (r.event == SessionEvent::TransferStart) {
                    PutU8(p, r.flag ? 1 : 0);
                    PutU8(p, static_cast<uint8_t>(r.code));
                }
                if (r.event == SessionEvent::TransferEnd) {
                    PutU8(p, r.flag ? 1 : 0);
                    PutU32(p, static_cast<uint32_t>(r.code));
                    PutStr(p, r.bytes);
                }
                // The code must be 1 (LETTER.SENT) or 2 (LETTER.RECEIVED), as ReadEvent refuses
                // any other.
                if (r.event == SessionEvent::Confirm) {
                    PutU8(p, static_cast<uint8_t>(r.code));
                    PutU8(p, r.flag ? 1 : 0);
                }
                break;
        }
        PutU8(out, static_cast<uint8_t>(r.type));
        PutU32(out, r.time);
        PutU32(out, static_cast<uint32_t>(p.size()));
        out += p;
    }
    return out;
}

std::optional<TSessionFile> ReadSessionFile(std::string_view bytes, std::string& error) {
    TCursor file(bytes, 0);
    std::string_view magic;
    uint16_t version = 0;
    // Also guarantees that the magic and version are present, which is why the results of the two
    // reads below are not checked.
    if (bytes.size() < TSessionFile::kMagic.size() + 2 ||
        bytes.substr(0, TSessionFile::kMagic.size()) != TSessionFile::kMagic) {
        error = "offset 0: not a session file (it does not begin with \"TSES\")";
        return std::nullopt;
    }
    file.Take(TSessionFile::kMagic.size(), magic);
    file.U16(version);
    if (version != TSessionFile::kVersion) {
        error = "offset 4: session file version " + std::to_string(version) +
                " (this program reads version " + std::to_string(TSessionFile::kVersion) + ")";
        return std::nullopt;
    }
    TSessionFile out;
    while (file.Left() > 0) {
        TSessionRecord r;
        r.offset = file.Offset();
        uint8_t type = 0;
        uint32_t length = 0;
        // A header cut short leaves its error in `file`. The break leads to the check after the
        // loop, which turns it into a failure.
        if (!file.U8(type) || !file.U32(r.time) || !file.U32(length)) break;
        if (length > file.Left()) {
            file.Fail(r.offset, "record length " + std::to_string(length) +
                                    " runs past the end of the file (" +
                                    std::to_string(file.Left()) + " bytes left)");
            break;
        }
        std::string_view payload;
        file.Take(length, payload);
        // Nine is the header size: 1 type, 4 time and 4 length bytes. The first record starts at
        // offset 6, so its payload starts at 15.
        TCursor c(payload, r.offset + 9);
        r.type = static_cast<SessionRecordType>(type);
        bool ok = true;
        switch (r.type) {
            case SessionRecordType::Meta:
                ok = c.Str(r.key) && c.Str(r.bytes);
                break;
            case SessionRecordType::Letter: {
                uint32_t n = 0;
                ok = c.Str(r.bytes) && c.U32(n);
                // Each address takes four bytes at least: a count beyond that is a lie.
                if (ok && n > c.Left() / 4)
                    ok = c.Fail(c.Offset() - 4, "a letter with " + std::to_string(n) +
                                                    " addresses in " + std::to_string(c.Left()) +
                                                    " bytes");
                // With 12 bytes left, a count of 3 passes the check above and 4 does not. The loop
                // stops at the first address that fails, and the record is then dropped with the
                // rest.
                for (uint32_t i = 0; ok && i < n; ++i) {
                    std::string a;
                    ok = c.Str(a);
                    r.addresses.push_back(std::move(a));
                }
                break;
            }
            case SessionRecordType::Sent:
            case SessionRecordType::Received:
                r.bytes.assign(payload);
                break;
            case SessionRecordType::Event:
                ok = ReadEvent(c, r);
                break;
            default:
                ok = c.Fail(r.offset, "unknown record type " + std::to_string(type));
        }
        // Sent and Received copy the payload without moving the cursor, so their bytes still count
        // as left. For other types, leftover bytes mean the fields and the length disagree.
        if (ok && c.Left() > 0 && r.type != SessionRecordType::Sent &&
            r.type != SessionRecordType::Received)
            ok = c.Fail(c.Offset(), std::to_string(c.Left()) + " bytes after the record's fields");
        if (!ok) {
            error = c.Error();
            return std::nullopt;
        }
        out.records.push_back(std::move(r));
    }
    if (!file.Error().empty()) {
        error = file.Error();
        return std::nullopt;
    }
    return out;
}

std::string SessionEventName(SessionEvent e) {
    switch (e) {
        case SessionEvent::Dial:
            return "dial";
        case SessionEvent::Connected:
            return "connected";
        case SessionEvent::NoConnection:
            return "no connection";
        case SessionEvent::CarrierLost:
            return "carrier lost";
        case SessionEvent::HungUp:
            return "hung up";
        case SessionEvent::LineGone:
            return "line gone";
        case SessionEvent::TransferStart:
            return "transfer start";
        case SessionEvent::TransferEnd:
            return "transfer end";
        case SessionEvent::Confirm:
            return "confirm";
        case SessionEvent::State:
            return "state";
    }
    return "event";
}

std::string DescribeSessionRecord(const TSessionRecord& r, size_t maxBytes) {
    char t[32];
    // Times are stored in milliseconds and shown in seconds, right-aligned so that the lines form
    // columns: 1234 prints as 1.234.
    std::snprintf(t, sizeof t, "%9.3f ", r.time / 1000.0);
    std::string out = t;
    switch (r.type) {
        case SessionRecordType::Meta:
            return out + "meta     " + r.key + " = \"" + EscapeBytes(r.bytes, maxBytes) + "\"";
        case SessionRecordType::Letter: {
            // The first address follows "to", the second "cc" and later ones a comma: to A cc B,
            // C. Addresses are cut at 80 bytes whatever maxBytes says.
            out += "letter   subject \"" + EscapeBytes(r.bytes, maxBytes) + "\"";
            for (size_t i = 0; i < r.addresses.size(); ++i)
                out += (i == 0 ? " to " : i == 1 ? " cc " : ", ") + EscapeBytes(r.addresses[i], 80);
            return out;
        }
        case SessionRecordType::Sent:
        case SessionRecordType::Received:
            // The count is the full size of the data, even when the quoted text after it is cut at
            // maxBytes.
            return out + (r.type == SessionRecordType::Sent ? "sent     " : "received ") +
                   std::to_string(r.bytes.size()) + " \"" + EscapeBytes(r.bytes, maxBytes) + "\"";
        case SessionRecordType::Event:
            break;
    }
    out += "event    " + SessionEventName(r.event);
    switch (r.event) {
        case SessionEvent::Dial:
        case SessionEvent::State:
            return out + " " + EscapeBytes(r.bytes, 80);
        case SessionEvent::TransferStart:
            return out + (r.flag ? " upload" : " download") + " protocol " + std::to_string(r.code);
        case SessionEvent::TransferEnd:
            return out + (r.flag ? " ok" : " failed") + " code " + std::to_string(r.code) +
                   (r.bytes.empty() ? ""
                                    : ", file of " + std::to_string(r.bytes.size()) + " bytes");
        case SessionEvent::Confirm:
            return out + (r.code == 1 ? " LETTER.SENT " : " LETTER.RECEIVED ") +
                   (r.flag ? "Successful" : "Unsuccessful");
        default:
            return out;
    }
}

// Number 0 gives the plain name; others are numbered, so 3 gives "modem.3.ses".
std::string SessionFileName(int n) {
    return n == 0 ? std::string(TSessionFile::kName) : "modem." + std::to_string(n) + ".ses";
}

}  // namespace tarnel
