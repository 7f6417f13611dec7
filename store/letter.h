// A letter: subject, text, date, status and addresses.
//
// The text keeps CR LF line ends. Dates are seconds since 1970 read as unsigned 32-bit values
// (dates after January 2038 work) and shown in local time. Statuses: New 0, Received 1, Sent 2,
// Pending 3, Failed 4; a file may hold any other value, which the derived texts show as a
// corrupt letter.
//
// Status changes follow a fixed table (ChangeStatus): New -> Pending, Pending -> Failed,
// Pending -> Sent (stamped with the current time), Failed -> New, Failed -> Pending. Everything
// else is refused and changes nothing; Received and Sent letters never change. New -> Pending
// takes a letter out of its open editor: the edits are committed, the editor is destroyed and the
// letter leaves the desktop letters, whose file is saved.
//
// Stored forms: see store/letterform.h. A letter whose record is damaged keeps empty values and
// leaves the stream failed; its container drops it.
//
// LoadTextFromFile reads a text file into the letter through store/textloader.h: any line-end style
// becomes CR LF lines, at most 60000 characters in whole-file mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "store/address.h"
#include "stream/pstream.h"

namespace tarnel {

class IClock;
class IDesktopLetters;
class ILetterView;
class TIdxCollTPerson;
class TInfoServ;
class TPerson;

enum class LetterStatus : uint16_t { New = 0, Received = 1, Sent = 2, Pending = 3, Failed = 4 };

class TLetter : public TPersistent {
  public:
    static constexpr const char* kStreamableName = "TLetter";
    static constexpr size_t kMaxText = 60000;
    static constexpr size_t kWholeFile = static_cast<size_t>(-1);
    static constexpr size_t kOversizeKeep = 10240;

    TLetter() = default;
    TLetter(const TLetter& other);
    TLetter& operator=(const TLetter&) = delete;

    // A New letter from `sender` to `recipient` (either may be null); its service becomes each
    // person's service in turn (the recipient's when both have one).
    static std::unique_ptr<TLetter> MakeNew(const TPerson* sender, const TPerson* recipient,
                                            const TIdxCollTPerson* book);
    // A Received letter from `who` (looked up in the book within `service`), dated now.
    static std::unique_ptr<TLetter> MakeReceived(std::optional<std::string_view> who,
                                                 std::optional<std::string_view> name,
                                                 const TInfoServ* service,
                                                 const TIdxCollTPerson* book, const IClock& clock);

    std::string Subject() const { return subject_.value_or(""); }
    std::string Text() const { return text_.value_or(""); }
    const std::optional<std::string>& StoredSubject() const { return subject_; }
    const std::optional<std::string>& StoredText() const { return text_; }
    void SetSubject(std::optional<std::string_view> subject);
    void SetText(std::optional<std::string> text) { text_ = std::move(text); }

    uint32_t Date() const { return date_; }
    void SetDate(uint32_t date) { date_ = date; }
    void Stamp(const IClock& clock);

    LetterStatus Status() const { return status_; }
    uint16_t RawStatus() const { return static_cast<uint16_t>(status_); }
    // Only for letters being built (capture, import, tests); users go through ChangeStatus.
    void SetStatus(LetterStatus s) { status_ = s; }
    // Applies the status table. `desktop` receives the letter when New -> Pending closes its
    // editor (may be null when the letter is not a desktop letter). Returns false, changing
    // nothing, for a transition the table does not have.
    bool ChangeStatus(LetterStatus to, const IClock& clock, IDesktopLetters* desktop = nullptr);

    TAddress& Addresses() { return address_; }
    const TAddress& Addresses() const { return address_; }
    void SetEntry(size_t index, std::optional<std::string_view> who,
                  std::optional<std::string_view> name, const TInfoServ* service,
                  const TIdxCollTPerson* book) {
        address_.SetEntry(index, who, name, service, book);
    }

    ILetterView* View() const { return view_; }
    void SetView(ILetterView* view) { view_ = view; }

    // "07/04/95 From: Bob   \"Hello\"" and the like (see the source for each status).
    std::string ListLine() const;
    std::string WindowTitle() const;
    std::string SenderText() const;
    std::string RecipientText() const;
    // The header block (date, From/To, Via, Subject), an empty line and the text; CR LF line ends.
    // Returns whether the stream is still good.
    bool WriteHeaderText(std::ostream& out) const;

    std::unique_ptr<TLetter> MakeReply(const TIdxCollTPerson* book) const;
    std::unique_ptr<TLetter> MakeForward() const;

    // Loads the text from `path`; `limit` is a character count or kWholeFile. False when the file
    // cannot be opened (the text is then absent) or, in whole-file mode, when the text would
    // exceed 60000 characters (the text is then unchanged).
    bool LoadTextFromFile(const std::string& path, size_t limit);
    // For a captured text too long for a letter: copies it to the first free "mail%04d.txt" in
    // `directory` (bare CRs get an LF) and keeps a notice naming that file followed by the first
    // 10240 characters. Returns the copy's name, or nullopt when nothing could be done (the file
    // cannot be read, no free name, the copy failed).
    std::optional<std::string> LoadOversizeText(const std::string& path,
                                                const std::string& directory);

    bool operator==(const TLetter& other) const;
    size_t Hash() const;

    // Stream form (object streams; references resolve through the stream's TMailRefs).
    std::string StreamableName() const override { return kStreamableName; }
    void Write(TPStreamOut& os) const override;
    void Read(TPStreamIn& is) override;
    // Folder and backup forms.
    void WriteFolder(TBinOut& os, const TMailRefs& refs) const;
    void ReadFolder(TBinIn& is, const TMailRefs& refs, IMessageBox* box);
    void WriteBackup(TBinOut& os) const;
    void ReadBackup(TBinIn& is, const TMailRefs& refs, IMessageBox* box);

  private:
    void WriteHead(TBinOut& os) const;
    bool ReadHead(TBinIn& is, LetterForm form, IMessageBox* box);
    void ReadTail(TBinIn& is);
    void ResetFields();

    std::optional<std::string> subject_;
    std::optional<std::string> text_;
    uint32_t date_ = 0;
    LetterStatus status_ = LetterStatus::New;
    TAddress address_;
    ILetterView* view_ = nullptr;
};

}  // namespace tarnel
