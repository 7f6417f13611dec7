// The import, export, backup and restore commands of `tarnel`, run as a user runs them in a data
// directory: round trips compared with `tarnel dump`, the mbox read back by Python's mailbox
// module, and bad input that must leave what is stored as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/datadirlock.h"
#include "postoffice/addressbookfile.h"
#include "postoffice/passwordvault.h"
#include "postoffice/postofficefile.h"
#include "postoffice/streamables.h"
#include "store/folderdirectory.h"
#include "store/letterfile.h"
#include "store/letterstreamables.h"
#include "support/mailfixture.h"
#include "support/tempdir.h"
#include "support/toolrun.h"

namespace tarnel {
namespace {

using test::RunShell;
using test::ToolRun;

// Runs the `tarnel` tool as a process of its own on temporary data directories and judges it by
// exit status, printed text and the data it leaves behind. SetUp gives src_ and dst_ the same post
// office and address book, and src_ two folders of letters as well. A test changes a directory
// through Tarnel and looks at it through Dump or DumpFolder, which turn stored data into text that
// can be compared. The exit status has a meaning that the tests rely on: 0 for success, 1 for a
// failed command, 2 for wrong usage and 3 for a data directory in use.
constexpr uint32_t k3Mar1994 = 762696000;  // 1994-03-03 12:00 UTC
constexpr uint32_t k9May1995 = 799999200;  // 1995-05-09 06:00 UTC

// All directories are filled from the one world_, so services and persons agree between source and
// target and folder dumps can be compared as text. A test that needs an untouched target makes its
// own directory and fills it with MakeDataDir.
class TarnelImpExp : public ::testing::Test {
  protected:
    void SetUp() override {
        // Dates are compared as local days; a fixed zone keeps the cases exact.
        setenv("TZ", "UTC", 1);
        // Registration comes before the first store is written or read, as letters and post office
        // are saved through these types.
        RegisterPostOfficeStreamables();
        RegisterLetterStreamables();
        MakeDataDir(src_);
        MakeDataDir(dst_);
        AddFolder(src_, "Old mail", [&](TLetterFile& f) {
            f.Add(world_.Letter(k3Mar1994, "Bob", "Spring", world_.alpha));
            f.Add(Received(k9May1995, "Carol", "carol@beta", "Summer", "Plain text\r\n"));
        });
        // The letters of Trips follow one and two days after Carol's, so a date range can part
        // them. The first text has a line starting "From " and one already quoted with '>', which
        // the mbox test needs. The last letter has the single byte 0xe9 for é, which is not valid
        // UTF-8.
        AddFolder(src_, "Trips", [&](TLetterFile& f) {
            f.Add(Received(k9May1995 + 86400, "Zoë Ünal", "zoe@alpha", "Grüße aus Köln",
                           "Schöne Grüße\r\nFrom here to there\r\n>From quoted\r\n"));
            f.Add(Received(k9May1995 + 2 * 86400, "Old", "old@beta", "Caf\xe9",
                           "Caf\xe9 cr\xe8me\r\n"));
        });
    }

    // A failed ASSERT leaves only this helper: the test is marked as failed but its caller goes
    // on.
    void MakeDataDir(const test::TTempDir& dir) {
        TPasswordVault vault;
        ASSERT_EQ(SavePostOffice(world_.postOffice, dir.File("postoffc.dat"), vault, nullptr), 0);
        ASSERT_EQ(SaveAddressBook(world_.book, dir.File("addrbook.dat"), nullptr), 0);
    }
    template <typename F>
    void AddFolder(const test::TTempDir& dir, const std::string& name, F fill) {
        // The directory is loaded first so that the new folder gets its place among those already
        // there. The slot then decides the file name, which DumpFolder uses to find the letters
        // again.
        TFolderDirectory folders(dir.Path());
        folders.Load();
        int slot = folders.AddFolder(name);
        TLetterFile f(name, dir.File(TFolderDirectory::FileNameOf(slot)), world_.refs, nullptr);
        f.ReadAll();
        fill(f);
    }
    // Builds a letter that has come in, with a sender and the Received status. world_.Letter gives
    // one addressed to somebody, which is why the exports show "To:" for Bob and "From:" for
    // Carol.
    std::unique_ptr<TLetter> Received(uint32_t date, const std::string& name,
                                      const std::string& address, const std::string& subject,
                                      const std::string& text) {
        auto l = std::make_unique<TLetter>();
        l->SetEntry(TAddress::kSender, address, name, world_.alpha, &world_.book);
        l->SetEntry(TAddress::kRecipient, "me@alpha", "Me", world_.alpha, &world_.book);
        l->SetSubject(subject);
        l->SetText(text);
        l->SetDate(date);
        l->SetStatus(LetterStatus::Received);
        return l;
    }

    // args goes to the shell unquoted, so a case can hold several words and do its own quoting, as
    // with 'Old mail'. File names in it are relative to dir because of the cd. TZ is set for the
    // tool too, since it works out local days itself.
    ToolRun Tarnel(const test::TTempDir& dir, const std::string& args) {
        return RunShell("cd '" + dir.Path() + "' && TZ=UTC " + test::TarnelTool() + " " + args);
    }
    // `tarnel dump` of a file, without its first line (which names the file).
    static std::string Dump(const std::string& path) {
        std::string out = RunShell(test::TarnelTool() + " dump '" + path + "'").out;
        // With no line break in the output, find gives npos, and npos + 1 wraps to 0, so the whole
        // text is returned.
        return out.substr(out.find('\n') + 1);
    }
    // The dump of the folder of that name in `dir`, or "" when there is none.
    static std::string DumpFolder(const test::TTempDir& dir, const std::string& name) {
        TFolderDirectory folders(dir.Path());
        folders.Load();
        // A negative slot means that there is no such folder.
        int slot = folders.SlotOf(name);
        return slot < 0 ? "" : Dump(dir.File(TFolderDirectory::FileNameOf(slot)));
    }

    test::TTempDir src_, dst_;
    test::TMailWorld world_;
};

TEST_F(TarnelImpExp, BackupThenRestoreIntoAnEmptyDirectoryGivesTheSameLetters) {
    struct Case {
        const char* name;
        const char* backup;
        const char* restore;
        std::vector<std::string> same;     // folders restored whole
        std::vector<std::string> missing;  // folders not restored
        const char* says;
    };
    // The text in `says` is looked for in the output of the backup, not of the restore. That is
    // why the last case still names 4 letters though it restores one folder.
    const Case cases[] = {
        {"all-folders",
         "backup all.mmb",
         "restore all.mmb",
         {"Old mail", "Trips"},
         {},
         "4 letter(s) of 2 folder(s) written"},
        {"chosen-folder",
         "backup --folders Trips one.mmb",
         "restore one.mmb",
         {"Trips"},
         {"Old mail"},
         "2 letter(s) of 1 folder(s)"},
        {"restore-chooses",
         "backup all2.mmb",
         "restore all2.mmb --folders 'Old mail'",
         {"Old mail"},
         {"Trips"},
         "4 letter(s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new target for each case, or folders restored by the case before would be taken for
        // this one's.
        test::TTempDir dst;
        MakeDataDir(dst);
        ToolRun r = Tarnel(src_, c.backup);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        // Takes the last word of the command as the file name, so "backup --folders Trips one.mmb"
        // gives "one.mmb". A new case must therefore put the file last.
        std::string file = std::string(c.backup).substr(std::string(c.backup).rfind(' ') + 1);
        std::filesystem::copy_file(src_.File(file), dst.File(file));
        r = Tarnel(dst, c.restore);
        ASSERT_EQ(r.status, 0) << r.out;
        for (const std::string& f : c.same) {
            std::string dump = DumpFolder(dst, f);
            // Checked before the comparison, because a folder absent on both sides would give ""
            // twice and pass as equal.
            EXPECT_NE(dump, "") << f;
            EXPECT_EQ(dump, DumpFolder(src_, f)) << f;
        }
        for (const std::string& f : c.missing)
            EXPECT_EQ(DumpFolder(dst, f), "") << f;
        // The same file again adds nothing.
        std::string before = DumpFolder(dst, c.same[0]);
        r = Tarnel(dst, c.restore);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("0 letter(s) restored"), std::string::npos) << r.out;
        EXPECT_EQ(DumpFolder(dst, c.same[0]), before);
    }
}

TEST_F(TarnelImpExp, DateRangeTakesWholeDaysAndRefusesBadDates) {
    struct Case {
        const char* args;
        int status;
        const char* says;
    };
    // Bob's letter is from noon on 3 March, so a range that ends on that date must reach to the
    // end of the day. The second range takes 9 and 10 May and leaves out the letter of the 11th.
    // The folder count includes folders without a letter in range. Dates with slashes put the
    // month first, so 13/1/1994 has no valid month, and 1/1/1979 is refused although the calendar
    // has it.
    const Case cases[] = {
        {"backup --from 1994-01-01 --to 03/03/1994 r.mmb", 0, "1 letter(s) of 2 folder(s)"},
        {"backup --from 1995-05-09 --to 1995-05-10 r.mmb", 0, "2 letter(s) of 2 folder(s)"},
        {"backup --from 1996-01-01 --to 1996-12-31 r.mmb", 1,
         "Backup Failed: Your date range contains no letters to backup."},
        {"backup --from 13/1/1994 --to 1/1/1995 r.mmb", 1, "Invalid Date Range"},
        {"backup --from 1/1/1979 --to 1/1/1995 r.mmb", 1, "Invalid Date Range"},
        {"backup --from 1/1/1995 --to 1/1/1994 r.mmb", 1, "Invalid Date Range"},
        {"backup --from 1/1/1995 r.mmb", 2, "--from and --to go together"},
        {"backup --folders Nowhere r.mmb", 1, "no folder named 'Nowhere'"},
        {"backup missing/r.mmb", 1, "Cannot write to file 'missing/r.mmb'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Removes what the case before wrote, so that the check for the file at the end of the
        // loop speaks for this case alone. Removing a file that is not there is no error.
        std::filesystem::remove(src_.File("r.mmb"));
        ToolRun r = Tarnel(src_, c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        if (c.status != 0) EXPECT_FALSE(std::filesystem::exists(src_.File("r.mmb")));
    }
    // An old backup survives a failed one of the same name.
    ASSERT_EQ(Tarnel(src_, "backup keep.mmb").status, 0);
    std::string kept = src_.Read("keep.mmb");
    // No letter falls in these years, so the command fails, and it must do so without having
    // emptied the file that is there.
    EXPECT_EQ(Tarnel(src_, "backup --from 1/1/2001 --to 1/1/2002 keep.mmb").status, 1);
    EXPECT_EQ(src_.Read("keep.mmb"), kept);
}

TEST_F(TarnelImpExp, BadBackupFilesChangeNothingOrKeepWhatWasWhole) {
    ASSERT_EQ(Tarnel(src_, "backup all.mmb").status, 0);
    const std::string good = src_.Read("all.mmb");
    AddFolder(dst_, "Trips", [&](TLetterFile& f) {
        f.Add(world_.Letter(1000, "Bob", "Already here", world_.alpha));
    });
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    };
    // The last case loses 40 bytes from the end, so the header is whole and reading stops among
    // the letters. The cases before it fail earlier, and the message tells the two apart.
    const Case cases[] = {
        {"not-a-backup", "Just some text\r\n", "Selected File is not a Backup File"},
        {"empty", "", "Selected File is not a Backup File"},
        {"signature-only", std::string(4, '\xff'), "Selected File is not a Backup File"},
        {"cut-in-the-header", good.substr(0, 30), "Selected File is not a Backup File"},
        {"cut-in-the-letters", good.substr(0, good.size() - 40), "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TTempDir dst;
        MakeDataDir(dst);
        AddFolder(dst, "Trips", [&](TLetterFile& f) {
            f.Add(world_.Letter(1000, "Bob", "Already here", world_.alpha));
        });
        // Compared further down only as far as its first blank line. A file cut among its letters
        // may still add those read whole, so the full dumps need not be equal.
        std::string before = DumpFolder(dst, "Trips");
        dst.Write("bad.mmb", c.bytes);
        ToolRun r = Tarnel(dst, "restore bad.mmb");
        // The command reports failure even where some letters were taken over from the damaged
        // file.
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        std::string after = DumpFolder(dst, "Trips");
        // What was stored is still there, first and whole.
        EXPECT_EQ(after.substr(0, before.find("\n\n")), before.substr(0, before.find("\n\n")));
        EXPECT_NE(after.find("Already here"), std::string::npos);
    }
    ToolRun r = Tarnel(dst_, "restore nowhere.mmb");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("nowhere.mmb"), std::string::npos) << r.out;
}

TEST_F(TarnelImpExp, AddressBookExportThenImportGivesTheSamePersons) {
    ToolRun r = Tarnel(src_, "export-addressbook book.txt");
    ASSERT_EQ(r.status, 0) << r.out;
    // One line for each person, with name, address and service parted by tabs. The import below
    // reads the same form.
    EXPECT_EQ(src_.Read("book.txt"), "Bob\tbob@alpha\tAlpha\r\nCarol\tcarol@beta\tBeta\r\n");

    test::TTempDir dst;
    TIdxCollTPerson none;
    TPasswordVault vault;
    // A sealed password: the command needs none, and must not warn that it was lost.
    world_.alpha->SetText(TInfoServ::kPassword, "secret");
    // Only the post office is put here, not MakeDataDir's address book, so the import has to work
    // with no addrbook.dat and create it.
    ASSERT_EQ(SavePostOffice(world_.postOffice, dst.File("postoffc.dat"), vault, nullptr), 0);
    std::filesystem::copy_file(src_.File("book.txt"), dst.File("book.txt"));
    r = Tarnel(dst, "import-addressbook book.txt");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("could not be decrypted"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 entries added"), std::string::npos) << r.out;
    EXPECT_EQ(Dump(dst.File("addrbook.dat")), Dump(src_.File("addrbook.dat")));

    // Again: nothing added, one line per entry, and that is no failure.
    r = Tarnel(dst, "import-addressbook book.txt");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Info: line 2: Entry for 'Carol' already exists"), std::string::npos);

    // A line that cannot be taken is a failure; the good lines are kept.
    dst.Write("mixed.txt", "Dee\tdee@a\tAlpha\r\nEve\teve@a\r\nFay\tf@a\tNowhere\r\n");
    r = Tarnel(dst, "import-addressbook mixed.txt");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Error: line 2: unknown format"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("No such Mail Service 'Nowhere'"), std::string::npos) << r.out;
    EXPECT_NE(
        RunShell(test::TarnelTool() + " dump '" + dst.File("addrbook.dat") + "'").out.find("Dee"),
        std::string::npos);
}

TEST_F(TarnelImpExp, LettersToTextAndBack) {
    ToolRun r = Tarnel(src_, "export-letters 'Old mail' out.txt");
    ASSERT_EQ(r.status, 0) << r.out;
    std::string text = src_.Read("out.txt");
    // find must give 0, so these headers stand at the very top of the file. Noon is written as
    // 12:00:00 PM.
    EXPECT_EQ(text.find("Date: 03/03/94 12:00:00 PM\r\nTo: Bob (bob@alpha)\r\nVia: Alpha\r\n"
                        "Subject: Spring\r\n\r\nText of Spring\r\n"),
              0u)
        << text;
    EXPECT_NE(text.find("From: Carol (carol@beta)\r\n"), std::string::npos) << text;

    r = Tarnel(src_, "export-letters Trips out.txt --append");
    ASSERT_EQ(r.status, 0) << r.out;
    std::string appended = src_.Read("out.txt");
    // The old export must still be there byte for byte, with the new letters behind it.
    EXPECT_EQ(appended.substr(0, text.size()), text);
    // The text export passes the byte 0xe9 on as it is, unlike the mbox export, where Python reads
    // the letter back as "Café".
    EXPECT_NE(appended.find("Subject: Caf\xe9"), std::string::npos);

    struct Case {
        const char* args;
        int status;
        const char* says;
    };
    // "outbox" is a name the command knows, yet it is refused as a target, with a message of its
    // own and not the one for an unknown name.
    const Case failures[] = {
        {"export-letters Nowhere x.txt", 1, "no box or folder named 'Nowhere'"},
        {"export-letters Trips missing/x.txt", 1, "Error writing exported letter. missing/x.txt"},
        {"export-letters Trips", 2, "usage:"},
        {"import-letter nothing.txt", 1, "cannot read nothing.txt"},
        {"import-letter out.txt --to Nowhere", 1, "no box or folder named 'Nowhere'"},
        {"import-letter out.txt --to outbox", 1, "Out Box"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.args);
        r = Tarnel(src_, c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }

    // A long text: cut to at most its first 60000 characters, with the warning.
    std::string big = "AB\r\n" + std::string(70000, 'x');
    // 70004 characters, of which the last 70000 have no line break, so the cut falls inside one
    // very long line.
    src_.Write("big.txt", big);
    r = Tarnel(src_, "import-letter big.txt");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("File is too long, only the first 60000 characters were imported."),
              std::string::npos)
        << r.out;
    r = Tarnel(src_, "import-letter big.txt --to Trips");
    ASSERT_EQ(r.status, 0) << r.out;
    // Trips was the second folder added in SetUp, so it has slot 1.
    TLetterFile trips("Trips", src_.File(TFolderDirectory::FileNameOf(1)), world_.refs, nullptr);
    trips.ReadAll();
    ASSERT_EQ(trips.Count(), 3u);
    // Two letters were there before, so the imported one is the third, at index 2.
    std::unique_ptr<TLetter> l = trips.CopyAt(2);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->Text().substr(0, 4), "AB\r\n");
    EXPECT_LE(l->Text().size(), TLetter::kMaxText);
    // The cut need not be exact: any length from kMaxText - 299 up to kMaxText passes.
    EXPECT_GT(l->Text().size(), TLetter::kMaxText - 300);
    EXPECT_NE(RunShell(test::TarnelTool() + " dump '" + src_.File("letters.dat") + "'").out, "");
}

TEST_F(TarnelImpExp, MboxReadBackByPythonHasTheSameSendersSubjectsAndTexts) {
    ToolRun r = Tarnel(src_, "export-mbox Trips trips.mbox");
    ASSERT_EQ(r.status, 0) << r.out;
    // Undoes both encodings a message may use: make_header turns encoded header words into text,
    // and decode=True removes the transfer encoding before the bytes are read in the message's own
    // charset. The "--" after each message shows where Python saw it end.
    const char* script =
        "import mailbox, sys\n"
        "from email.header import decode_header, make_header\n"
        "for m in mailbox.mbox(sys.argv[1]):\n"
        "    body = m.get_payload(decode=True).decode(m.get_content_charset())\n"
        "    print(str(make_header(decode_header(m['From']))))\n"
        "    print(str(make_header(decode_header(m['Subject']))))\n"
        "    print(m['Date'])\n"
        "    print(body, end='')\n"
        "    print('--')\n";
    src_.Write("read.py", script);
    r = RunShell("python3 '" + src_.File("read.py") + "' '" + src_.File("trips.mbox") + "'");
    ASSERT_EQ(r.status, 0) << r.out;
    // Python's mbox reader does not take off a '>' set before "From ", so "From here" must be kept
    // from looking like a separator in a way that decoding undoes. ">From quoted" has to keep the
    // one '>' it had.
    EXPECT_EQ(r.out,
              "Zoë Ünal <zoe@alpha>\n"
              "Grüße aus Köln\n"
              "Wed, 10 May 1995 06:00:00 +0000\n"
              "Schöne Grüße\nFrom here to there\n>From quoted\n"
              "--\n"
              "Old <old@beta>\n"
              "Café\n"
              "Thu, 11 May 1995 06:00:00 +0000\n"
              "Café crème\n"
              "--\n");
    // Two messages: the "From " in the text did not start a third.
    std::string mbox = src_.Read("trips.mbox");
    // A reader finds the first message only if the file opens with a separator line.
    EXPECT_EQ(mbox.rfind("From ", 0), 0u);

    r = Tarnel(src_, "export-mbox Nowhere x.mbox");
    EXPECT_EQ(r.status, 1);
    r = Tarnel(src_, "export-mbox Trips missing/x.mbox");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("cannot write missing/x.mbox"), std::string::npos) << r.out;
}

TEST_F(TarnelImpExp, EveryCommandWaitsForNoOtherWriter) {
    // Made before the lock is taken, as this command would be turned away too. With all.mmb and
    // book.txt in place, the commands below have their input, and the lock is what stops them.
    ASSERT_EQ(Tarnel(src_, "backup all.mmb").status, 0);
    src_.Write("book.txt", "Dee\tdee@a\tAlpha\r\n");
    // Held by the test's process until the end of the test, while the tool runs in another. A
    // command that waited for it would never return, so each has to give up with status 3.
    TDataDirLock lock(src_.Path());
    ASSERT_EQ(lock.Acquire(), TDataDirLock::Result::Acquired);
    for (const char* args :
         {"backup x.mmb", "restore all.mmb", "export-letters Trips x.txt", "import-letter book.txt",
          "export-addressbook x.txt", "import-addressbook book.txt", "export-mbox Trips x.mbox"}) {
        SCOPED_TRACE(args);
        std::string before = DumpFolder(src_, "Trips");
        ToolRun r = Tarnel(src_, args);
        EXPECT_EQ(r.status, 3) << r.out;
        EXPECT_FALSE(std::filesystem::exists(src_.File("x.txt")));
        // Covers the commands that would add letters; those that write a text file are covered by
        // the check for x.txt above.
        EXPECT_EQ(DumpFolder(src_, "Trips"), before);
    }
}

}  // namespace
}  // namespace tarnel
