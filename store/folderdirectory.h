// The folder directory: the names of the user's folders, in 100 slots.
//
// Slot i's letters live in the file "folder%02d.dat" (folder00.dat to folder99.dat) in the data
// directory; an empty slot holds no name. The directory file "folders.dir" is the format byte 0x10
// and then 100 long strings, slot 0 first, an empty slot written as an absent string.
//
// Names are compared exactly (case-sensitive): "Work" and "work" are two folders. The directory
// is saved after every change, atomically (temporary file, flush, rename), so a failed save leaves
// the previous file whole; a change whose save failed is reported (the file-error box) and undone
// in memory too, so the names listed are always the names on disk.
//
// A missing directory file is an empty directory. A damaged one (cut short, a string running past
// the end) keeps the slots read before the damage and is not written back until something
// changes. Folder windows are the box windows' business; this class only keeps the names and
// their files.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel {

class IMessageBox;

class TFolderDirectory {
  public:
    static constexpr int kSlots = 100;
    static constexpr const char* kFileName = "folders.dir";

    // `box` (may be null) shows save failures; it must outlive the directory.
    explicit TFolderDirectory(std::string dataDirectory, IMessageBox* box = nullptr);

    // Reads the directory file; false when it was damaged (the slots read so far are kept).
    bool Load();
    // Rewrites the directory file: 0, or the errno of the failure (shown).
    int Save() const;

    const std::string& Path() const { return path_; }
    int Count() const;
    // The lowest empty slot, or -1.
    int FirstFree() const;
    bool IsUsed(int slot) const { return slot >= 0 && slot < kSlots && slots_[slot].has_value(); }
    // The slot's name ("" for an empty or invalid slot).
    std::string NameAt(int slot) const { return IsUsed(slot) ? *slots_[slot] : std::string(); }
    // The slot holding exactly `name`, or -1.
    int SlotOf(std::string_view name) const;
    bool IsNameFree(std::string_view name) const { return SlotOf(name) < 0; }
    // The used names, in slot order.
    std::vector<std::string> Names() const;

    // "folder07.dat"; the full path in the data directory.
    static std::string FileNameOf(int slot);
    std::string FilePathOf(int slot) const;

    // Stores `name` in `slot` (or the first free slot when -1) and saves. Returns the slot, or -1
    // when the slot is not free, no slot is free or the save failed.
    int AddFolder(std::string_view name, int slot = -1);
    // Renames the slot holding exactly `oldName` and saves; false when there is none or the save
    // failed. The folder's file keeps its name.
    bool Rename(std::string_view oldName, std::string_view newName);
    // Empties the slot holding exactly `name`, saves and then deletes its folder file; false when
    // no slot holds the name or the save failed (the file is kept then).
    bool Delete(std::string_view name);

  private:
    std::string directory_;
    std::string path_;
    IMessageBox* box_;
    std::array<std::optional<std::string>, kSlots> slots_;
};

}  // namespace tarnel
