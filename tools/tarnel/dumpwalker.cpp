/*
 * Turns the bytes of one file into an indented listing, using a single read cursor that the
 * primitives move forward and an outcome that, once it leaves Complete, makes later reads return
 * zero or empty values. DumpBytes picks a format's lister or the plain object stream. Pointer and
 * Frame both lead to FrameAt, which numbers the object, and FrameBody passes its contents to a
 * registered class lister or to Collection, which recurses for its items. Class listers and
 * formats sit in two registries filled by the registration constructors, so they must be
 * registered before the walk that needs them.
 */
#include "tools/tarnel/dumpwalker.h"

#include <algorithm>
#include <ctime>
#include <map>

#include "stream/pstream.h"

namespace tarnel::tool {
namespace {

// Frames recurse through class listers and Collection, so this bounds the call stack as well as
// the indentation. Levels opened with Indent() count towards it too.
constexpr int kMaxDepth = 64;
constexpr size_t kIdTableWords = 256;
constexpr std::string_view kCollPrefix = "TColl";
constexpr std::string_view kIdxCollPrefix = "TIdxColl";

// The map is a function-local static, so it exists by the time a registration object in another
// source file is constructed, whatever the order of static initialization. std::less<> lets find()
// take a string_view without building a string.
std::map<std::string, TClassLister, std::less<>>& ClassListers() {
    static std::map<std::string, TClassLister, std::less<>> listers;
    return listers;
}

std::vector<TDumpFormat>& Formats() {
    static std::vector<TDumpFormat> formats;
    return formats;
}

// A text as a quoted C-style string: printable ASCII as it stands, the rest as escapes.
std::string Quote(std::string_view s) {
    // Escaping control bytes keeps each field on one output line. The loop variable is unsigned so
    // that a byte such as 0xE9 prints as \xE9 and is not sign-extended.
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string Hex(uint32_t v, int digits) {
    char buf[16];
    // The width is a minimum and does not count the "0x": Hex(5, 2) gives "0x05".
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

}  // namespace

TDumpClassRegistration::TDumpClassRegistration(std::string_view className, TClassLister lister) {
    // emplace keeps the existing entry, so a second lister for the same class name is ignored.
    ClassListers().emplace(std::string(className), lister);
}

TClassLister FindClassLister(std::string_view className) {
    auto& m = ClassListers();
    auto it = m.find(className);
    return it == m.end() ? nullptr : it->second;
}

TDumpFormatRegistration::TDumpFormatRegistration(TDumpFormat format) {
    Formats().push_back(format);
}

const std::vector<TDumpFormat>& DumpFormats() {
    return Formats();
}

TDumpWalker::TDumpWalker(const uint8_t* data, size_t size, FILE* out)
    : in_(data, size), out_(out) {}

void TDumpWalker::Line(size_t offset, const std::string& text) {
    // The "%*s" with an empty string prints two blanks per nesting level. There is no Ok() test
    // here, which is how DamageAt and Stop can still print their line after changing the outcome.
    std::fprintf(out_, "@%-8zu %*s%s\n", offset, depth_ * 2, "", text.c_str());
}

void TDumpWalker::Note(std::string_view text) {
    if (Ok()) Line(Offset(), std::string(text));
}

void TDumpWalker::DamageAt(size_t offset, std::string_view why) {
    // The first stop wins: callers that fail in turn while the recursion unwinds cannot replace
    // its offset or reason, and damage is not recorded after a Stop.
    if (!Ok()) return;
    outcome_ = Outcome::Damaged;
    stopOffset_ = offset;
    stopReason_ = std::string(why);
    Line(offset, "DAMAGE: " + stopReason_);
}

void TDumpWalker::Damage(std::string_view why) {
    DamageAt(Offset(), why);
}

void TDumpWalker::Stop(std::string_view why) {
    if (!Ok()) return;
    outcome_ = Outcome::Stopped;
    stopOffset_ = Offset();
    stopReason_ = std::string(why);
    Line(stopOffset_, "STOP: " + stopReason_);
}

bool TDumpWalker::Need(size_t n, std::string_view what) {
    // Failing here once the walk has stopped is what turns the primitives into no-ops, so a lister
    // may read several fields in a row and test Ok() once afterwards.
    if (!Ok()) return false;
    if (n <= in_.Remaining()) return true;
    Damage("the file ends inside " + std::string(what) + " (" + std::to_string(n) +
           " bytes wanted, " + std::to_string(in_.Remaining()) + " left)");
    return false;
}

uint8_t TDumpWalker::Byte(std::string_view label) {
    // Taken before the read moves the cursor, so that the line carries the offset where the field
    // begins.
    size_t at = Offset();
    if (!Need(1, label)) return 0;
    uint8_t v = in_.ReadByte();
    Line(at, std::string(label) + " " + std::to_string(v) + " (" + Hex(v, 2) + ")");
    return v;
}

uint16_t TDumpWalker::Word(std::string_view label) {
    size_t at = Offset();
    if (!Need(2, label)) return 0;
    uint16_t v = in_.ReadWord();
    Line(at, std::string(label) + " " + std::to_string(v));
    return v;
}

int16_t TDumpWalker::SignedWord(std::string_view label) {
    size_t at = Offset();
    if (!Need(2, label)) return 0;
    // The same two bytes as Word, reinterpreted: 0xFFFF prints as -1.
    auto v = static_cast<int16_t>(in_.ReadWord());
    Line(at, std::string(label) + " " + std::to_string(v));
    return v;
}

uint32_t TDumpWalker::Long(std::string_view label) {
    size_t at = Offset();
    if (!Need(4, label)) return 0;
    uint32_t v = in_.ReadLong();
    Line(at, std::string(label) + " " + std::to_string(v));
    return v;
}

uint32_t TDumpWalker::Date(std::string_view label) {
    size_t at = Offset();
    if (!Need(4, label)) return 0;
    uint32_t v = in_.ReadLong();
    time_t t = static_cast<time_t>(v);
    // The "?" stays if the conversion fails. Otherwise 86400, for example, prints as 1970-01-02
    // 00:00:00 UTC.
    char buf[64] = "?";
    struct tm tm {};
    if (gmtime_r(&t, &tm)) std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
    Line(at, std::string(label) + " " + std::to_string(v) + " (" + buf + ")");
    return v;
}

std::string TDumpWalker::ShortString(std::string_view label) {
    size_t at = Offset();
    if (!Need(1, label)) return {};
    // The length byte is peeked at, not consumed, so damage is reported at the start of the string
    // and the full size is known before the read. A length byte of 5 asks for 6 bytes.
    size_t n = in_.Data()[in_.Tell()];
    if (!Need(1 + n, label)) return {};
    std::string s = in_.ReadShortString();
    Line(at, std::string(label) + " " + Quote(s));
    return s;
}

std::optional<std::string> TDumpWalker::LongString(std::string_view label) {
    size_t at = Offset();
    if (!Need(2, label)) return std::nullopt;
    const uint8_t* p = in_.Data() + in_.Tell();
    // The length is little-endian: bytes 05 00 mean 5, and 7 bytes are then required. The null and
    // empty markers are lengths with no text behind them, so the second check is skipped for them.
    uint16_t n = static_cast<uint16_t>(p[0] | (p[1] << 8));
    if (n != kLongStringNull && n != kLongStringEmpty && !Need(2 + size_t(n), label))
        return std::nullopt;
    auto s = in_.ReadLongString();
    Line(at, std::string(label) + " " + (s ? Quote(*s) : std::string("(null)")));
    // A null string and a stopped walk both come back as nullopt; only Ok() tells them apart.
    return s;
}

void TDumpWalker::SecretShortString(std::string_view label) {
    size_t at = Offset();
    if (!Need(1, label)) return;
    size_t n = in_.Data()[in_.Tell()];
    if (!Need(1 + n, label)) return;
    // Read only to move the cursor past the text; the result is dropped.
    in_.ReadShortString();
    Line(at, std::string(label) + " (" + std::to_string(n) + " characters, not shown)");
}

void TDumpWalker::SecretLongString(std::string_view label) {
    size_t at = Offset();
    if (!Need(2, label)) return;
    const uint8_t* p = in_.Data() + in_.Tell();
    uint16_t n = static_cast<uint16_t>(p[0] | (p[1] << 8));
    if (n != kLongStringNull && n != kLongStringEmpty && !Need(2 + size_t(n), label)) return;
    auto s = in_.ReadLongString();
    // The size comes from the decoded string, not from n, because n may be one of the two markers.
    Line(at, std::string(label) + (s ? " (" + std::to_string(s->size()) + " characters, not shown)"
                                     : std::string(" (null)")));
}

void TDumpWalker::Bytes(std::string_view label, size_t n) {
    size_t at = Offset();
    if (!Need(n, label)) return;
    std::string hex;
    const uint8_t* p = in_.Data() + in_.Tell();
    for (size_t i = 0; i < std::min<size_t>(n, 32); ++i) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02X ", p[i]);
        hex += buf;
    }
    if (n > 32) hex += "...";
    // Skips all n bytes, including those beyond the 32 shown.
    in_.Seek(in_.Tell() + n);
    Line(at, std::string(label) + " (" + std::to_string(n) + " bytes) " + hex);
}

uint8_t TDumpWalker::FormatByte(std::string_view label) {
    size_t at = Offset();
    if (!Need(1, label)) return 0;
    uint8_t v = in_.ReadByte();
    std::string text = std::string(label) + " " + Hex(v, 2) + " (version " +
                       std::to_string(v >> 4) + "." + std::to_string(v & 0x0F) + ")";
    // Another version only adds this remark; the walk goes on.
    if (v != kFormatByte) text += "; this program writes 0x10 (version 1.0)";
    Line(at, text);
    return v;
}

bool TDumpWalker::Pointer(std::string_view label) {
    size_t at = Offset();
    if (!Need(1, label)) return false;
    uint8_t tag = in_.ReadByte();
    switch (tag) {
        case kPtrNull:
            Line(at, std::string(label) + ": null pointer");
            return true;
        case kPtrIndexed: {
            if (!Need(2, "a back-reference")) return false;
            uint16_t n = in_.ReadWord();
            // objects_ starts with a placeholder at index 0, so real numbers begin at 1. After two
            // frames its size is 3, and only #1 and #2 can be referred to.
            if (n == 0 || n >= objects_.size()) {
                DamageAt(at, std::string(label) + ": back-reference to object #" +
                                 std::to_string(n) + ", which the stream has not carried (" +
                                 std::to_string(objects_.size() - 1) +
                                 " objects so far); the program reports \"Invalid Type "
                                 "Encountered\"");
                return false;
            }
            Line(at, std::string(label) + ": back-reference to #" + std::to_string(n) + " " +
                         Quote(objects_[n]));
            return true;
        }
        case kPtrObject:
            // Passes the tag's offset, so the frame's line points at the tag and not at the
            // bracket one byte later.
            return FrameAt(std::string(label) + " (new object)", {}, at);
        default:
            DamageAt(at, std::string(label) + ": pointer tag " + Hex(tag, 2) +
                             " is none of 0x00, 0x01, 0x02; the program reports \"Invalid Type "
                             "Encountered\"");
            return false;
    }
}

bool TDumpWalker::Frame(std::string_view label, std::string_view expected) {
    return FrameAt(label, expected, Offset());
}

bool TDumpWalker::FrameAt(std::string_view label, std::string_view expected, size_t lineAt) {
    size_t start = Offset();
    if (!Need(1, "a frame")) return false;
    uint8_t prefix = in_.ReadByte();
    if (prefix != kFramePrefix) {
        DamageAt(start, "frame prefix is " + Hex(prefix, 2) + ", not \"[\" (0x5B)");
        return false;
    }
    size_t nameAt = Offset();
    if (!Need(1, "a class name")) return false;
    size_t n = in_.Data()[in_.Tell()];
    if (!Need(1 + n, "a class name")) return false;
    std::string name = in_.ReadShortString();
    if (name.empty() || name.size() > kStreamableNameMax) {
        DamageAt(nameAt, "class name " + Quote(name) + " cannot be a streamable name (1 to " +
                             std::to_string(kStreamableNameMax) + " characters)");
        return false;
    }
    // Used for items of an indexed collection, whose class follows from the collection's own name.
    if (!expected.empty() && name != expected) {
        DamageAt(nameAt, "a " + Quote(expected) + " frame belongs here, not " + Quote(name));
        return false;
    }
    if (depth_ >= kMaxDepth) {
        DamageAt(start, "objects nested more than " + std::to_string(kMaxDepth) + " deep");
        return false;
    }
    size_t number = objects_.size();
    // The number is given before the body is walked, so an enclosing object gets a lower number
    // than those inside it, and they can refer back to it.
    objects_.push_back(name);
    std::string head = label.empty() ? std::string() : std::string(label) + ": ";
    Line(lineAt, head + "frame #" + std::to_string(number) + " " + Quote(name));
    ++depth_;
    // A class lister that returns false must have called Damage or Stop first: the loops in
    // Collection and ObjectsToEnd look at Ok(), not at this result.
    bool ok = FrameBody(start, name);
    if (ok) {
        // Frames carry no length, so this bracket is the check that the body's lister consumed the
        // right number of bytes.
        size_t at = Offset();
        if (!Need(1, "the frame's end")) {
            ok = false;
        } else if (uint8_t suffix = in_.ReadByte(); suffix != kFrameSuffix) {
            DamageAt(at, "frame #" + std::to_string(number) + " " + Quote(name) + " ends with " +
                             Hex(suffix, 2) + ", not \"]\" (0x5D)");
            ok = false;
        }
    }
    // Restored on failure too, and before the end line, which therefore lines up with the frame's
    // head line.
    --depth_;
    if (ok) Line(Offset() - 1, "end of #" + std::to_string(number));
    return ok;
}

bool TDumpWalker::FrameBody(size_t start, const std::string& name) {
    if (TClassLister list = FindClassLister(name)) return list(*this) && Ok();
    // The name must be longer than the prefix, since the rest names the item class. A bare "TColl"
    // falls through to Stop.
    if (name.rfind(kIdxCollPrefix, 0) == 0 && name.size() > kIdxCollPrefix.size())
        return Collection(true);
    if (name.rfind(kCollPrefix, 0) == 0 && name.size() > kCollPrefix.size())
        return Collection(false);
    Stop("the layout of class " + Quote(name) +
         " is not known to this tool, and a frame does not say how long it is: the listing "
         "stops here");
    return false;
}

bool TDumpWalker::Collection(bool indexed) {
    const std::string& name = objects_.back();
    // Copied out before the loop: nested frames append to objects_, which can reallocate it and
    // leave the name reference dangling. Here back() is still this collection, as nothing has been
    // pushed since FrameAt. "TIdxCollTFoo" gives "TFoo".
    std::string item = name.substr(indexed ? kIdxCollPrefix.size() : kCollPrefix.size());
    Word("growth step");
    Word("lower bound");
    uint16_t count = Word("count");
    if (!Ok()) return false;
    // A lower bound from the smallest possible item. Too large a count only earns a note; the
    // items that are there are still listed, and damage is reported where the data run out.
    size_t least = count * (indexed ? kMinFrameSize : kMinPointerSize);
    if (least > Remaining())
        Note("(a count of " + std::to_string(count) + " needs at least " + std::to_string(least) +
             " bytes; " + std::to_string(Remaining()) + " are left)");
    for (uint16_t i = 0; i < count && Ok(); ++i) {
        std::string label = "item " + std::to_string(i + 1) + " of " + std::to_string(count);
        if (indexed)
            Frame(label, item);
        else
            Pointer(label);
    }
    if (!Ok()) return false;
    if (indexed) {
        size_t at = Offset();
        // One check covers all 512 bytes, so the word reads below need none of their own. They
        // print as 16 rows of 16, each headed by the index of its first word.
        if (!Need(kIdTableWords * 2, "the id table")) return false;
        Line(at, "id table (" + std::to_string(kIdTableWords) + " words):");
        for (size_t row = 0; row < kIdTableWords / 16; ++row) {
            std::string text = "[" + std::to_string(row * 16) + "]";
            size_t rowAt = Offset();
            for (int col = 0; col < 16; ++col)
                text += " " + Hex(in_.ReadWord(), 4).substr(2);
            Line(rowAt, "  " + text);
        }
    }
    return Ok();
}

void TDumpWalker::ObjectsToEnd() {
    while (Ok() && !AtEnd()) {
        // Peeking leaves the byte for Frame or Pointer to consume. Each of them takes at least one
        // byte or stops the walk, so the loop ends.
        if (in_.Data()[in_.Tell()] == kFramePrefix)
            Frame("object by value");
        else
            Pointer("pointer");
    }
}

int DumpBytes(std::string_view fileName, const std::vector<uint8_t>& bytes, FILE* out, FILE* err) {
    std::string base(fileName.substr(
        fileName.rfind('/') == std::string_view::npos ? 0 : fileName.rfind('/') + 1));
    TDumpWalker w(bytes.data(), bytes.size(), out);
    const TDumpFormat* format = nullptr;
    // The first format to accept the file wins, in order of registration, so detectors should not
    // overlap.
    for (const auto& f : DumpFormats())
        if (f.detect(base, bytes)) {
            format = &f;
            break;
        }
    std::fprintf(out, "%s: %zu bytes, %s\n", std::string(fileName).c_str(), bytes.size(),
                 format ? format->name : "object stream");
    // A format that accepts empty files still gets its lister called with no bytes.
    if (bytes.empty() && !(format && format->emptyIsWhole)) {
        w.Damage("the file is empty: not even a format byte");
    } else if (format) {
        format->list(w);
    } else {
        w.FormatByte();
        w.ObjectsToEnd();
    }
    // Printed whenever the walk is still Ok, at the current offset, so a format's lister has to
    // leave the cursor at the end.
    if (w.Ok()) w.Note("end of file");
    if (w.Result() == TDumpWalker::Outcome::Damaged) {
        std::fprintf(err, "tarnel dump: %s: damaged at byte %zu: %s\n",
                     std::string(fileName).c_str(), w.StopOffset(), w.StopReason().c_str());
        return 1;
    }
    return 0;
}

}  // namespace tarnel::tool
