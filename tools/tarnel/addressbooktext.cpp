// tarnel export-addressbook and tarnel import-addressbook: the address book as tab-separated
// lines, as the program's Export Address Book and Import Address Book commands write and read it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/atomicfile.h"
#include "platform/strings.h"
#include "postoffice/addressbookfile.h"
#include "postoffice/addressbooktext.h"
#include "postoffice/person.h"
#include "tools/tarnel/commands.h"
#include "tools/tarnel/deskcommand.h"

namespace tarnel::tool {
namespace {

void ExportUsage(FILE* out) {
    std::fprintf(
        out,
        "usage: tarnel export-addressbook FILE\n\n"
        "Writes the address book of the data directory (the current directory) to the\n"
        "text file FILE, one entry per line: name, mail address and mail service\n"
        "separated by tabs, lines ended by CR LF. FILE is replaced whole or not at all.\n");
}

void ImportUsage(FILE* out) {
    std::fprintf(
        out,
        "usage: tarnel import-addressbook FILE\n\n"
        "Adds the entries of the text file FILE (lines as export-addressbook writes them)\n"
        "to the address book of the data directory (the current directory). An entry whose\n"
        "name the book has already, or whose mail service the post office does not have,\n"
        "is skipped; after 20 lines of unknown format the import stops. Each skipped line\n"
        "is reported on standard error. The exit status is 1 when a line was skipped for\n"
        "its service or its format, or the book was full; entries already in the book are\n"
        "not an error.\n");
}

// The one argument FILE, or empty with the status to return in `status`.
std::string OneFile(int argc, char** argv, void (*usage)(FILE*), int& status) {
    // argv[0] is the command's own name, so one argument makes argc 2. Help goes to standard
    // output with status 0, a usage error to standard error with 2. Both answer an empty string,
    // on which the Run functions return `status`; with a file name `status` is left as it was.
    if (argc == 2 && IsHelp(argv[1])) {
        usage(stdout);
        status = 0;
        return {};
    }
    // The count is tested first, so argv[1] is read only when it exists. A lone "-" has its
    // terminator as second character and passes as a file name, while "-x" is refused.
    if (argc != 2 || (argv[1][0] == '-' && argv[1][1] != '\0')) {
        usage(stderr);
        status = 2;
        return {};
    }
    return argv[1];
}

}  // namespace

int RunExportAddressBook(int argc, char** argv) {
    int status = 0;
    std::string file = OneFile(argc, argv, ExportUsage, status);
    if (file.empty()) return status;
    TDeskCommand c("tarnel export-addressbook");
    if (int r = c.Open()) return r;
    std::ostringstream text;
    WriteAddressBookText(c.AddressBook(), text);
    // The text is complete in memory before the file is touched, so WriteFileAtomically gets all
    // of it in one call.
    const std::string bytes = std::move(text).str();
    if (int err = WriteFileAtomically(file, bytes.data(), bytes.size())) {
        c.Fail("cannot write " + file + ": " + std::strerror(err));
        return 1;
    }
    std::printf("%zu entr%s written to %s\n", c.AddressBook().Count(),
                c.AddressBook().Count() == 1 ? "y" : "ies", file.c_str());
    return 0;
}

int RunImportAddressBook(int argc, char** argv) {
    int status = 0;
    std::string file = OneFile(argc, argv, ImportUsage, status);
    if (file.empty()) return status;
    TDeskCommand c("tarnel import-addressbook");
    if (int r = c.Open()) return r;
    // Binary mode hands the bytes over untranslated, so the CR of a CR LF line end is not dropped
    // by the stream on any platform.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        c.Fail("cannot read " + file + ": " + std::strerror(errno));
        return 1;
    }
    TIdxCollTPerson& book = c.AddressBook();
    // The callback adds to the book in memory and answers true only for AddResult::Added; every
    // other result reaches the importer as false. The file on disk changes only with
    // SaveAddressBook below.
    TAddressImport result = ImportAddressBookText(
        in, c.PostOffice(), book,
        [&](std::unique_ptr<TPerson> p) { return book.Add(p) == AddResult::Added; });
    // The log is printed before the save, so the reasons for skipped lines are seen even when the
    // save then fails.
    for (const std::string& line : result.log)
        std::fprintf(stderr, "%s\n", line.c_str());
    if (result.bookFull) c.Fail("the address book is full; the import stopped there");
    // When nothing was added the address book file is not rewritten.
    if (result.added > 0) {
        if (int err = SaveAddressBook(book, c.Paths().addressBook, nullptr)) {
            c.Fail("cannot write " + c.Paths().addressBook + ": " + std::strerror(err) +
                   "; nothing imported");
            return 1;
        }
    }
    std::printf("%zu entr%s added\n", result.added, result.added == 1 ? "y" : "ies");
    // The status is about the input, not about the save: with 3 added and `skipped` at 2, the 3
    // are in the file, "3 entries added" is printed and the status is still 1.
    return result.skipped == 0 && !result.bookFull ? 0 : 1;
}

}  // namespace tarnel::tool
