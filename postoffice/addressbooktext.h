// The address book as text: one entry per line, the name, the mail address and the name of the
// entry's mail service separated by single tabs.
//
// WriteAddressBookText writes every entry in collection order, each line ended by CR LF; an entry
// without a service gets an empty third field.
//
// ImportAddressBookText reads such lines back. A line ends at a CR (an LF right after it is
// skipped) or after 255 bytes, the rest of a longer line being read as the next line, so a file
// with bare LF line ends reads as long lines cut every 255 bytes. A NUL byte ends the line's
// text. Each line is split at runs of tabs and the first three fields are used:
//   - a service the post office does not have (exact name): log line 1030, the line is skipped;
//   - a name the address book already has (after stripping spaces): log line 1029, skipped;
//   - otherwise the entry goes to `add` (the address book window's AddPerson in the program, the
//     book itself and a save in the tool); when `add` refuses it (the book is full), the import
//     stops with log line `kBookFull`.
// An empty line is skipped silently; any other line with fewer than three fields logs 1031 and
// counts as a format error, and the twentieth format error logs 1032 and ends the import.
// Entries added before an error stay. Line numbers count every line read, from 1.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tarnel {

class TIdxCollTInfoServ;
class TIdxCollTPerson;
class TPerson;
inline constexpr size_t kImportLineMax = 255;
inline constexpr int kImportErrorLimit = 20;

// Writes the lines; false when the stream failed.
bool WriteAddressBookText(const TIdxCollTPerson& book, std::ostream& out);

struct TAddressImport {
    std::vector<std::string> log;  // the log lines, in the order logged
    size_t added = 0;
    size_t existing = 0;    // lines naming an entry the book has already (1029)
    size_t skipped = 0;     // lines of an unknown service or format (1030, 1031)
    bool bookFull = false;  // `add` refused an entry; the import stopped there
};

// Reads `in` to its end or to the error limit. `book` is only searched; `add` takes each new
// entry and returns false when it could not (the entry is dropped).
TAddressImport ImportAddressBookText(std::istream& in, const TIdxCollTInfoServ& postOffice,
                                     const TIdxCollTPerson& book,
                                     const std::function<bool(std::unique_ptr<TPerson>)>& add);

}  // namespace tarnel
