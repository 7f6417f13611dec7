// TXferFileList: the files named by a send specification.
//
// The specification is a list of names separated by blanks, commas or semicolons; each name may
// hold the wildcards * ? and [...] in its last component. The list is expanded when it is made:
// for each name, the matching regular files of its directory in name order, and with the
// recursion flag the same pattern in every subdirectory, depth first, at most 9 levels down.
// Next() hands out one entry after the other.
//
// An entry's time is its modification time in seconds since 1970, computed from the UTC
// calendar fields through the Julian day number (JulianSeconds).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel {

struct TXferFileEntry {
    std::string path;       // as found (directory part of the name + file name)
    std::string name;       // the file name without directories
    std::string lowerName;  // the same in lower case
    uint32_t size = 0;      // bytes (files above 4 GiB - 1 are left out)
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;  // UTC
    uint32_t time = 0;                                                      // seconds since 1970
};

class TXferFileList {
  public:
    static constexpr int kMaxDepth = 9;

    TXferFileList(std::string_view spec, bool recurse);

    // The next entry, or nullptr when the list is exhausted.
    const TXferFileEntry* Next();
    // The entry Next() answered last (nullptr before the first call and after the end).
    const TXferFileEntry* Current() const;
    size_t Count() const { return entries_.size(); }

    // Seconds since 1970 of a calendar date through the Julian day number, in 32-bit
    // arithmetic; a date before Julian day 2375052 gives 0.
    static uint32_t JulianSeconds(int year, int month, int day, int hour, int minute, int second);

  private:
    void Expand(const std::string& dir, const std::string& pattern, int depth);
    void Add(const std::string& path, const std::string& name);

    std::vector<TXferFileEntry> entries_;
    size_t next_ = 0;
    bool recurse_;
};

}  // namespace tarnel
