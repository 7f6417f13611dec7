/*
 * Builds letters, moves them through their statuses, derives the texts shown for them, loads their
 * text from files and stores them. The three stored forms are written alike but for the address
 * block: WriteHead puts out what precedes it, and subject and text follow, so a change to the
 * order of fields must be made in the reading methods too. Status is kept as the raw number read,
 * which is why the display methods must cope with values outside the enumeration. The view pointer
 * is neither stored, copied nor compared.
 */
#include "store/letter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>

#include "platform/atomicfile.h"
#include "platform/clock.h"
#include "platform/stringids.h"
#include "platform/strings.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/infoserv.h"
#include "postoffice/mailrefs.h"
#include "postoffice/person.h"
#include "store/desktopletters.h"
#include "store/letterview.h"
#include "store/textloader.h"

namespace tarnel {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kCorruptLetter = "Corrupt Letter";
constexpr int kMaxOversizeNumber = 9999;

// Gives an empty string when the date cannot be converted or the result does not fit the buffer,
// as strftime then returns 0.
std::string FormatDate(uint32_t date, const char* format) {
    time_t t = static_cast<time_t>(date);
    struct tm tm {};
    if (!localtime_r(&t, &tm)) return {};
    char buf[64];
    size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

// Relies on the statuses running without gaps from 0 up to Failed: 4 is known, 5 is not. A status
// added after Failed must take its place here.
bool IsKnown(LetterStatus s) {
    return static_cast<uint16_t>(s) <= static_cast<uint16_t>(LetterStatus::Failed);
}

}  // namespace

// view_ stays null in the copy. With a shared pointer, ChangeStatus on one letter would destroy
// the view the other still points to.
TLetter::TLetter(const TLetter& other)
    : subject_(other.subject_),
      text_(other.text_),
      date_(other.date_),
      status_(other.status_),
      address_(other.address_) {}

std::unique_ptr<TLetter> TLetter::MakeNew(const TPerson* sender, const TPerson* recipient,
                                          const TIdxCollTPerson* book) {
    auto l = std::make_unique<TLetter>();
    if (sender)
        l->SetEntry(TAddress::kSender, sender->Name(), sender->Name(), sender->Service(), book);
    if (recipient)
        l->SetEntry(TAddress::kRecipient, recipient->Name(), recipient->Name(),
                    recipient->Service(), book);
    return l;
}

std::unique_ptr<TLetter> TLetter::MakeReceived(std::optional<std::string_view> who,
                                               std::optional<std::string_view> name,
                                               const TInfoServ* service,
                                               const TIdxCollTPerson* book, const IClock& clock) {
    auto l = std::make_unique<TLetter>();
    l->status_ = LetterStatus::Received;
    l->SetEntry(TAddress::kSender, who, name, service, book);
    l->Stamp(clock);
    return l;
}

void TLetter::SetSubject(std::optional<std::string_view> subject) {
    subject_ = subject ? std::optional<std::string>(std::string(*subject)) : std::nullopt;
}

void TLetter::Stamp(const IClock& clock) {
    date_ = clock.Now();
}

bool TLetter::ChangeStatus(LetterStatus to, const IClock& clock, IDesktopLetters* desktop) {
    using S = LetterStatus;
    const S from = status_;
    bool allowed = (from == S::New && to == S::Pending) ||
                   (from == S::Pending && to == S::Failed) ||
                   (from == S::Pending && to == S::Sent) || (from == S::Failed && to == S::New) ||
                   (from == S::Failed && to == S::Pending);
    if (!allowed) return false;
    if (from == S::New && to == S::Pending && view_ && view_->IsEditor()) {
        // Edits are committed while the view still exists, and view_ is cleared before Destroy so
        // the letter does not point at a view that is going away. Remove must come before Save, or
        // the saved file would still have the letter.
        view_->CommitEdits();
        ILetterView* view = view_;
        view_ = nullptr;
        view->Destroy();
        if (desktop) {
            desktop->Remove(*this);
            desktop->Save();
        }
    }
    if (to == S::Sent) Stamp(clock);
    // Assigned last: while the editor commits and the desktop saves, the letter is still New.
    status_ = to;
    return true;
}

std::string TLetter::ListLine() const {
    const std::string date = FormatDate(date_, "%m/%d/%y");
    if (status_ == LetterStatus::Received)
        return date + " From: " + address_.DisplayName(TAddress::kSender) + "   \"" + Subject() +
               "\"";
    // Pending and Failed letters show a mark in place of the date, both nine characters wide
    // thanks to the leading space; New, Sent and unknown values show the date.
    std::string prefix = status_ == LetterStatus::Pending  ? "PENDING: "
                         : status_ == LetterStatus::Failed ? " FAILED: "
                                                           : date;
    return prefix + "     To: " + address_.DisplayName(TAddress::kRecipient) + "   \"" + Subject() +
           "\"";
}

std::string TLetter::WindowTitle() const {
    switch (status_) {
        case LetterStatus::Received:
            return "Letter from: " + address_.DisplayName(TAddress::kSender);
        case LetterStatus::New:
        case LetterStatus::Failed:
            return "New letter to: " + address_.DisplayName(TAddress::kRecipient);
        case LetterStatus::Sent:
        case LetterStatus::Pending:
            return "Letter to: " + address_.DisplayName(TAddress::kRecipient);
    }
    // Reached only with a status outside the five values, since each case above returns.
    return std::string(kCorruptLetter);
}

std::string TLetter::SenderText() const {
    if (!IsKnown(status_)) return std::string(kCorruptLetter);
    if (status_ == LetterStatus::Received) return address_.DisplayName(TAddress::kSender);
    return "Corrupt: source is owner";
}

std::string TLetter::RecipientText() const {
    if (!IsKnown(status_)) return std::string(kCorruptLetter);
    if (status_ == LetterStatus::Received) return "Corrupt: destination is owner";
    return address_.DisplayName(TAddress::kRecipient);
}

bool TLetter::WriteHeaderText(std::ostream& out) const {
    out << "Date: " << FormatDate(date_, "%m/%d/%y %I:%M:%S %p") << kCrLf;
    if (status_ == LetterStatus::Received) {
        out << "From: " << address_.DisplayName(TAddress::kSender) << " ("
            << address_.Address(TAddress::kSender) << ")" << kCrLf;
    } else if (status_ == LetterStatus::New || status_ == LetterStatus::Sent) {
        out << "To: " << address_.DisplayName(TAddress::kRecipient) << " ("
            << address_.Address(TAddress::kRecipient) << ")" << kCrLf;
    }
    out << "Via: " << (address_.Service() ? address_.Service()->Name() : std::string()) << kCrLf;
    out << "Subject: " << Subject() << kCrLf << kCrLf;
    // The editor's soft line break CR CR LF becomes a plain CR LF.
    const std::string text = Text();
    std::string body;
    body.reserve(text.size());
    // Each CR that follows another CR is dropped, so a longer run also shrinks to its first: CR CR
    // CR LF gives CR LF.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i > 0 && text[i - 1] == '\r')) body += text[i];
    out << body << kCrLf;
    return out.good();
}

std::unique_ptr<TLetter> TLetter::MakeReply(const TIdxCollTPerson* book) const {
    auto r = std::make_unique<TLetter>();
    r->text_ = Text();
    // Setting bit 0x20 lowers a letter's case: 'R' (0x52) becomes 'r' (0x72). "RE: Lunch" is thus
    // kept as it is, while "Report", whose third character is no colon, becomes "Re: Report".
    if (!subject_) {
        r->subject_ = "Re: ";
    } else if (subject_->size() >= 3 && (((*subject_)[0] | 0x20) == 'r') &&
               (((*subject_)[1] | 0x20) == 'e') && (*subject_)[2] == ':') {
        r->subject_ = *subject_;
    } else {
        r->subject_ = "Re: " + *subject_;
    }
    // A reply to a letter that was not received goes to that letter's recipient again.
    size_t from = status_ == LetterStatus::Received ? TAddress::kSender : TAddress::kRecipient;
    r->SetEntry(TAddress::kRecipient, address_.Address(from), "", address_.Service(), book);
    return r;
}

std::unique_ptr<TLetter> TLetter::MakeForward() const {
    // Only text and subject are carried over; the forward starts as New, with date 0 and no
    // addresses set.
    auto f = std::make_unique<TLetter>();
    f->text_ = Text();
    f->subject_ = subject_;
    return f;
}

bool TLetter::LoadTextFromFile(const std::string& path, size_t limit) {
    std::string text;
    // The load goes into a local string, so text_ is replaced only on success; TooLong leaves the
    // switch with the old text untouched.
    switch (LoadLetterText(path, limit == kWholeFile ? kNoTextLimit : limit, kMaxText, text)) {
        case TextLoad::Loaded:
            text_ = std::move(text);
            return true;
        case TextLoad::Unreadable:
            text_.reset();
            return false;
        case TextLoad::TooLong:
            break;
    }
    return false;
}

std::optional<std::string> TLetter::LoadOversizeText(const std::string& path,
                                                     const std::string& directory) {
    std::optional<std::vector<uint8_t>> file = ReadWholeFile(path);
    if (!file) return std::nullopt;
    const std::string dir = directory.empty() ? std::string(".") : directory;
    for (int k = 1; k < kMaxOversizeNumber; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "mail%04d.txt", k);
        std::string target = dir + "/" + name;
        // O_EXCL makes finding a free name and taking it one step, so an existing file is not
        // overwritten even when another process creates it meanwhile. A taken name leads to the
        // next number; other errors end the search.
        int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        std::string copy;
        copy.reserve(file->size() + file->size() / 64);
        const auto& b = *file;
        for (size_t i = 0; i < b.size(); ++i) {
            copy += static_cast<char>(b[i]);
            // A CR as the last byte counts as bare too; the bounds test must precede the look at
            // the next byte.
            if (b[i] == '\r' && (i + 1 == b.size() || b[i + 1] != '\n')) copy += '\n';
        }
        bool ok = true;
        // A call may write only part of the data, so the loop goes on from put; an interrupted
        // call is repeated from the same place.
        for (size_t put = 0; put < copy.size();) {
            ssize_t w = ::write(fd, copy.data() + put, copy.size() - put);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            put += static_cast<size_t>(w);
        }
        // fsync stands first in the expression so that it runs after a failed write as well; ok
        // then stays false and the partial copy is removed.
        ok = ::fsync(fd) == 0 && ok;
        ::close(fd);
        if (!ok) {
            ::unlink(target.c_str());
            return std::nullopt;
        }
        // The kept start comes from the original file, not the copy. If that cannot be opened any
        // more, Text() is empty and the letter holds the notice alone.
        LoadTextFromFile(path, kOversizeKeep);
        std::string notice = FormatString(LoadString(StringId::OversizeNotice),
                                          {FormatArg(name), FormatArg(long(kOversizeKeep))});
        text_ = notice + Text();
        return std::string(name);
    }
    return std::nullopt;
}

// Status does not count, and an absent subject or text equals an empty one. THeldLetters::Digest
// may use only what is compared here, or equal letters could get different digests.
bool TLetter::operator==(const TLetter& other) const {
    return date_ == other.date_ && address_ == other.address_ && Subject() == other.Subject() &&
           Text() == other.Text();
}

// Equal letters have equal texts, so hashing the text alone agrees with operator==.
size_t TLetter::Hash() const {
    return std::hash<std::string>{}(Text());
}

void TLetter::ResetFields() {
    subject_.reset();
    text_.reset();
    date_ = 0;
    status_ = LetterStatus::New;
}

void TLetter::WriteHead(TBinOut& os) const {
    os.WriteFormatByte();
    os.WriteWord(static_cast<uint16_t>(status_));
    os.WriteLong(date_);
}

bool TLetter::ReadHead(TBinIn& is, LetterForm form, IMessageBox* box) {
    // Done before the format is checked, so a refused record leaves no subject, text, date or
    // status from an earlier use of the letter.
    ResetFields();
    if (!ReadRecordFormat(is, form, box)) return false;
    status_ = static_cast<LetterStatus>(is.ReadWord());
    date_ = is.ReadLong();
    return is.Good();
}

void TLetter::ReadTail(TBinIn& is) {
    // When the address block has failed the stream, subject and text stay absent as ReadHead left
    // them.
    if (!is.Good()) return;
    subject_ = is.ReadLongString();
    text_ = is.ReadLongString();
}

void TLetter::Write(TPStreamOut& os) const {
    WriteHead(os);
    address_.WriteStream(os);
    os.WriteLongString(subject_);
    os.WriteLongString(text_);
}

void TLetter::Read(TPStreamIn& is) {
    if (!ReadHead(is, LetterForm::Stream, is.Box())) return;
    address_.ReadStream(is);
    ReadTail(is);
}

void TLetter::WriteFolder(TBinOut& os, const TMailRefs& refs) const {
    WriteHead(os);
    address_.WriteFolder(os, refs);
    os.WriteLongString(subject_);
    os.WriteLongString(text_);
}

void TLetter::ReadFolder(TBinIn& is, const TMailRefs& refs, IMessageBox* box) {
    if (!ReadHead(is, LetterForm::Folder, box)) return;
    address_.ReadFolder(is, refs, box);
    ReadTail(is);
}

// Takes no TMailRefs, unlike WriteFolder: the addresses are written without it, though ReadBackup
// needs it to read them back.
void TLetter::WriteBackup(TBinOut& os) const {
    WriteHead(os);
    address_.WriteBackup(os);
    os.WriteLongString(subject_);
    os.WriteLongString(text_);
}

void TLetter::ReadBackup(TBinIn& is, const TMailRefs& refs, IMessageBox* box) {
    if (!ReadHead(is, LetterForm::Backup, box)) return;
    address_.ReadBackup(is, refs, box);
    ReadTail(is);
}

}  // namespace tarnel
