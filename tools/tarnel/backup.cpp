// tarnel backup and tarnel restore: the program's Backup and Restore commands for scripts and
// cron, on the data directory (the current directory) with its lock held.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stringids.h"
#include "platform/strings.h"
#include "store/backupreader.h"
#include "store/backuprestore.h"
#include "store/backupwriter.h"
#include "store/daterange.h"
#include "store/deskrestorefolders.h"
#include "tools/tarnel/commands.h"
#include "tools/tarnel/deskcommand.h"

namespace tarnel::tool {
namespace {

void BackupUsage(FILE* out) {
    std::fprintf(
        out,
        "usage: tarnel backup [--folders NAMES] [--from DATE --to DATE] FILE.mmb\n\n"
        "Writes the letters of the folders of the data directory (the current directory)\n"
        "to the backup file FILE.mmb, which is replaced whole or not at all. Without\n"
        "--folders every folder is backed up; with --from and --to only the letters dated\n"
        "from the start of the first day to the end of the last (local time).\n\n"
        "  --folders NAMES   folder names separated by commas (may be given again)\n"
        "  --from DATE       first day, month/day/year or year-month-day\n"
        "  --to DATE         last day\n"
        "\n"
        "Exit status: 0 done; 1 a failure (printed); 2 bad usage; 3 the data directory is in\n"
        "use by the program or another command (nothing changed); 4 a folder's file was found\n"
        "damaged: the letters that still read stay in it, and the bytes that do not are kept\n"
        "in a side file next to it, which is named on standard error.\n");
}

void RestoreUsage(FILE* out) {
    std::fprintf(
        out,
        "usage: tarnel restore FILE.mmb [--folders NAMES] [--from DATE --to DATE]\n\n"
        "Puts the letters of the backup file FILE.mmb back into the folders of the same\n"
        "names in the data directory (the current directory); a folder that is missing is\n"
        "made. Letters a folder already holds are not added again, so restoring the same\n"
        "file twice adds nothing. Without --folders every folder of the backup is restored.\n\n"
        "  --folders NAMES   folder names separated by commas (may be given again)\n"
        "  --from DATE       first day, month/day/year or year-month-day\n"
        "  --to DATE         last day\n"
        "\n"
        "Exit status: 0 done; 1 a failure (printed); 2 bad usage; 3 the data directory is in\n"
        "use by the program or another command (nothing changed); 4 a folder's file was found\n"
        "damaged: the letters that still read stay in it, and the bytes that do not are kept\n"
        "in a side file next to it, which is named on standard error.\n");
}

// What ParseOptions collects for both commands. `from` and `to` are both empty or both set once it
// answers 0, and `args` then holds exactly the backup file's name.
struct TRangeOptions {
    std::vector<std::string> folders;
    std::string from, to;
    std::vector<std::string> args;
};

// Appends to `out`, so a repeated --folders adds to the earlier names. "Work,Home" has size 9: the
// comma at 4 gives "Work" and start 5, then no comma is found, the end 9 gives "Home", and start
// 10 ends the loop. Spaces are not trimmed: "Work, Home" gives " Home" as its second name.
void SplitNames(std::string_view list, std::vector<std::string>& out) {
    size_t start = 0;
    // start may equal the size, after a trailing comma or for an empty list. That pass adds
    // nothing and moves start past the end.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        // The last name has no comma after it and ends with the list. Left at npos, comma + 1
        // would wrap to 0 and the loop would start over without end.
        if (comma == std::string_view::npos) comma = list.size();
        // Two commas in a row, or one at either end, enclose an empty name, which is dropped.
        if (comma > start) out.emplace_back(list.substr(start, comma - start));
        start = comma + 1;
    }
}

// -1 on --help, 2 on bad usage (printed), 0 when parsed.
int ParseOptions(const char* cmd, int argc, char** argv, TRangeOptions& o) {
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (IsHelp(a)) return -1;
        // An option that takes a value matches only when another argument follows. As the last
        // argument it falls through to the unknown option message. The value is taken as it
        // stands, even if it begins with a dash.
        if (a == "--folders" && i + 1 < argc) {
            SplitNames(argv[++i], o.folders);
        } else if (a == "--from" && i + 1 < argc) {
            o.from = argv[++i];
        } else if (a == "--to" && i + 1 < argc) {
            o.to = argv[++i];
        } else if (a.starts_with("-") && a.size() > 1) {
            std::fprintf(stderr, "%s: unknown option '%s'\n", cmd, argv[i]);
            return 2;
        } else {
            o.args.emplace_back(a);
        }
    }
    // RangeOf relies on this test: it looks only at `from` to tell whether dates were given.
    if (o.from.empty() != o.to.empty()) {
        std::fprintf(stderr, "%s: --from and --to go together\n", cmd);
        return 2;
    }
    // A wrong number of file names prints nothing here; RunBackup and RunRestore print the usage
    // text for every nonzero answer.
    return o.args.size() == 1 ? 0 : 2;
}

// "year-month-day" becomes "month/day/year"; anything else is taken as typed.
std::string AsTypedDate(const std::string& text) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    // The %c catches anything after the third number: sscanf then answers 4 and the text is left
    // alone. Text with slashes stops at the first one and answers 1. Going through int drops
    // leading zeros, so a month typed "04" becomes "4".
    if (std::sscanf(text.c_str(), "%d-%d-%d%c", &y, &m, &d, &tail) == 3)
        return std::to_string(m) + "/" + std::to_string(d) + "/" + std::to_string(y);
    return text;
}

// The range of the options; nullopt (message 41 printed) when it is refused.
std::optional<TDateRange> RangeOf(TDeskCommand& c, const TRangeOptions& o) {
    // Without dates the default-constructed range is used and no text is parsed.
    if (o.from.empty()) return TDateRange();
    // Only the parser sees the rearranged texts; the message below quotes the dates as the user
    // typed them.
    auto range = TDateRange::FromTexts(AsTypedDate(o.from), AsTypedDate(o.to));
    if (!range)
        c.Fail(std::string(LoadString(StringId::InvalidDateRange)) + ": " + o.from + " to " + o.to);
    return range;
}

// The backup itself, once the desk is open; the exit status.
int Backup(TDeskCommand& c, const TRangeOptions& o, const TDateRange& range) {
    TDesk& desk = c.Desk();
    // No --folders means every folder the desk lists, so `names` can be empty only when the desk
    // has none.
    std::vector<std::string> names = o.folders.empty() ? desk.Folders().Names() : o.folders;
    if (names.empty()) {
        ShowResourceMessage(c.Messages(), StringId::EmptyDesktop, StringId::ErrorCaptionPlain,
                            MB::IconExclamation);
        return 1;
    }
    std::vector<TBackupFolder> folders;
    // All names are looked up before the writer is made, so one wrong name ends the command before
    // the backup file is touched.
    for (const std::string& name : names) {
        TLetterFile* box = desk.FolderNamed(name);
        if (!box) {
            c.Fail("no folder named '" + name + "'; nothing written");
            return 1;
        }
        // The list holds plain pointers to the desk's boxes, so the desk must stay open until
        // Write returns.
        folders.push_back({name, box});
    }
    TBackupWriter writer(c.Refs(), &c.Messages());
    writer.SetLister([&](TLetterFile& box) { desk.List(box); });
    const std::string& file = o.args[0];
    // The writer was given the message box, so nothing more is printed here for a result other
    // than Written.
    if (writer.Write(file, folders, range) != TBackupWriter::Result::Written) return 1;
    std::printf("%zu letter(s) of %zu folder(s) written to %s\n", writer.Letters(), folders.size(),
                file.c_str());
    return 0;
}

// The restore itself, once the desk is open; the exit status.
int Restore(TDeskCommand& c, const std::string& file, const std::vector<std::string>& names,
            const TDateRange& range) {
    TDeskRestoreFolders folders(c.Desk());
    TBackupRestore restore(c.Refs(), &c.Messages());
    TBackupRestore::Result result = restore.Run(file, names, range, folders);
    const TBackupRestore::Report& report = restore.LastReport();
    // NoFreeSlot still prints the counts, to show how far the restore came, but leaves with status
    // 1 further down.
    if (result == TBackupRestore::Result::Done || result == TBackupRestore::Result::NoFreeSlot)
        std::printf("%zu letter(s) restored, %zu already held, %zu outside the dates%s\n",
                    report.added, report.held, report.outside,
                    report.created.empty() ? "" : "; folder(s) made for them");
    for (const std::string& name : report.created)
        std::printf("made folder '%s'\n", name.c_str());
    for (const std::string& name : report.missing)
        c.Fail("the backup holds no folder '" + name + "'");
    // Letters that could not be stored are reported whatever the result was, so this comes before
    // the test of `result`.
    if (report.failed) {
        c.Fail(std::to_string(report.failed) +
               " letter(s) could not be stored in their folder; they are not restored");
        return 1;
    }
    if (result != TBackupRestore::Result::Done) return 1;
    // Damage can come together with Done: the counts are printed above as for a whole backup, and
    // only this test turns the status into 1.
    if (report.damaged) {
        c.Fail("the backup is damaged; the letters before the damage were restored");
        return 1;
    }
    // A name the backup lacks does not stop the others. Asked for A and B with only A in the
    // backup, the letters of A are restored, B is reported above, and the status is 1.
    return report.missing.empty() ? 0 : 1;
}

}  // namespace

// The options and the dates are checked before Open, so a typing mistake ends the command without
// the data directory being opened. RangeOf already reports through the command object, which
// therefore has to exist before Open is called.
int RunBackup(int argc, char** argv) {
    TRangeOptions o;
    if (int r = ParseOptions("tarnel backup", argc, argv, o); r != 0) {
        // A negative answer means help was asked for: usage on standard output and status 0.
        // Otherwise the usage goes to standard error with status 2.
        BackupUsage(r < 0 ? stdout : stderr);
        return r < 0 ? 0 : 2;
    }
    TDeskCommand c("tarnel backup");
    auto range = RangeOf(c, o);
    if (!range) return 1;
    if (int r = c.Open()) return r;
    // Backup runs as an argument, so it has finished before ReportKeptBytes starts and can turn
    // its status into the final one.
    return ReportKeptBytes(c.Desk(), Backup(c, o, *range));
}

int RunRestore(int argc, char** argv) {
    TRangeOptions o;
    if (int r = ParseOptions("tarnel restore", argc, argv, o); r != 0) {
        RestoreUsage(r < 0 ? stdout : stderr);
        return r < 0 ? 0 : 2;
    }
    TDeskCommand c("tarnel restore");
    auto range = RangeOf(c, o);
    if (!range) return 1;
    const std::string& file = o.args[0];
    std::vector<std::string> names = o.folders;
    // Without --folders the names come from the backup's own header. It is read before Open, so a
    // file that is missing or no backup is reported without opening the data directory. The reader
    // lives only in this block and is gone before Restore works on the same file.
    if (names.empty()) {
        TBackupReader reader;
        if (!reader.Open(file)) {
            ShowFileError(c.Messages(), FileErrorFromErrno(reader.OpenError()), file);
            return 1;
        }
        // The header is read only behind a good signature. A wrong signature and an unreadable
        // header both end as nullopt and give the same message.
        auto header = reader.HasSignature() ? reader.ReadHeader() : std::nullopt;
        if (!header) {
            ShowResourceMessage(c.Messages(), StringId::NotABackup, StringId::ErrorCaption,
                                MB::IconExclamation);
            return 1;
        }
        names = header->folders;
    }
    if (int r = c.Open()) return r;
    return ReportKeptBytes(c.Desk(), Restore(c, file, names, *range));
}

}  // namespace tarnel::tool
