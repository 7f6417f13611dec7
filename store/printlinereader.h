// The text of a print job, read line by line as a page shows it.
//
// A line ends at a CR (an LF right after it belongs to it), at an LF alone, or at the end of the
// text. A line is decoded as UTF-8 when it is valid UTF-8 and as Windows-1252 otherwise, and read
// in pieces of at most 126 characters: a longer line goes on in the next piece. In each piece a
// tab becomes blanks up to the next multiple of 8 columns, and the result is cut at 127
// characters; any other control character prints as one blank. A form feed ends the page: the
// text before it is a piece of its own (none when there is no text before it), and a line end
// right after the form feed belongs to it.
//
// Only the current line is held, never the whole text.
#pragma once

#include <deque>
#include <istream>
#include <string>

namespace tarnel {

struct TPrintLine {
    std::string text;       // UTF-8, at most 127 characters
    bool draw = true;       // false for the empty text before a form feed
    bool formFeed = false;  // the page ends after this piece
};

class TPrintLineReader {
  public:
    static constexpr size_t kReadColumns = 126;
    static constexpr size_t kLineColumns = 127;
    static constexpr size_t kTabStop = 8;

    explicit TPrintLineReader(std::istream& in) : in_(in) {}

    // The next piece; false at the end of the text (or when the stream failed).
    bool Next(TPrintLine& out);

  private:
    bool ReadLine();

    std::istream& in_;
    std::deque<TPrintLine> pending_;
};

}  // namespace tarnel
