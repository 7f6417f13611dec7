// The object stream: typed objects framed with their class names.
//
// A pointer is written as a tag: 0x00 null, 0x01 and a word (the running number of an object
// already in this stream), or 0x02 and an object frame. A frame is "[" (0x5B), the class's
// streamable name as a short string, the object's own data, "]" (0x5D). Every stream numbers the
// frames it carries from 1 in the order in which they begin (a nested object after its
// container); WriteObject/ReadObject carry a frame without a tag and number it all the same.
// Numbers travel as words, so only objects 1 to 65535 can be referred to again: a second pointer
// to a later object is an error (bad state, message shown) and is written as null.
//
// Classes register a name and a builder with TStreamRegistry once at start-up (see
// RegisterStreamables in each subsystem). Errors are shown through the message box given to the
// stream ("PStream Error Condition" with "Type Not Registered" or "Invalid Type Encountered") and
// leave the stream bad; readers stop when the stream is no longer good.
//
// Ownership: ReadPointer hands a newly built object to the caller (the stream keeps only a
// non-owning entry for later back-references); a back-reference returns the earlier instance, which
// belongs to whoever received it first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "stream/binstream.h"
#include "stream/identitytable.h"

namespace tarnel {

class IMessageBox;
class TPStreamOut;
class TPStreamIn;

inline constexpr uint8_t kPtrNull = 0x00;
inline constexpr uint8_t kPtrIndexed = 0x01;
inline constexpr uint8_t kPtrObject = 0x02;
inline constexpr uint8_t kFramePrefix = 0x5B;
inline constexpr uint8_t kFrameSuffix = 0x5D;
inline constexpr size_t kStreamableNameMax = 125;

// What readers and writers look references up in (the post office, the address book). A subsystem
// that stores references derives its own context and hands it to the stream; streams only carry it.
class TStreamContext {
  public:
    virtual ~TStreamContext() = default;
};

class TPersistent {
  public:
    virtual ~TPersistent() = default;
    virtual std::string StreamableName() const = 0;
    // Writes the object's own data (base-class data first).
    virtual void Write(TPStreamOut& os) const = 0;
    // Fills the object from the stream in the order Write uses.
    virtual void Read(TPStreamIn& is) = 0;
};

using TBuilder = std::unique_ptr<TPersistent> (*)();

// One process-wide table of (name, builder), sorted by name in byte order, searched by binary
// search. Registering a name twice keeps the first builder.
class TStreamRegistry {
  public:
    static void Register(std::string_view name, TBuilder builder);
    static TBuilder Find(std::string_view name);
    static bool IsRegistered(std::string_view name) { return Find(name) != nullptr; }

    template <class T>
    static void Register(std::string_view name) {
        Register(name, [] { return std::unique_ptr<TPersistent>(new T()); });
    }
};

class TPStreamOut : public TBinOut {
  public:
    // `box` receives the stream error messages; null shows nothing.
    explicit TPStreamOut(IMessageBox* box = nullptr) : box_(box) {}

    void WritePointer(const TPersistent* obj);
    void WriteObject(const TPersistent& obj);

    bool Good() const { return state_ == 0; }
    bool Bad() const { return state_ & unsigned(StreamState::Bad); }
    void SetState(StreamState s) { state_ |= unsigned(s); }
    IMessageBox* Box() const { return box_; }
    void SetContext(TStreamContext* context) { context_ = context; }
    TStreamContext* Context() const { return context_; }
    // The number of frames written so far.
    uint32_t ObjectCount() const { return next_ - 1; }

  private:
    void Error(std::string_view text);

    IMessageBox* box_;
    TStreamContext* context_ = nullptr;
    TIdentityTable written_;
    uint32_t next_ = 1;
    unsigned state_ = 0;
};

class TPStreamIn : public TBinIn {
  public:
    explicit TPStreamIn(IMessageBox* box = nullptr) : box_(box) {}
    TPStreamIn(std::vector<uint8_t> bytes, IMessageBox* box = nullptr)
        : TBinIn(std::move(bytes)), box_(box) {}
    TPStreamIn(const uint8_t* data, size_t size, IMessageBox* box = nullptr)
        : TBinIn(data, size), box_(box) {}

    // Null, the earlier instance for a back-reference, or a new object the caller now owns.
    // `isNew` tells which of the last two it was.
    TPersistent* ReadPointer(bool* isNew = nullptr);

    // ReadPointer for a pointer that must be null or a new object of class T: a back-reference, or
    // an object of another class, puts the stream in the bad state and gives null.
    template <class T>
    std::unique_ptr<T> ReadOwned() {
        bool isNew = false;
        TPersistent* p = ReadPointer(&isNew);
        if (!p) return nullptr;
        if (!isNew) {
            SetState(StreamState::Bad);
            return nullptr;
        }
        std::unique_ptr<TPersistent> owned(p);
        if (auto* t = dynamic_cast<T*>(p)) {
            owned.release();
            return std::unique_ptr<T>(t);
        }
        Forget(p);
        SetState(StreamState::Bad);
        return nullptr;
    }

    // ReadPointer for a pointer that must be null or a back-reference to an object of class T read
    // earlier in this stream (not owned).
    template <class T>
    T* ReadReference() {
        bool isNew = false;
        TPersistent* p = ReadPointer(&isNew);
        if (!p) return nullptr;
        T* t = isNew ? nullptr : dynamic_cast<T*>(p);
        if (!t) {
            if (isNew) {
                Forget(p);
                delete p;
            }
            SetState(StreamState::Bad);
        }
        return t;
    }

    // Reads a frame (no tag) into an object the caller already has. Returns false when the name
    // is not registered, or names another class than obj's (bad state, message shown for the
    // former).
    bool ReadObject(TPersistent& obj);

    // Drops an object from the back-reference table (for a caller that deletes what it read).
    void Forget(const TPersistent* obj);

    uint32_t ObjectCount() const { return static_cast<uint32_t>(read_.size() - 1); }

    // Where record readers show their corruption messages (null: nowhere).
    IMessageBox* Box() const { return box_; }
    void SetContext(TStreamContext* context) { context_ = context; }
    TStreamContext* Context() const { return context_; }

    // Shows the stream error "Invalid Type Encountered" and sets the bad state.
    void InvalidType();

  private:
    bool ReadFrameHeader(std::string& name);

    IMessageBox* box_;
    TStreamContext* context_ = nullptr;
    std::vector<TPersistent*> read_{nullptr};
    int depth_ = 0;
};

// The collections' layouts. A "TColl%s" collection writes the growth step, the lower bound and
// the count as words, then count pointers; a "TIdxColl%s" collection writes the same three words,
// then count frames by value, then the 256-word id table (see TIdxColl in postoffice/).
struct TCollHeader {
    uint16_t delta = 0;
    uint16_t lowerBound = 0;
    uint16_t count = 0;
};
void WriteCollHeader(TBinOut& os, const TCollHeader& h);
// Reads the header (count 0 when the stream is no longer good). Readers then read items one by
// one while the stream is good, so a file that ends inside a collection gives the items read so
// far and a failed stream.
TCollHeader ReadCollHeader(TBinIn& is);
// How many slots a reader may reserve for `count` items of at least `minItemSize` bytes each: never
// more than the bytes left could hold, so a damaged count cannot cause a huge allocation.
size_t ReserveFor(const TBinIn& is, size_t count, size_t minItemSize);

// The streamable names of the collections of class `item`: "TColl" + item, "TIdxColl" + item.
std::string CollName(std::string_view item);
std::string IdxCollName(std::string_view item);

// The smallest encoded item: a tag and an empty frame ("[", a zero-length name, "]").
inline constexpr size_t kMinPointerSize = 1;
inline constexpr size_t kMinFrameSize = 3;

// Writes a "TColl%s" body whose items the collection owns: the header (count = the non-null
// items; empty slots are skipped) and one pointer per item.
template <class Ptr>
void WriteOwnedCollection(TPStreamOut& os, uint16_t delta, uint16_t lowerBound,
                          const std::vector<Ptr>& items) {
    uint16_t count = 0;
    for (const auto& p : items)
        if (p && count < 0xFFFF) ++count;
    WriteCollHeader(os, {delta, lowerBound, count});
    uint16_t left = count;
    for (const auto& p : items) {
        if (!p || left == 0) continue;
        os.WritePointer(&*p);
        --left;
    }
}

// Reads a "TColl%s" body whose items are new objects of class T. Items are read one by one while
// the stream is good; an item whose read left the stream failed is dropped (it is incomplete), as
// is a null pointer. Returns the header as stored.
template <class T>
TCollHeader ReadOwnedCollection(TPStreamIn& is, std::vector<std::unique_ptr<T>>& items) {
    TCollHeader h = ReadCollHeader(is);
    items.reserve(items.size() + ReserveFor(is, h.count, kMinPointerSize));
    for (uint16_t i = 0; i < h.count && is.Good(); ++i) {
        std::unique_ptr<T> item = is.template ReadOwned<T>();
        if (!is.Good()) {
            if (item) is.Forget(item.get());
            break;
        }
        if (item) items.push_back(std::move(item));
    }
    return h;
}

// Writes the items of a "TIdxColl%s" body: the header and one frame by value per item. The caller
// writes the id table after it.
template <class Ptr>
void WriteIndexedItems(TPStreamOut& os, uint16_t delta, uint16_t lowerBound,
                       const std::vector<Ptr>& items) {
    uint16_t count = 0;
    for (const auto& p : items)
        if (p && count < 0xFFFF) ++count;
    WriteCollHeader(os, {delta, lowerBound, count});
    uint16_t left = count;
    for (const auto& p : items) {
        if (!p || left == 0) continue;
        os.WriteObject(*p);
        --left;
    }
}

// Reads the items of a "TIdxColl%s" body: the header, then one frame into a new T per item while
// the stream is good (an incomplete last item is dropped). The caller reads the id table after it
// when the stream is still good.
template <class T>
TCollHeader ReadIndexedItems(TPStreamIn& is, std::vector<std::unique_ptr<T>>& items) {
    TCollHeader h = ReadCollHeader(is);
    items.reserve(items.size() + ReserveFor(is, h.count, kMinFrameSize));
    for (uint16_t i = 0; i < h.count && is.Good(); ++i) {
        auto item = std::make_unique<T>();
        if (!is.ReadObject(*item)) {
            is.Forget(item.get());
            break;
        }
        items.push_back(std::move(item));
    }
    return h;
}

}  // namespace tarnel
