/*
 * Turns object graphs into framed bytes and back, with a locked registry mapping class names to
 * builders. Writer and reader each number objects as their frames begin, and back-references
 * resolve only while the two counts agree. Both therefore enter an object in their table before
 * running its own Write or Read, which may call back into the stream for nested objects. Errors
 * set the bad state rather than throw, so callers test Good() after reading.
 */
#include "stream/pstream.h"

#include <algorithm>
#include <mutex>

#include "platform/messagebox.h"

namespace tarnel {
namespace {

constexpr std::string_view kErrorCaption = "PStream Error Condition";
constexpr std::string_view kNotRegistered = "Type Not Registered";
constexpr std::string_view kInvalidType = "Invalid Type Encountered";
constexpr uint32_t kMaxBackReference = 0xFFFF;
// No file of ours nests objects more than a few levels deep; a deeper chain is damage, and
// following it would only eat the stack.
constexpr int kMaxNesting = 64;

struct RegistryEntry {
    std::string name;
    TBuilder builder;
};

// The table and its mutex are function-local statics, built on first use, so a registration made
// during static initialisation still finds them ready.
std::vector<RegistryEntry>& Entries() {
    static std::vector<RegistryEntry> entries;
    return entries;
}

std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}

void ShowStreamError(IMessageBox* box, std::string_view text) {
    if (!box) return;
    box->Beep(BeepKind::Exclamation);
    box->Show(text, kErrorCaption, MB::IconExclamation | MB::Ok);
}

}  // namespace

void TStreamRegistry::Register(std::string_view name, TBuilder builder) {
    std::lock_guard lock(RegistryMutex());
    auto& e = Entries();
    auto it =
        std::lower_bound(e.begin(), e.end(), name,
                         [](const RegistryEntry& r, std::string_view n) { return r.name < n; });
    // lower_bound gives the first name not less than the new one: either the duplicate itself or
    // the place where inserting keeps the table sorted for Find.
    if (it != e.end() && it->name == name) return;
    e.insert(it, RegistryEntry{std::string(name), builder});
}

TBuilder TStreamRegistry::Find(std::string_view name) {
    std::lock_guard lock(RegistryMutex());
    auto& e = Entries();
    auto it =
        std::lower_bound(e.begin(), e.end(), name,
                         [](const RegistryEntry& r, std::string_view n) { return r.name < n; });
    return (it != e.end() && it->name == name) ? it->builder : nullptr;
}

// The bad state is set even when there is no box to show the message.
void TPStreamOut::Error(std::string_view text) {
    ShowStreamError(box_, text);
    SetState(StreamState::Bad);
}

void TPStreamOut::WritePointer(const TPersistent* obj) {
    if (!obj) {
        WriteByte(kPtrNull);
        return;
    }
    if (uint32_t number = written_.Find(obj)) {
        // Running numbers travel as words: an object past number 65535 cannot be referred to
        // again, and writing it a second time would make two objects of one.
        if (number > kMaxBackReference) {
            Error(kInvalidType);
            WriteByte(kPtrNull);
            return;
        }
        WriteByte(kPtrIndexed);
        WriteWord(static_cast<uint16_t>(number));
        return;
    }
    WriteByte(kPtrObject);
    WriteObject(*obj);
}

void TPStreamOut::WriteObject(const TPersistent& obj) {
    std::string name = obj.StreamableName();
    WriteByte(kFramePrefix);
    WriteShortString(name);
    if (!TStreamRegistry::IsRegistered(name)) {
        Error(kNotRegistered);
    } else {
        // Entering the object before its data is written lets a pointer back to it from inside
        // become a back-reference instead of endless recursion. An object written by value twice
        // keeps its first number, yet next_ still advances, as the reader also counts both frames.
        written_.Insert(&obj, next_++);
        obj.Write(*this);
    }
    WriteByte(kFrameSuffix);
}

void TPStreamIn::InvalidType() {
    ShowStreamError(box_, kInvalidType);
    SetState(StreamState::Bad);
}

bool TPStreamIn::ReadFrameHeader(std::string& name) {
    ReadByte();  // the prefix; its value is not tested
    name = ReadShortString(kStreamableNameMax);
    return Good();
}

TPersistent* TPStreamIn::ReadPointer(bool* isNew) {
    if (isNew) *isNew = false;
    if (!Good()) return nullptr;
    uint8_t tag = ReadByte();
    switch (tag) {
        case kPtrNull:
            return nullptr;
        case kPtrIndexed: {
            uint16_t n = ReadWord();
            // A word cut off by the end of the data reads as 0, so the state is tested first;
            // otherwise truncation would also be reported as an invalid type.
            if (!Good()) return nullptr;
            // Slot 0 of read_ is a null placeholder, so with three objects read the size is 4 and
            // numbers 1 to 3 are valid. A null in a later slot is an object dropped by Forget.
            if (n == 0 || n >= read_.size() || !read_[n]) {
                InvalidType();
                return nullptr;
            }
            return read_[n];
        }
        case kPtrObject: {
            std::string name;
            if (!ReadFrameHeader(name)) return nullptr;
            TBuilder build = TStreamRegistry::Find(name);
            if (!build) {
                InvalidType();
                return nullptr;
            }
            // depth_ counts the objects now being read, by value or through a pointer: with 64
            // open, the next nested one is refused before it is built or numbered.
            if (depth_ >= kMaxNesting) {
                InvalidType();
                return nullptr;
            }
            std::unique_ptr<TPersistent> obj = build();
            read_.push_back(obj.get());
            ++depth_;
            obj->Read(*this);
            --depth_;
            ReadByte();  // the suffix; its value is not tested
            if (isNew) *isNew = true;
            // The object is handed over even if its Read failed, so the caller owns it either way
            // and must check the state before trusting its contents.
            return obj.release();
        }
        default:
            InvalidType();
            return nullptr;
    }
}

bool TPStreamIn::ReadObject(TPersistent& obj) {
    if (!Good()) return false;
    std::string name;
    if (!ReadFrameHeader(name)) return false;
    if (!TStreamRegistry::IsRegistered(name)) {
        InvalidType();
        return false;
    }
    if (name != obj.StreamableName()) {
        SetState(StreamState::Bad);
        return false;
    }
    if (depth_ >= kMaxNesting) {
        InvalidType();
        return false;
    }
    // The entry stays in the table even when the read fails, so a caller that then destroys obj
    // must call Forget, as ReadIndexedItems does.
    read_.push_back(&obj);
    ++depth_;
    obj.Read(*this);
    --depth_;
    ReadByte();
    return Good();
}

void TPStreamIn::Forget(const TPersistent* obj) {
    // Slots are nulled, not erased, because erasing would shift the number of every later object.
    // The scan covers the whole table since one object can fill several slots.
    for (auto& p : read_)
        if (p == obj) p = nullptr;
}

void WriteCollHeader(TBinOut& os, const TCollHeader& h) {
    os.WriteWord(h.delta);
    os.WriteWord(h.lowerBound);
    os.WriteWord(h.count);
}

TCollHeader ReadCollHeader(TBinIn& is) {
    TCollHeader h;
    h.delta = is.ReadWord();
    h.lowerBound = is.ReadWord();
    h.count = is.ReadWord();
    if (!is.Good()) h.count = 0;
    return h;
}

std::string CollName(std::string_view item) {
    return "TColl" + std::string(item);
}

std::string IdxCollName(std::string_view item) {
    return "TIdxColl" + std::string(item);
}

size_t ReserveFor(const TBinIn& is, size_t count, size_t minItemSize) {
    // A count of 65535 with 300 bytes left and items of at least 3 bytes reserves 100 slots. A
    // minimum size of 0 is taken as 1 to avoid dividing by zero.
    return std::min(count, is.Remaining() / std::max<size_t>(minItemSize, 1));
}

}  // namespace tarnel
