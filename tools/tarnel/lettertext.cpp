// tarnel export-letters and tarnel import-letter: letters to and from text files, as the
// program's Export Letter and Import Letter commands write and read them.
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/stringids.h"
#include "platform/strings.h"
#include "store/letter.h"
#include "store/lettertextfile.h"
#include "tools/tarnel/commands.h"
#include "tools/tarnel/deskcommand.h"

namespace tarnel::tool {
namespace {

void ExportUsage(FILE* out) {
    std::fprintf(
        out,
        "usage: tarnel export-letters BOX FILE [--append]\n\n"
        "Writes every letter of BOX of the data directory (the current directory) to the\n"
        "text file FILE, oldest first: each letter's header block (Date, From or To, Via,\n"
        "Subject), a blank line and its text. BOX is \"inbox\", \"outbox\" or the name of a\n"
        "folder. FILE is replaced whole or not at all; with --append the letters are added\n"
        "after what FILE holds, and a failed append leaves FILE as it was.\n");
}

void ImportUsage(FILE* out) {
    std::fprintf(
        out,
        "usage: tarnel import-letter FILE [--to BOX]\n\n"
        "Makes a new letter of the text file FILE on the desktop of the data directory\n"
        "(the current directory), or in BOX (\"inbox\" or the name of a folder) with --to.\n"
        "A text longer than 60000 characters is cut to the first 60000, with a warning.\n");
}

}  // namespace

// Collects the whole text in memory before the output file is touched, so a letter that fails
// halfway leaves the file alone. The exit status is 0 on success, 2 for wrong usage, and 1 or the
// answer of Open for a failure.
int RunExportLetters(int argc, char** argv) {
    std::vector<std::string> args;
    bool append = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (IsHelp(a)) {
            ExportUsage(stdout);
            return 0;
        }
        if (a == "--append") {
            append = true;
        } else if (a.starts_with("-") && a.size() > 1) {
            std::fprintf(stderr, "tarnel export-letters: unknown option '%s'\n", argv[i]);
            ExportUsage(stderr);
            return 2;
        } else {
            // A lone "-" fails the size test above and counts as a plain argument, not as an
            // option.
            args.emplace_back(a);
        }
    }
    if (args.size() != 2) {
        ExportUsage(stderr);
        return 2;
    }
    TDeskCommand c("tarnel export-letters");
    if (int r = c.Open()) return r;
    TLetterFile* box = c.Box(args[0]);
    if (!box) return 1;
    std::ostringstream text;
    size_t letters = 0;
    // The callback counts the letters it was really handed; the check after the loop depends on
    // that number.
    box->ForEach([&](size_t, TLetter& letter) {
        letter.WriteHeaderText(text);
        ++letters;
        return true;
    });
    // If the box counts 10 letters and 8 reached the callback, 2 are reported as unreadable and
    // the command stops here, so that a partial export cannot pass for a full one.
    if (letters < box->Count()) {
        c.Fail(std::to_string(box->Count() - letters) + " letter(s) of " + args[0] +
               " cannot be read; nothing written");
        return 1;
    }
    // The answer is zero or an errno value, which strerror turns into the reason shown.
    if (int err = ExportLetterText(std::move(text).str(), args[1], append)) {
        c.Fail(std::string(LoadString(124)) + " " + args[1] + ": " + std::strerror(err));
        return 1;
    }
    std::printf("%zu letter(s) written to %s\n", letters, args[1].c_str());
    return 0;
}

// Builds the letter first and stores it last, in the box named by --to or else on the desktop. A
// failure on the way returns before the success line is printed.
int RunImportLetter(int argc, char** argv) {
    std::vector<std::string> args;
    std::string to;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (IsHelp(a)) {
            ImportUsage(stdout);
            return 0;
        }
        // A --to at the very end has no value, fails this test and is reported below as an unknown
        // option.
        if (a == "--to" && i + 1 < argc) {
            to = argv[++i];
        } else if (a.starts_with("-") && a.size() > 1) {
            std::fprintf(stderr, "tarnel import-letter: unknown option '%s'\n", argv[i]);
            ImportUsage(stderr);
            return 2;
        } else {
            args.emplace_back(a);
        }
    }
    if (args.size() != 1) {
        ImportUsage(stderr);
        return 2;
    }
    TDeskCommand c("tarnel import-letter");
    // Both spellings of the Out Box are refused before the data directory is opened.
    if (to == "outbox" || to == TDesk::kOutBoxName) {
        c.Fail("a letter goes into the Out Box from the desktop, once it has an address");
        return 1;
    }
    if (int r = c.Open()) return r;
    TLetterFile* box = to.empty() ? nullptr : c.Box(to);
    // From here on a null box means the desktop, so a name that gave no box must end the command;
    // going on would put the letter in a place nobody asked for.
    if (!to.empty() && !box) return 1;
    auto letter = std::make_unique<TLetter>();
    ImportedText how = ImportLetterText(*letter, args[0]);
    // Only Unreadable stops the import. A text that was cut is still stored, after the warning
    // below.
    if (how == ImportedText::Unreadable) {
        c.Fail("cannot read " + args[0] + "; nothing imported");
        return 1;
    }
    if (how == ImportedText::Cut)
        ShowResourceMessage(c.Messages(), StringId::ImportTooLong, StringId::WarningCaption,
                            MB::IconInformation);
    if (box) {
        // Only a letter bound for a box is stamped with the system clock; the desktop branch
        // leaves that step out.
        letter->Stamp(SystemClock());
        // AddLetter reports failure as a negative number, whereas AddToDesktopLetters answers a
        // bool, so the two tests differ in form.
        if (c.Desk().AddLetter(*box, letter) < 0) {
            c.Fail("the letter could not be stored in " + to);
            return 1;
        }
        std::printf("letter added to %s\n", to.c_str());
    } else {
        if (!c.Desk().AddToDesktopLetters(letter)) {
            c.Fail("the letter could not be stored on the desktop");
            return 1;
        }
        std::printf("letter added to the desktop\n");
    }
    return 0;
}

}  // namespace tarnel::tool
