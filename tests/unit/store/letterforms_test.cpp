// The three stored forms of a letter, byte for byte against vectors written by hand from the
// layouts, and how references that no longer resolve are read.
#include <gtest/gtest.h>

#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/mailrefs.h"
#include "postoffice/streamables.h"
#include "store/colltletter.h"
#include "store/letter.h"
#include "store/letterstreamables.h"
#include "support/recordingmessagebox.h"

namespace tarnel {
namespace {

using namespace std::string_literals;

// Low byte first, whatever the byte order of the machine, so W(5000), which is 0x1388, gives the
// bytes 88 13.
std::string W(uint16_t v) {
    return {char(v & 0xFF), char(v >> 8)};
}
// The low word goes first, so together with W all four bytes run from lowest to highest:
// L(0x80000001) gives 01 00 00 80.
std::string L(uint32_t v) {
    return W(uint16_t(v & 0xFFFF)) + W(uint16_t(v >> 16));
}
// A two-byte length, then the characters: "to@x" becomes 04 00 and four letters. Don't pass an
// empty string, because the result would equal kAbsent; a stored empty string has the length word
// 0xFFFF instead.
std::string Str(const std::string& s) {
    return W(uint16_t(s.size())) + s;
}
// Class names in the stream form take a one-byte length, unlike the two-byte one of Str, so
// "TLetter" fills 8 bytes.
std::string Name(const std::string& s) {
    return std::string(1, char(s.size())) + s;
}
const std::string kAbsent = W(0);
// The top bit is set, so a date handled as a signed 32-bit number anywhere on the way would turn
// negative.
constexpr uint32_t kAfter2038 = 0x80000001u;  // 2038-01-19 03:14:09 UTC

class LetterFormsTest : public ::testing::Test {
  protected:
    // The services must be added before the persons, since Fido() fetches the second service by
    // position and the persons are built with that pointer.
    void SetUp() override {
        RegisterPostOfficeStreamables();
        RegisterLetterStreamables();
        postOffice.Add(std::make_unique<TInfoServ>("CompuServe"));
        postOffice.Add(std::make_unique<TInfoServ>("Fido"));  // id 1
        // Removing the first of three gives the survivors ids that differ from their positions.
        book.Add(std::make_unique<TPerson>("Gone", "gone@x", nullptr));
        book.Add(std::make_unique<TPerson>("Ann", "ann@fido", Fido()));
        book.Add(std::make_unique<TPerson>("Bob", "bob@fido", Fido()));  // id 2, position 2
        // With id and position now different, a writer that stored Bob's position would produce
        // W(1) where the expected bytes have W(2).
        book.Remove(book.At(0));                                         // Bob: position 1, id 2
    }
    TInfoServ* Fido() { return postOffice.At(1); }
    TPerson* Bob() { return book.FindByName("Bob"); }

    // Received from Bob (linked), to a literal address without a name, via Fido, no subject.
    std::unique_ptr<TLetter> Sample() {
        auto l = std::make_unique<TLetter>();
        l->SetStatus(LetterStatus::Received);
        l->SetDate(kAfter2038);
        // The name matches a person in the book, so this entry is linked. "to@x" below matches
        // nobody and stays literal, which gives each form one entry of either kind.
        l->SetEntry(0, "Bob", std::nullopt, Fido(), &book);
        l->SetEntry(1, "to@x", std::nullopt, Fido(), &book);
        l->SetText("Hi\r\n"s);
        return l;
    }

    TIdxCollTInfoServ postOffice;
    TIdxCollTPerson book;
    // Holds the addresses of the two collections above, so it is declared after them.
    TMailRefs refs{&postOffice, &book};
    test::TRecordingMessageBox box;
};

// The seven bytes that open a letter in all three forms: format byte, status (Received is 1) and
// date.
const std::string kHead = "\x10"s + W(1) + L(kAfter2038);
const std::string kTail = kAbsent + Str("Hi\r\n");
// The zero word after the format byte marks an entry without a link, so address and name follow as
// strings. A linked entry has 1 there, then the person's id.
const std::string kLiteralTo = "\x10"s + W(0) + Str("to@x") + kAbsent;

TEST_F(LetterFormsTest, StreamFormBytes) {
    ASSERT_EQ(book.IdOf(Bob()), 2);
    auto l = Sample();
    TPStreamOut os;
    os.SetContext(&refs);
    os.WritePointer(l.get());
    // Each object is framed by \x02[ and ], with its class name first. The address collection is
    // nested in the letter and each entry in the collection; the service id W(1) comes after the
    // collection closes, followed by subject and text.
    std::string expect = "\x02[" + Name("TLetter") + kHead + "\x10" + "\x02[" +
                         Name("TCollTSAddr") + W(4) + W(0) + W(2) + "\x02[" + Name("TSAddr") +
                         "\x10" + W(1) + W(2) + "]" + "\x02[" + Name("TSAddr") + kLiteralTo + "]" +
                         "]" + W(1) + kTail + "]";
    EXPECT_EQ(std::string(os.Bytes().begin(), os.Bytes().end()), expect);

    // Reading starts from the handwritten bytes rather than the writer's output, so an error
    // shared by writer and reader can't cancel itself out.
    TPStreamIn is(std::vector<uint8_t>(expect.begin(), expect.end()), &box);
    is.SetContext(&refs);
    std::unique_ptr<TLetter> back = is.ReadOwned<TLetter>();
    ASSERT_TRUE(back && is.Good());
    EXPECT_TRUE(*back == *l);
    EXPECT_EQ(back->Addresses().Entry(0).Person(), Bob());
    EXPECT_EQ(back->Date(), kAfter2038);
    EXPECT_FALSE(back->StoredSubject().has_value());
}

TEST_F(LetterFormsTest, FolderFormBytes) {
    auto l = Sample();
    TBinOut os;
    l->WriteFolder(os, refs);
    // The same fields as in the stream form but without frames or class names: two entries, the
    // first linked to person id 2, then service id 1, subject and text.
    std::string expect = kHead + "\x10" + W(2) + "\x10" + W(1) + W(2) + kLiteralTo + W(1) + kTail;
    EXPECT_EQ(std::string(os.Bytes().begin(), os.Bytes().end()), expect);

    TBinIn is(std::vector<uint8_t>(expect.begin(), expect.end()));
    TLetter back;
    back.ReadFolder(is, refs, &box);
    EXPECT_TRUE(is.Good());
    EXPECT_TRUE(back == *l);
}

TEST_F(LetterFormsTest, BackupFormBytesAndRelinking) {
    auto l = Sample();
    TBinOut os;
    l->WriteBackup(os);
    // No ids appear here. The service is stored by name and ahead of the entries, and linked Bob
    // is spelled out with a zero link word, his address and his name.
    std::string expect = kHead + "\x10" + Str("Fido") + W(2) + "\x10" + W(0) + Str("bob@fido") +
                         Str("Bob") + kLiteralTo + kTail;
    EXPECT_EQ(std::string(os.Bytes().begin(), os.Bytes().end()), expect);

    TBinIn is(std::vector<uint8_t>(expect.begin(), expect.end()));
    TLetter back;
    back.ReadBackup(is, refs, &box);
    EXPECT_TRUE(is.Good());
    EXPECT_EQ(back.Addresses().Service(), Fido());
    // Looked up by its address within the letter's service: linked again.
    EXPECT_EQ(back.Addresses().Entry(0).Person(), Bob());
    EXPECT_FALSE(back.Addresses().IsLinked(1));
}

// Ids 2 and 1 resolve to nothing in the empty collections. That is not corruption: the stream
// stays good, and the entry reads as an empty address shown as "Nobody".
TEST_F(LetterFormsTest, VanishedPersonAndServiceReadAsNobodyAndNone) {
    auto l = Sample();
    TBinOut os;
    l->WriteFolder(os, refs);
    TIdxCollTInfoServ otherPostOffice;
    TIdxCollTPerson otherBook;
    TMailRefs elsewhere(&otherPostOffice, &otherBook);
    TBinIn is(os.TakeBytes());
    TLetter back;
    back.ReadFolder(is, elsewhere, &box);
    ASSERT_TRUE(is.Good());
    EXPECT_EQ(back.Addresses().Address(0), "");
    EXPECT_EQ(back.Addresses().DisplayName(0), "Nobody");
    EXPECT_EQ(back.Addresses().Service(), nullptr);
}

TEST_F(LetterFormsTest, BadFormatBytesStopWithTheFormsMessage) {
    // Each case spoils one thing: the letter's format byte, the address format byte, an entry's
    // format byte, or the count, which claims 5000 entries with two bytes left. The zero byte
    // needs the s suffix, since a plain literal would end at it and add nothing.
    struct Case {
        const char* name;
        LetterForm form;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"folder-letter", LetterForm::Folder, "\x11" + kHead.substr(1),
         "Corrupt Folder File (folder??.dat)"},
        {"folder-address", LetterForm::Folder, kHead + "\x20" + W(0),
         "Corrupt Folder File (folder??.dat)"},
        {"backup-entry", LetterForm::Backup,
         kHead + "\x10" + kAbsent + W(1) + "\x00"s + W(0) + Str("a") + Str("b"),
         "Backup File is Corrupt"},
        {"folder-count-past-the-end", LetterForm::Folder, kHead + "\x10" + W(5000) + W(0),
         "Corrupt Folder File (folder??.dat)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The box is shared by all cases, and the check below expects exactly one message from
        // each.
        box.shown.clear();
        TBinIn is(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        TLetter back;
        if (c.form == LetterForm::Folder)
            back.ReadFolder(is, refs, &box);
        else
            back.ReadBackup(is, refs, &box);
        EXPECT_FALSE(is.Good());
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, c.message);
        EXPECT_EQ(box.shown[0].caption, "Warning:");
    }
}

TEST_F(LetterFormsTest, DesktopLettersKeepWhatWasReadBeforeADamagedLetter) {
    TCollTLetter letters;
    letters.Add(Sample());
    letters.Add(Sample());
    TPStreamOut os;
    os.SetContext(&refs);
    os.WriteFormatByte();
    os.WriteObject(letters);
    std::vector<uint8_t> bytes = os.TakeBytes();
    // The second letter's format byte: after the first letter's frame.
    std::string s(bytes.begin(), bytes.end());
    // The inner search finds the first letter's frame, and the outer one starts a byte later to
    // find the second. The length byte inside Name keeps the longer class name TCollTLetter from
    // matching.
    size_t second = s.find("[" + Name("TLetter"), s.find("[" + Name("TLetter")) + 1);
    // Skips the bracket (1) and the length byte with "TLetter" (8) to land on the format byte,
    // turning 0x10 into 0x11.
    bytes[second + 1 + 8] = 0x11;
    TPStreamIn is(std::move(bytes), &box);
    is.SetContext(&refs);
    is.ReadFormatByte();
    TCollTLetter back;
    // The read as a whole fails, yet the collection keeps the first letter, which was complete
    // before the damage.
    EXPECT_FALSE(is.ReadObject(back));
    EXPECT_EQ(back.Count(), 1u);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, "Corrupt Desktop Letter File (letters.dat)");
}

TEST_F(LetterFormsTest, AbsentAndEmptyStringsStayApart) {
    TLetter l;
    l.SetSubject("");
    TBinOut os;
    l.WriteFolder(os, refs);
    std::string bytes(os.Bytes().begin(), os.Bytes().end());
    // The last four bytes are the two length words: 0xFFFF for the subject set to an empty string,
    // 0 for the text that was never set. Neither is followed by characters.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), W(0xFFFF) + W(0));
    TBinIn is(os.TakeBytes());
    TLetter back;
    back.ReadFolder(is, refs, &box);
    ASSERT_TRUE(back.StoredSubject().has_value());
    EXPECT_EQ(*back.StoredSubject(), "");
    EXPECT_FALSE(back.StoredText().has_value());
}

}  // namespace
}  // namespace tarnel
