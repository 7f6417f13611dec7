// The session file: what one call said and heard, for `tarnel replay` and `tarnel dump`.
//
// A call writes it beside "modem.log" when it closes ("modem.ses"; the four before it are kept
// as "modem.1.ses" to "modem.4.ses", newest first), readable by the user alone (0600). The
// service's password never appears in it: wherever its bytes were sent or echoed they are
// replaced by as many asterisks, also across two chunks.
//
// Layout (integers little-endian):
//   magic "TSES", u16 version (1)
//   records to the end of the file, each: u8 type, u32 time (milliseconds since the port
//   opened), u32 length, then `length` bytes of payload:
//     Meta     str key, str value (service, username, yourname, mailid, password (asterisks of
//              its length), script, fetching (0/1), direct (0/1), phone, init, redials)
//     Letter   str subject, u32 count, count × str address (an outgoing letter of the call:
//              recipient, then the copies)
//     Sent     the bytes we wrote to the line
//     Received the bytes the line gave us
//     Event    u8 kind, then by kind: Dial str number; Connected, NoConnection, CarrierLost,
//              HungUp, LineGone nothing; TransferStart u8 upload, u8 protocol; TransferEnd u8
//              success, i32 code, str file (what a download left in the exchange file);
//              Confirm u8 what (1 sent, 2 received), u8 successful; State str name (the
//              script entered that state)
//   where str is u32 length and the bytes.
//
// ReadSessionFile trusts no length: a record or string that runs past the end of the file, an
// unknown type or kind, a wrong magic or version is an error naming its byte offset, and nothing
// is allocated beyond the file's size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel {

enum class SessionRecordType : uint8_t { Meta = 1, Letter = 2, Sent = 3, Received = 4, Event = 5 };

enum class SessionEvent : uint8_t {
    Dial = 1,
    Connected = 2,
    NoConnection = 3,
    CarrierLost = 4,
    HungUp = 5,
    LineGone = 6,
    TransferStart = 7,
    TransferEnd = 8,
    Confirm = 9,
    State = 10,
};

struct TSessionRecord {
    SessionRecordType type = SessionRecordType::Event;
    uint32_t time = 0;
    size_t offset = 0;  // where the record starts in the file (when read)
    // Sent / Received: the bytes. Meta: key and value. Letter: subject and addresses. Dial: the
    // number; State: the name; TransferEnd: the file.
    std::string bytes;
    std::string key;
    std::vector<std::string> addresses;
    // Event fields.
    SessionEvent event = SessionEvent::Connected;
    bool flag = false;  // TransferStart: upload; TransferEnd, Confirm: success
    int32_t code = 0;   // TransferStart: protocol; TransferEnd: result code; Confirm: what
};

struct TSessionFile {
    static constexpr const char* kName = "modem.ses";
    static constexpr int kKept = 5;  // this call and the four before it
    static constexpr uint16_t kVersion = 1;
    static constexpr std::string_view kMagic = "TSES";

    std::vector<TSessionRecord> records;

    // The value of a Meta key, or empty.
    std::string Meta(std::string_view key) const;
    // The file's bytes.
    std::string Encode() const;
};

// Reads a session file's bytes. On failure returns nothing and sets `error` to a message that
// names the byte offset ("offset 24: record length 4000 runs past the end of the file").
std::optional<TSessionFile> ReadSessionFile(std::string_view bytes, std::string& error);

// One line per record for `tarnel dump`: time, type and what it holds (bytes shown with C
// escapes, at most `maxBytes` of each chunk).
std::string DescribeSessionRecord(const TSessionRecord& r, size_t maxBytes = 200);
// The name of an event as the dump shows it ("carrier lost").
std::string SessionEventName(SessionEvent e);

// `bytes` as readable text: printable ASCII as it is, \r \n \\ \" and \xNN escapes for the rest; at
// most `max` bytes, "..." after a cut.
std::string EscapeBytes(std::string_view bytes, size_t max);

// The file name of the n-th kept session (0: "modem.ses", 1: "modem.1.ses", ...).
std::string SessionFileName(int n);

}  // namespace tarnel
