/*
 * Checks a letter on its own, without a desk: how entries link to people, which status changes are
 * allowed, the texts derived from its fields, replies and forwards, and loading text from files.
 * The fixture supplies two services, an address book with one person and a clock the test sets.
 * Most checks run from tables, with a new letter for each row so that no state carries over. File
 * loading is checked down to the byte, because line ends and size limits change what is stored.
 */
#include "store/letter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "platform/clock.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "store/desktopletters.h"
#include "store/letterview.h"
#include "support/tempdir.h"

namespace tarnel {
namespace {

using namespace std::string_literals;

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

struct FixedClock : IClock {
    uint32_t now = 0;
    uint32_t TickCount() const override { return 0; }
    uint32_t Now() const override { return now; }
};

// Local time is UTC for these tests, so that the dates below read the same everywhere.
class LetterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        postOffice.Add(std::make_unique<TInfoServ>("CompuServe"));
        postOffice.Add(std::make_unique<TInfoServ>("Fido"));
        book.Add(std::make_unique<TPerson>("Bob", "bob@cis", Cis()));
    }
    TInfoServ* Cis() { return postOffice.At(0); }
    TInfoServ* Fido() { return postOffice.At(1); }

    TIdxCollTInfoServ postOffice;
    TIdxCollTPerson book;
    FixedClock clock;
};

TEST_F(LetterTest, EntriesLinkByNameOrAddressWithinTheService) {
    // A link needs the exact name or address and the same service: Bob via Fido and bob in lower
    // case both stay unlinked. A linked entry shows the person's name, an unlinked one the name
    // passed in.
    struct Case {
        const char* who;
        bool fido;
        bool linked;
    } cases[] = {{"Bob", false, true},
                 {"bob@cis", false, true},
                 {"Bob", true, false},
                 {"bob", false, false}};
    for (const auto& c : cases) {
        TLetter l;
        l.SetEntry(1, c.who, "Robert", c.fido ? Fido() : Cis(), &book);
        EXPECT_EQ(l.Addresses().IsLinked(1), c.linked) << c.who << (c.fido ? " via Fido" : "");
        EXPECT_EQ(l.Addresses().DisplayName(1), c.linked ? "Bob" : "Robert");
    }
    TLetter l;
    // Setting entry 3 on an empty letter grows the list to four, and entry 2 in the gap reads as
    // Nobody. Without a name the address is displayed.
    l.SetEntry(3, "cc@x", std::nullopt, Cis(), &book);
    EXPECT_EQ(l.Addresses().Count(), 4u);
    EXPECT_EQ(l.Addresses().Address(2), "Nobody");
    EXPECT_EQ(l.Addresses().DisplayName(3), "cc@x");

    l.SetEntry(0, "Bob", std::nullopt, Cis(), &book);
    book.At(0)->SetAddress("new@cis");
    EXPECT_EQ(l.Addresses().Address(0), "new@cis");  // a linked entry follows its person
    // Unlinking returns how many entries it released and leaves them the person's current address,
    // not the one from when the link was made.
    EXPECT_EQ(l.Addresses().UnlinkPerson(book.At(0)), 1);
    EXPECT_FALSE(l.Addresses().IsLinked(0));
    EXPECT_EQ(l.Addresses().Address(0), "new@cis");
}

TEST_F(LetterTest, StatusTable) {
    using S = LetterStatus;
    const S all[] = {S::New, S::Received, S::Sent, S::Pending, S::Failed};
    // Five of the 25 pairs are allowed. Received and Sent lead nowhere, and changing to the status
    // already held is refused.
    auto allowed = [](S from, S to) {
        return (from == S::New && to == S::Pending) || (from == S::Pending && to == S::Failed) ||
               (from == S::Pending && to == S::Sent) || (from == S::Failed && to == S::New) ||
               (from == S::Failed && to == S::Pending);
    };
    for (S from : all) {
        for (S to : all) {
            TLetter l;
            // SetStatus() puts the letter in any starting state; the rules of the table apply to
            // ChangeStatus().
            l.SetStatus(from);
            l.SetDate(5);
            clock.now = 99;
            EXPECT_EQ(l.ChangeStatus(to, clock), allowed(from, to)) << int(from) << "->" << int(to);
            EXPECT_EQ(l.Status(), allowed(from, to) ? to : from);
            // Only the step to Sent stamps the clock's 99; otherwise the date stays 5.
            EXPECT_EQ(l.Date(), allowed(from, to) && to == S::Sent ? 99u : 5u);
        }
    }
}

TEST_F(LetterTest, QueueingTakesTheLetterOutOfItsEditor) {
    struct View : ILetterView {
        std::string log;
        bool editor = true;
        bool IsEditor() const override { return editor; }
        void CommitEdits() override { log += "commit "; }
        void Destroy() override { log += "destroy "; }
    } view;
    struct Desktop : IDesktopLetters {
        std::string log;
        void Remove(TLetter&) override { log += "remove "; }
        void Save() override { log += "save "; }
    } desktop;
    TLetter l;
    l.SetView(&view);
    ASSERT_TRUE(l.ChangeStatus(LetterStatus::Pending, clock, &desktop));
    // Edits are committed while the view still exists, and the letter is removed before the
    // desktop letters are saved, or the save would still include it. The view and the desktop keep
    // separate logs, so their order relative to each other is not checked.
    EXPECT_EQ(view.log, "commit destroy ");
    EXPECT_EQ(desktop.log, "remove save ");
    EXPECT_EQ(l.View(), nullptr);

    // A viewer (not an editor) is left alone, and so are the desktop letters.
    TLetter shown;
    View viewer;
    viewer.editor = false;
    shown.SetView(&viewer);
    Desktop untouched;
    ASSERT_TRUE(shown.ChangeStatus(LetterStatus::Pending, clock, &untouched));
    EXPECT_EQ(viewer.log + untouched.log, "");
}

TEST_F(LetterTest, DerivedTexts) {
    struct Case {
        // A plain number, so that a row can hold 9, which the window title reports as corrupt.
        uint16_t status;
        const char* list;
        const char* title;
        const char* sender;
        const char* recipient;
    } cases[] = {
        {1, "07/04/95 From: Ann   \"Hello\"", "Letter from: Ann", "Ann",
         "Corrupt: destination is owner"},
        {0, "07/04/95     To: Bob   \"Hello\"", "New letter to: Bob", "Corrupt: source is owner",
         "Bob"},
        {2, "07/04/95     To: Bob   \"Hello\"", "Letter to: Bob", "Corrupt: source is owner",
         "Bob"},
        {3, "PENDING:      To: Bob   \"Hello\"", "Letter to: Bob", "Corrupt: source is owner",
         "Bob"},
        {4, " FAILED:      To: Bob   \"Hello\"", "New letter to: Bob", "Corrupt: source is owner",
         "Bob"},
        {9, "07/04/95     To: Bob   \"Hello\"", "Corrupt Letter", "Corrupt Letter",
         "Corrupt Letter"},
    };
    for (const auto& c : cases) {
        TLetter l;
        l.SetStatus(static_cast<LetterStatus>(c.status));
        l.SetDate(804816000 + 3600);  // 1995-07-04 01:00 UTC
        l.SetSubject("Hello");
        l.SetEntry(0, "ann@x", "Ann", nullptr, nullptr);
        l.SetEntry(1, "bob@x", "Bob", nullptr, nullptr);
        EXPECT_EQ(l.ListLine(), c.list) << c.status;
        EXPECT_EQ(l.WindowTitle(), c.title) << c.status;
        EXPECT_EQ(l.SenderText(), c.sender) << c.status;
        EXPECT_EQ(l.RecipientText(), c.recipient) << c.status;
    }
    TLetter late;
    // As a signed 32-bit value this would be negative and fall before 1970.
    late.SetDate(0xF0000000u);  // 2097: unsigned seconds
    EXPECT_EQ(late.ListLine().substr(0, 8), "08/05/97");
}

TEST_F(LetterTest, HeaderBlock) {
    TLetter l;
    l.SetStatus(LetterStatus::Received);
    l.SetDate(804816000 + 13 * 3600 + 62);  // 1995-07-04 13:01:02 UTC
    l.SetEntry(0, "ann@x", "Ann", Fido(), nullptr);
    l.SetSubject("Hi");
    // The doubled CR before the first LF is reduced to one in the output, and an empty line is
    // added after the text.
    l.SetText("one\r\r\ntwo\r\n"s);
    std::ostringstream out;
    EXPECT_TRUE(l.WriteHeaderText(out));
    EXPECT_EQ(out.str(),
              "Date: 07/04/95 01:01:02 PM\r\nFrom: Ann (ann@x)\r\nVia: Fido\r\nSubject: Hi\r\n\r\n"
              "one\r\ntwo\r\n\r\n");
}

TEST_F(LetterTest, ReplySubjectsAndRecipients) {
    // An existing prefix is kept in upper or lower case, but only with its colon: Re x becomes Re:
    // Re x. A missing subject and an empty one both give the bare prefix, and R is shorter than
    // the prefix looked for.
    struct Case {
        std::optional<std::string> subject;
        const char* reply;
    } cases[] = {
        {std::nullopt, "Re: "}, {"Re: x", "Re: x"},   {"RE:x", "RE:x"}, {"rE: y", "rE: y"},
        {"Reply", "Re: Reply"}, {"Re x", "Re: Re x"}, {"", "Re: "},     {"R", "Re: R"},
    };
    for (const auto& c : cases) {
        TLetter l;
        if (c.subject) l.SetSubject(*c.subject);
        EXPECT_EQ(l.MakeReply(&book)->Subject(), c.reply) << c.subject.value_or("(none)");
    }
    // The three entries are set without the book and so start unlinked. The reply takes entry 0 as
    // its recipient in entry 1, looks it up in the book and drops the third entry, which leaves
    // two.
    TLetter received;
    received.SetStatus(LetterStatus::Received);
    received.SetEntry(0, "bob@cis", "Bob", Cis(), nullptr);
    received.SetEntry(1, "me@cis", "Me", Cis(), nullptr);
    received.SetEntry(2, "cc@cis", "Cc", Cis(), nullptr);
    received.SetText("body"s);
    auto reply = received.MakeReply(&book);
    EXPECT_EQ(reply->Addresses().Address(1), "bob@cis");
    EXPECT_TRUE(reply->Addresses().IsLinked(1));  // found in the book within the service
    EXPECT_EQ(reply->Addresses().Count(), 2u);
    EXPECT_EQ(reply->Addresses().Service(), Cis());
    EXPECT_EQ(reply->Text(), "body");

    // A reply to a sent letter goes to its recipient again.
    TLetter sent;
    sent.SetStatus(LetterStatus::Sent);
    sent.SetEntry(1, "to@x", "To", nullptr, nullptr);
    EXPECT_EQ(sent.MakeReply(&book)->Addresses().Address(1), "to@x");

    // Forwarding keeps the text but starts without a service, and entry 0 reads Nobody.
    auto fwd = received.MakeForward();
    EXPECT_EQ(fwd->Addresses().Service(), nullptr);
    EXPECT_EQ(fwd->Addresses().Address(0), "Nobody");
    EXPECT_EQ(fwd->Text(), "body");
}

TEST_F(LetterTest, LoadTextFromFile) {
    const std::string line600 = std::string(600, 'x');
    // Broken after every 254 characters, none of them lost.
    const std::string broken600 =
        std::string(254, 'x') + "\r\n" + std::string(254, 'x') + "\r\n" + std::string(92, 'x');
    // The more frequent of CR and LF ends a line. With four LFs and one CR, the CR stays in its
    // line; with four CRs and one LF, the LF starts the next line. The bytes 0x07 and 0x1F turn
    // into spaces, while tab, 0x80 and 0xFF stay.
    struct Case {
        const char* name;
        std::string file;
        // Counts the converted text with its last line end: 5 leaves room for abc and CR LF. With
        // 100 there is room to spare and a second line end is added.
        size_t limit;
        // Decided by the converted size, with 60000 still accepted. 600 lines of 98 + 2 just fit,
        // while 59979 characters and 11 LFs are 59990 bytes in the file but need 59979 + 22 =
        // 60001.
        bool ok;
        std::string text;
    } cases[] = {
        {"bare-lf", "a\nbb\n", TLetter::kWholeFile, true, "a\r\nbb\r\n"},
        {"bare-cr", "a\rbb\r", TLetter::kWholeFile, true, "a\r\nbb\r\n"},
        {"crlf", "a\r\nbb\r\n", TLetter::kWholeFile, true, "a\r\nbb\r\n"},
        {"no-final-line-end", "a\nbb", TLetter::kWholeFile, true, "a\r\nbb\r\n"},
        // Mostly LF: the CR of a CR LF pair stays as a character and the text keeps its end.
        {"mixed-lf-majority", "a\nb\nc\r\nend\n", TLetter::kWholeFile, true,
         "a\r\nb\r\nc\r\r\nend\r\n"},
        {"mixed-cr-majority", "a\rb\rc\r\nend\r", TLetter::kWholeFile, true,
         "a\r\nb\r\nc\r\n\nend\r\n"},
        {"extra-line-end-with-room", "a\n", 100, true, "a\r\n\r\n"},
        {"controls",
         "t\tb\x07"
         "c\x1F\x80\xFF\n",
         TLetter::kWholeFile, true, "t\tb c \x80\xFF\r\n"},
        {"600-character-line", line600 + "\r\n", TLetter::kWholeFile, true, broken600 + "\r\n"},
        {"limit-cuts", "abcdefghij\n", 5, true, "abc\r\n"},
        {"exactly-60000-crlf", Repeat(std::string(98, 'y') + "\r\n", 600), TLetter::kWholeFile,
         true, Repeat(std::string(98, 'y') + "\r\n", 600)},
        {"needed-60001", std::string(59979, 'z') + std::string(11, '\n'), TLetter::kWholeFile,
         false, "unchanged"},
    };
    test::TTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("in.txt", c.file);
        TLetter l;
        l.SetText("unchanged"s);
        EXPECT_EQ(l.LoadTextFromFile(dir.File("in.txt"), c.limit), c.ok);
        std::string text = l.Text();
        // Long texts are compared so that a mismatch does not print tens of thousands of
        // characters.
        if (c.text.size() > 1000) {
            EXPECT_EQ(text.size(), c.text.size());
            EXPECT_TRUE(text == c.text);
        } else {
            EXPECT_EQ(text, c.text);
        }
    }
    TLetter l;
    l.SetText("old"s);
    // A missing file clears the old text, whereas one that is too large, as in the last row above,
    // leaves it.
    EXPECT_FALSE(l.LoadTextFromFile(dir.File("missing.txt"), TLetter::kWholeFile));
    EXPECT_FALSE(l.StoredText().has_value());
}

TEST_F(LetterTest, OversizeTextGoesToTheFirstFreeCopy) {
    test::TTempDir dir;
    dir.Write("mail0001.txt", "x");
    dir.Write("mail0002.txt", "x");
    std::string big = "head\rline\r\n" + std::string(70000, 'q') + "\r\n";
    dir.Write("mail.tmp", big);
    TLetter l;
    ASSERT_FALSE(l.LoadTextFromFile(dir.File("mail.tmp"), TLetter::kWholeFile));
    auto name = l.LoadOversizeText(dir.File("mail.tmp"), dir.Path());
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, "mail0003.txt");
    EXPECT_EQ(dir.Read("mail0003.txt").substr(0, 12), "head\r\nline\r\n");
    // One byte longer: the lone CR after head becomes CR LF, and the line of 70000 characters is
    // not broken in the copy.
    EXPECT_EQ(dir.Read("mail0003.txt").size(), big.size() + 1);
    const std::string notice =
        "!!\r\n!!\r\n!! This letter exceeded the maximum size for an Tarnel Mail letter.\r\n"
        "!! A copy of the text has been saved in the file mail0003.txt.\r\n"
        "!! The first 10240 characters follow:\r\n!!\r\n!!\r\n";
    ASSERT_GT(l.Text().size(), notice.size());
    EXPECT_EQ(l.Text().substr(0, notice.size()), notice);
    // An upper bound, where the 2 allows for a line end after the excerpt.
    EXPECT_LE(l.Text().size(), notice.size() + 10240 + 2);
}

}  // namespace
}  // namespace tarnel
