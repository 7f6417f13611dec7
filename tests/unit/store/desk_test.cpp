/*
 * Runs a desk over real files in a temporary directory and checks that an operation hit by a
 * failed write either completes or leaves the files byte for byte as they were. A world is filled
 * and closed, then reopened, so the operation works on what was read back from disk. One clean run
 * counts the writes, and further runs on new worlds fail them one at a time. The remaining tests
 * cover observer messages, filing into an unread box and the lock that admits one desk per
 * directory.
 */
#include "store/desk.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/clock.h"
#include "platform/writefault.h"
#include "store/deskobserver.h"
#include "store/letterstreamables.h"
#include "tests/support/mailfixture.h"
#include "tests/support/tempdir.h"

namespace tarnel {
namespace {

using test::TMailWorld;
using test::TTempDir;

using TSnapshot = std::map<std::string, std::string>;

// Every file of the data directory but the lock, by name.
TSnapshot Snapshot(const TTempDir& dir) {
    // Keyed by name, so comparing two snapshots also shows a file that was created, left behind or
    // removed, not just one whose bytes changed.
    TSnapshot files;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        if (e.path().filename() != TDataDirLock::kFileName)
            files[e.path().filename().string()] = dir.Read(e.path().filename().string());
    return files;
}

// Fails the `failAt`-th write from now (counting from 0); counts every write it sees.
struct TWriteFaults {
    // At -1 it never matches, because seen starts at 0 and only grows, so the hook then just
    // counts.
    int failAt = -1;
    int seen = 0;
    TWriteFaults() {
        // The hook points back at this object, so the object must stay where it is until the
        // destructor installs an empty hook. With failAt 2, writes 0 and 1 pass, the third returns
        // ENOSPC and later ones pass again, including any made to undo the operation.
        SetWriteFaultHook([this] { return seen++ == failAt ? ENOSPC : 0; });
    }
    ~TWriteFaults() { SetWriteFaultHook({}); }
};

// The letters of every box, as a fresh desk reads them: "In Box" -> 3, ...
std::map<std::string, size_t> Counts(const TTempDir& dir, const TMailRefs& refs) {
    // Opening takes the directory lock, so the caller must have closed its own desk first.
    TDesk desk(dir.Path(), refs, nullptr, SystemClock());
    EXPECT_EQ(desk.Open(), TDesk::OpenResult::Opened);
    std::map<std::string, size_t> counts;
    for (TLetterFile* box : {&desk.InBox(), &desk.OutBox()}) {
        // Count() covers just the letters known so far, so an unlisted box could report too few.
        desk.List(*box);
        counts[box->Name()] = box->Count();
    }
    for (const std::string& name : desk.Folders().Names()) {
        TLetterFile* box = desk.FolderNamed(name);
        desk.List(*box);
        counts["folder " + name] = box->Count();
    }
    counts["desktop"] = desk.Desktop().Count();
    if (std::filesystem::exists(dir.File("bndl0.dat"))) {
        TLetterFile bundle("b", dir.File("bndl0.dat"), refs, nullptr);
        bundle.ReadAll();
        counts["bundle"] = bundle.Count();
    }
    return counts;
}

struct TFixedClock final : IClock {
    uint32_t TickCount() const override { return 0; }
    uint32_t Now() const override { return 1000000; }
};

// A data directory with letters everywhere: In Box 3, Out Box 2 (one per service), folder
// "Work" 2, desktop 2, and a bundle "bndl0.dat" with one Alpha letter.
struct TDeskWorld {
    TTempDir dir;
    TMailWorld world;
    TFixedClock clock;
    std::unique_ptr<TDesk> desk;

    // Makes a new bundle object over the same file on each call. The desk must exist by then, as
    // it becomes the owner, and the letters are read at once so that a caller can use index 0.
    std::unique_ptr<TMailBundle> Bundle() {
        auto b = std::make_unique<TMailBundle>(dir.File("bndl0.dat"), "Alpha", false, false,
                                               world.refs, nullptr, clock);
        b->SetOwner(desk.get());
        b->File().ReadAll();
        return b;
    }

    void Fill() {
        desk = std::make_unique<TDesk>(dir.Path(), world.refs, nullptr, clock);
        ASSERT_EQ(desk->Open(), TDesk::OpenResult::Opened);
        for (int i = 0; i < 3; ++i) {
            auto l = world.Letter(100 + i, "bob", "in" + std::to_string(i), world.alpha,
                                  LetterStatus::Received);
            ASSERT_TRUE(desk->FileReceived(l));
        }
        auto a = world.Letter(200, "bob", "out-a", world.alpha);
        auto b = world.Letter(201, "carol", "out-b", world.beta);
        ASSERT_TRUE(desk->AddToOutBox(a));
        ASSERT_TRUE(desk->AddToOutBox(b));
        ASSERT_GE(desk->CreateFolder("Work"), 0);
        for (int i = 0; i < 2; ++i) {
            auto l = world.Letter(300 + i, "bob", "work" + std::to_string(i), world.alpha,
                                  LetterStatus::Received);
            ASSERT_TRUE(desk->FileReceived(l));
            ASSERT_TRUE(desk->MoveLetter(desk->InBox(), desk->InBox().Count() - 1,
                                         *desk->FolderNamed("Work")));
        }
        for (int i = 0; i < 2; ++i) {
            auto l = world.Letter(400 + i, "carol", "desk" + std::to_string(i), world.beta);
            ASSERT_NE(desk->AddToDesktopLetters(l), nullptr);
        }
        auto bundle = Bundle();
        auto p = world.Letter(500, "bob", "pending", world.alpha);
        ASSERT_GE(bundle->AddLetter(p), 0);
        // Closing gives up the lock, which lets Counts() or Reopen() open the directory. Until
        // Reopen() runs, desk is null.
        desk.reset();
    }

    // The desk the operation runs on reads the files afresh, as a new run would.
    void Reopen() {
        desk = std::make_unique<TDesk>(dir.Path(), world.refs, nullptr, clock);
        ASSERT_EQ(desk->Open(), TDesk::OpenResult::Opened);
        // The cases address letters by index, so the boxes are read in full here, before a fault
        // hook is set.
        for (TLetterFile* box : {&desk->InBox(), &desk->OutBox(), desk->FolderNamed("Work")})
            desk->List(*box);
    }
};

// run gets a filled and reopened world and returns true only if the operation reports success. A
// false is held to mean that no file has changed.
struct TDeskCase {
    const char* name;
    std::function<bool(TDeskWorld&)> run;
};

void PrintTo(const TDeskCase& c, std::ostream* os) {
    *os << c.name;
}

// A case added here must succeed without faults, issue at least one write and alter at least one
// file, or the test rejects it. Indices refer to the filled world: 0 to 2 in the In Box, 0 and 1
// in Work and on the desktop.
const TDeskCase kCases[] = {
    {"file-received",
     [](TDeskWorld& w) {
         auto l = w.world.Letter(600, "bob", "new", w.world.alpha, LetterStatus::Received);
         return w.desk->FileReceived(l);
     }},
    {"desktop-letter-to-out-box",
     [](TDeskWorld& w) { return w.desk->DesktopToOutBox(w.desk->Desktop().Letters().At(0)); }},
    {"desktop-letter-to-folder",
     [](TDeskWorld& w) {
         return w.desk->DesktopToFolder(w.desk->Desktop().Letters().At(1),
                                        *w.desk->FolderNamed("Work"));
     }},
    {"delete-desktop-letter",
     [](TDeskWorld& w) { return w.desk->DeleteDesktopLetter(w.desk->Desktop().Letters().At(0)); }},
    {"new-desktop-letter",
     [](TDeskWorld& w) {
         auto l = w.world.Letter(700, "bob", "draft", w.world.alpha);
         return w.desk->AddToDesktopLetters(l) != nullptr;
     }},
    {"save-desktop-letters",
     [](TDeskWorld& w) {
         w.desk->Desktop().Letters().At(0).SetSubject("edited");
         return w.desk->SaveDesktopLetters();
     }},
    {"in-box-letter-to-desktop",
     [](TDeskWorld& w) { return w.desk->ToDesktop(w.desk->InBox(), 1) != nullptr; }},
    {"move-middle-letter-to-folder",
     [](TDeskWorld& w) {
         return w.desk->MoveLetter(w.desk->InBox(), 1, *w.desk->FolderNamed("Work"));
     }},
    {"move-last-letter-to-folder",
     [](TDeskWorld& w) {
         return w.desk->MoveLetter(w.desk->InBox(), 2, *w.desk->FolderNamed("Work"));
     }},
    {"move-folder-letter-to-in-box",
     [](TDeskWorld& w) {
         return w.desk->MoveLetter(*w.desk->FolderNamed("Work"), 0, w.desk->InBox());
     }},
    {"copy-letter-to-folder",
     [](TDeskWorld& w) {
         return w.desk->CopyLetter(w.desk->InBox(), 0, *w.desk->FolderNamed("Work"));
     }},
    {"delete-middle-letter",
     [](TDeskWorld& w) { return w.desk->DeleteLetter(w.desk->InBox(), 1); }},
    {"create-folder", [](TDeskWorld& w) { return w.desk->CreateFolder("Home") >= 0; }},
    {"rename-folder", [](TDeskWorld& w) { return w.desk->RenameFolder("Work", "Job"); }},
    {"delete-folder", [](TDeskWorld& w) { return w.desk->DeleteFolder("Work"); }},
    {"gather-delivery-bundle",
     [](TDeskWorld& w) {
         auto bundle = w.Bundle();
         int alpha = w.world.postOffice.IdOf(w.world.alpha);
         // The Out Box holds one letter for each service and the filter accepts just Alpha's id,
         // so exactly one letter is gathered.
         return w.desk->GatherBundle(*bundle, [&](uint16_t id) { return id == alpha; }) == 1;
     }},
    {"delivered-letter-to-in-box",
     [](TDeskWorld& w) {
         auto bundle = w.Bundle();
         return w.desk->RecordDelivery(*bundle, bundle->File().HandleAt(0), true) ==
                TMailBundle::Outcome::Delivered;
     }},
    {"failed-delivery-stays-pending",
     [](TDeskWorld& w) {
         auto bundle = w.Bundle();
         // Retry is the success value here: the delivery failed, but recording that is an
         // operation of its own and must alter a file.
         return w.desk->RecordDelivery(*bundle, bundle->File().HandleAt(0), false) ==
                TMailBundle::Outcome::Retry;
     }},
    {"bundle-letter-to-desktop",
     [](TDeskWorld& w) {
         auto bundle = w.Bundle();
         return w.desk->BundleToDesktop(*bundle, 0) != nullptr;
     }},
    {"closed-bundle-back-to-out-box",
     [](TDeskWorld& w) {
         auto bundle = w.Bundle();
         return bundle->Close() == 0;
     }},
};

class DeskOperation : public ::testing::TestWithParam<TDeskCase> {
  protected:
    void SetUp() override { RegisterLetterStreamables(); }
};

// Each operation with a failure at each of its writes: afterwards every file is byte-identical to
// before, or the operation completed; either way a fresh desk reads every box.
TEST_P(DeskOperation, CompletesOrLeavesEveryFileAsItWas) {
    const TDeskCase& c = GetParam();
    std::map<std::string, size_t> before, after;
    int writes = 0;
    {
        TDeskWorld w;
        w.Fill();
        before = Counts(w.dir, w.world.refs);
        TSnapshot old = Snapshot(w.dir);
        w.Reopen();
        // Set after Reopen(), so write 0 is the first write of the operation and not one made
        // while opening.
        TWriteFaults faults;
        ASSERT_TRUE(c.run(w));
        writes = faults.seen;
        w.desk.reset();
        ASSERT_NE(Snapshot(w.dir), old) << "the operation changed no file";
        after = Counts(w.dir, w.world.refs);
    }
    ASSERT_GT(writes, 0);
    // An operation with three writes runs four times in all: once clean, then with write 0, 1 and
    // 2 failing. Each run gets its own world, so none inherits files from a failed one.
    for (int k = 0; k < writes; ++k) {
        SCOPED_TRACE("failing write " + std::to_string(k) + " of " + std::to_string(writes));
        TDeskWorld w;
        w.Fill();
        TSnapshot old = Snapshot(w.dir);
        w.Reopen();
        bool done;
        {
            // The inner block removes the hook before the desk closes and the checks open another,
            // so the fault can hit only the operation.
            TWriteFaults faults;
            faults.failAt = k;
            done = c.run(w);
        }
        w.desk.reset();
        // Success despite the failed write is allowed. It is then judged by the letter counts of
        // the clean run, not by bytes.
        if (done) {
            EXPECT_EQ(Counts(w.dir, w.world.refs), after);
        } else {
            EXPECT_EQ(Snapshot(w.dir), old);
            EXPECT_EQ(Counts(w.dir, w.world.refs), before);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DeskOperation, ::testing::ValuesIn(kCases), [](const auto& info) {
    // Test names may hold only letters, digits and underscores, so move-last-letter-to-folder
    // becomes move_last_letter_to_folder.
    std::string n = info.param.name;
    std::replace(n.begin(), n.end(), '-', '_');
    return n;
});

// What the views hear, in order, for a move.
struct TRecorder final : IDeskObserver {
    std::vector<std::string> heard;
    void LetterAdded(TLetterFile& box, size_t i) override {
        heard.push_back("added " + box.Name() + " " + std::to_string(i));
    }
    void LetterRemoved(TLetterFile& box, size_t i) override {
        heard.push_back("removed " + box.Name() + " " + std::to_string(i));
    }
    void LetterMoved(TLetterFile& from, TLetterFile& to, size_t) override {
        heard.push_back("moved " + from.Name() + " -> " + to.Name());
    }
    void BoxRenamed(TLetterFile& box) override { heard.push_back("renamed " + box.Name()); }
};

TEST(Desk, ObserversHearChangesOnlyOnceTheyAreOnDisk) {
    RegisterLetterStreamables();
    TDeskWorld w;
    w.Fill();
    w.Reopen();
    TRecorder r;
    w.desk->AddObserver(&r);
    ASSERT_TRUE(w.desk->MoveLetter(w.desk->InBox(), 0, *w.desk->FolderNamed("Work")));
    ASSERT_TRUE(w.desk->RenameFolder("Work", "Job"));
    {
        TWriteFaults faults;
        // The first write of the deletion fails, so the letter stays and the list below has no
        // second removal.
        faults.failAt = 0;
        EXPECT_FALSE(w.desk->DeleteLetter(w.desk->InBox(), 0));
    }
    // The letter is added to Work before it leaves the In Box, and the move is told last. Index 0
    // is reported though Work already held two letters, so an arrival need not be at the end.
    EXPECT_EQ(r.heard, (std::vector<std::string>{"added Work 0", "removed In Box 0",
                                                 "moved In Box -> Work", "renamed Job"}));
    // Two folders of one name could not be told apart.
    EXPECT_LT(w.desk->CreateFolder("Job"), 0);
    EXPECT_FALSE(w.desk->RenameFolder("Job", "Job"));
}

TEST(Desk, FilingDoesNotReadTheBox) {
    RegisterLetterStreamables();
    TDeskWorld w;
    w.Fill();
    TDesk desk(w.dir.Path(), w.world.refs, nullptr, w.clock);
    ASSERT_EQ(desk.Open(), TDesk::OpenResult::Opened);
    auto l = w.world.Letter(900, "bob", "late", w.world.alpha, LetterStatus::Received);
    ASSERT_TRUE(desk.FileReceived(l));
    EXPECT_FALSE(desk.Listed(desk.InBox()));
    // One is the letter just filed; the three on disk are unknown until List() reads them. The new
    // one is then not counted twice: 3 + 1 = 4.
    EXPECT_EQ(desk.InBox().Count(), 1u);
    desk.List(desk.InBox());
    EXPECT_EQ(desk.InBox().Count(), 4u);
}

TEST(DeskLock, ASecondDeskIsRefusedAndTheFirstKeepsWorking) {
    RegisterLetterStreamables();
    TTempDir dir;
    TMailWorld world;
    TDesk first(dir.Path(), world.refs, nullptr, SystemClock());
    ASSERT_EQ(first.Open(), TDesk::OpenResult::Opened);
    TDesk second(dir.Path(), world.refs, nullptr, SystemClock());
    EXPECT_EQ(second.Open(), TDesk::OpenResult::InUse);
    EXPECT_EQ(second.Lock().Holder(), ::getpid());
    std::string message = second.Lock().RefusalMessage();
    EXPECT_NE(message.find(dir.Path()), std::string::npos) << message;
    EXPECT_NE(message.find("process " + std::to_string(::getpid())), std::string::npos) << message;
    auto l = world.Letter(1, "bob", "s", world.alpha, LetterStatus::Received);
    EXPECT_FALSE(second.FileReceived(l));
    EXPECT_TRUE(first.FileReceived(l));
    EXPECT_FALSE(std::filesystem::exists(dir.File("letters.dat")));
}

TEST(DeskLock, ADeskWhoseHolderWasKilledIsFreeAgain) {
    RegisterLetterStreamables();
    TTempDir dir;
    TMailWorld world;
    // The child reports through this pipe once it has tried for the lock. Without the wait the
    // parent could open its desk first.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TDataDirLock lock(dir.Path());
        char ok = lock.Acquire() == TDataDirLock::Result::Acquired ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        // The child must not return into the test code, and it holds the lock until killed.
        // pause() ends when a signal handler returns, hence the loop.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    // With the parent's write end closed, a child that dies early gives end of file, so the check
    // fails instead of hanging.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, '1');
    TDesk desk(dir.Path(), world.refs, nullptr, SystemClock());
    EXPECT_EQ(desk.Open(), TDesk::OpenResult::InUse);
    EXPECT_EQ(desk.Lock().Holder(), child);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // SIGKILL lets no destructor run, so the lock has to fall with the process. waitpid() comes
    // first because kill() may return before the child is gone. The same desk object can try again
    // after a refusal.
    EXPECT_EQ(desk.Open(), TDesk::OpenResult::Opened);
}

}  // namespace
}  // namespace tarnel
