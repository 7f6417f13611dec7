// The exchange server as a client sees it: tables of transactions over a small mail world in a
// temporary data directory, then a look at what was stored.
#include "dde/ddesrv.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "dde/ddetext.h"
#include "dde/deskddehost.h"
#include "platform/clock.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "postoffice/addressbookfile.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/mailrefs.h"
#include "postoffice/passwordvault.h"
#include "postoffice/postofficefile.h"
#include "postoffice/streamables.h"
#include "store/desk.h"
#include "store/letterstreamables.h"
#include "tests/support/tempdir.h"

namespace tarnel {
namespace {

using test::TTempDir;

// Turns a local date and time into seconds since the epoch, the form a letter's date has. The tm
// structure counts years from 1900 and months from 0, so 2024 and 1 become 124 and 0. With
// tm_isdst at -1, mktime works out for itself whether summer time applies on that date. Expected
// values therefore use the time zone of the machine that runs the test, and no table row has to
// name a number of seconds.
uint32_t Local(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return static_cast<uint32_t>(std::mktime(&tm));
}

// One complete server with its data, built anew for a test. Member order matters: refs, desk, host
// and server are given addresses or references of members declared above them, so those have to be
// built earlier and destroyed later. A new member belongs below everything it uses. The temporary
// directory comes first and so outlives everything that has a path in it.
struct TWorld {
    // The body runs once all the members exist, so host and server already refer to the post
    // office and the book while these are still being filled. The stream classes are registered
    // before the desk is opened and before any file is loaded.
    TWorld() {
        RegisterPostOfficeStreamables();
        RegisterLetterStreamables();
        postOffice.Add(std::make_unique<TInfoServ>("Alpha"));
        postOffice.Add(std::make_unique<TInfoServ>("Beta"));
        postOffice.Add(std::make_unique<TInfoServ>("Idle"));
        // Each entry points at a service the post office owns, which is why the services are added
        // first. Bob uses Alpha and Carol uses Beta; Idle has no user, so the cases have one
        // service that may be deleted and two that may not.
        book.Add(std::make_unique<TPerson>("Bob", "bob@alpha", postOffice.At(0)));
        book.Add(std::make_unique<TPerson>("Carol", "carol@beta", postOffice.At(1)));
        // An ASSERT macro contains a return and can't be used in a constructor. A failure to open
        // is recorded here, but the test runs on.
        EXPECT_EQ(desk.Open(), TDesk::OpenResult::Opened);
    }

    TTempDir dir;
    TSilentMessageBox box;
    TPasswordVault vault{dir.File("key")};
    TIdxCollTInfoServ postOffice;
    TIdxCollTPerson book;
    TMailRefs refs{&postOffice, &book, &vault};
    TDesk desk{dir.Path(), refs, &box, SystemClock()};
    TProfile profile{dir.File("tarnelmail.ini")};
    // The two paths given to the host are the ones StoredBook and StoredService load from, so a
    // change that the server saves shows up there. Both sides have to keep using the same
    // constants.
    TDeskDdeHost host{desk,
                      book,
                      postOffice,
                      vault,
                      profile,
                      dir.File(kAddressBookFile),
                      dir.File(kPostOfficeFile),
                      &box};
    DDEsrv server{host};

    // The address book and the post office as their files now hold them.
    std::vector<std::string> StoredBook() {
        TIdxCollTInfoServ po;
        LoadPostOffice(po, dir.File(kPostOfficeFile), &vault, &box);
        TIdxCollTPerson b;
        LoadAddressBook(b, dir.File(kAddressBookFile), &postOffice, &box);
        std::vector<std::string> out;
        // Gives lines such as "Bob [Alpha] bob@alpha", in the order of the file. An entry without
        // a service shows "[nowhere]" in the brackets.
        for (const auto& p : b)
            out.push_back(p->DisplayText() + " " + p->Address());
        return out;
    }
    const TInfoServ* StoredService(const std::string& name) {
        // Static so that the pointer returned stays valid after the function ends. The next call
        // empties the collection and loads it again, so use a result before asking for another
        // service. It is null when the file has no service of that name.
        static TIdxCollTInfoServ po;
        po.FreeAll();
        LoadPostOffice(po, dir.File(kPostOfficeFile), &vault, &box);
        return po.FindByName(name);
    }
    // The letters of a box as "subject|text|sender|recipient|status", read again from its file.
    std::vector<std::string> Stored(TLetterFile& box) {
        // A second letter file object on the same name and path reads what was really written, not
        // what the live box holds in memory. The parameter hides the member of the same name,
        // hence this->box for the message box.
        TLetterFile again(box.Name(), box.Path(), refs, &this->box);
        again.ReadAll();
        std::vector<std::string> out;
        again.ForEach([&](size_t, TLetter& l) {
            out.push_back(l.Subject() + "|" + l.Text() + "|" + l.Addresses().DisplayName(0) + "|" +
                          l.Addresses().DisplayName(1) + "|" + std::to_string(l.RawStatus()));
            return true;
        });
        return out;
    }
};

// One transaction: "connect", "disconnect", "gone", "poke", "request", "execute". `want` is "ok"
// or "no" for everything but a request, whose text it is ("no": not processed).
struct TStep {
    // Rows fill these in this order and can stop after want, since the client defaults to "a". A
    // row names a client only when a second one matters or for clarity. Fields an operation
    // doesn't use, such as the topic of "gone", stay empty.
    std::string op, topic, item, data, want;
    std::string client = "a";
};

void RunSteps(TWorld& w, const std::vector<TStep>& steps) {
    int n = 0;
    for (const TStep& s : steps) {
        // Steps are counted from 0, so "step 3" in a failure message is the fourth row of the
        // case.
        SCOPED_TRACE("step " + std::to_string(n++) + ": " + s.op + " " + s.topic + "/" + s.item +
                     " by " + s.client);
        std::string got;
        if (s.op == "request") {
            auto r = w.server.Request(s.topic, s.client, s.item);
            // An empty answer and a refused request are different results: an unset preference
            // gives "", while an item that can't be read gives "no". A row can't tell a refusal
            // from an answer whose text is "no", so don't use that word as a value to be read
            // back.
            got = r ? *r : "no";
        } else {
            // Stays false for an unknown operation, which also adds a failure of its own. "gone"
            // has no result to report and counts as ok. Connect gets the right application name
            // here; a wrong one is tried in WildConnect.
            bool ok = false;
            if (s.op == "connect")
                ok = w.server.Connect("TARNELMAIL", s.topic, s.client);
            else if (s.op == "disconnect")
                ok = w.server.Disconnect(s.topic, s.client);
            else if (s.op == "gone")
                w.server.ClientGone(s.client), ok = true;
            else if (s.op == "poke")
                ok = w.server.Poke(s.topic, s.client, s.item, s.data);
            else if (s.op == "execute")
                ok = w.server.Execute(s.topic, s.client, s.data);
            else
                ADD_FAILURE() << "unknown op";
            got = ok ? "ok" : "no";
        }
        // Doesn't stop at a mismatch, so one wrong step can make later ones fail as well, because
        // they build on what the server holds. Look at the first failing step of a case.
        EXPECT_EQ(got, s.want);
    }
}

// The check runs after the last step, on the same world. It is null where the replies alone are
// the test.
struct TCase {
    const char* name;
    std::vector<TStep> steps;
    std::function<void(TWorld&)> check;
};

const char* kBook = "AddressBook";
const char* kPost = "PostOffice";
const char* kPrefs = "Preferences";

// The steps of a case build on each other, since the server keeps what a client holds between
// transactions. New, Select or NewLetter makes it hold something, further pokes and requests work
// on that, and Insert stores it and lets go, after which a request for the name or subject gives
// "no". Ending the conversation drops it unstored. Cases share nothing, so they can be added,
// removed or reordered freely.
std::vector<TCase> Cases() {
    return {
        {"new-entry-is-stored-on-insert",
         {{"connect", kBook, "", "", "ok"},
          {"poke", kBook, "New", "  Dora  ", "ok"},
          {"request", kBook, "Name", "", "Dora"},
          {"request", kBook, "ID", "", "Dora"},
          {"poke", kBook, "ID", " dora@beta ", "ok"},
          {"poke", kBook, "service", "Beta", "ok"},
          {"request", kBook, "Service", "", "Beta"},
          {"poke", kBook, "Insert", "", "ok"},
          {"request", kBook, "Name", "", "no"},
          {"request", kBook, "New", "", "no"}},
         [](TWorld& w) {
             // The blanks around "  Dora  " and " dora@beta " are gone, and the new entry comes
             // after the existing ones. Before the ID was poked it read as the name, so without
             // that step the address would not be dora@beta.
             EXPECT_EQ(w.StoredBook(),
                       (std::vector<std::string>{"Bob [Alpha] bob@alpha", "Carol [Beta] carol@beta",
                                                 "Dora [Beta] dora@beta"}));
         }},
        {"one-conversation-per-topic",
         {{"connect", kBook, "", "", "ok"},
          {"connect", kBook, "", "", "no", "b"},
          {"connect", kPost, "", "", "ok", "b"},
          {"poke", kBook, "Select", "Bob", "no", "b"},
          {"request", kPost, "Name", "", "no", "a"},
          {"disconnect", kBook, "", "", "no", "b"},
          {"gone", "", "", "", "ok", "a"},
          {"connect", kBook, "", "", "ok", "b"},
          {"connect", "Nowhere", "", "", "no", "c"},
          {"connect", "in box", "", "", "ok", "c"}},
         nullptr},
        {"select-leaves-entries-in-the-book",
         {{"connect", kBook, "", "", "ok"},
          {"poke", kBook, "Select", "Bob", "ok"},
          {"request", kBook, "ID", "", "bob@alpha"},
          {"poke", kBook, "Select", "Carol", "ok"},
          {"request", kBook, "Name", "", "Carol"},
          {"poke", kBook, "Select", "bob", "no"},
          {"request", kBook, "Name", "", "no"},
          {"disconnect", kBook, "", "", "ok"}},
         [](TWorld& w) { EXPECT_EQ(w.book.Count(), 2u); }},
        {"existing-entry-renamed-only-to-a-free-name",
         {{"connect", kBook, "", "", "ok"},
          {"poke", kBook, "New", "Bob", "ok"},
          {"poke", kBook, "Name", "Carol", "no"},
          {"poke", kBook, "Name", "Robert", "ok"},
          {"poke", kBook, "Service", "NoSuch", "ok"},
          {"poke", kBook, "Insert", "", "ok"}},
         [](TWorld& w) {
             // New with a name already in the book takes hold of that entry instead of making one,
             // so Bob's address and place in the list survive the renaming. The refused change to
             // Carol leaves the entry held for the next pokes. An unknown service is accepted and
             // leaves the entry with none, shown as "[nowhere]".
             EXPECT_EQ(w.StoredBook(), (std::vector<std::string>{"Robert [nowhere] bob@alpha",
                                                                 "Carol [Beta] carol@beta"}));
         }},
        {"new-entry-with-a-taken-name-is-not-inserted",
         {{"connect", kBook, "", "", "ok"},
          {"poke", kBook, "New", "Eve", "ok"},
          {"poke", kBook, "Name", "Carol", "ok"},
          {"poke", kBook, "Insert", "", "no"}},
         [](TWorld& w) { EXPECT_EQ(w.book.Count(), 2u); }},
        {"delete-entry",
         {{"connect", kBook, "", "", "ok"},
          {"poke", kBook, "Delete", "Bob", "ok"},
          {"poke", kBook, "Delete", "Bob", "no"},
          {"poke", kBook, "Delete", "Nobody", "no"}},
         [](TWorld& w) {
             // Delete reaches the file without an Insert. The second Delete of Bob is refused
             // because he is already gone.
             EXPECT_EQ(w.StoredBook(), (std::vector<std::string>{"Carol [Beta] carol@beta"}));
         }},
        {"new-service-password-is-taken-never-given",
         {{"connect", kPost, "", "", "ok"},
          {"poke", kPost, "New", "Gamma", "ok"},
          {"poke", kPost, "Password", "s3cret", "ok"},
          {"request", kPost, "Password", "", "no"},
          {"poke", kPost, "Your Name", "Me", "ok"},
          {"poke", kPost, "Phone", "555 1234", "ok"},
          {"poke", kPost, "Address", "me@gamma", "ok"},
          {"poke", kPost, "Username", "me", "ok"},
          {"poke", kPost, "Script", "gamma.scr", "ok"},
          {"request", kPost, "Address", "", "me@gamma"},
          {"request", kPost, "Username", "", "me"},
          {"request", kPost, "Script", "", "gamma.scr"},
          {"request", kPost, "Phone", "", "555 1234"},
          {"poke", kPost, "CommParams", "COM2:9600,E,7,1", "ok"},
          {"poke", kPost, "CommParams", "COM9:9600,E,7,1", "no"},
          {"poke", kPost, "CommParams", "garbage", "no"},
          {"request", kPost, "CommParams", "", "COM2:9600,E,7,1"},
          {"request", kPost, "Your Name", "", "Me"},
          {"poke", kPost, "Insert", "", "ok"},
          {"request", kPost, "Name", "", "no"}},
         [](TWorld& w) {
             const TInfoServ* s = w.StoredService("Gamma");
             // Stops the check here, as the lines below use the pointer.
             ASSERT_NE(s, nullptr);
             // The password can be poked but a request for it is refused, so loading the file
             // again with the same vault is how the test learns that it arrived.
             EXPECT_EQ(s->Password(), "s3cret");
             EXPECT_EQ(s->Phone(), "555 1234");
             // The two refused values, COM9 and "garbage", came after this one and must leave it
             // as it was.
             EXPECT_EQ(s->CommParams(), "COM2:9600,E,7,1");
             EXPECT_EQ(s->MailAddress(), "me@gamma");
             EXPECT_EQ(s->ScriptFile(), "gamma.scr");
         }},
        {"service-in-use-stays",
         {{"connect", kPost, "", "", "ok"},
          {"poke", kPost, "Delete", "Alpha", "no"},
          {"poke", kPost, "Delete", "Idle", "ok"},
          {"poke", kPost, "Select", "Idle", "no"},
          {"poke", kPost, "Select", "Beta", "ok"},
          {"poke", kPost, "Name", "Alpha", "no"},
          {"poke", kPost, "Name", "Beta2", "ok"},
          {"poke", kPost, "Insert", "", "ok"}},
         [](TWorld& w) {
             // Idle could go because no entry uses it, while Bob's use of Alpha kept that one.
             // Each of these calls loads the file afresh, so neither looks at the live post
             // office.
             EXPECT_EQ(w.StoredService("Idle"), nullptr);
             EXPECT_NE(w.StoredService("Alpha"), nullptr);
             // The entry that uses the renamed service is stored under its new name.
             EXPECT_EQ(w.StoredBook()[1], "Carol [Beta2] carol@beta");
         }},
        {"preferences-read-and-written-as-text",
         {{"connect", kPrefs, "", "", "ok"},
          {"request", kPrefs, "ModemInitString", "", ""},
          {"poke", kPrefs, "ModemInitString", "ATZ|ATDT\r\n[Polling]\r\nFetchAll=1", "no"},
          {"poke", kPrefs, "ModemInitString", std::string(80, 'A'), "no"},
          {"poke", kPrefs, "ModemInitString", "ATZ|", "ok"},
          {"request", kPrefs, "modeminitstring", "", "ATZ|"},
          {"poke", kPrefs, "WordWrap", "72", "ok"},
          {"poke", kPrefs, "ConfirmLetterDelete", "0", "no"},
          {"request", kPrefs, "Password", "", "no"}},
         [](TWorld& w) {
             // Compares the whole file, so a refused poke that left any trace would fail. The
             // value with line breaks would otherwise have put a [Polling] section of its own into
             // the file. The 80-character string and the ConfirmLetterDelete poke must be missing
             // too.
             EXPECT_EQ(w.dir.Read("tarnelmail.ini"),
                       "[TarnelMail]\nModemInitString=ATZ|\nWordWrap=72\n");
         }},
        {"in-box-takes-received-and-sent-letters-once-per-date",
         {{"connect", "In Box", "", "", "ok"},
          {"poke", "In Box", "Subject", "early", "no"},
          {"poke", "In Box", "NewLetter", "12/24/1995 10:30:00\tNew", "no"},
          {"poke", "In Box", "NewLetter", "12/24/1995 10:30:00\tReceived", "ok"},
          {"poke", "In Box", "Sender", "\t_bob@alpha\t_Bob\t_Alpha", "ok"},
          {"poke", "In Box", "Subject", "Hi", "ok"},
          {"poke", "In Box", "Contents", "one\n", "ok"},
          {"poke", "In Box", "Contents", "two", "ok"},
          {"request", "In Box", "Contents", "", "one\r\ntwo"},
          {"request", "In Box", "Subject", "", "Hi"},
          {"request", "In Box", "Sender", "", "no"},
          {"poke", "In Box", "Insert", "", "ok"},
          {"request", "In Box", "Subject", "", "no"},
          {"poke", "In Box", "NewLetter", "12/24/1995 10:30:00\tSent", "no"},
          {"poke", "In Box", "NewLetter", "12/24/1995 10:30:01\tSent", "ok"},
          {"poke", "In Box", "NewFolder", "Work", "no"},
          {"poke", "In Box", "Select", "x", "no"},
          {"poke", "In Box", "Delete", "x", "no"},
          {"execute", "In Box", "", "[Insert]", "no"}},
         [](TWorld& w) {
             // The two pokes of Contents are joined, "one\n" and then "two", with the line feed
             // stored as CR LF. The recipient was never set and reads "Nobody"; status 1 is
             // Received. A second letter for 10:30:00 was refused although its status differed,
             // since the date alone decides. The one for 10:30:01 was begun but never inserted, so
             // it isn't in the file.
             EXPECT_EQ(w.Stored(w.desk.InBox()),
                       (std::vector<std::string>{"Hi|one\r\ntwo|Bob|Nobody|1"}));
         }},
        {"out-box-takes-new-letters-to-book-entries",
         {{"connect", "Out Box", "", "", "ok"},
          {"poke", "Out Box", "NewLetter", "1/2/2024 3:04:05\tSent", "no"},
          {"poke", "Out Box", "NewLetter", "1/2/2024 3:04:05\tNew", "ok"},
          {"poke", "Out Box", "Receiver", "\t\t_Carol", "ok"},
          {"poke", "Out Box", "Subject", "Plans", "ok"},
          {"poke", "Out Box", "Insert", "", "ok"},
          {"poke", "Out Box", "Insert", "", "no"}},
         [](TWorld& w) {
             // No Contents were poked, so nothing stands between the first two bars, and status 0
             // is New. The second Insert found nothing held and must not have stored the letter
             // twice.
             EXPECT_EQ(w.Stored(w.desk.OutBox()),
                       (std::vector<std::string>{"Plans||Nobody|Carol|0"}));
             w.desk.List(w.desk.OutBox());
             auto l = w.desk.OutBox().CopyAt(0);
             // The poke gave nothing but "_Carol", yet the recipient has to be tied to the entry
             // in the book itself, and the letter's service has to be the one that entry uses,
             // Beta. The stored text above can't show either, as it has just the display name.
             EXPECT_TRUE(l->Addresses().IsLinked(TAddress::kRecipient));
             ASSERT_NE(l->Addresses().Service(), nullptr);
             EXPECT_EQ(l->Addresses().Service()->Name(), "Beta");
         }},
        {"folder-needs-a-folder-first",
         {{"connect", "Folder", "", "", "ok"},
          {"poke", "Folder", "NewLetter", "5/6/2001 7:08:09\tNew", "no"},
          {"poke", "Folder", "NewFolder", std::string(DDEsrv::kMaxFolderName + 1, 'F'), "no"},
          {"poke", "Folder", "NewFolder", "Two\nLines", "no"},
          {"poke", "Folder", "NewFolder", "", "no"},
          {"poke", "Folder", "NewFolder", "Projects", "ok"},
          {"poke", "Folder", "NewLetter", "5/6/2001 7:08:09\tNew", "ok"},
          {"poke", "Folder", "Subject", "kept", "ok"},
          {"poke", "Folder", "Insert", "", "ok"},
          {"poke", "Folder", "NewFolder", "Projects", "ok"},
          {"poke", "Folder", "NewLetter", "5/6/2001 7:08:09\tSent", "no"}},
         [](TWorld& w) {
             // One folder takes slot 0, so the first free one is 1. The refused names (too long,
             // with a line break, empty) made no folder, and the second NewFolder with "Projects"
             // went back to the existing one rather than making another.
             EXPECT_EQ(w.desk.Folders().FirstFree(), 1);
             TLetterFile* f = w.desk.FolderNamed("Projects");
             ASSERT_NE(f, nullptr);
             // The second letter had the date of the first and was refused, even with another
             // status, so one letter remains.
             EXPECT_EQ(w.Stored(*f), (std::vector<std::string>{"kept||Nobody|Nobody|0"}));
         }},
        {"desktop-letter-without-a-date",
         {{"connect", "Desktop", "", "", "ok"},
          {"poke", "Desktop", "NewLetter", "0/0/0 0:0:0\tSent", "ok"},
          {"poke", "Desktop", "Subject", "undated", "ok"},
          {"poke", "Desktop", "Insert", "", "ok"},
          {"poke", "Desktop", "NewLetter", "0/0/0 0:0:0\tNew", "ok"},
          {"poke", "Desktop", "NewFolder", "Work", "no"}},
         [](TWorld& w) {
             // The second undated letter was accepted by NewLetter though one with date 0 was
             // already there, so the rule of one letter per date doesn't hold for undated ones. It
             // was never inserted, hence a count of 1.
             ASSERT_EQ(w.desk.Desktop().Count(), 1u);
             EXPECT_EQ(w.desk.Desktop().LetterAtPosition(0)->Date(), 0u);
             EXPECT_EQ(w.desk.Desktop().LetterAtPosition(0)->Subject(), "undated");
         }},
        {"ending-a-conversation-lets-go",
         {{"connect", "Out Box", "", "", "ok"},
          {"poke", "Out Box", "NewLetter", "1/2/2024 3:04:05\tNew", "ok"},
          {"poke", "Out Box", "Subject", "draft", "ok"},
          {"gone", "", "", "", "ok"},
          {"connect", "Out Box", "", "", "ok", "b"},
          {"request", "Out Box", "Subject", "", "no", "b"},
          {"poke", "Out Box", "Insert", "", "no", "b"}},
         [](TWorld& w) { EXPECT_TRUE(w.Stored(w.desk.OutBox()).empty()); }},
        {"untrusted-sizes-and-topics",
         {{"connect", "System", "", "", "ok"},
          {"poke", "System", "Topics", "x", "no"},
          {"request", "System", "Topics", "", "no"},
          {"connect", "Desktop", "", "", "ok"},
          {"poke", "Desktop", "NewLetter", "1/1/1990 0:0:0\tNew", "ok"},
          {"poke", "Desktop", "Contents", std::string(DDEsrv::kMaxPoke + 1, 'x'), "no"},
          {"poke", "Desktop", "Contents", std::string(TLetter::kMaxText, 'x'), "ok"},
          {"poke", "Desktop", "Contents", "x", "no"},
          {"poke", "Desktop", "Subject", std::string("cut\0here", 8), "ok"},
          {"request", "Desktop", "Subject", "", "cut"},
          {"poke", "Desktop", "NoSuchItem", "x", "no"},
          {"execute", "Desktop", "", "x", "no"}},
         nullptr},
    };
}

TEST(DdeServer, Transactions) {
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // A new world for each case: its directory and server are gone before the next one starts,
        // so files and held items can't carry over.
        TWorld w;
        RunSteps(w, c.steps);
        if (c.check) c.check(w);
    }
}

// A service's own Kermit settings follow its rename and go with its deletion.
TEST(DdeServer, KermitSettingsFollowTheService) {
    TWorld w;
    // Written after the world is built but before the first step. The profile object already
    // exists by then, so the test relies on it seeing what is put into the file later.
    w.dir.Write("tarnelmail.ini",
                "[Kermit]\nWindow=4\n[Kermit Beta]\nWindow=8\n[Kermit Idle]\nWindow=16\n");
    RunSteps(w, {{"connect", kPost, "", "", "ok"},
                 {"poke", kPost, "Select", "Beta", "ok"},
                 {"poke", kPost, "Name", "Beta2", "ok"},
                 {"poke", kPost, "Insert", "", "ok"},
                 {"poke", kPost, "Delete", "Idle", "ok"}});
    // The section of Beta keeps its place and its value and changes just its heading. The one for
    // Idle goes with its value, and the general [Kermit] section, which belongs to no service,
    // stays as it was.
    EXPECT_EQ(w.dir.Read("tarnelmail.ini"), "[Kermit]\nWindow=4\n[Kermit Beta2]\nWindow=8\n");
}

TEST(DdeServer, WildConnect) {
    TWorld w;
    // A missing application or topic matches everything, so the reply lists every topic the server
    // has. The application name is compared without regard to case, as the next line shows.
    EXPECT_EQ(w.server.WildConnect(std::nullopt, std::nullopt).size(), kDdeTopicCount);
    EXPECT_EQ(w.server.WildConnect("tarnelmail", std::nullopt).size(), kDdeTopicCount);
    EXPECT_TRUE(w.server.WildConnect("OTHER", std::nullopt).empty());
    auto one = w.server.WildConnect(std::nullopt, "out box");
    ASSERT_EQ(one.size(), 1u);
    // The reply has the server's own spelling of the topic, not the "out box" the client asked
    // with.
    EXPECT_EQ(one[0].second, "Out Box");
    EXPECT_TRUE(w.server.WildConnect(std::nullopt, "Attic").empty());
    // The topic is a valid one here, so the refusal comes from the application name.
    EXPECT_FALSE(w.server.Connect("OTHER", "System", "a"));
}

// An entry held by the server that the user deletes meanwhile is no longer held; a held letter
// lets go of the entry it linked.
TEST(DdeServer, ProgramDeletesWhatIsHeld) {
    TWorld w;
    // One client has two conversations and holds two things at once: Bob's entry, and a letter
    // whose recipient is linked to the same entry. Both have to let go of it.
    RunSteps(w, {{"connect", kBook, "", "", "ok"},
                 {"poke", kBook, "Select", "Bob", "ok"},
                 {"connect", "Out Box", "", "", "ok"},
                 {"poke", "Out Box", "NewLetter", "1/2/2024 3:04:05\tNew", "ok"},
                 {"poke", "Out Box", "Receiver", "\t_Bob", "ok"}});
    TPerson* bob = w.book.FindByName("Bob");
    ASSERT_TRUE(w.server.HeldLetter()->Addresses().IsLinked(TAddress::kRecipient));
    // The book owns its entries, so the server is told first, while the pointer still names a live
    // one. Code that deletes an entry has to keep this order.
    w.server.PersonRemoved(bob);
    w.book.Remove(bob);
    EXPECT_FALSE(w.server.HeldLetter()->Addresses().IsLinked(TAddress::kRecipient));
    // The entry can no longer be read, but the letter is still held and can be stored without its
    // link.
    RunSteps(w, {{"request", kBook, "Name", "", "no"}, {"poke", "Out Box", "Insert", "", "ok"}});
}

TEST(DdeText, LetterKeys) {
    struct Row {
        const char* name;
        const char* text;
        bool ok;
        uint32_t date = 0;
        LetterStatus status = LetterStatus::New;
    };
    // The month comes before the day. Six zeros mean "undated" and give 0, but a single other
    // digit makes it an ordinary date, so "0/0/0 0:0:1" fails. The years 1979 and 2100 are refused
    // and 2099 is taken. Blanks may stand before a number or the status, but the status must match
    // in case and have nothing after it. A number too big for its type has to be refused, not
    // wrapped into range.
    const Row rows[] = {
        {"plain", "12/24/1995 10:30:00\tReceived", true, Local(1995, 12, 24, 10, 30, 0),
         LetterStatus::Received},
        {"blanks-like-scanf", " 1/ 2/2024  3:4:5 \t Sent", true, Local(2024, 1, 2, 3, 4, 5),
         LetterStatus::Sent},
        {"all-zero-is-undated", "0/0/0 0:0:0\tNew", true, 0, LetterStatus::New},
        {"last-second-of-range", "12/31/2099 23:59:59\tNew", true, Local(2099, 12, 31, 23, 59, 59),
         LetterStatus::New},
        {"status-case", "1/1/2000 0:0:0\tnew", false, 0, LetterStatus::New},
        {"status-missing", "1/1/2000 0:0:0", false, 0, LetterStatus::New},
        {"status-other", "1/1/2000 0:0:0\tPending", false, 0, LetterStatus::New},
        {"status-trailing", "1/1/2000 0:0:0\tNew!", false, 0, LetterStatus::New},
        {"month-13", "13/1/2000 0:0:0\tNew", false, 0, LetterStatus::New},
        {"day-0", "1/0/2000 0:0:0\tNew", false, 0, LetterStatus::New},
        {"year-1979", "1/1/1979 0:0:0\tNew", false, 0, LetterStatus::New},
        {"year-2100", "1/1/2100 0:0:0\tNew", false, 0, LetterStatus::New},
        {"hour-24", "1/1/2000 24:0:0\tNew", false, 0, LetterStatus::New},
        {"negative-minute", "1/1/2000 0:-1:0\tNew", false, 0, LetterStatus::New},
        {"second-60", "1/1/2000 0:0:60\tNew", false, 0, LetterStatus::New},
        {"zero-time-only", "0/0/0 0:0:1\tNew", false, 0, LetterStatus::New},
        {"huge-number", "99999999999999999999/1/2000 0:0:0\tNew", false, 0, LetterStatus::New},
        {"missing-field", "1/1/2000 0:0\tNew", false, 0, LetterStatus::New},
        {"wrong-separator", "1-1-2000 0:0:0\tNew", false, 0, LetterStatus::New},
        {"empty", "", false, 0, LetterStatus::New},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto key = ParseLetterKey(r.text);
        // Must stop the test on a mismatch, because the lines below read the key. Refused rows
        // leave the loop pass here, so their date and status columns mean nothing.
        ASSERT_EQ(key.has_value(), r.ok);
        if (!r.ok) continue;
        EXPECT_EQ(key->date, r.date);
        EXPECT_EQ(key->status, r.status);
    }
}

TEST(DdeText, AddressValues) {
    using V = TAddressValue;
    struct Row {
        const char* name;
        std::string text;
        V want;
    };
    // Fields are separated by runs of tabs and lose their first character, so "\t\t_a@b\t\t\t_Ann"
    // gives "a@b" and "Ann" and no third field. As extra tabs don't count, a field can't be
    // skipped by leaving it empty: "_" alone holds its place, and "_\t_Ann" sets just the second.
    const Row rows[] = {
        {"three-fields", "_a@b\t_Ann\t_Alpha", V{"a@b", "Ann", "Alpha"}},
        {"tab-runs-and-leading-tabs", "\t\t_a@b\t\t\t_Ann", V{"a@b", "Ann", std::nullopt}},
        {"one-character-field-is-missing", "_\t_Ann", V{std::nullopt, "Ann", std::nullopt}},
        {"fourth-field-ignored", "_a\t_b\t_c\t_d", V{"a", "b", "c"}},
        {"empty", "", V{}},
        {"only-tabs", "\t\t\t", V{}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Compares the three fields together. A missing field is nullopt, which is not equal to an
        // empty string, so the parser has to keep the two apart.
        EXPECT_EQ(ParseAddressValue(r.text), r.want);
    }
}

}  // namespace
}  // namespace tarnel
