// tarnel print [--paper A4|Letter] BOX INDEX --pdf FILE: prints one letter of a box of the data
// directory (the current directory) to a PDF file, laid out as the program prints it.
//
// The box file is read from a private copy, so that printing never changes the data directory
// (reading a box mends holes and damaged tails, and the program may have the box open).
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/atomicfile.h"
#include "platform/datapaths.h"
#include "platform/messagebox.h"
#include "platform/tempfile.h"
#include "postoffice/addressbookfile.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/mailrefs.h"
#include "postoffice/postofficefile.h"
#include "postoffice/streamables.h"
#include "store/folderdirectory.h"
#include "store/letterfile.h"
#include "store/letterstreamables.h"
#include "store/pdfpagesink.h"
#include "store/printfile.h"
#include "store/printpages.h"
#include "tools/tarnel/commands.h"

namespace tarnel::tool {
namespace {

// Written by the signal handler and read through TSignalAbort. The handler does no more than this,
// since very little may be done inside one.
std::atomic<bool> gInterrupted{false};

void OnSignal(int) {
    gInterrupted = true;
}

void Usage(FILE* out) {
    std::fprintf(
        out,
        "usage: tarnel print [--paper A4|Letter] BOX INDEX --pdf FILE\n\n"
        "Prints letter INDEX of BOX of the data directory (the current directory) to the\n"
        "PDF file FILE, laid out as the program prints it: the header block and the\n"
        "text, lines of at most 126 characters, tabs every 8 columns, a new page at a\n"
        "form feed. BOX is \"inbox\", \"outbox\" or the name of a folder; INDEX counts\n"
        "from 1, the oldest letter first, as the box lists them. FILE is written whole\n"
        "or not at all. Ctrl-C stops at the end of the current page and writes nothing.\n\n"
        "  --paper A4|Letter   the paper size (A4 when not given)\n");
}

// Carries the signal flag into PrintPages: after a signal Continue answers false, which asks the
// printing to stop.
class TSignalAbort final : public IPrintAbort {
  public:
    bool Continue() override { return !gInterrupted; }
};

// The file name of BOX in the data directory, or empty (a message printed).
std::string BoxFile(const std::string& dataDir, std::string_view box, IMessageBox& messages) {
    // The fixed boxes are matched before the folder directory is loaded, so a folder that bears
    // one of these names cannot be reached by it.
    if (box == "inbox" || box == "In Box") return "inbox.dat";
    if (box == "outbox" || box == "Out Box") return "outbox.dat";
    TFolderDirectory folders(dataDir, &messages);
    folders.Load();
    int slot = folders.SlotOf(box);
    // A negative slot means that no folder has the name; otherwise the slot number alone decides
    // the file name.
    if (slot >= 0) return TFolderDirectory::FileNameOf(slot);
    std::fprintf(stderr, "tarnel print: no box or folder named '%.*s'\n", int(box.size()),
                 box.data());
    return {};
}

// A private copy of `path` (removed with the object).
struct TBoxCopy {
    std::string path;
    ~TBoxCopy() {
        // The path is empty when no temporary file could be made, and then there is nothing to
        // remove.
        if (!path.empty()) ::unlink(path.c_str());
    }
};

}  // namespace

int RunPrint(int argc, char** argv) {
    std::string pdf;
    PaperSize paper = PaperSize::A4;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        }
        if (a == "--pdf" && i + 1 < argc) {
            pdf = argv[++i];
        } else if (a == "--paper" && i + 1 < argc) {
            std::string_view p = argv[++i];
            // argv[i] is already the value here, because the line above moved i on. Case is
            // ignored, so "LETTER" and "Letter" mean the same.
            if (strcasecmp(argv[i], "a4") == 0) {
                paper = PaperSize::A4;
            } else if (strcasecmp(argv[i], "letter") == 0) {
                paper = PaperSize::Letter;
            } else {
                std::fprintf(stderr, "tarnel print: unknown paper '%.*s'\n", int(p.size()),
                             p.data());
                return 2;
            }
        } else if (a.starts_with("-") && a.size() > 1) {
            std::fprintf(stderr, "tarnel print: unknown option '%s'\n", argv[i]);
            Usage(stderr);
            return 2;
        } else {
            args.emplace_back(a);
        }
    }
    char* end = nullptr;
    // strtol leaves end at the first character it could not use: "12x" stops at the x and is
    // refused, while "abc" and an empty argument give 0 and fail the lower bound. With a wrong
    // number of arguments end stays null and is never dereferenced.
    long index = args.size() == 2 ? std::strtol(args[1].c_str(), &end, 10) : 0;
    if (args.size() != 2 || pdf.empty() || !end || *end != '\0' || index < 1) {
        Usage(stderr);
        return 2;
    }

    RegisterPostOfficeStreamables();
    RegisterLetterStreamables();
    TStderrMessageBox box;
    const std::string dataDir = CurrentDirectory();
    TDataPaths paths = TDataPaths::In(dataDir);
    std::string name = BoxFile(dataDir, args[0], box);
    // BoxFile has already told the user why it found nothing.
    if (name.empty()) return 1;
    std::string boxPath = TLetterFile::PathIn(dataDir, name);

    int err = 0;
    auto bytes = ReadWholeFile(boxPath, &err);
    if (!bytes) {
        std::fprintf(stderr, "tarnel print: cannot read %s: %s\n", boxPath.c_str(),
                     std::strerror(err));
        return 1;
    }
    // Declared before the box object that reads it, so it is destroyed after it: the file is
    // unlinked on every return below, once nothing uses it any more.
    TBoxCopy copy{MakeTempFile("tarnelbox", &err)};
    // Both failures share err. Without a path the write is skipped and err keeps what MakeTempFile
    // stored; otherwise the result of the write replaces it.
    if (copy.path.empty() ||
        (err = WriteFileAtomically(copy.path, bytes->data(), bytes->size())) != 0) {
        std::fprintf(stderr, "tarnel print: cannot copy %s: %s\n", boxPath.c_str(),
                     std::strerror(err));
        return 1;
    }

    // The order of these declarations matters: refs holds pointers to the post office and the
    // address book, and the box is built on refs. Locals are destroyed in reverse, so each one
    // outlives what was built on it.
    TIdxCollTInfoServ postOffice;
    LoadPostOffice(postOffice, paths.postOffice, nullptr, &box);
    TIdxCollTPerson book;
    LoadAddressBook(book, paths.addressBook, &postOffice, &box);
    TMailRefs refs(&postOffice, &book, nullptr);
    TLetterFile file(name, copy.path, refs, &box);
    file.ReadAll();
    // index is at least 1 here, so the cast cannot turn a negative number into a huge one. A box
    // of 3 letters accepts 1 to 3, which become positions 0 to 2 for CopyAt.
    if (size_t(index) > file.Count()) {
        std::fprintf(stderr, "tarnel print: %s holds %zu letter(s), no letter %ld\n",
                     args[0].c_str(), file.Count(), index);
        return 1;
    }
    std::unique_ptr<TLetter> letter = file.CopyAt(size_t(index - 1));
    if (!letter) {
        std::fprintf(stderr, "tarnel print: letter %ld of %s cannot be read\n", index,
                     args[0].c_str());
        return 1;
    }

    // The letter goes into a print file first, and PrintPages then reads its pages from that
    // file's stream.
    std::unique_ptr<TPrintFile> text = TPrintFile::Write(*letter, &err);
    if (!text) {
        std::fprintf(stderr, "tarnel print: cannot write the print file in %s: %s\n",
                     TempDirectory().c_str(), std::strerror(err));
        return 1;
    }
    TPdfPageSink sink(pdf, paper);
    // Opening the sink before any page is laid out reports an output that cannot be written
    // without doing the work first.
    if ((err = sink.Open()) != 0) {
        std::fprintf(stderr, "tarnel print: cannot write %s: %s\n", pdf.c_str(),
                     std::strerror(err));
        return 1;
    }
    // From here on the two signals only set the flag, so a cancelled job leaves through the
    // ordinary return: the report is printed and the temporary copy is removed.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    TSignalAbort abort;
    TPrintReport report = PrintPages(text->Stream(), sink, &abort);
    switch (report.outcome) {
        case PrintOutcome::Printed:
            return 0;
        case PrintOutcome::Cancelled:
            std::fprintf(stderr, "tarnel print: cancelled after %d page(s); %s not written\n",
                         report.pagesEnded, pdf.c_str());
            return 1;
        // Leaves the switch for the error message after it, which needs the sink's own error.
        case PrintOutcome::Failed:
            break;
    }
    // When the sink recorded no error of its own, EIO stands in, so that the message never gives
    // success as the cause.
    std::fprintf(stderr, "tarnel print: cannot write %s: %s\n", pdf.c_str(),
                 std::strerror(sink.Error() ? sink.Error() : EIO));
    return 1;
}

}  // namespace tarnel::tool
