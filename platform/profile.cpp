/*
 * Reads and edits a text file of "[section]" headers and "key=value" lines. Nothing is cached:
 * each lookup or change reads the file again, so edits made elsewhere show at the next call. The
 * getters go through Lookup. The writers load all lines, change them in memory and pass them to
 * WriteLines, which replaces the file as a whole; comments and unknown lines outside the affected
 * part are carried over.
 */
#include "platform/profile.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/atomicfile.h"

namespace tarnel {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // Dropping '\r' at the end lets files with CR LF line ends match like those with LF alone.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    auto bytes = ReadWholeFile(path);
    // A file that cannot be read counts as empty, so lookups find nothing and a first write starts
    // a new file.
    if (!bytes) return lines;
    std::string cur;
    for (uint8_t c : *bytes) {
        if (c == '\n') {
            lines.push_back(std::move(cur));
            // A moved-from string has no guaranteed content, so it is cleared before the next line
            // is gathered.
            cur.clear();
        } else {
            cur += static_cast<char>(c);
        }
    }
    // A last line without a line end still counts; after a final line end nothing is added.
    if (!cur.empty()) lines.push_back(std::move(cur));
    return lines;
}

// "[name]" → name; otherwise nullopt.
std::optional<std::string_view> SectionOf(std::string_view line) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    auto close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // "[ Main ] x" gives "Main": blanks inside the brackets and anything behind them are ignored.
    return Trim(line.substr(1, close - 1));
}

// "key=value" → key; comments and other lines → nullopt.
std::optional<std::string_view> KeyOf(std::string_view line) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';') return std::nullopt;
    // The first "=" ends the key, so a value may contain more of them. Callers test for a header
    // first, which keeps "[a=b]" from being read as a key.
    auto eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return Trim(t.substr(0, eq));
}

std::optional<std::string> Lookup(const std::string& path, std::string_view section,
                                  std::string_view key) {
    bool inSection = false;
    for (const auto& line : ReadLines(path)) {
        if (auto s = SectionOf(line)) {
            // Each header decides anew, so a later section of the same name is searched as well;
            // the first matching key wins.
            inSection = ProfileNamesMatch(*s, section);
            continue;
        }
        if (!inSection) continue;
        auto k = KeyOf(line);
        if (k && ProfileNamesMatch(*k, key)) {
            std::string_view t = Trim(line);
            std::string_view v = Trim(t.substr(t.find('=') + 1));
            // A value in matching quotes loses them, as the classic reader does.
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            // The value is copied because v points into the list of lines, which ends with this
            // call.
            return std::string(v);
        }
    }
    return std::nullopt;
}

}  // namespace

bool ProfileNamesMatch(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string ConfigDirectory(bool create) {
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') {
        base = x;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.config";
    }
    std::string dir = base + "/tarnelmail";
    if (create) {
        ::mkdir(base.c_str(), 0700);
        ::mkdir(dir.c_str(), 0700);
    }
    return dir;
}

std::string ResolveProfilePath(std::string_view name) {
    if (name.find('/') != std::string_view::npos) return std::string(name);
    return ConfigDirectory() + "/" + std::string(name);
}

TProfile::TProfile(std::string name) : path_(ResolveProfilePath(name)) {}

int TProfile::GetInt(std::string_view section, std::string_view key, int def) const {
    auto v = Lookup(path_, section, key);
    if (!v) return def;
    long long n = 0;
    // Reading stops at the first character that is no digit: "12ab" gives 12, and "-5" or an empty
    // value gives 0. The default is used only when the key is missing.
    for (char c : *v) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        // Limiting n after each digit also keeps the multiplication from overflowing, however long
        // the number is.
        if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
    }
    return static_cast<int>(n);
}

std::string TProfile::GetString(std::string_view section, std::string_view key,
                                std::string_view def, size_t size) const {
    auto v = Lookup(path_, section, key);
    std::string s = v ? *v : std::string(def);
    // The size counts a terminating zero as a classic buffer would, so 5 allows four bytes, and
    // the default is cut as well. Zero has to be caught before size - 1 wraps around.
    if (size == 0) return {};
    if (s.size() > size - 1) s.resize(size - 1);
    return s;
}

bool TProfile::HasKey(std::string_view section, std::string_view key) const {
    return Lookup(path_, section, key).has_value();
}

bool TProfile::WriteString(std::string_view section, std::string_view key,
                           std::optional<std::string_view> value) {
    std::vector<std::string> lines = ReadLines(path_);
    bool inSection = false, sectionFound = false, done = false;
    // Within the section this moves to just behind the last line that is not blank. With "[A]",
    // "x=1", "" and "[B]" it ends at 2, so a new key joins "x=1" and the blank line still
    // separates the sections.
    size_t insertAt = lines.size();
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        if (auto s = SectionOf(lines[i])) {
            if (inSection) break;
            inSection = ProfileNamesMatch(*s, section);
            if (inSection) {
                sectionFound = true;
                insertAt = i + 1;
            }
            continue;
        }
        if (!inSection) continue;
        if (!Trim(lines[i]).empty()) insertAt = i + 1;
        auto k = KeyOf(lines[i]);
        if (k && ProfileNamesMatch(*k, key)) {
            if (value) {
                // The key keeps the spelling it has in the file. It points into the line being
                // replaced, which works because the new text is complete before the assignment.
                lines[i] = std::string(*k) + "=" + std::string(*value);
            } else {
                lines.erase(lines.begin() + static_cast<long>(i));
            }
            done = true;
        }
    }
    if (!done) {
        // Removing a key that is not there succeeds without writing the file.
        if (!value) return true;
        std::string entry = std::string(key) + "=" + std::string(*value);
        if (sectionFound) {
            lines.insert(lines.begin() + static_cast<long>(insertAt), entry);
        } else {
            if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
            lines.push_back("[" + std::string(section) + "]");
            lines.push_back(entry);
        }
    }
    return WriteLines(lines);
}

bool TProfile::WriteLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) {
        text += l;
        text += '\n';
    }
    // A path that begins with the configuration directory gets that directory created first, as
    // the write cannot succeed without it. For other paths no directory is made.
    if (path_.rfind(ConfigDirectory(), 0) == 0) ConfigDirectory(true);
    return WriteFileAtomically(path_, text.data(), text.size()) == 0;
}

bool TProfile::RemoveSection(std::string_view section) {
    std::vector<std::string> lines = ReadLines(path_);
    std::vector<std::string> kept;
    bool dropping = false, dropped = false;
    for (auto& line : lines) {
        // The flag changes only at headers, so comments and blank lines go with the section they
        // stand in, and every section of that name is dropped. Lines before the first header stay.
        if (auto s = SectionOf(line)) dropping = ProfileNamesMatch(*s, section);
        if (dropping) {
            dropped = true;
            continue;
        }
        kept.push_back(std::move(line));
    }
    return !dropped || WriteLines(kept);
}

bool TProfile::RenameSection(std::string_view from, std::string_view to) {
    std::vector<std::string> lines = ReadLines(path_);
    std::vector<std::string> kept;
    // A change of case only keeps the section and gives its header the new spelling.
    const bool sameName = ProfileNamesMatch(from, to);
    bool dropping = false, moved = false;
    for (auto& line : lines) {
        if (auto s = SectionOf(line)) {
            // A section that already has the new name is left out, so the renamed one replaces it.
            // If the old name is never found, nothing is written and that section survives.
            dropping = !sameName && ProfileNamesMatch(*s, to);
            if (ProfileNamesMatch(*s, from)) {
                // The section name s points into this line, so both comparisons have to be done
                // before the line is replaced.
                line = "[" + std::string(to) + "]";
                moved = true;
            }
        }
        if (!dropping) kept.push_back(std::move(line));
    }
    return !moved || WriteLines(kept);
}

bool TProfile::WriteInt(std::string_view section, std::string_view key, int value) {
    return WriteString(section, key, std::to_string(value));
}

}  // namespace tarnel
