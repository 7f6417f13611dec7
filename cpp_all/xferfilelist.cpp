/*
 * Turns a send specification into a complete vector of entries during construction; afterwards the
 * list is only walked. The constructor splits the text and gives each name to Expand, which calls
 * itself for subdirectories and passes candidates to Add, the one place that fills entries_. next_
 * counts the entries handed out, so Current looks one place behind it.
 */
#include "cpp_all/xferfilelist.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>

namespace tarnel {
namespace {

bool HasWildcard(std::string_view s) {
    return s.find_first_of("*?[") != std::string_view::npos;
}

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

}  // namespace

TXferFileList::TXferFileList(std::string_view spec, bool recurse) : recurse_(recurse) {
    size_t i = 0;
    while (i < spec.size()) {
        size_t j = spec.find_first_of(" \t,;", i);
        if (j == std::string_view::npos) j = spec.size();
        std::string token(spec.substr(i, j - i));
        i = j + 1;
        if (token.empty()) continue;
        size_t slash = token.rfind('/');
        // The slash stays with the directory, so "/a*" gives "/" and "a*" and the root is not
        // lost.
        std::string dir = slash == std::string::npos ? "" : token.substr(0, slash + 1);
        std::string pattern = slash == std::string::npos ? token : token.substr(slash + 1);
        if (pattern.empty()) continue;
        Expand(dir, pattern, 0);
    }
}

void TXferFileList::Add(const std::string& path, const std::string& name) {
    struct stat st {};
    // stat follows links, so a link to a regular file is listed. Names that do not exist are
    // dropped without a message.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (st.st_size > 0xFFFFFFFFll) return;
    TXferFileEntry e;
    e.path = path;
    e.name = name;
    e.lowerName = name;
    for (char& c : e.lowerName)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    e.size = static_cast<uint32_t>(st.st_size);
    std::tm tm{};
    time_t t = st.st_mtime;
    gmtime_r(&t, &tm);
    e.year = tm.tm_year + 1900;
    e.month = tm.tm_mon + 1;
    e.day = tm.tm_mday;
    e.hour = tm.tm_hour;
    e.minute = tm.tm_min;
    e.second = tm.tm_sec;
    e.time = JulianSeconds(e.year, e.month, e.day, e.hour, e.minute, e.second);
    entries_.push_back(std::move(e));
}

void TXferFileList::Expand(const std::string& dir, const std::string& pattern, int depth) {
    // A plain name is added without reading the directory; the loop below collects files only for
    // wildcards, so it is not added twice.
    if (!HasWildcard(pattern)) Add(Join(dir, pattern), pattern);
    bool wild = HasWildcard(pattern);
    if (!wild && !recurse_) return;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    std::vector<std::string> files, subdirs;
    while (dirent* de = ::readdir(d)) {
        std::string name = de->d_name;
        if (name == "." || name == "..") continue;
        std::string path = Join(dir, name);
        struct stat st {};
        // lstat does not follow links, so a linked directory is never entered and cannot make the
        // recursion go round in circles.
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            subdirs.push_back(name);
        } else if (wild && ::fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0) {
            files.push_back(name);
        }
    }
    ::closedir(d);
    std::sort(files.begin(), files.end());
    std::sort(subdirs.begin(), subdirs.end());
    for (const auto& f : files)
        Add(Join(dir, f), f);
    if (recurse_ && depth < kMaxDepth)
        for (const auto& s : subdirs)
            Expand(Join(dir, s) + "/", pattern, depth + 1);
}

const TXferFileEntry* TXferFileList::Next() {
    if (next_ >= entries_.size()) {
        // One past the size marks the end. With two entries, next_ is 2 after the last one and
        // Current still answers it; the next call makes it 3 and Current gives nullptr.
        next_ = entries_.size() + 1;
        return nullptr;
    }
    return &entries_[next_++];
}

const TXferFileEntry* TXferFileList::Current() const {
    if (next_ == 0 || next_ > entries_.size()) return nullptr;
    return &entries_[next_ - 1];
}

uint32_t TXferFileList::JulianSeconds(int year, int month, int day, int hour, int minute,
                                      int second) {
    // The year is counted from March, which puts the leap day last: January 1970 becomes month 10
    // of the year before. 1 January 1970 gives day number 2440588, hence 0 seconds.
    long a = (14 - month) / 12;
    long y = year + 4800 - a;
    long m = month + 12 * a - 3;
    long jdn = day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
    if (jdn < 2375052) return 0;
    // Dates before 1970 that pass the floor wrap round: 31 December 1969 at midnight gives
    // 4294880896.
    uint32_t days = static_cast<uint32_t>(jdn - 2440588);
    return days * 86400u + static_cast<uint32_t>(hour) * 3600u +
           static_cast<uint32_t>(minute) * 60u + static_cast<uint32_t>(second);
}

}  // namespace tarnel
