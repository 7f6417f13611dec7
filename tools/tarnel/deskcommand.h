// What the commands that change the data directory share: the post office and the address book
// read from the data directory (the current directory), and its mail desk, opened with the
// directory's lock, so that neither the program nor another command writes meanwhile.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/datapaths.h"
#include "platform/messagebox.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/mailrefs.h"
#include "store/desk.h"

namespace tarnel::tool {

class TDeskCommand {
  public:
    // `name` is the command's name for messages ("tarnel backup").
    explicit TDeskCommand(const char* name);

    // Reads the post office and the address book and opens the desk. Returns 0, or the exit
    // status to end with (the reason printed): kExitInUse when another writer holds the lock.
    int Open();

    // The box named by the user: "inbox" / "In Box", "outbox" / "Out Box" or a folder's exact
    // name, listed; null (with a message) when there is none.
    TLetterFile* Box(std::string_view name);

    // Prints "tarnel CMD: TEXT" on standard error.
    void Fail(const std::string& text) const;

    const char* Name() const { return name_; }
    TStderrMessageBox& Messages() { return box_; }
    const TDataPaths& Paths() const { return paths_; }
    TIdxCollTInfoServ& PostOffice() { return postOffice_; }
    TIdxCollTPerson& AddressBook() { return book_; }
    const TMailRefs& Refs() const { return refs_; }
    TDesk& Desk() { return *desk_; }

  private:
    const char* name_;
    TStderrMessageBox box_;
    TDataPaths paths_;
    TIdxCollTInfoServ postOffice_;
    TIdxCollTPerson book_;
    TMailRefs refs_;
    std::unique_ptr<TDesk> desk_;
};

// One line on standard error for each read of a box that dropped bytes from its file (naming the
// side file that keeps them), except those of the range `told` (already printed). Returns
// `status`, or kExitDamaged in place of 0 or 1 when a box was found damaged.
int ReportKeptBytes(const TDesk& desk, int status, std::pair<size_t, size_t> told = {0, 0});

// Whether `arg` asks for help ("--help" or "-h").
bool IsHelp(std::string_view arg);

}  // namespace tarnel::tool
