#include "tools/tarnel/deskcommand.h"

#include <cstdio>

#include "exchange/leftoverreceipts.h"
#include "platform/clock.h"
#include "postoffice/addressbookfile.h"
#include "postoffice/postofficefile.h"
#include "postoffice/streamables.h"
#include "store/letterstreamables.h"
#include "tools/tarnel/commands.h"

namespace tarnel::tool {

TDeskCommand::TDeskCommand(const char* name)
    : name_(name), paths_(TDataPaths::In(CurrentDirectory())), refs_(&postOffice_, &book_) {}

int TDeskCommand::Open() {
    RegisterPostOfficeStreamables();
    RegisterLetterStreamables();
    // The desktop letters the desk reads refer to services and entries, so these come first
    // (both files are only ever replaced whole, so a read never sees half of one).
    LoadPostOffice(postOffice_, paths_.postOffice, nullptr, &box_);
    LoadAddressBook(book_, paths_.addressBook, &postOffice_, &box_);
    desk_ = std::make_unique<TDesk>(paths_.dataDirectory, refs_, &box_, SystemClock());
    if (TDesk::OpenResult r = desk_->Open(); r != TDesk::OpenResult::Opened) {
        std::fprintf(stderr, "%s: %s\n", name_, desk_->Lock().RefusalMessage().c_str());
        return r == TDesk::OpenResult::InUse ? kExitInUse : 1;
    }
    // Received letters an earlier call left unfiled stay for the next call, which knows the
    // script that reads them; the user hears of them here.
    TLeftoverReceipts::KeepWaiting(paths_.dataDirectory,
                                   [this](const std::string& line) { Fail(line); });
    return 0;
}

TLetterFile* TDeskCommand::Box(std::string_view name) {
    TLetterFile* box = nullptr;
    if (name == "inbox" || name == TDesk::kInBoxName)
        box = &desk_->InBox();
    else if (name == "outbox" || name == TDesk::kOutBoxName)
        box = &desk_->OutBox();
    else
        box = desk_->FolderNamed(name);
    if (!box) {
        Fail("no box or folder named '" + std::string(name) + "'");
        return nullptr;
    }
    desk_->List(*box);
    return box;
}

void TDeskCommand::Fail(const std::string& text) const {
    std::fprintf(stderr, "%s: %s\n", name_, text.c_str());
}

int ReportKeptBytes(const TDesk& desk, int status, std::pair<size_t, size_t> told) {
    bool damaged = false;
    const auto& kept = desk.KeptBytes();
    for (size_t i = 0; i < kept.size(); ++i) {
        damaged = damaged || kept[i].damaged;
        if (i < told.first || i >= told.second)
            std::fprintf(stderr, "%s\n", kept[i].Describe().c_str());
    }
    return damaged && (status == 0 || status == 1) ? kExitDamaged : status;
}

bool IsHelp(std::string_view arg) {
    return arg == "--help" || arg == "-h";
}

}  // namespace tarnel::tool
