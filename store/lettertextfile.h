// Letters to and from plain text files.
//
// ImportLetterText loads a text file into a letter whole; a text longer than a letter holds
// (TLetter::kMaxText) is loaded again cut to that many characters, and the result says so.
//
// ExportLetterText writes letters as their header block and text (TLetter::WriteHeaderText), one
// after another. Replacing goes through a temporary file renamed over the target, so a failed
// export leaves the old file whole; appending adds to the end of the file (creating it) and, when
// the write fails, cuts the file back to its old length. Either way nothing is half-written.
#pragma once

#include <string>
#include <vector>

namespace tarnel {

class TLetter;

enum class ImportedText { Whole, Cut, Unreadable };

ImportedText ImportLetterText(TLetter& letter, const std::string& path);

// The header block and text of each letter, in order.
std::string LetterExportText(const std::vector<const TLetter*>& letters);
// Writes `text` to `path`, replacing it or appended. Returns 0 or the errno of the failure.
int ExportLetterText(const std::string& text, const std::string& path, bool append);

}  // namespace tarnel
