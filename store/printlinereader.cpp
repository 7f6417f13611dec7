/*
 * Cuts a stream into pieces ready to draw. Next hands out pending_ from the front and calls
 * ReadLine only when it is empty; ReadLine decodes one whole line before cutting it, so that
 * pieces are counted in characters. Whenever ReadLine returns true it has queued at least one
 * piece, which Next relies on.
 */
#include "store/printlinereader.h"

#include "platform/displaytext.h"

namespace tarnel {
namespace {

constexpr char kFormFeed = '\f';

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// One piece of a line (UTF-8 characters [begin, end) of `line`) with its tabs expanded.
std::string Expand(const std::string& line, size_t begin, size_t end) {
    std::string out;
    size_t column = 0;
    for (size_t i = begin; i < end && column < TPrintLineReader::kLineColumns;) {
        size_t next = i + 1;
        while (next < end && IsContinuation(line[next]))
            ++next;
        auto c = static_cast<unsigned char>(line[i]);
        if (c == '\t') {
            // Columns count from the start of the piece. A tab at column 120 aims for 128 but
            // stops at 127, giving 7 blanks.
            size_t stop = (column / TPrintLineReader::kTabStop + 1) * TPrintLineReader::kTabStop;
            while (column < stop && column < TPrintLineReader::kLineColumns) {
                out += ' ';
                ++column;
            }
        } else {
            if (c < 0x20 || c == 0x7F)
                out += ' ';
            else
                out.append(line, i, next - i);
            ++column;
        }
        i = next;
    }
    return out;
}

}  // namespace

bool TPrintLineReader::ReadLine() {
    std::string raw;
    int end = std::char_traits<char>::eof();
    for (int c; (c = in_.get()) != std::char_traits<char>::eof();) {
        if (c == '\r' || c == '\n' || c == kFormFeed) {
            end = c;
            break;
        }
        raw += static_cast<char>(c);
    }
    // A text that ends with a line end gets no extra empty line after it.
    if (end == std::char_traits<char>::eof() && raw.empty()) return false;
    if (end == '\r' && in_.peek() == '\n') in_.get();
    if (end == kFormFeed) {
        if (in_.peek() == '\r') in_.get();
        if (in_.peek() == '\n') in_.get();
    }
    // Reading at the end also sets failbit. Only that is cleared: badbit must survive for the
    // check in PrintPages.
    in_.clear(in_.rdstate() & ~std::ios::failbit);

    const std::string line = StoredTextToUtf8(raw);
    size_t begin = 0;
    // The body runs once even for an empty line, which yields one empty piece; 300 characters
    // yield pieces of 126, 126 and 48.
    do {
        size_t i = begin;
        for (size_t n = 0; i < line.size() && n < kReadColumns; ++n) {
            ++i;
            while (i < line.size() && IsContinuation(line[i]))
                ++i;
        }
        pending_.push_back({Expand(line, begin, i), true, false});
        begin = i;
    } while (begin < line.size());
    if (end == kFormFeed) {
        pending_.back().formFeed = true;
        if (raw.empty()) pending_.back().draw = false;
    }
    return true;
}

bool TPrintLineReader::Next(TPrintLine& out) {
    if (pending_.empty() && !ReadLine()) return false;
    out = std::move(pending_.front());
    pending_.pop_front();
    return true;
}

}  // namespace tarnel
