/*
 * Writes a PDF object by object while counting bytes. Open creates the temporary file and the
 * fixed objects, DrawLine only collects text in page_, and EndPage or EndDocument turns page_ into
 * two objects. EndDocument then adds the page list and the cross-reference table, and renames the
 * file. All output must go through Write, because written_ supplies the offsets the table lists.
 * The first error stays in error_ and turns later writes into no-ops, so callers learn of it at a
 * page or document end.
 */
#include "store/pdfpagesink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/displaytext.h"
#include "store/printlinereader.h"

namespace tarnel {
namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kMargin = 18.0;          // a quarter inch
constexpr double kCourierAdvance = 0.6;   // em
constexpr double kCourierBoxTop = 0.805;  // em above the baseline
constexpr double kLineSpacing = 1.2;      // em: box height 1.055 + external leading
// The literal PDF text repeats these numbers ("/Pages 2 0 R", "/F1 3 0 R"), so both must change
// together. From kFirstPage on, each page takes two: the first has content 5 and page 6, the
// second 7 and 8.
constexpr size_t kCatalog = 1, kPages = 2, kFont = 3, kInfo = 4, kFirstPage = 5;

std::string Format(const char* fmt, double a, double b = 0, double c = 0) {
    char buf[96];
    std::snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

// The next character of UTF-8 `s` at `i` (a malformed byte counts as one unknown character).
uint32_t NextCodePoint(std::string_view s, size_t& i) {
    auto b = static_cast<unsigned char>(s[i++]);
    // The lead byte tells how many bytes follow. For E2 82 AC, extra is 2 and the mask 0x0F leaves
    // 2; the loop then makes 0x82 and finally 0x20AC, the euro sign.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (b >= 0x80 && extra == 0) return 0xFFFD;
    uint32_t cp = extra ? b & (0x3F >> extra) : b;
    for (; extra > 0 && i < s.size(); --extra)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return cp;
}

// A PDF string literal of `text` in Windows-1252, written in ASCII.
std::string PdfString(std::string_view text) {
    std::string out = "(";
    for (size_t i = 0; i < text.size();) {
        int b = Cp1252FromCodePoint(NextCodePoint(text, i));
        if (b < 0x20) b = b < 0 ? '?' : ' ';
        // Parentheses and the backslash have a meaning inside a PDF string, so they are escaped.
        // Bytes from 0x7F up become three octal digits: the euro sign, 0x80 in Windows-1252, is
        // written as \200.
        if (b == '(' || b == ')' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b < 0x7F) {
            out += static_cast<char>(b);
        } else {
            char oct[16];
            std::snprintf(oct, sizeof oct, "\\%03o", b);
            out += oct;
        }
    }
    return out + ")";
}

// mkstemp creates a file only its owner can use, so Open applies this mode: that of the file being
// replaced, or else the usual default, 0644 under a umask of 022. The umask can be read only by
// setting it, hence the second call that restores it.
mode_t NewFileMode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

TPdfPageSink::TPdfPageSink(std::string path, PaperSize paper) : path_(std::move(path)) {
    paperWidth_ = paper == PaperSize::Letter ? 612.0 : 595.276;
    paperHeight_ = paper == PaperSize::Letter ? 792.0 : 841.89;
    double width = paperWidth_ - 2 * kMargin;
    fontPoints_ =
        std::min(kMaxFontPoints, width / (TPrintLineReader::kLineColumns * kCourierAdvance));
    // Rounded down to the two decimals DrawLine prints, so that 127 columns still fit. On A4,
    // 559.276 / 76.2 gives 7.339 and so 7.33 points; on Letter it is 7.55.
    fontPoints_ = std::floor(fontPoints_ * 100) / 100;
}

TPdfPageSink::~TPdfPageSink() {
    if (file_) AbortDocument();
}

int TPdfPageSink::Open() {
    // In the target's own directory, because rename cannot move a file across file systems.
    tempPath_ = path_ + ".XXXXXX";
    int fd = ::mkstemp(tempPath_.data());
    if (fd < 0) {
        tempPath_.clear();
        return error_ = errno;
    }
    ::fchmod(fd, NewFileMode(path_));
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        error_ = errno;
        ::close(fd);
        ::unlink(tempPath_.c_str());
        return error_;
    }
    Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    StartObject(kCatalog);
    Write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    StartObject(kFont);
    Write(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>\n"
        "endobj\n");
    StartObject(kInfo);
    Write("<< /Title (Tarnel Mail) /Producer (Tarnel Mail) >>\nendobj\n");
    return error_;
}

TPageMetrics TPdfPageSink::Metrics() const {
    const double scale = kDpi / kPointsPerInch;
    // For A4 this gives a page height of 13431 and a line height of 146, both cut to whole pixels.
    return {int((paperHeight_ - 2 * kMargin) * scale), int(fontPoints_ * kLineSpacing * scale)};
}

void TPdfPageSink::DrawLine(int y, std::string_view text) {
    // y counts pixels down from the printable area, while PDF counts points up from the bottom
    // edge of the sheet. On A4, y = 1200 gives 18 + 72 + 5.90 = 95.90 from the top, written as
    // 745.99.
    double baseline = kMargin + y * kPointsPerInch / kDpi + kCourierBoxTop * fontPoints_;
    page_ += Format("BT /F1 %.2f Tf %.2f %.2f Td ", fontPoints_, kMargin, paperHeight_ - baseline);
    page_ += PdfString(text);
    page_ += " Tj ET\n";
}

void TPdfPageSink::StartObject(size_t number) {
    // Must run just before the object's bytes are written, as it notes the current position.
    // Numbers skipped so far hold 0: kPages does until EndDocument writes it.
    if (offsets_.size() <= number) offsets_.resize(number + 1, 0);
    offsets_[number] = written_;
    Write(std::to_string(number) + " 0 obj\n");
}

void TPdfPageSink::Write(std::string_view bytes) {
    if (!file_ || error_) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        error_ = errno ? errno : EIO;
    written_ += long(bytes.size());
}

void TPdfPageSink::WritePage() {
    size_t content = kFirstPage + 2 * pages_;
    StartObject(content);
    Write("<< /Length " + std::to_string(page_.size()) + " >>\nstream\n");
    Write(page_);
    Write("endstream\nendobj\n");
    StartObject(content + 1);
    Write(Format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.3f %.3f] ", paperWidth_,
                 paperHeight_));
    Write("/Contents " + std::to_string(content) +
          " 0 R /Resources << /Font << /F1 3 0 R >> >> >>\nendobj\n");
    page_.clear();
    ++pages_;
}

bool TPdfPageSink::EndPage() {
    if (!file_) return false;
    WritePage();
    return error_ == 0;
}

bool TPdfPageSink::EndDocument() {
    if (!file_) return false;
    WritePage();
    // Written last because only now is the number of pages known; the catalog and the pages refer
    // to it by number beforehand.
    StartObject(kPages);
    Write("<< /Type /Pages /Count " + std::to_string(pages_) + " /Kids [");
    for (size_t p = 0; p < pages_; ++p)
        Write(std::to_string(kFirstPage + 2 * p + 1) + " 0 R ");
    Write("] >>\nendobj\n");
    long xref = written_;
    Write("xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n");
    for (size_t i = 1; i < offsets_.size(); ++i) {
        char entry[24];
        // Each entry must be exactly 20 bytes, as readers find entries by multiplying; the blank
        // before the newline makes up the length.
        std::snprintf(entry, sizeof entry, "%010ld 00000 n \n", offsets_[i]);
        Write(entry);
    }
    Write("trailer\n<< /Size " + std::to_string(offsets_.size()) +
          " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    if (!error_ && std::fflush(file_) != 0) error_ = errno;
    // The data is forced to disk before the rename, so the target name never points to a
    // half-written file after a crash. The close runs even after an error, to release the file.
    if (!error_ && ::fsync(::fileno(file_)) != 0) error_ = errno;
    if (std::fclose(file_) != 0 && !error_) error_ = errno;
    file_ = nullptr;
    if (!error_ && ::rename(tempPath_.c_str(), path_.c_str()) != 0) error_ = errno;
    if (error_) ::unlink(tempPath_.c_str());
    return error_ == 0;
}

void TPdfPageSink::AbortDocument() {
    // Does nothing once the document has ended or been dropped, so a second call is harmless.
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
    ::unlink(tempPath_.c_str());
}

}  // namespace tarnel
