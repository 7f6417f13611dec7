// The list a letter file shows its letters in: one line per letter, in handle order.
//
// A box window implements this interface over its list control; tests and tools use a plain
// vector of lines. The letter file keeps the lines in step with its handles: it inserts a line
// for every letter it reads or adds, deletes the line of a letter it removes and replaces the
// line of a letter it rewrites. Indices are handle indices (0 = the oldest letter).
#pragma once

#include <cstddef>
#include <string>

namespace tarnel {

class ILetterListView {
  public:
    virtual ~ILetterListView() = default;
    // Inserts `line` before the line at `index` (at the end when index == the line count).
    virtual void InsertLine(size_t index, std::string line) = 0;
    virtual void DeleteLine(size_t index) = 0;
    virtual void ReplaceLine(size_t index, std::string line) = 0;
    // Removes every line (before the file is read again).
    virtual void ClearLines() = 0;
};

}  // namespace tarnel
