/*
 * Exercises the address book: how entries show themselves, how the book loads from and saves to
 * its collection file, how names and addresses are looked up, and when a letter's sender may be
 * taken over as an entry. Entries point at services held by the fixture's post office, and a load
 * resolves the service names in the file against that same collection, so the tests compare plain
 * pointers. File tests feed bytes spelled by hand and compare saved bytes, which ties reader and
 * writer to the layout rather than merely to each other.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "postoffice/addressbookfile.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/streamables.h"
#include "store/letter.h"
#include "support/recordingmessagebox.h"
#include "support/tempdir.h"
#include "unit/postoffice/bytes.h"

namespace tarnel {
namespace {

using test::CollectionFile;
using test::Short;
using test::Word;

// Spells one entry: a bracket, the class name, one version byte, three strings, a bracket. Each
// string has a one-byte length before it, so name "Bob" becomes 03 followed by the three letters,
// and no string may pass 255 bytes.
std::string PersonFrame(uint8_t version, const std::string& name, const std::string& address,
                        const std::string& service) {
    return "[" + Short("TPerson") + std::string(1, char(version)) + Short(name) + Short(address) +
           Short(service) + "]";
}

class AddressBookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterPostOfficeStreamables();
        postOffice.Add(std::make_unique<TInfoServ>("CompuServe"));
        postOffice.Add(std::make_unique<TInfoServ>("Fido"));
    }
    // Both accessors rely on the order of the Add calls in SetUp. The pointers are borrowed; the
    // post office keeps the services, and the books local to each test go away before it does.
    TInfoServ* Cis() { return postOffice.At(0); }
    TInfoServ* Fido() { return postOffice.At(1); }

    TIdxCollTInfoServ postOffice;
    test::TTempDir dir;
    test::TRecordingMessageBox box;
};

TEST_F(AddressBookTest, EntriesStripSpacesAndShowTheirService) {
    TPerson bob("  Bob  ", " bob@cis ", Cis());
    EXPECT_EQ(bob.Name(), "Bob");
    EXPECT_EQ(bob.Address(), "bob@cis");
    EXPECT_EQ(bob.DisplayText(), "Bob [CompuServe]");
    TPerson nowhere("Bob", "b", nullptr);
    EXPECT_EQ(nowhere.DisplayText(), "Bob [nowhere]");
    // A missing address empties the name as well, even though "Bob" was given.
    TPerson half("Bob", std::nullopt, Cis());
    EXPECT_EQ(half.Name(), "");
}

TEST_F(AddressBookTest, FileReadsByHandWrittenBytesAndRoundTrips) {
    // Ids 0 and 2 for two entries, as left after a removal; "--" and an unknown service give none.
    std::string table = test::IdentityIdTable();
    // Each table slot is a two-byte word, so byte offset 2 is slot 1 and offset 4 is slot 2.
    // Swapping their ids keeps every id unique while making id differ from position: the member at
    // 1 has id 2 and the member at 2 has id 1.
    table.replace(2, 2, Word(2));
    table.replace(4, 2, Word(1));
    std::string members = PersonFrame(0x10, "Bob", "bob@cis", "CompuServe") +
                          PersonFrame(0x10, "Ann", "ann@x", "--") +
                          PersonFrame(0x10, "Cy", "cy@y", "Gone");
    dir.Write("addrbook.dat", CollectionFile("TIdxCollTPerson", 3, members, table));
    TIdxCollTPerson book;
    ASSERT_TRUE(LoadAddressBook(book, dir.File("addrbook.dat"), &postOffice, &box));
    ASSERT_EQ(book.Count(), 3u);
    EXPECT_EQ(book.At(0)->Service(), Cis());
    EXPECT_EQ(book.At(1)->DisplayText(), "Ann [nowhere]");
    EXPECT_EQ(book.At(2)->Service(), nullptr);
    EXPECT_EQ(book.IdOf(book.At(1)), 2);
    EXPECT_EQ(book.FindById(1), book.At(2));

    ASSERT_EQ(SaveAddressBook(book, dir.File("addrbook.dat"), &box), 0);
    // The table must come back unchanged. The one difference from the input is Cy's service: an
    // unresolved "Gone" became null on loading, and null is written as "--".
    std::string expect = CollectionFile("TIdxCollTPerson", 3,
                                        PersonFrame(0x10, "Bob", "bob@cis", "CompuServe") +
                                            PersonFrame(0x10, "Ann", "ann@x", "--") +
                                            PersonFrame(0x10, "Cy", "cy@y", "--"),
                                        table);
    EXPECT_EQ(dir.Read("addrbook.dat"), expect);
}

TEST_F(AddressBookTest, BadEntryVersionStopsTheLoad) {
    // The version must match exactly here: 0x11 is refused where 0x10 is read. Entries before the
    // bad one stay in the book although the load reports failure.
    std::string members = PersonFrame(0x10, "Bob", "b", "--") + PersonFrame(0x11, "X", "x", "--");
    dir.Write("addrbook.dat", CollectionFile("TIdxCollTPerson", 2, members));
    TIdxCollTPerson book;
    EXPECT_FALSE(LoadAddressBook(book, dir.File("addrbook.dat"), &postOffice, &box));
    EXPECT_EQ(book.Count(), 1u);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, "Corrupt Addressbook File (addrbook.dat)");
}

TEST_F(AddressBookTest, LookupsNameCheckAndServiceRefresh) {
    TIdxCollTPerson book;
    book.Add(std::make_unique<TPerson>("Bob", "bob@cis", Cis()));
    book.Add(std::make_unique<TPerson>("Bobby", "bobby@fido", Fido()));
    book.Add(std::make_unique<TPerson>("Ann", "ann@cis", Cis()));

    EXPECT_EQ(book.FindByNameOrAddress("ann@cis"), book.At(2));
    EXPECT_EQ(book.FindByNameOrAddress("ann@cis", Fido()), nullptr);
    // Neither the name "Bob" nor the longer "Bobby" answers to "bob": a lookup compares the whole
    // text and its case.
    EXPECT_EQ(book.FindByNameOrAddress("bob"), nullptr);
    EXPECT_TRUE(book.UsesService(Fido()));
    // The second argument is the entry that may keep the name. "Bob" is taken when asked for Ann,
    // but free when asked for Bob himself.
    EXPECT_FALSE(book.NameIsFree("Bob", book.At(2)));
    EXPECT_TRUE(book.NameIsFree("bob", book.At(2)));
    EXPECT_TRUE(book.NameIsFree("Bob", book.At(0)));

    Cis()->SetName("CIS");
    // Renaming the service alone leaves the entries' display text stale. The refresh rebuilds it
    // for entries of that service and returns old and new text in pairs, here for Bob and Ann but
    // not Bobby.
    auto changed = book.RefreshService(Cis());
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0].first, "Bob [CompuServe]");
    EXPECT_EQ(changed[0].second, "Bob [CIS]");
    EXPECT_EQ(book.At(1)->DisplayText(), "Bobby [Fido]");
}

TEST_F(AddressBookTest, GrabAddressRules) {
    TIdxCollTPerson book;
    book.Add(std::make_unique<TPerson>("Bob", "bob@cis", Cis()));
    struct FixedClock : IClock {
        uint32_t TickCount() const override { return 0; }
        uint32_t Now() const override { return 1000; }
    } clock;

    // The address is new to the book, but the name alone is enough to count as already existing.
    auto fromBob = TLetter::MakeReceived("someone@cis", "Bob", Cis(), &book, clock);
    EXPECT_EQ(CheckGrabAddress(*fromBob, book).check, GrabCheck::AlreadyExists);

    auto fromAnn = TLetter::MakeReceived("ann@cis", "Ann", Cis(), &book, clock);
    GrabResult ok = CheckGrabAddress(*fromAnn, book);
    ASSERT_EQ(ok.check, GrabCheck::Ok);
    EXPECT_EQ(ok.person->DisplayText(), "Ann [CompuServe]");
    EXPECT_EQ(ok.person->Address(), "ann@cis");

    TLetter draft;
    EXPECT_EQ(CheckGrabAddress(draft, book).check, GrabCheck::NotReceived);
    ShowGrabMessage(box, GrabCheck::NotReceived);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, "Can only grab addresses from recieved letters");
    EXPECT_EQ(box.shown[0].caption, "Error:");
}

}  // namespace
}  // namespace tarnel
