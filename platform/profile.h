// Private profile (INI) files: the program's settings.
//
// The semantics of the classic profile functions: an integer read gives the value of the leading
// decimal digits (0 when there are none) and the default when the key is missing; a string read
// is cut to size - 1 bytes; a write creates the section and the key, and writing no value removes
// the key; section and key names match case-insensitively; every other line of the file is kept
// as it was; the file is replaced atomically. Every read goes to the file again, so a value
// edited by hand is seen at the next use.
//
// A bare file name (no slash) lives in the configuration directory
// ($XDG_CONFIG_HOME/tarnelmail, default ~/.config/tarnelmail), which plays the role of the
// system directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel {

class TProfile {
  public:
    // `name` is a path, or a bare name resolved in the configuration directory.
    explicit TProfile(std::string name = "tarnelmail.ini");

    const std::string& Path() const { return path_; }

    int GetInt(std::string_view section, std::string_view key, int def) const;
    // The value (or `def` when the key is missing) cut to size - 1 bytes.
    std::string GetString(std::string_view section, std::string_view key, std::string_view def,
                          size_t size) const;
    bool HasKey(std::string_view section, std::string_view key) const;

    // Writes the key (creating section and file); nullopt removes the key. Returns false when the
    // file could not be written (it is then unchanged).
    bool WriteString(std::string_view section, std::string_view key,
                     std::optional<std::string_view> value);
    bool WriteInt(std::string_view section, std::string_view key, int value);
    // Removes the section with all its keys (every section of that name). True when nothing of
    // it is left, also when there was none; false when the file could not be written.
    bool RemoveSection(std::string_view section);
    // Gives the section `from` the name `to`, keys and all, in place of any section that had
    // that name. Nothing to move is no error; false when the file could not be written.
    bool RenameSection(std::string_view from, std::string_view to);

  private:
    bool WriteLines(const std::vector<std::string>& lines);

    std::string path_;
};

// Whether two section or key names are the same name (ASCII letters compared without case).
bool ProfileNamesMatch(std::string_view a, std::string_view b);

// $XDG_CONFIG_HOME/tarnelmail (or ~/.config/tarnelmail); created (mode 0700) when `create`.
std::string ConfigDirectory(bool create = false);
// A bare name becomes ConfigDirectory()/name; a name with a slash stays as it is.
std::string ResolveProfilePath(std::string_view name);

}  // namespace tarnel
