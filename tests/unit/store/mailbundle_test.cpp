/*
 * Runs a mail bundle through fill, call, delivery results and close, and checks the result on the
 * disk rather than in memory alone. The fixture builds a bundle over a file in a temporary
 * directory and gives it an owner whose boxes and desktop are real files too. A delivery result
 * makes the bundle pass the letter to that owner, which can refuse it; the tests then read the
 * files with fresh readers. The last test checks the desktop file by itself, without a bundle.
 */
#include "store/mailbundle.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/clock.h"
#include "store/bundleowner.h"
#include "store/desktopletterfile.h"
#include "store/letterstreamables.h"
#include "tests/support/mailfixture.h"
#include "tests/support/recordingmessagebox.h"
#include "tests/support/tempdir.h"

namespace tarnel {
namespace {

using test::TMailWorld;
using test::TRecordingMessageBox;
using test::TTempDir;

// Time stands still here, so a date stamped at delivery can be compared exactly with `now`.
struct TFixedClock final : IClock {
    uint32_t TickCount() const override { return 0; }
    uint32_t Now() const override { return now; }
    uint32_t now = 900000000;
};

// The boxes as letter files, the desktop as its file; a box can be made to refuse.
class TFileOwner final : public IBundleOwner {
  public:
    TFileOwner(const TTempDir& dir, const TMailRefs& refs)
        : inBox("In Box", dir.File("inbox.dat"), refs, nullptr),
          outBox("Out Box", dir.File("outbox.dat"), refs, nullptr),
          desktop(dir.File("letters.dat"), refs, nullptr) {
        inBox.ReadAll();
        outBox.ReadAll();
    }
    // A negative position from Add counts as a refusal. With refuseInBox set, Add isn't called at
    // all, so the letter stays with the caller, whose pointer is passed by reference.
    bool AddToInBox(std::unique_ptr<TLetter>& l) override {
        return !refuseInBox && inBox.Add(l) >= 0;
    }
    bool AddToOutBox(std::unique_ptr<TLetter>& l) override { return outBox.Add(l) >= 0; }
    // The desktop takes the letter first and is then written as a whole; true therefore means that
    // the save succeeded as well.
    bool AddToDesktop(std::unique_ptr<TLetter>& l) override {
        desktop.Add(std::move(l));
        return desktop.SaveFile() == 0;
    }
    void BundleChanged(TMailBundle& b) override { captions.push_back(b.Caption()); }
    void BundleEmptied(TMailBundle&) override { ++emptied; }

    TLetterFile inBox, outBox;
    TDesktopLetterFile desktop;
    bool refuseInBox = false;
    std::vector<std::string> captions;
    int emptied = 0;
};

class MailBundleTest : public ::testing::Test {
  protected:
    void SetUp() override { RegisterLetterStreamables(); }

    // Each bundle gets the number 3 and thus the same path, bndl3.dat. A second bundle made in one
    // test therefore reads, through ReadAll, the letters the first one left in the file.
    std::unique_ptr<TMailBundle> MakeBundle(bool toDesktop, bool discard = false) {
        auto b = std::make_unique<TMailBundle>(TMailBundle::PathFor(dir.Path(), 3), "Alpha",
                                               toDesktop, discard, world.refs, &box, clock);
        b->SetOwner(&owner);
        b->File().ReadAll();
        return b;
    }
    // The subjects s0, s1 and so on tell the letters apart once they have moved between files.
    std::vector<std::unique_ptr<TLetter>> Letters(int n) {
        std::vector<std::unique_ptr<TLetter>> v;
        for (int i = 0; i < n; ++i)
            v.push_back(world.Letter(100 + i, "Bob", "s" + std::to_string(i), world.alpha));
        return v;
    }
    // The letters a fresh reader finds in a file (read from a copy: reading compacts).
    std::vector<std::pair<std::string, LetterStatus>> Read(const std::string& name) {
        std::filesystem::copy_file(dir.File(name), dir.File("copy.dat"),
                                   std::filesystem::copy_options::overwrite_existing);
        TLetterFile f("x", dir.File("copy.dat"), world.refs, nullptr);
        f.ReadAll();
        std::vector<std::pair<std::string, LetterStatus>> out;
        for (size_t i = 0; i < f.Count(); ++i) {
            // Subject and status go into a pair of their own before Release; the loaded letter is
            // not used after that.
            TLetter* l = f.Load(f.HandleAt(i));
            out.emplace_back(l->Subject(), l->Status());
            f.Release(f.HandleAt(i));
        }
        return out;
    }

    TTempDir dir;
    TMailWorld world;
    TRecordingMessageBox box;
    TFixedClock clock;
    // Declared last because its constructor uses dir and world.refs: members are built in the
    // order of declaration and destroyed in reverse, so the owner's files go before the directory
    // does.
    TFileOwner owner{dir, world.refs};
};

// Follows three letters: s0 is delivered, s1 fails, s2 is delivered, and closing returns s1 to the
// out box.
TEST_F(MailBundleTest, FullLifeDeliverTwoFailOneCloseOnTheFiles) {
    auto b = MakeBundle(false);
    auto source = Letters(3);
    EXPECT_EQ(b->Fill(source), 3u);
    // Fill takes the letters over and leaves the caller's vector empty.
    EXPECT_TRUE(source.empty());
    EXPECT_EQ(dir.File("bndl3.dat"), b->File().Path());
    EXPECT_EQ(Read("bndl3.dat").size(), 3u);
    EXPECT_EQ(Read("bndl3.dat")[0].second, LetterStatus::Pending);
    b->StartCall();

    const TLetterHandle* first = &b->File().HandleAt(0);
    EXPECT_EQ(b->DeliveryResult(*first, true), TMailBundle::Outcome::Delivered);
    EXPECT_EQ(b->DeliveryResult(b->File().HandleAt(0), false), TMailBundle::Outcome::Retry);
    EXPECT_EQ(b->DeliveryResult(*first, true), TMailBundle::Outcome::NotHere);
    ASSERT_EQ(b->Count(), 2u);
    // s1 failed and is Pending again; s2 waits.
    auto inBundle = Read("bndl3.dat");
    ASSERT_EQ(inBundle.size(), 2u);
    for (const auto& [subject, status] : inBundle)
        EXPECT_EQ(status, LetterStatus::Pending) << subject;
    // With s0 gone the bundle holds s1 and s2, so the last position is 1 and this result is for
    // s2. The failed s1 is the one left, as the out box shows below.
    EXPECT_EQ(b->DeliveryResult(b->File().HandleAt(b->File().Count() - 1), true),
              TMailBundle::Outcome::Delivered);

    auto in = Read("inbox.dat");
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].second, LetterStatus::Sent);
    EXPECT_EQ(owner.inBox.HandleAt(0).Date(), clock.now);  // the delivery time
    // Three letters less two delivered leave one, and the caption follows the count.
    EXPECT_EQ(owner.captions.back(), "Alpha: (1)");

    EXPECT_EQ(b->Close(), 0u);
    EXPECT_EQ(b->Count(), 0u);
    auto out = Read("outbox.dat");
    ASSERT_EQ(out.size(), 1u);
    // Pending holds only inside the bundle: a letter that returns to the out box is New, ready for
    // another try.
    EXPECT_EQ(out[0], std::make_pair(std::string("s1"), LetterStatus::New));
    // The file can go only now that Close has emptied the bundle; the test with the refusing in
    // box shows the opposite case.
    EXPECT_TRUE(b->RemoveFile());
    EXPECT_FALSE(std::filesystem::exists(dir.File("bndl3.dat")));
}

TEST_F(MailBundleTest, DiscardDropsDeliveredLettersAndTheLastOneEmptiesTheBundle) {
    auto b = MakeBundle(false, true);
    auto source = Letters(1);
    b->Fill(source);
    EXPECT_EQ(b->DeliveryResult(b->File().HandleAt(0), true), TMailBundle::Outcome::Discarded);
    // The single letter was also the last one, so the owner hears of the empty bundle exactly
    // once.
    EXPECT_EQ(owner.emptied, 1);
    EXPECT_TRUE(Read("inbox.dat").empty());
    EXPECT_EQ(dir.Read("bndl3.dat"), "");
}

TEST_F(MailBundleTest, ALetterTheInBoxRefusesStaysInTheBundle) {
    auto b = MakeBundle(false);
    auto source = Letters(1);
    b->Fill(source);
    owner.refuseInBox = true;
    // The delivery itself succeeded, but without a taker the letter must not vanish: it is still
    // in the bundle's file, and RemoveFile refuses to delete that.
    EXPECT_EQ(b->DeliveryResult(b->File().HandleAt(0), true), TMailBundle::Outcome::Kept);
    EXPECT_EQ(Read("bndl3.dat").size(), 1u);
    EXPECT_FALSE(b->RemoveFile());
}

// With toDesktop set, Close gives the remaining letter to the desktop instead of the out box.
TEST_F(MailBundleTest, ASingleLetterBundleGoesBackToTheDesktopAsNew) {
    auto b = MakeBundle(true);
    auto source = Letters(1);
    b->Fill(source);
    b->StartCall();
    EXPECT_FALSE(b->ToDesktop(0));  // not while the call works on it
    b->DeliveryResult(b->File().HandleAt(0), false);
    EXPECT_EQ(b->Close(), 0u);
    // A second desktop object loads the file afresh, which proves that the letter was saved and
    // not just held in the owner's memory.
    TDesktopLetterFile desktop(dir.File("letters.dat"), world.refs, nullptr);
    ASSERT_TRUE(desktop.Load());
    ASSERT_EQ(desktop.Count(), 1u);
    EXPECT_EQ(desktop.LetterAtPosition(0)->Status(), LetterStatus::New);
    EXPECT_EQ(desktop.PositionOf(desktop.LetterAtPosition(0)), 0);
}

TEST_F(MailBundleTest, ARestoredBundleGivesLettersToTheDesktopOneByOne) {
    {
        auto b = MakeBundle(false);
        auto source = Letters(2);
        b->Fill(source);
        b->StartCall();
    }  // the program ended during the call
    auto b = MakeBundle(false);
    // This bundle has had no StartCall of its own; its letters come from the file that the first
    // bundle left without Close.
    b->SetRestored(true);
    ASSERT_EQ(b->Count(), 2u);
    EXPECT_TRUE(b->ToDesktop(0));
    EXPECT_EQ(owner.desktop.Count(), 1u);
    EXPECT_EQ(owner.desktop.LetterAtPosition(0)->Status(), LetterStatus::New);
    EXPECT_EQ(Read("bndl3.dat").size(), 1u);
}

TEST(DesktopLetterFile, EmptyDesktopStillWritesACollectionFrameAndRemovalIsByIdentity) {
    RegisterLetterStreamables();
    TTempDir dir;
    TMailWorld world;
    TDesktopLetterFile d(dir.File("letters.dat"), world.refs, nullptr);
    ASSERT_EQ(d.SaveFile(), 0);
    // The length 22 must be given because the expected bytes include zeros, at which a string
    // built from a plain literal would end.
    EXPECT_EQ(dir.Read("letters.dat"), std::string("\x10[\x0cTCollTLetter\x08\0\0\0\0\0]", 22));

    auto a = world.Letter(1, "Bob", "same", world.alpha);
    auto b = std::make_unique<TLetter>(*a);  // equal, but another letter
    // Kept before the move below empties b. The letter itself stays at this address, since only
    // its ownership moves.
    TLetter* pb = b.get();
    d.Add(std::move(a));
    d.Add(std::move(b));
    // The equal letter a is at position 0, so a comparison by content would answer 0 instead of 1.
    EXPECT_EQ(d.PositionOf(pb), 1);
    auto taken = d.Take(*pb);
    // `taken` keeps the letter alive, so pb can still be used to ask for a letter the desktop no
    // longer has: the position is then -1 and Take returns null.
    EXPECT_EQ(taken.get(), pb);
    EXPECT_EQ(d.Count(), 1u);
    EXPECT_EQ(d.PositionOf(pb), -1);
    EXPECT_EQ(d.Take(*pb), nullptr);
}

}  // namespace
}  // namespace tarnel
