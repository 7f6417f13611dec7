#include "store/letterfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <vector>

#include "platform/atomicfile.h"
#include "platform/messagebox.h"
#include "platform/stringids.h"
#include "platform/writefault.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/mailrefs.h"
#include "postoffice/person.h"
#include "store/letterchain.h"
#include "store/letterlistview.h"
#include "store/recordpieces.h"
#include "stream/filewindow.h"

namespace tarnel {
namespace {
constexpr size_t kMarkerSize = TLetterChain::kMarkerSize;
constexpr uint32_t kLiveMarker = TLetterChain::kLiveMarker;
constexpr size_t kMaxFileSize = std::numeric_limits<uint32_t>::max();
constexpr size_t kRecordChunk = 16 * 1024;  // what one letter's read takes at first

bool WriteAllAt(int fd, const uint8_t* data, size_t size, off_t at) {
    if (int err = WriteFault()) {
        errno = err;
        return false;
    }
    while (size > 0) {
        ssize_t n = ::pwrite(fd, data, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

bool Truncate(int fd, off_t size) {
    if (int err = WriteFault()) {
        errno = err;
        return false;
    }
    return ::ftruncate(fd, size) == 0;
}

bool SyncData(int fd) {
    if (int err = WriteFault()) {
        errno = err;
        return false;
    }
    return ::fdatasync(fd) == 0;
}

// Writes the stretches of `data` into a new file "<path>.<what>-YYYYMMDD-HHMMSS" ("-2", "-3"...
// when that name is taken; an existing file is never replaced, a link never followed), mode 0600,
// and flushes it and its directory to disk. Returns the name, or empty (errno set) when it could
// not be written whole.
std::string KeepAside(const std::string& path, const char* what, const uint8_t* data,
                      const std::vector<TLetterFile::Span>& spans) {
    time_t now = ::time(nullptr);
    struct tm tm {};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    const std::string base = path + "." + what + "-" + stamp;
    for (int i = 1; i < 1000; ++i) {
        std::string name = i == 1 ? base : base + "-" + std::to_string(i);
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        bool ok = true;
        off_t at = 0;
        for (const TLetterFile::Span& s : spans) {
            ok = ok && WriteAllAt(fd, data + s.from, s.to - s.from, at);
            at += static_cast<off_t>(s.to - s.from);
        }
        ok = ok && SyncData(fd);
        int err = errno;
        ::close(fd);
        if (!ok) {
            ::unlink(name.c_str());
            errno = err;
            return {};
        }
        SyncDirectoryOf(name);
        return name;
    }
    errno = EEXIST;
    return {};
}

// Where the file's records were last known to end whole, kept as an extended attribute of the
// file: its size and modification time at that moment. Every write of this class renews it once
// the write is on disk, so a file whose size and time still match was last written here and ends
// after a whole record; a file changed by anything else (another program, an older version, an
// append cut short by a crash) does not match and is walked before an append. A copy or a new
// file has no attribute; where the file system keeps none, the first append after opening walks
// the file.
constexpr const char* kEndAttribute = "user.tarnel.end";
constexpr size_t kEndMarkSize = 24;

void EncodeEndMark(const struct stat& st, uint8_t (&out)[kEndMarkSize]) {
    const uint64_t fields[3] = {static_cast<uint64_t>(st.st_size),
                                static_cast<uint64_t>(st.st_mtim.tv_sec),
                                static_cast<uint64_t>(st.st_mtim.tv_nsec)};
    for (size_t f = 0; f < 3; ++f)
        for (size_t b = 0; b < 8; ++b)
            out[f * 8 + b] = static_cast<uint8_t>(fields[f] >> (8 * b));
}

void MarkEnd(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    uint8_t mark[kEndMarkSize];
    EncodeEndMark(st, mark);
    ::fsetxattr(fd, kEndAttribute, mark, sizeof mark, 0);
}

bool EndIsMarked(int fd, const struct stat& st) {
    uint8_t mark[kEndMarkSize], now[kEndMarkSize];
    if (::fgetxattr(fd, kEndAttribute, mark, sizeof mark) != static_cast<ssize_t>(sizeof mark))
        return false;
    EncodeEndMark(st, now);
    return std::memcmp(mark, now, sizeof mark) == 0;
}

}  // namespace

class TLetterFile::TOpenScope {
  public:
    explicit TOpenScope(TLetterFile& file) : file_(file), ok_(file.Open()) {
        if (!ok_) err_ = errno;
    }
    ~TOpenScope() {
        if (ok_) file_.Close();
    }
    bool Ok() const { return ok_; }
    int Error() const { return err_; }

  private:
    TLetterFile& file_;
    bool ok_;
    int err_ = 0;
};

TLetterFile::TLetterFile(std::string name, std::string path, const TMailRefs& refs,
                         IMessageBox* box)
    : name_(std::move(name)), path_(std::move(path)), refs_(refs), box_(box) {}

TLetterFile::~TLetterFile() {
    EndAppends();
    for (TLetterHandle* h : handles_)
        delete h;
    writeback_.Finish();
    if (fd_ >= 0) ::close(fd_);
}

std::string TLetterFile::PathIn(const std::string& directory, const std::string& fileName) {
    if (directory.empty()) return fileName;
    if (directory.back() == '/') return directory + fileName;
    return directory + "/" + fileName;
}

bool TLetterFile::Open() {
    if (openCount_ == 0) {
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) return false;
    }
    ++openCount_;
    return true;
}

void TLetterFile::Close() {
    if (openCount_ == 0) return;
    if (--openCount_ == 0) {
        writeback_.Finish();
        ::close(fd_);
        fd_ = -1;
    }
}

void TLetterFile::ReportWriteError(int err) {
    lastWriteError_ = err;
    if (box_) ShowFileError(*box_, FileErrorFromErrno(err), path_);
}

void TLetterFile::ShowCorrupt() {
    if (box_)
        ShowResourceMessage(*box_, CorruptMessageOf(LetterForm::Folder), StringId::WarningCaption,
                            MB::IconExclamation);
}

void TLetterFile::ClearHandles() {
    for (TLetterHandle* h : handles_)
        delete h;
    handles_.clear();
    offsets_.clear();
    if (view_) view_->ClearLines();
}

uint16_t TLetterFile::ServiceIdOf(const TLetter& letter) const {
    const TInfoServ* service = letter.Addresses().Service();
    int id = service && refs_.postOffice ? refs_.postOffice->IdOf(service) : -1;
    return id < 0 ? kNoId : static_cast<uint16_t>(id);
}

size_t TLetterFile::InsertIndexFor(uint32_t date) const {
    auto it = std::lower_bound(handles_.begin(), handles_.end(), date,
                               [](const auto& h, uint32_t d) { return h->Date() < d; });
    return static_cast<size_t>(it - handles_.begin());
}

int TLetterFile::IndexOf(const TLetterHandle* handle) const {
    // By identity alone: a caller may still hold a handle this file has already deleted.
    auto it = std::find(handles_.begin(), handles_.end(), handle);
    return it == handles_.end() ? -1 : static_cast<int>(it - handles_.begin());
}

bool TLetterFile::KeepDropped(const uint8_t* data, const std::vector<Span>& dropped, bool damage,
                              ReadReport& r) {
    if (damage) {
        r.damaged = true;
        ShowCorrupt();
    }
    if (dropped.empty()) return true;
    r.sideFile = KeepAside(path_, damage ? "damaged" : "cut", data, dropped);
    if (r.sideFile.empty()) return false;
    for (const Span& d : dropped)
        r.droppedBytes += d.to - d.from;
    return true;
}

TLetterFile::ReadReport TLetterFile::ReadAll() {
    ReadReport r;
    FlushAppends();
    ClearHandles();
    TOpenScope scope(*this);
    if (!scope.Ok()) {
        ReportWriteError(scope.Error());
        return r;
    }
    TBinIn in;
    if (!in.Open(path_)) {
        ReportWriteError(in.OpenError());
        return r;
    }
    r.opened = true;
    const uint8_t* data = in.Data();
    const size_t size = std::min(in.Size(), kMaxFileSize);

    struct Found {
        uint32_t date;
        uint32_t seq;
        std::unique_ptr<TLetterHandle> handle;
        std::string line;
    };
    std::vector<Found> found;
    std::vector<Span> live;  // the live records, marker to end
    TLetterChain chain(data, size);
    TLetterChain::Record rec;
    while (chain.Next(rec)) {
        if (!rec.live) continue;
        TLetter letter;
        in.ClearState();
        in.Seek(rec.body);
        letter.ReadFolder(in, refs_, nullptr);
        if (!in.Good()) {
            chain.Damage();
            continue;
        }
        uint32_t seq = static_cast<uint32_t>(found.size());
        found.push_back(
            {letter.Date(), seq,
             std::make_unique<TLetterHandle>(this, static_cast<uint32_t>(rec.body), letter.Date(),
                                             letter.Addresses().StoredServiceId()),
             view_ ? letter.ListLine() : std::string()});
        live.push_back({rec.marker, rec.end});
        if (pump_) pump_();
    }
    const TLetterChain::End stop = chain.Ending();
    const size_t pos = chain.StopAt();
    r.holes = chain.Holes();
    r.gaps = chain.Gaps().size();

    // What the read drops goes to a side file before the file changes: the damaged stretches
    // passed over in the middle, and the tail the walk could not take.
    std::vector<Span> dropped;
    for (const TLetterChain::Gap& g : chain.Gaps())
        dropped.push_back({g.from, g.to});
    if (stop != TLetterChain::End::Whole) dropped.push_back({pos, size});
    const bool damage = !chain.Gaps().empty() || stop == TLetterChain::End::Damaged;
    if (damage) r.damagedAt = chain.Gaps().empty() ? chain.DamageAt() : chain.Gaps().front().from;
    // A file past 4 GiB cannot be addressed whole; it is listed as far as it can be and kept.
    bool mayChange = in.Size() <= kMaxFileSize;
    if (!KeepDropped(data, mayChange ? dropped : std::vector<Span>{}, damage, r)) mayChange = false;
    if (mayChange && (r.holes > 0 || r.gaps > 0)) {
        std::vector<uint8_t> out;
        size_t total = 0;
        for (const Span& s : live)
            total += s.to - s.from;
        out.reserve(total);
        for (Span& s : live) {
            size_t start = out.size();
            out.insert(out.end(), kMarkerSize, 0);
            out.insert(out.end(), data + s.from + kMarkerSize, data + s.to);
            s.from = start;
        }
        if (WriteFileAtomically(path_, out.data(), out.size()) == 0) {
            r.compacted = true;
            // The name now belongs to the new file; an open descriptor still holds the old one.
            writeback_.Finish();
            ::close(fd_);
            fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            for (Found& f : found)
                f.handle->offset_ = static_cast<uint32_t>(live[f.seq].from + kMarkerSize);
        }
    }
    // The file ends after a whole record once its broken tail is cut (or was never there).
    bool tailWhole = mayChange;
    if (mayChange && !r.compacted && stop != TLetterChain::End::Whole && pos < in.Size() &&
        !Truncate(fd_, static_cast<off_t>(pos))) {
        ReportWriteError(errno);
        tailWhole = false;
    }
    r.cutTail = tailWhole && stop == TLetterChain::End::Interrupted;
    struct stat st {};
    knownEnd_ = tailWhole && fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<size_t>(st.st_size)
                                                                : kUnknownEnd;
    Settled();
    if (!dropped.empty() && damageSink_) damageSink_(*this, r);
    // A batch of appends goes on at the file's end as it is now.
    if (batch_) {
        batchFailed_ = batchFailed_ || knownEnd_ == kUnknownEnd;
        BatchAt(knownEnd_);
    }

    offsets_.reserve(found.size());
    for (const Found& f : found)
        offsets_.push_back(f.handle->offset_);
    // The order sequential insertion would give: by date, and among equal dates the later first.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.date != b.date ? a.date < b.date : a.seq > b.seq;
    });
    handles_.reserve(found.size());
    for (Found& f : found) {
        if (view_) view_->InsertLine(handles_.size(), std::move(f.line));
        handles_.push_back(f.handle.release());
    }
    r.letters = handles_.size();
    return r;
}

bool TLetterFile::CheckTail() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return false;
    size_t size = static_cast<size_t>(st.st_size);
    if (size == knownEnd_) return true;
    if (EndIsMarked(fd_, st)) {
        knownEnd_ = size;
        return true;
    }
    // The file is not as this class left it (changed by something else, or cut short by a
    // crash): find the end of its last whole record so that the new record does not land behind
    // a broken one. Damage in the middle is left for the next full read, which reports it.
    TBinIn in;
    if (!in.Open(path_)) return false;
    if (in.Size() > kMaxFileSize) {
        errno = EFBIG;
        return false;
    }
    const uint8_t* data = in.Data();
    size = in.Size();
    TLetterChain chain(data, size);
    TLetterChain::Record rec;
    while (chain.Next(rec)) {
    }
    const size_t pos = chain.StopAt();
    if (chain.Ending() == TLetterChain::End::Whole) {
        knownEnd_ = size;
        Settled();
        return true;
    }
    ReadReport r;
    const bool damage = chain.Ending() == TLetterChain::End::Damaged;
    if (damage) r.damagedAt = chain.DamageAt();
    if (!KeepDropped(data, {{pos, size}}, damage, r)) return false;
    r.cutTail = !damage;
    if (!Truncate(fd_, static_cast<off_t>(pos))) return false;
    knownEnd_ = pos;
    Settled();
    if (damageSink_) damageSink_(*this, r);
    return true;
}

void TLetterFile::Settled() {
    struct stat st {};
    if (fd_ >= 0 && knownEnd_ != kUnknownEnd && ::fstat(fd_, &st) == 0 &&
        static_cast<size_t>(st.st_size) == knownEnd_)
        MarkEnd(fd_);
}

bool TLetterFile::BeginAppends() {
    if (batch_) return !batchFailed_;
    batch_ = std::make_unique<TBinOut>();
    batchFailed_ = false;
    batchOpen_ = Open();
    if (!batchOpen_) {
        ReportWriteError(errno ? errno : EIO);
        batchFailed_ = true;
        return false;
    }
    if (!CheckTail() || knownEnd_ == kUnknownEnd) {
        ReportWriteError(errno ? errno : EIO);
        batchFailed_ = true;
        return false;
    }
    BatchAt(knownEnd_);
    writeback_.Reset(batchAt_);
    reserve_.Reset(batchAt_);
    return true;
}

uint32_t TLetterFile::AppendOnly(const TLetter& letter) {
    if (!batch_ || batchFailed_) return 0;
    const size_t before = batch_->Size();
    batch_->WriteLong(kLiveMarker);
    letter.WriteFolder(*batch_, refs_);
    return Appended(before);
}

uint32_t TLetterFile::AppendOnlyRecord(const uint8_t* record, size_t size) {
    return AppendOnlyRecord(TRecordPieces(record, size));
}

uint32_t TLetterFile::AppendOnlyRecord(const TRecordPieces& record) {
    if (!batch_ || batchFailed_) return 0;
    const size_t before = batch_->Size();
    // The marker and the record in one extension: a restore adds a hundred thousand of them.
    uint8_t* to = batch_->Extend(kMarkerSize + record.Size());
    for (size_t i = 0; i < kMarkerSize; ++i)
        to[i] = static_cast<uint8_t>(kLiveMarker >> (8 * i));
    record.CopyTo(to + kMarkerSize);
    return Appended(before);
}

uint32_t TLetterFile::Appended(size_t before) {
    constexpr size_t kBatchBytes = 256 * 1024;
    const size_t at = batchAt_ + before;
    starts_.push_back(before);
    if (batchAt_ + batch_->Size() > kMaxFileSize) {
        ReportWriteError(EFBIG);
        batchFailed_ = true;
        return 0;
    }
    if (batch_->Size() >= kBatchBytes && !WriteAppends(false)) return 0;
    return static_cast<uint32_t>(at + kMarkerSize);
}

bool TLetterFile::FlushAppends() {
    return WriteAppends(true);
}

void TLetterFile::BatchAt(size_t at) {
    batchAt_ = wholeEnd_ = at;
    starts_.clear();
}

bool TLetterFile::WriteAppends(bool all) {
    constexpr size_t kBlock = 64 * 1024;
    if (!batch_ || batchFailed_) return !batchFailed_;
    // Up to a block boundary of the file unless all is wanted: a write that starts inside a page
    // of the file's cache costs the kernel small pages where an aligned one gets large ones.
    const size_t size =
        all ? batch_->Size() : (batchAt_ + batch_->Size()) / kBlock * kBlock - batchAt_;
    if (size == 0 || size > batch_->Size()) return true;
    if (!WriteAllAt(fd_, batch_->Bytes().data(), size, static_cast<off_t>(batchAt_))) {
        int err = errno;
        // A partial record would hide every later append: take it back.
        if (Truncate(fd_, static_cast<off_t>(wholeEnd_))) knownEnd_ = wholeEnd_;
        ReportWriteError(err);
        batchFailed_ = true;
        return false;
    }
    // The file now ends after the last record that begins in what was written, or inside it.
    size_t kept = 0;
    for (size_t start : starts_) {
        if (start <= size) {
            wholeEnd_ = batchAt_ + start;
        } else {
            starts_[kept++] = start - size;
        }
    }
    starts_.resize(kept);
    if (size == batch_->Size()) wholeEnd_ = batchAt_ + size;
    batchAt_ += size;
    knownEnd_ = batchAt_;
    batch_->DropFront(size);
    reserve_.Written(fd_, batchAt_);
    writeback_.Written(fd_, batchAt_);
    return true;
}

bool TLetterFile::EndAppends() {
    if (!batch_) return true;
    bool ok = FlushAppends();
    writeback_.Finish();
    if (fd_ >= 0) reserve_.Release(fd_);
    if (ok && !SyncData(fd_)) {
        ReportWriteError(errno);
        ok = false;
    }
    // The end is recorded only once the records are on disk.
    if (ok) Settled();
    if (batchOpen_) Close();
    batchOpen_ = false;
    batch_.reset();
    batchFailed_ = false;
    return ok;
}

std::unique_ptr<TLetter> TLetterFile::ReadAt(uint32_t offset) {
    if (batch_ && offset >= wholeEnd_ && !FlushAppends()) return nullptr;
    return ReadRecord(offset, nullptr);
}

uint32_t TLetterFile::AppendRecord(const TLetter& letter) {
    if (!FlushAppends()) return 0;
    TBinOut os;
    os.WriteLong(kLiveMarker);
    letter.WriteFolder(os, refs_);
    if (!CheckTail()) {
        ReportWriteError(errno ? errno : EIO);
        return 0;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        ReportWriteError(errno);
        return 0;
    }
    size_t at = static_cast<size_t>(st.st_size);
    if (at + os.Size() > kMaxFileSize) {
        ReportWriteError(EFBIG);
        return 0;
    }
    if (!WriteAllAt(fd_, os.Bytes().data(), os.Size(), static_cast<off_t>(at)) ||
        (!deferSync_ && !SyncData(fd_))) {
        int err = errno;
        // A partial record would hide every later append: take it back.
        if (Truncate(fd_, static_cast<off_t>(at))) {
            knownEnd_ = at;
            Settled();
        }
        ReportWriteError(err);
        return 0;
    }
    knownEnd_ = at + os.Size();
    if (batch_) BatchAt(knownEnd_);
    // In a deferred batch the end is recorded once the batch is on disk.
    if (!deferSync_) Settled();
    return static_cast<uint32_t>(at + kMarkerSize);
}

bool TLetterFile::EndDeferredSync() {
    if (!deferSync_) return true;
    deferSync_ = false;
    TOpenScope scope(*this);
    if (!scope.Ok() || !SyncData(fd_)) {
        ReportWriteError(scope.Ok() ? errno : scope.Error());
        return false;
    }
    Settled();
    return true;
}

int TLetterFile::Add(std::unique_ptr<TLetter>& letter) {
    if (!letter) return -1;
    TOpenScope scope(*this);
    if (!scope.Ok()) {
        ReportWriteError(scope.Error());
        return -1;
    }
    uint32_t offset = AppendRecord(*letter);
    if (offset == 0) return -1;
    auto handle =
        std::make_unique<TLetterHandle>(this, offset, letter->Date(), ServiceIdOf(*letter));
    size_t index = InsertIndexFor(letter->Date());
    std::string line = view_ ? letter->ListLine() : std::string();
    handles_.insert(handles_.begin() + static_cast<ptrdiff_t>(index), handle.release());
    offsets_.insert(std::upper_bound(offsets_.begin(), offsets_.end(), offset), offset);
    letter.reset();
    if (view_) view_->InsertLine(index, std::move(line));
    return static_cast<int>(index);
}

bool TLetterFile::DeleteRecord(uint32_t offset) {
    off_t marker = static_cast<off_t>(offset) - static_cast<off_t>(kMarkerSize);
    auto next = std::upper_bound(offsets_.begin(), offsets_.end(), offset);
    bool ok;
    if (next != offsets_.end()) {
        uint32_t to = *next - static_cast<uint32_t>(kMarkerSize);
        uint8_t bytes[kMarkerSize] = {uint8_t(to), uint8_t(to >> 8), uint8_t(to >> 16),
                                      uint8_t(to >> 24)};
        ok = WriteAllAt(fd_, bytes, sizeof bytes, marker);
    } else {
        ok = Truncate(fd_, marker);
        if (ok) knownEnd_ = static_cast<size_t>(marker);
    }
    if (ok)
        Settled();
    else
        ReportWriteError(errno);
    return ok;
}

void TLetterFile::EraseOffset(uint32_t offset) {
    auto it = std::lower_bound(offsets_.begin(), offsets_.end(), offset);
    if (it != offsets_.end() && *it == offset) offsets_.erase(it);
}

bool TLetterFile::Remove(size_t index, std::unique_ptr<TLetter>* loaded) {
    if (index >= handles_.size()) return false;
    TOpenScope scope(*this);
    if (!scope.Ok()) {
        ReportWriteError(scope.Error());
        return false;
    }
    TLetterHandle& h = *handles_[index];
    if (!DeleteRecord(h.offset_)) return false;
    EraseOffset(h.offset_);
    if (loaded) *loaded = std::move(h.letter_);
    handles_.erase(handles_.begin() + static_cast<ptrdiff_t>(index));
    delete &h;
    if (view_) view_->DeleteLine(index);
    return true;
}

std::unique_ptr<TLetter> TLetterFile::ReadRecord(uint32_t offset, IMessageBox* box, size_t* end) {
    // Only the record's own bytes are read, so that loading a letter of a large box stays quick.
    TFileWindow window(kRecordChunk);
    std::unique_ptr<TLetter> letter;
    bool ok = window.Open(path_) && offset <= window.Size() &&
              window.Parse(
                  offset, window.Size(),
                  [&](TBinIn& in) {
                      letter = std::make_unique<TLetter>();
                      letter->ReadFolder(in, refs_, nullptr);
                  },
                  end);
    if (!ok) {
        if (box) ShowCorrupt();
        return nullptr;
    }
    return letter;
}

TLetter* TLetterFile::Load(TLetterHandle& handle) {
    if (handle.loadCount_ == 0) {
        if (!FlushAppends()) return nullptr;
        auto letter = ReadRecord(handle.offset_, box_);
        if (!letter) return nullptr;
        handle.letter_ = std::move(letter);
    }
    ++handle.loadCount_;
    return handle.letter_.get();
}

void TLetterFile::Release(TLetterHandle& handle) {
    if (handle.loadCount_ == 0) return;
    if (--handle.loadCount_ == 0) handle.letter_.reset();
}

std::unique_ptr<TLetter> TLetterFile::CopyAt(size_t index) {
    if (index >= handles_.size()) return nullptr;
    TLetterHandle& h = *handles_[index];
    if (h.letter_) return std::make_unique<TLetter>(*h.letter_);
    return ReadRecord(h.offset_, box_);
}

bool TLetterFile::UpdateForPerson(size_t index, PersonChange kind, const TPerson* person) {
    if (index >= handles_.size() || !person) return false;
    TOpenScope scope(*this);
    if (!scope.Ok()) return false;
    TLetterHandle& h = *handles_[index];
    size_t end = 0;
    std::unique_ptr<TLetter> read = ReadRecord(h.offset_, nullptr, &end);
    if (!read) return false;
    TLetter& letter = *read;

    if (kind == PersonChange::ServiceChanged) {
        size_t who =
            letter.Status() == LetterStatus::Received ? TAddress::kSender : TAddress::kRecipient;
        if (!letter.Addresses().RefersTo(who, person)) return false;
        letter.Addresses().SetService(person->Service());
        if (h.letter_) h.letter_->Addresses().SetService(person->Service());
        TBinOut os;
        letter.WriteFolder(os, refs_);
        if (os.Size() == end - h.offset_) {
            // Linked entries and the service id keep their size: only the part before the
            // subject changes, and the subject and text behind it stay valid.
            auto tail = [](const std::optional<std::string>& s) {
                return 2 + (s ? std::min(s->size(), kLongStringMax) : 0);
            };
            size_t fixed = os.Size() - tail(letter.StoredSubject()) - tail(letter.StoredText());
            if (!WriteAllAt(fd_, os.Bytes().data(), fixed, static_cast<off_t>(h.offset_))) {
                ReportWriteError(errno);
                return false;
            }
            Settled();
            h.serviceId_ = ServiceIdOf(letter);
            if (view_) view_->ReplaceLine(index, letter.ListLine());
            return true;
        }
        // A record that would change its size (an entry whose person had gone) is moved instead.
    } else {
        if (letter.Addresses().UnlinkPerson(person) == 0) return false;
        if (h.letter_) h.letter_->Addresses().UnlinkPerson(person);
    }
    uint32_t offset = AppendRecord(letter);
    if (offset == 0) return false;
    offsets_.insert(std::upper_bound(offsets_.begin(), offsets_.end(), offset), offset);
    if (!DeleteRecord(h.offset_)) {
        // The new copy is the last record: take it back so that the letter is not listed twice.
        DeleteRecord(offset);
        EraseOffset(offset);
        return false;
    }
    EraseOffset(h.offset_);
    h.offset_ = offset;
    h.serviceId_ = ServiceIdOf(letter);
    if (view_) view_->ReplaceLine(index, letter.ListLine());
    return true;
}

void TLetterFile::ForEach(const std::function<bool(size_t, TLetter&)>& visit, size_t start) {
    // Letters in file order (a box filled in date order) are read a window at a time; in any other
    // order the window is the whole file, read once.
    bool inFileOrder = true;
    for (size_t i = start + 1; i < handles_.size() && inFileOrder; ++i)
        inFileOrder = handles_[i - 1]->offset_ < handles_[i]->offset_;
    TBinIn whole;
    if (!inFileOrder && !whole.Open(path_)) return;
    TFileWindow window(whole.Data(), whole.Size());
    if (inFileOrder && !window.Open(path_)) return;
    for (size_t i = start; i < handles_.size(); ++i) {
        std::optional<TLetter> letter;
        bool ok = window.Parse(handles_[i]->offset_, window.Size(), [&](TBinIn& in) {
            letter.emplace();
            letter->ReadFolder(in, refs_, nullptr);
        });
        if (ok && !visit(i, *letter)) return;
        if (pump_) pump_();
    }
}

int TLetterFile::FindMatch(const TAddress& pattern, size_t start) {
    int found = -1;
    ForEach(
        [&](size_t i, TLetter& letter) {
            if (!letter.Addresses().Matches(pattern)) return true;
            found = static_cast<int>(i);
            return false;
        },
        start);
    return found;
}

}  // namespace tarnel
