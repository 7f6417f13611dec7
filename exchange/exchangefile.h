// TExchangeFile: the file "mail.tmp" in the data directory, through which every upload and
// download of a script passes, and the ways the interpreter reads and writes it.
//
// While it holds the text of a letter being sent, the file "mail.tmp.upload" stands beside it
// (made before the text is written, removed after the text): a call that ends without removing
// the text (a crash, a kill) leaves both, and the next call then knows the text for an outgoing
// letter, which is still in the Out Box, and not for a letter received.
//
// Lines are read up to a carriage return, at most 255 characters each; line feeds that follow
// are skipped (so CR LF, bare CR and a lone LF-led line all read sensibly). MatchFormat walks a
// format line against a text line and fills the fields NAME, UID and SUBJECT that are not found
// yet; see the interpreter's description in scriptwindow.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel {

struct TReceivedFields {
    std::optional<std::string> name, uid, subject;
    bool Complete() const { return name && uid && subject; }
};

class TExchangeFile {
  public:
    static constexpr const char* kName = "mail.tmp";
    static constexpr size_t kLineMax = 255;

    explicit TExchangeFile(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }

    bool Exists() const;
    // Removes the file, and the mark of an upload with it.
    void Remove() const;
    // Whether the file holds the text of an upload (the mark stands beside it).
    bool HoldsUpload() const;

    // Writes the upload form of a letter's text: a space before every carriage return that
    // starts the text or follows a line feed, line feeds (stripLF) or carriage returns (stripCR)
    // left out, and the second of two carriage returns in a row skipped. False when it could not
    // be written. Marks the file as an upload's first.
    bool WriteUpload(std::string_view text, bool stripCR, bool stripLF) const;
    static std::string UploadForm(std::string_view text, bool stripCR, bool stripLF);

    // Cuts the file before the last line that begins with `marker`; false when there is none.
    bool CutAtMarker(std::string_view marker) const;

    // Reads lines until the end or until all three fields are found, matching each line
    // against every format line in order.
    TReceivedFields ScanFields(const std::vector<std::string>& formats) const;

    // The lines of `data` with the offset where each begins.
    static std::vector<std::pair<size_t, std::string>> Lines(std::string_view data);
    // One text line against one format line.
    static void MatchFormat(std::string_view format, std::string_view line,
                            TReceivedFields& fields);

  private:
    std::string UploadMark() const { return path_ + ".upload"; }

    std::string path_;
};

}  // namespace tarnel
