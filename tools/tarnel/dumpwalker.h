// The engine of `tarnel dump`: walks a data file byte by byte and prints what it finds.
//
// Every line starts with the byte offset of what it describes ("@123"), indented by nesting depth.
// Field listers (one per streamable class whose layout is known, registered with
// TDumpClassRegistration in the file of the format that owns the class) call the walker's
// primitives with a label; the walker reads, prints and returns the value. Object-stream pointers
// and frames are walked here: tags, class names, running numbers and back-references, and the
// generic "TColl%s" and "TIdxColl%s" layouts.
//
// The walker never reads past the end and never trusts a count: the first thing that does not fit
// is reported as damage with its offset, and the walk stops. A class whose layout is not known
// cannot be skipped (frames carry no length), so the walk stops there too, saying so. Whole file
// kinds register with TDumpFormatRegistration: a detector (by name and leading bytes) and a
// lister; a file no format claims is listed as a plain object stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stream/binstream.h"

namespace tarnel::tool {

class TDumpWalker {
  public:
    TDumpWalker(const uint8_t* data, size_t size, FILE* out);

    enum class Outcome { Complete, Stopped, Damaged };

    // Primitives: read, print "label value" and return the value (0 / empty once stopped).
    uint8_t Byte(std::string_view label);
    uint16_t Word(std::string_view label);
    int16_t SignedWord(std::string_view label);
    uint32_t Long(std::string_view label);
    std::string ShortString(std::string_view label);
    std::optional<std::string> LongString(std::string_view label);
    // A short string that is never printed (passwords): only its length is shown.
    void SecretShortString(std::string_view label);
    void SecretLongString(std::string_view label);
    // n raw bytes, shown in hex (the first 32).
    void Bytes(std::string_view label, size_t n);
    // The format byte, with a note when it is not version 1.0.
    uint8_t FormatByte(std::string_view label = "format byte");
    // A Unix time stamp (32-bit seconds, unsigned).
    uint32_t Date(std::string_view label);

    // A pointer: tag, then nothing, a back-reference or a frame.
    bool Pointer(std::string_view label);
    // A frame without a tag. `expected`, when given, is the class the reader wants.
    bool Frame(std::string_view label, std::string_view expected = {});
    // Items until the end of the file: pointers, or frames by value where a "[" stands.
    void ObjectsToEnd();

    // A line of text at the current offset.
    void Note(std::string_view text);
    // Reports damage at `offset` (the current one by default) and stops the walk.
    void Damage(std::string_view why);
    void DamageAt(size_t offset, std::string_view why);
    // Stops the walk at the current offset without judging the file.
    void Stop(std::string_view why);

    bool Ok() const { return outcome_ == Outcome::Complete; }
    Outcome Result() const { return outcome_; }
    size_t StopOffset() const { return stopOffset_; }
    const std::string& StopReason() const { return stopReason_; }
    size_t Offset() const { return in_.Tell(); }
    size_t Remaining() const { return in_.Remaining(); }
    bool AtEnd() const { return in_.AtEnd(); }
    TBinIn& In() { return in_; }

    // Nesting for listers that open a group of fields.
    void Indent() { ++depth_; }
    void Outdent() { --depth_; }

  private:
    bool Need(size_t n, std::string_view what);
    void Line(size_t offset, const std::string& text);
    bool FrameAt(std::string_view label, std::string_view expected, size_t lineAt);
    bool FrameBody(size_t start, const std::string& name);
    bool Collection(bool indexed);

    TBinIn in_;
    FILE* out_;
    int depth_ = 0;
    Outcome outcome_ = Outcome::Complete;
    size_t stopOffset_ = 0;
    std::string stopReason_;
    std::vector<std::string> objects_{""};  // class names by running number
};

// Lists the own data of one class (the frame's name and brackets are handled by the walker).
// Returns false to stop the walk (after Damage or Stop).
using TClassLister = bool (*)(TDumpWalker& w);

struct TDumpClassRegistration {
    TDumpClassRegistration(std::string_view className, TClassLister lister);
};
TClassLister FindClassLister(std::string_view className);

// A whole file kind: `detect` looks at the file's name (without directories) and its bytes;
// `list` walks it.
struct TDumpFormat {
    const char* name;
    bool (*detect)(std::string_view fileName, const std::vector<uint8_t>& bytes);
    void (*list)(TDumpWalker& w);
    // Whether a file of 0 bytes is a whole file of this kind (a letter file without letters)
    // rather than a file without even its format byte.
    bool emptyIsWhole = false;
};

struct TDumpFormatRegistration {
    explicit TDumpFormatRegistration(TDumpFormat format);
};
const std::vector<TDumpFormat>& DumpFormats();

// Lists `bytes` (the contents of file `fileName`) on `out`. Returns 0 when the listing reached the
// end or stopped at a class it does not know, 1 when the file is damaged (one line on `err`).
int DumpBytes(std::string_view fileName, const std::vector<uint8_t>& bytes, FILE* out, FILE* err);

}  // namespace tarnel::tool
