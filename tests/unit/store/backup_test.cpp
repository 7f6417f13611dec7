#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/writefault.h"
#include "postoffice/infoserv.h"
#include "store/backupreader.h"
#include "store/backuprestore.h"
#include "store/backupwriter.h"
#include "store/letterfile.h"
#include "store/restorefolders.h"
#include "tests/support/mailfixture.h"
#include "tests/support/recordingmessagebox.h"
#include "tests/support/tempdir.h"

namespace tarnel {
namespace {

using test::TMailWorld;
using test::TRecordingMessageBox;
using test::TTempDir;

uint32_t Local(int y, int m, int d, int hour) {
    struct tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = hour;
    tm.tm_isdst = -1;
    return static_cast<uint32_t>(mktime(&tm));
}

// Folders as letter files in the temporary directory, created on demand.
class TFolders final : public IRestoreFolders {
  public:
    TFolders(const TTempDir& dir, const TMailRefs& refs) : dir_(dir), refs_(refs) {}
    TLetterFile* FindFolder(const std::string& name) override {
        auto it = files_.find(name);
        return it == files_.end() ? nullptr : it->second.get();
    }
    TLetterFile* CreateFolder(const std::string& name) override {
        if (files_.size() >= limit) return nullptr;
        auto f = std::make_unique<TLetterFile>(name, dir_.File(name + ".dat"), refs_, nullptr);
        f->ReadAll();
        return (files_[name] = std::move(f)).get();
    }
    size_t limit = 100;

  private:
    const TTempDir& dir_;
    const TMailRefs& refs_;
    std::map<std::string, std::unique_ptr<TLetterFile>> files_;
};

// Run with the letters' people in the address book (their entries are links, and each letter is
// built on the way) and not (literal entries: records are recast without building the letter).
class BackupTest : public ::testing::TestWithParam<bool> {
  protected:
    std::string Bob() const { return GetParam() ? "Bob" : "bob@elsewhere"; }
    std::string Carol() const { return GetParam() ? "Carol" : "carol@elsewhere"; }
    void SetUp() override {
        work = source.CreateFolder("Work");
        work->Add(world.Letter(Local(1994, 3, 3, 10), Bob(), "march", world.alpha));
        work->Add(world.Letter(Local(1995, 5, 9, 18), Carol(), "may", world.beta));
    }
    TBackupWriter::Result Backup(const TDateRange& range = {}) {
        TBackupWriter w(world.refs, &box);
        return w.Write(dir.File("b.mmb"), {{"Work", work}}, range);
    }

    TTempDir dir;
    TMailWorld world;
    TRecordingMessageBox box;
    TFolders source{dir, world.refs};
    TLetterFile* work = nullptr;
};

TEST_P(BackupTest, AllLettersWritesTheirDateRangeAndRestoringTwiceAddsNothingTheSecondTime) {
    ASSERT_EQ(Backup(), TBackupWriter::Result::Written);
    TBackupReader r;
    ASSERT_TRUE(r.Open(dir.File("b.mmb")));
    auto header = r.ReadHeader();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->folders, std::vector<std::string>{"Work"});
    EXPECT_EQ(TDateRange::FormatDate(header->earliest), "03/03/1994");
    EXPECT_EQ(TDateRange::FormatDate(header->latest), "05/09/1995");
    auto services = r.NameList(*r.Find(kServiceListSection));
    EXPECT_EQ(*services, (std::vector<std::string>{"Alpha", "Beta"}));

    TTempDir other;
    TFolders target(other, world.refs);
    TBackupRestore restore(world.refs, &box);
    ASSERT_EQ(restore.Run(dir.File("b.mmb"), {"Work"}, {}, target), TBackupRestore::Result::Done);
    EXPECT_EQ(restore.LastReport().added, 2u);
    EXPECT_EQ(restore.LastReport().created, std::vector<std::string>{"Work"});
    ASSERT_EQ(restore.Run(dir.File("b.mmb"), {"Work"}, {}, target), TBackupRestore::Result::Done);
    EXPECT_EQ(restore.LastReport().added, 0u);
    EXPECT_EQ(restore.LastReport().held, 2u);
    EXPECT_EQ(other.Read("Work.dat"), dir.Read("Work.dat"));
    EXPECT_TRUE(box.shown.empty());
}

// The header is first written naming the services of the folders' first letters, and written
// again once the letters are counted; when that changes its length (a service met only later) the
// file is begun again behind the right one. Either way the header is what the letters say and the
// letters restore to the folder as it was, for a few letters or many, with a header short or
// longer than a block.
TEST_P(BackupTest, TheHeaderIsRightWhetherItWasGuessedRightOrNot) {
    struct TCase {
        uint32_t letters;
        size_t emptyFolders;
        bool lateService;  // Alpha only after the first TBackupSurvey::kSampleLetters letters
    } cases[] = {{2, 0, false},   {2, 300, false},    {3000, 0, false},
                 {3000, 0, true}, {3000, 300, false}, {3000, 300, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.letters) + " letters, " + std::to_string(c.emptyFolders) +
                     " empty folders" + (c.lateService ? ", a service met late" : ""));
        TTempDir d;
        TLetterFile work("Work", d.File("Work.dat"), world.refs, nullptr);
        ASSERT_TRUE(work.BeginAppends());
        for (uint32_t i = 0; i < c.letters; ++i) {
            const bool alpha = c.lateService ? i >= 2000 : i % 2 == 1;
            auto l = world.Letter(Local(1994, 3, 3, 10) + i * 60, alpha ? Bob() : Carol(),
                                  "n" + std::to_string(i), alpha ? world.alpha : world.beta);
            l->SetText(std::string(300 + i % 97, char('a' + i % 26)));
            ASSERT_NE(work.AppendOnly(*l), 0u);
        }
        ASSERT_TRUE(work.EndAppends());
        std::vector<TBackupFolder> folders{{"Work", &work}};
        std::vector<std::unique_ptr<TLetterFile>> empty;
        for (size_t f = 0; f < c.emptyFolders; ++f) {
            const std::string name = std::string(240, char('a' + f % 26)) + std::to_string(f);
            empty.push_back(std::make_unique<TLetterFile>(name, d.File(std::to_string(f)),
                                                          world.refs, nullptr));
            folders.push_back({name, empty.back().get()});
        }
        TBackupWriter writer(world.refs, nullptr);
        ASSERT_EQ(writer.Write(d.File("b.mmb"), folders, {}), TBackupWriter::Result::Written);
        EXPECT_EQ(writer.Letters(), c.letters);
        EXPECT_EQ(writer.Services(), (std::vector<std::string>{"Beta", "Alpha"}));
        TBackupReader r;
        ASSERT_TRUE(r.Open(d.File("b.mmb")));
        auto header = r.ReadHeader();
        ASSERT_TRUE(header);
        EXPECT_EQ(header->folders.size(), 1 + c.emptyFolders);
        EXPECT_EQ(header->earliest, Local(1994, 3, 3, 10));
        EXPECT_EQ(header->latest, Local(1994, 3, 3, 10) + (c.letters - 1) * 60);
        EXPECT_EQ(*r.NameList(*r.Find(kServiceListSection)),
                  (std::vector<std::string>{"Beta", "Alpha"}));
        TTempDir other;
        TFolders target(other, world.refs);
        TBackupRestore restore(world.refs, nullptr);
        ASSERT_EQ(restore.Run(d.File("b.mmb"), {"Work"}, {}, target), TBackupRestore::Result::Done);
        EXPECT_EQ(restore.LastReport().added, c.letters);
        EXPECT_EQ(other.Read("Work.dat"), d.Read("Work.dat"));
    }
}

// A backup whose file cannot be written shows the file error and leaves the old file as it was,
// with no temporary file left; with no letter in the range it shows message 75 alone, though the
// letters are counted while the file is being written.
TEST_P(BackupTest, AFailedWriteShowsTheFileErrorOrMessage75AndKeepsTheOldFile) {
    work->BeginDeferredSync();
    for (uint32_t i = 0; i < 3000; ++i) {
        auto l = world.Letter(Local(1996, 1, 1, 0) + i * 60, Bob(), "n" + std::to_string(i),
                              world.alpha);
        l->SetText(std::string(300 + i % 97, 'x'));
        work->Add(l);
    }
    ASSERT_TRUE(work->EndDeferredSync());
    struct TCase {
        const char* what;
        int failAt;  // the write that fails, counting from 1; 0 for every one
        bool letters;
    } cases[] = {
        {"no write at all", 0, true},
        {"a write part way", 3, true},
        {"no write, no letters in the range", 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("b.mmb", "old");
        box.shown.clear();
        int writes = 0;
        SetWriteFaultHook([&] { return c.failAt == 0 || ++writes == c.failAt ? ENOSPC : 0; });
        const auto result =
            c.letters ? Backup() : Backup(*TDateRange::FromTexts("1/1/2000", "1/1/2001"));
        SetWriteFaultHook({});
        EXPECT_EQ(result, c.letters ? TBackupWriter::Result::WriteFailed
                                    : TBackupWriter::Result::NoLetters);
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text == "Your date range contains no letters to backup.",
                  !c.letters);
        EXPECT_EQ(dir.Read("b.mmb"), "old");
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos);
    }
}

TEST_P(BackupTest, DateRangesIncludeTheWholeEndDayAndRefuseBadDates) {
    auto range = TDateRange::FromTexts("1/1/1995", "5/9/1995");
    ASSERT_TRUE(range);
    ASSERT_EQ(Backup(*range), TBackupWriter::Result::Written);  // the 18:00 letter is in
    TBackupReader r;
    r.Open(dir.File("b.mmb"));
    EXPECT_EQ(r.ReadHeader()->earliest, Local(1995, 5, 9, 18));

    for (auto [from, to] : {std::pair{"13/1/1995", "1/1/1996"}, std::pair{"1/1/1979", "1/1/1990"},
                            std::pair{"2/1/1995", "1/1/1995"}, std::pair{"1/x/1995", "1/1/1996"},
                            std::pair{"12/31/2099", "1/1/2100"}})
        EXPECT_FALSE(TDateRange::FromTexts(from, to)) << from << " " << to;
    EXPECT_TRUE(TDateRange::FromTexts("12/31/2099", "12/31/2099"));
}

TEST_P(BackupTest, ARangeWithoutLettersShowsMessage75AndWritesNothing) {
    dir.Write("b.mmb", "old");
    EXPECT_EQ(Backup(*TDateRange::FromTexts("1/1/2000", "1/1/2001")),
              TBackupWriter::Result::NoLetters);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, "Your date range contains no letters to backup.");
    EXPECT_EQ(box.shown[0].caption, "Backup Failed:");
    EXPECT_EQ(dir.Read("b.mmb"), "old");
}

TEST_P(BackupTest, RestoreRefusesOtherFilesAsksAboutUnknownServicesAndKeepsTheChainMoving) {
    TFolders target(dir, world.refs);
    TBackupRestore restore(world.refs, &box);
    dir.Write("x.mmb", "not a backup at all");
    EXPECT_EQ(restore.Run(dir.File("x.mmb"), {"Work"}, {}, target),
              TBackupRestore::Result::NotABackup);
    EXPECT_EQ(box.shown.back().text, "Selected File is not a Backup File");

    ASSERT_EQ(Backup(), TBackupWriter::Result::Written);
    TMailWorld bare;  // a post office without the services
    bare.postOffice.FreeAll();
    TBackupRestore strange(bare.refs, &box);
    box.answers.push_back(MsgResult::Cancel);
    TTempDir other;
    TFolders empty(other, bare.refs);
    EXPECT_EQ(strange.Run(dir.File("b.mmb"), {"Work"}, {}, empty),
              TBackupRestore::Result::Cancelled);
    EXPECT_EQ(box.shown.back().caption, "Warning:");
    EXPECT_EQ(empty.FindFolder("Work"), nullptr);

    // A section offset that points back at the file's start: the walk ends, reading stops.
    std::string bytes = dir.Read("b.mmb");
    bytes.replace(4, 4, std::string("\x04\0\0\0", 4));
    dir.Write("loop.mmb", bytes);
    TBackupReader r;
    r.Open(dir.File("loop.mmb"));
    EXPECT_FALSE(r.ReadHeader());
    EXPECT_TRUE(r.Damaged());

    // No free folder slot for a folder that must be created.
    TTempDir third;
    TFolders full(third, world.refs);
    full.limit = 0;
    EXPECT_EQ(restore.Run(dir.File("b.mmb"), {"Work"}, {}, full),
              TBackupRestore::Result::NoFreeSlot);
    EXPECT_EQ(box.shown.back().text, "No more folders available");
}

TEST_P(BackupTest, AnUnreadableLetterEndsItsFolderAndTheRestIsKept) {
    ASSERT_EQ(Backup(), TBackupWriter::Result::Written);
    std::string bytes = dir.Read("b.mmb");
    // The second letter's format byte: the last "long 0" before "may"'s record.
    size_t mayText = bytes.find("Text of may");
    size_t second = bytes.rfind(std::string("\0\0\0\0\x10", 5), mayText);
    ASSERT_NE(second, std::string::npos);
    bytes[second + 4] = 0x30;
    dir.Write("b.mmb", bytes);
    TTempDir other;
    TFolders target(other, world.refs);
    TBackupRestore restore(world.refs, &box);
    EXPECT_EQ(restore.Run(dir.File("b.mmb"), {"Work", "Gone"}, {}, target),
              TBackupRestore::Result::Done);
    EXPECT_EQ(restore.LastReport().added, 1u);
    EXPECT_EQ(restore.LastReport().damaged, 1u);
    EXPECT_EQ(restore.LastReport().missing, std::vector<std::string>{"Gone"});
    EXPECT_EQ(box.shown.back().text, "Backup File is Corrupt");
    EXPECT_FALSE(box.beeps.empty());
}

TEST_P(BackupTest, LargeLettersRestoreWholeAndLettersNotStoredAreNotCountedAsRestored) {
    // Letters far larger than what the reader takes in at a time, between small ones.
    for (size_t n : {65000u, 10u, 65533u, 30000u}) {
        auto l = world.Letter(Local(1996, 1, 1, 0) + uint32_t(n), Bob(), "big", world.alpha);
        l->SetText(std::string(n - 3, char('a' + n % 26)) + "end");
        ASSERT_GE(work->Add(l), 0);
    }
    ASSERT_EQ(Backup(), TBackupWriter::Result::Written);
    TTempDir other;
    TFolders target(other, world.refs);
    TBackupRestore restore(world.refs, &box);
    ASSERT_EQ(restore.Run(dir.File("b.mmb"), {"Work"}, {}, target), TBackupRestore::Result::Done);
    EXPECT_EQ(restore.LastReport().added, 6u);
    EXPECT_EQ(restore.LastReport().damaged, 0u);
    TLetterFile* restored = target.FindFolder("Work");
    restored->ReadAll();
    ASSERT_EQ(restored->Count(), work->Count());
    for (size_t i = 0; i < work->Count(); ++i)
        EXPECT_TRUE(*restored->CopyAt(i) == *work->CopyAt(i)) << i;

    // Every write fails (a full disk), or the records are written and only the flush to disk
    // fails: nothing is counted as restored.
    for (bool onlyTheFlush : {false, true}) {
        SCOPED_TRACE(onlyTheFlush);
        TTempDir full;
        TFolders into(full, world.refs);
        into.CreateFolder("Work");
        int writes = 0;
        SetWriteFaultHook([&] { return !onlyTheFlush || ++writes > 1 ? ENOSPC : 0; });
        ASSERT_EQ(restore.Run(dir.File("b.mmb"), {"Work"}, {}, into), TBackupRestore::Result::Done);
        SetWriteFaultHook({});
        EXPECT_EQ(restore.LastReport().added, 0u);
        EXPECT_EQ(restore.LastReport().failed, 6u);
    }
}

// The backup walks a folder's file in file order; a file that does not read whole is read the
// full way first (mended, its dropped bytes kept aside), and the letters after damage are backed
// up too. Restored into an empty folder, the file is byte for byte the source as it reads now.
TEST_P(BackupTest, FoldersBackUpInFileOrderWhateverStateTheirFileIsIn) {
    struct Case {
        const char* name;
        std::function<void(std::string&)> spoil;
        size_t letters;  // what the backup holds
    };
    const std::string cutAppend("\0\0\0\0\x10\x01\0", 7);
    const Case cases[] = {
        {"whole, with a hole, out of date order", nullptr, 4},
        {"append cut short", [&](std::string& b) { b += cutAppend; }, 4},
        {"damage in the middle",
         [](std::string& b) {
             // The format byte of the noon letter's record.
             b[b.rfind(std::string("\0\0\0\0\x10", 5), b.find("Text of noon")) + 4] = 0x30;
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir here;
        TFolders folders(here, world.refs);
        TLetterFile* f = folders.CreateFolder("Work");
        for (int hour : {10, 6, 12, 8, 3})
            f->Add(world.Letter(Local(1996, 2, 2, hour), Bob(),
                                hour == 12 ? "noon" : "at " + std::to_string(hour), world.alpha));
        // A hole in the middle: the letter at 8:00 (the fourth appended).
        f->Remove(2);
        std::string bytes = here.Read("Work.dat");
        if (c.spoil) c.spoil(bytes);
        here.Write("Work.dat", bytes);

        TBackupWriter w(world.refs, &box);
        ASSERT_EQ(w.Write(here.File("b.mmb"), {{"Work", f}}, {}), TBackupWriter::Result::Written);
        EXPECT_EQ(w.Letters(), c.letters);
        EXPECT_EQ(w.Written(), c.letters);

        TTempDir other;
        TFolders target(other, world.refs);
        TBackupRestore restore(world.refs, &box);
        ASSERT_EQ(restore.Run(here.File("b.mmb"), {"Work"}, {}, target),
                  TBackupRestore::Result::Done);
        EXPECT_EQ(restore.LastReport().added, c.letters);
        // The source as it reads now (mended by the backup, its hole compacted away).
        TLetterFile source("Work", here.File("Work.dat"), world.refs, nullptr);
        EXPECT_EQ(source.ReadAll().letters, c.letters);
        EXPECT_TRUE(other.Read("Work.dat") == here.Read("Work.dat"));
    }
}

// A letter the backup holds twice is restored once: the second finds the first, which is still
// waiting to be written with the rest of the batch.
TEST_P(BackupTest, ALetterTheBackupHoldsTwiceIsRestoredOnce) {
    work->Add(world.Letter(Local(1994, 3, 3, 10), Bob(), "march", world.alpha));
    ASSERT_EQ(Backup(), TBackupWriter::Result::Written);
    TTempDir other;
    TFolders target(other, world.refs);
    TBackupRestore restore(world.refs, &box);
    ASSERT_EQ(restore.Run(dir.File("b.mmb"), {"Work"}, {}, target), TBackupRestore::Result::Done);
    EXPECT_EQ(restore.LastReport().added, 2u);
    EXPECT_EQ(restore.LastReport().held, 1u);
    TLetterFile* restored = target.FindFolder("Work");
    EXPECT_EQ(restored->ReadAll().letters, 2u);
}

// Records taken a few at a time are those taken one at a time, where the reader's window cuts
// them and at the folder's end.
TEST_P(BackupTest, RecordsTakenAFewAtATimeAreThoseTakenOneAtATime) {
    for (uint32_t i = 0; i < 1500; ++i) {
        auto l = world.Letter(Local(1997, 1, 1, 0) + i * 60, Bob(), "n" + std::to_string(i),
                              world.alpha);
        l->SetText(std::string(300 + i % 97, char('a' + i % 26)));
        work->Add(l);
    }
    ASSERT_EQ(Backup(), TBackupWriter::Result::Written);
    using TRecordBytes = std::pair<uint32_t, std::string>;
    auto read = [&](size_t max) {
        TBackupReader r;
        EXPECT_TRUE(r.Open(dir.File("b.mmb")));
        std::vector<TRecordBytes> out;
        TBackupReader::TSection s;
        while (r.NextSection(s)) {
            if (s.name != kMailFolderSection) continue;
            size_t pos = 0;
            r.FolderName(s, pos);
            TBackupReader::TRecord recs[8];
            TBackupReader::Next next = TBackupReader::Next::Letter;
            if (max == 0) {
                while ((next = r.NextRecord(s, pos, recs[0])) == TBackupReader::Next::Letter)
                    out.emplace_back(
                        recs[0].date,
                        std::string(reinterpret_cast<const char*>(recs[0].data), recs[0].size));
            } else {
                while (size_t n = r.NextRecords(s, pos, recs, max, next))
                    for (size_t i = 0; i < n; ++i)
                        out.emplace_back(
                            recs[i].date,
                            std::string(reinterpret_cast<const char*>(recs[i].data), recs[i].size));
            }
            EXPECT_EQ(next, TBackupReader::Next::End);
        }
        return out;
    };
    const std::vector<TRecordBytes> one = read(0);
    ASSERT_EQ(one.size(), work->Count());
    for (size_t max : {1, 3, 8}) {
        SCOPED_TRACE(max);
        EXPECT_EQ(read(max), one);
    }
}

// A restore writes a folder a block at a time, so the file may end inside a record it has just
// added: a later copy of that letter is still found held, and a write that fails takes the file
// back to its last whole record (it reads with nothing cut or kept aside).
TEST_P(BackupTest, ARestoreWrittenInBlocksFindsLettersTheBlocksCutAndEndsOnAWholeRecord) {
    constexpr uint32_t kLetters = 1500;
    for (int copy = 0; copy < 2; ++copy)
        for (uint32_t i = 0; i < kLetters; ++i) {
            auto l = world.Letter(Local(1997, 1, 1, 0) + i * 60, Bob(), "n" + std::to_string(i),
                                  world.alpha);
            l->SetText(std::string(800 + i % 97, char('a' + i % 26)) + std::to_string(i));
            work->Add(l);
        }
    ASSERT_EQ(Backup(), TBackupWriter::Result::Written);
    TBackupRestore restore(world.refs, nullptr);
    // The folder's file is long enough to have blocks reserved ahead: none are left past its end.
    auto nothingPastTheEnd = [](const std::string& path) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_LT(st.st_blocks * 512, st.st_size + 64 * 1024);
    };
    int blockWrites = 0;
    {
        TTempDir other;
        TFolders target(other, world.refs);
        SetWriteFaultHook([&] { return ++blockWrites, 0; });
        ASSERT_EQ(restore.Run(dir.File("b.mmb"), {"Work"}, {}, target),
                  TBackupRestore::Result::Done);
        SetWriteFaultHook({});
        // The fixture's two letters and one of each copy.
        EXPECT_EQ(restore.LastReport().added, work->Count() - kLetters);
        EXPECT_EQ(restore.LastReport().held, kLetters);
        TLetterFile restored("Work", other.File("Work.dat"), world.refs, nullptr);
        EXPECT_EQ(restored.ReadAll().letters, work->Count() - kLetters);
        nothingPastTheEnd(other.File("Work.dat"));
    }
    // The second or third write of the folder's blocks fails, or the last, which comes after
    // blocks were reserved ahead (the count includes the folder's creation and the flush).
    ASSERT_GT(blockWrites, 5);
    for (int failAt : {2, 3, blockWrites - 1}) {
        SCOPED_TRACE(failAt);
        TTempDir other;
        TFolders target(other, world.refs);
        target.CreateFolder("Work");
        int writes = 0;
        SetWriteFaultHook([&] { return ++writes == failAt ? ENOSPC : 0; });
        restore.Run(dir.File("b.mmb"), {"Work"}, {}, target);
        SetWriteFaultHook({});
        EXPECT_EQ(restore.LastReport().added, 0u);
        TLetterFile cut("Work", other.File("Work.dat"), world.refs, nullptr);
        TLetterFile::ReadReport read = cut.ReadAll();
        EXPECT_FALSE(read.damaged);
        EXPECT_FALSE(read.cutTail);
        EXPECT_EQ(read.droppedBytes, 0u);
        EXPECT_GT(read.letters, 0u);
        nothingPastTheEnd(other.File("Work.dat"));
    }
}

// A restore killed part way leaves the folder's file readable with whole letters only, and the
// same restore run again completes it, adding none of them twice.
TEST_P(BackupTest, ARestoreKilledPartWayIsCompletedByRunningItAgain) {
    for (uint32_t i = 0; i < 2000; ++i) {
        auto l = world.Letter(Local(1997, 1, 1, 0) + i * 60, Bob(), "n" + std::to_string(i),
                              world.alpha);
        l->SetText(std::string(400, char('a' + i % 26)) + std::to_string(i));
        work->Add(l);
    }
    ASSERT_EQ(Backup(), TBackupWriter::Result::Written);
    TTempDir other;
    TBackupRestore restore(world.refs, nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TFolders target(other, world.refs);
        size_t letters = 0;
        restore.SetPump([&] {
            if (++letters == 1500) raise(SIGKILL);
        });
        restore.Run(dir.File("b.mmb"), {"Work"}, {}, target);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    TLetterFile cut("Work", other.File("Work.dat"), world.refs, nullptr);
    TLetterFile::ReadReport read = cut.ReadAll();
    EXPECT_FALSE(read.damaged);
    EXPECT_GT(read.letters, 0u);
    EXPECT_LT(read.letters, 1500u);

    TFolders target(other, world.refs);
    target.CreateFolder("Work");
    ASSERT_EQ(restore.Run(dir.File("b.mmb"), {"Work"}, {}, target), TBackupRestore::Result::Done);
    EXPECT_EQ(restore.LastReport().held, read.letters);
    EXPECT_EQ(restore.LastReport().added, work->Count() - read.letters);
    EXPECT_TRUE(other.Read("Work.dat") == dir.Read("Work.dat"));
}

INSTANTIATE_TEST_SUITE_P(People, BackupTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "InTheBook" : "Strangers"; });

}  // namespace
}  // namespace tarnel
