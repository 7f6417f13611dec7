/*
 * Maps folder names to numbered slots and stores the whole table in one file. Each change alters
 * the slot in memory first, writes the table through Save, and puts the old value back if that
 * fails. Lookups are linear scans from slot 0, and the slot number alone gives the letter file's
 * name, which is why a rename leaves that file untouched.
 */
#include "store/folderdirectory.h"

#include <unistd.h>

#include <cstdio>

#include "platform/messagebox.h"
#include "store/letterfile.h"
#include "stream/binstream.h"

namespace tarnel {

TFolderDirectory::TFolderDirectory(std::string dataDirectory, IMessageBox* box)
    : directory_(std::move(dataDirectory)),
      path_(TLetterFile::PathIn(directory_, kFileName)),
      box_(box) {}

bool TFolderDirectory::Load() {
    for (auto& s : slots_)
        s.reset();
    TBinIn in;
    if (!in.Open(path_)) return true;
    in.ReadFormatByte();
    // A file that ends at or before its format byte counts as an empty directory, not a damaged
    // one.
    if (!in.Good() || in.AtEnd()) return true;
    for (auto& s : slots_) {
        std::optional<std::string> name = in.ReadLongString();
        // Checked before the assignment, so the failing slot and those after it stay empty.
        if (!in.Good()) return false;
        s = std::move(name);
    }
    return true;
}

int TFolderDirectory::Save() const {
    TBinOut os;
    os.WriteFormatByte();
    for (const auto& s : slots_)
        os.WriteLongString(s);
    int err = os.SaveAtomically(path_);
    if (err && box_) ShowFileError(*box_, FileErrorFromErrno(err), path_);
    return err;
}

int TFolderDirectory::Count() const {
    int n = 0;
    for (const auto& s : slots_)
        n += s.has_value();
    return n;
}

int TFolderDirectory::FirstFree() const {
    for (int i = 0; i < kSlots; ++i)
        if (!slots_[i]) return i;
    return -1;
}

int TFolderDirectory::SlotOf(std::string_view name) const {
    for (int i = 0; i < kSlots; ++i)
        if (slots_[i] && *slots_[i] == name) return i;
    return -1;
}

std::vector<std::string> TFolderDirectory::Names() const {
    std::vector<std::string> names;
    for (const auto& s : slots_)
        if (s) names.push_back(*s);
    return names;
}

std::string TFolderDirectory::FileNameOf(int slot) {
    char name[16];
    // Two digits make 12 characters, as in folder07.dat, which fit the buffer with the terminator.
    std::snprintf(name, sizeof name, "folder%02d.dat", slot);
    return name;
}

std::string TFolderDirectory::FilePathOf(int slot) const {
    return TLetterFile::PathIn(directory_, FileNameOf(slot));
}

int TFolderDirectory::AddFolder(std::string_view name, int slot) {
    if (slot < 0) slot = FirstFree();
    // Also catches the -1 that FirstFree gives when every slot is taken.
    if (slot < 0 || slot >= kSlots || slots_[slot]) return -1;
    slots_[slot] = std::string(name);
    if (Save() != 0) {
        slots_[slot].reset();
        return -1;
    }
    return slot;
}

bool TFolderDirectory::Rename(std::string_view oldName, std::string_view newName) {
    int slot = SlotOf(oldName);
    if (slot < 0) return false;
    std::optional<std::string> old = std::move(slots_[slot]);
    slots_[slot] = std::string(newName);
    if (Save() != 0) {
        slots_[slot] = std::move(old);
        return false;
    }
    return true;
}

bool TFolderDirectory::Delete(std::string_view name) {
    int slot = SlotOf(name);
    if (slot < 0) return false;
    std::optional<std::string> old = std::move(slots_[slot]);
    // Moving from an optional leaves it engaged, so without this reset the slot would still count
    // as used and be saved with a leftover name.
    slots_[slot].reset();
    if (Save() != 0) {
        slots_[slot] = std::move(old);
        return false;
    }
    // Only once no directory names it; a file left behind is emptied when the slot is used again.
    ::unlink(FilePathOf(slot).c_str());
    return true;
}

}  // namespace tarnel
