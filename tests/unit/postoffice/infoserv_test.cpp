/*
 * Checks mail services from their stored records to their editable fields. The file tests build
 * records by hand, load them with a password vault, save, and load again, following a password
 * from its older plain or negated form into the sealed one. The vault's key decides whether a
 * sealed password can be read, and a password that cannot be read must not cost the user the
 * service. The remaining tests work on single services: field limits, the communication parameter
 * text, the conditions for use and the diagnostic text.
 */
#include "postoffice/infoserv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/passwordvault.h"
#include "postoffice/postofficefile.h"
#include "postoffice/streamables.h"
#include "support/recordingmessagebox.h"
#include "support/tempdir.h"
#include "unit/postoffice/bytes.h"

namespace tarnel {
namespace {

using test::CollectionFile;
using test::Short;
using test::Word;

// One service record as written by hand from the layout: the version byte, the seven strings in
// order (script, name, address, username, password, your name, phone), six words, and the connect
// word unless `connect` is negative.
std::string ServiceFrame(uint8_t version, const std::string& password, int connect,
                         const std::string& name = "Mail") {
    std::string r = "[" + Short("TInfoServ") + std::string(1, char(version)) + Short("mail.scr") +
                    Short(name) + Short("me@mail") + Short("bob") + Short(password) + Short("Bob") +
                    Short("555-1234") + Word(2400) + Word(0) + Word(8) + Word(0) + Word(1) +
                    Word(2);
    // Version 1.0 records end before this word, so a caller passing 0x10 must also pass a negative
    // `connect`; nothing here checks that the two agree.
    if (connect >= 0) r += Word(static_cast<uint16_t>(connect));
    return r + "]";
}

// Negates each byte modulo 256, so 's' (0x73) becomes 0x8D. Applying it twice restores the text.
std::string Negated(const std::string& s) {
    std::string n = s;
    for (char& c : n)
        c = static_cast<char>(-static_cast<unsigned char>(c));
    return n;
}

class PostOfficeFileTest : public ::testing::Test {
  protected:
    void SetUp() override { RegisterPostOfficeStreamables(); }
    // The key sits in its own subdirectory, apart from the data file at the top of the temporary
    // directory.
    std::string KeyPath() const { return dir.File("config/tarnelmail/key"); }

    test::TTempDir dir;
    test::TRecordingMessageBox box;
};

TEST_F(PostOfficeFileTest, OlderRecordFormsReadAndAreRewrittenSealed) {
    struct Case {
        const char* name;
        std::string record;
        TInfoServ::Connect connect;
        TInfoServ::PasswordForm form;
    } cases[] = {
        {"minor-0-plain-no-connect-word", ServiceFrame(0x10, "secret", -1),
         TInfoServ::Connect::Modem, TInfoServ::PasswordForm::Plain},
        {"minor-1-negated-with-connect", ServiceFrame(0x11, Negated("secret"), 0),
         TInfoServ::Connect::Direct, TInfoServ::PasswordForm::Negated},
    };
    // Each case overwrites the same data file but shares one key path. The form reported after the
    // first load is that of the record as read; after saving, both cases must report the sealed
    // form.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("postoffc.dat", CollectionFile("TIdxCollTInfoServ", 1, c.record));
        TPasswordVault vault(KeyPath());
        TIdxCollTInfoServ po;
        ASSERT_TRUE(LoadPostOffice(po, dir.File("postoffc.dat"), &vault, &box));
        ASSERT_EQ(po.Count(), 1u);
        const TInfoServ& s = *po.At(0);
        EXPECT_EQ(s.Name(), "Mail");
        EXPECT_EQ(s.ScriptFile(), "mail.scr");
        EXPECT_EQ(s.Password(), "secret");
        EXPECT_EQ(s.ConnectKind(), c.connect);
        EXPECT_EQ(s.StoredPasswordForm(), c.form);
        EXPECT_EQ(s.Port(), 1);
        EXPECT_EQ(s.Flow(), 2);

        ASSERT_EQ(SavePostOffice(po, dir.File("postoffc.dat"), vault, &box), 0);
        std::string saved = dir.Read("postoffc.dat");
        // Looks for the password in both older forms, so a save that merely switched from one to
        // the other would fail.
        EXPECT_EQ(saved.find("secret"), std::string::npos);
        EXPECT_EQ(saved.find(Negated("secret")), std::string::npos);
        // The record now carries version 1.2, right after the frame's class name.
        size_t at = saved.find("[" + Short("TInfoServ"));
        ASSERT_NE(at, std::string::npos);
        // The bracket, the length byte and the nine letters of the class name take 11 bytes, which
        // puts the version byte at offset 11.
        EXPECT_EQ(uint8_t(saved[at + 11]), 0x12);

        TIdxCollTInfoServ again;
        ASSERT_TRUE(LoadPostOffice(again, dir.File("postoffc.dat"), &vault, &box));
        ASSERT_EQ(again.Count(), 1u);
        EXPECT_EQ(again.At(0)->Password(), "secret");
        EXPECT_EQ(again.At(0)->ConnectKind(), c.connect);
        EXPECT_EQ(again.At(0)->StoredPasswordForm(), TInfoServ::PasswordForm::Sealed);
    }
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(PostOfficeFileTest, KeyIsCreatedPrivateOutsideTheDataDirectory) {
    TIdxCollTInfoServ po;
    auto s = std::make_unique<TInfoServ>("Mail");
    // A password that is not empty gives the save something to seal, and sealing needs the key.
    s->SetText(TInfoServ::kPassword, "pw");
    po.Add(std::move(s));
    TPasswordVault vault(KeyPath());
    ASSERT_EQ(SavePostOffice(po, dir.File("postoffc.dat"), vault, &box), 0);
    struct stat st;
    ASSERT_EQ(::stat(KeyPath().c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: the owner alone may read or
    // write the key, and the directory is checked for 0700 in the same way.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    ASSERT_EQ(::stat(dir.File("config/tarnelmail").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PostOfficeFileTest, ForeignKeyKeepsServicesWithEmptyPasswordAndSaysSoOnce) {
    TIdxCollTInfoServ po;
    for (const char* n : {"One", "Two"}) {
        auto s = std::make_unique<TInfoServ>(n);
        s->SetText(TInfoServ::kPassword, std::string("pw-") + n);
        po.Add(std::move(s));
    }
    TPasswordVault mine(KeyPath());
    ASSERT_EQ(SavePostOffice(po, dir.File("postoffc.dat"), mine, &box), 0);

    TPasswordVault theirs(dir.File("other/key"));
    // Sealing anything makes the second vault create its own key, so the load below meets a wrong
    // key rather than a missing one.
    ASSERT_TRUE(theirs.Seal("x"));  // another user's key exists
    TIdxCollTInfoServ loaded;
    EXPECT_TRUE(LoadPostOffice(loaded, dir.File("postoffc.dat"), &theirs, &box));
    ASSERT_EQ(loaded.Count(), 2u);
    EXPECT_EQ(loaded.At(0)->Password(), "");
    EXPECT_EQ(loaded.At(1)->Password(), "");
    // Two passwords cannot be opened, yet there is a single warning for the whole load.
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].caption, "Warning:");
    EXPECT_EQ(box.shown[0].text.find("pw-"), std::string::npos);

    // Saving under the foreign key keeps the sealed bytes: the owner still reads them.
    ASSERT_EQ(SavePostOffice(loaded, dir.File("postoffc.dat"), theirs, &box), 0);
    TIdxCollTInfoServ back;
    ASSERT_TRUE(LoadPostOffice(back, dir.File("postoffc.dat"), &mine, &box));
    // The passwords read as empty under the foreign key, but that emptiness was not written back
    // over the sealed values.
    EXPECT_EQ(back.At(0)->Password(), "pw-One");
    EXPECT_EQ(back.At(1)->Password(), "pw-Two");
}

TEST_F(PostOfficeFileTest, DamagedSealedValueIsLostNotFatal) {
    TPasswordVault vault(KeyPath());
    std::string sealed = *vault.Seal("secret");
    // Flipping one bit keeps the length, so the record still parses and only opening the sealed
    // value can fail. The service is kept and marked as having lost its password.
    sealed[sealed.size() - 1] ^= 1;
    dir.Write("postoffc.dat",
              CollectionFile("TIdxCollTInfoServ", 1, ServiceFrame(0x12, sealed, 1)));
    TIdxCollTInfoServ po;
    EXPECT_TRUE(LoadPostOffice(po, dir.File("postoffc.dat"), &vault, &box));
    ASSERT_EQ(po.Count(), 1u);
    EXPECT_TRUE(po.At(0)->PasswordLost());
    EXPECT_EQ(box.shown.size(), 1u);
}

TEST_F(PostOfficeFileTest, BadRecordVersionKeepsEarlierServicesOnly) {
    // The third record is valid but lies behind the bad one. Loading stops at version 0x20, so
    // "First" remains and "Third" is not picked up.
    std::string members = ServiceFrame(0x11, "", 1, "First") + ServiceFrame(0x20, "", 1, "Bad") +
                          ServiceFrame(0x11, "", 1, "Third");
    dir.Write("postoffc.dat", CollectionFile("TIdxCollTInfoServ", 3, members));
    TPasswordVault vault(KeyPath());
    TIdxCollTInfoServ po;
    EXPECT_FALSE(LoadPostOffice(po, dir.File("postoffc.dat"), &vault, &box));
    ASSERT_EQ(po.Count(), 1u);
    EXPECT_EQ(po.At(0)->Name(), "First");
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, "Corrupt Post Office File (postoffc.dat)");
    EXPECT_EQ(box.shown[0].caption, "Warning:");
}

TEST_F(PostOfficeFileTest, MissingFileAndMajorZeroGiveAnEmptyPostOfficeSilently) {
    TPasswordVault vault(KeyPath());
    TIdxCollTInfoServ po;
    EXPECT_TRUE(LoadPostOffice(po, dir.File("postoffc.dat"), &vault, &box));
    // The high half of the format byte is the major version, so 0x05 is major 0. Such a file
    // counts as empty, and the text after the byte is not treated as damage.
    dir.Write("postoffc.dat", std::string("\x05garbage", 8));
    EXPECT_TRUE(LoadPostOffice(po, dir.File("postoffc.dat"), &vault, &box));
    EXPECT_EQ(po.Count(), 0u);
    EXPECT_TRUE(box.shown.empty());
}

TEST(InfoServ, NewServiceDefaultsAndTheFastBaudWord) {
    RegisterPostOfficeStreamables();
    TInfoServ s("New Service");
    EXPECT_EQ(s.CommParams(), "COM1:2400,N,8,1");
    EXPECT_EQ(s.ConnectKind(), TInfoServ::Connect::Modem);
    // The baud word has 16 bits and cannot hold 115000, so that rate is kept as 115000 - 65536 =
    // 49464. The text shows the real rate while the record keeps the word.
    s.SetNumber(TInfoServ::kBaud, 49464);
    EXPECT_EQ(s.CommParams(), "COM1:115000,N,8,1");
    TPStreamOut os;
    os.WriteObject(s);
    // frame prefix, name, version byte, seven empty-ish strings, then the baud word
    std::string bytes(os.Bytes().begin(), os.Bytes().end());
    // Adds up the bracket, the class name with its length byte (10), the version, the empty
    // script's length byte, "New Service" with its length byte (12) and five more empty strings:
    // 30. The sum holds only while those other strings are empty.
    size_t baudAt = 1 + 10 + 1 + 1 + (1 + 11) + 5;
    EXPECT_EQ(bytes.substr(baudAt, 2), Word(49464));
}

// Out-of-range numbers are not clamped to the nearest limit: baud 1234 reads back as 2400 and
// parity 5 as 0, not 4. An unknown field number is ignored and reads as 0.
TEST(InfoServ, NumberedFieldsKeepTheRecordValid) {
    struct Case {
        int field, value, expect;
    } cases[] = {
        {TInfoServ::kBaud, 9600, 9600}, {TInfoServ::kBaud, 1234, 2400},
        {TInfoServ::kParity, 4, 4},     {TInfoServ::kParity, 5, 0},
        {TInfoServ::kDataBits, 9, 8},   {TInfoServ::kDataBits, 5, 5},
        {TInfoServ::kStopBits, 3, 0},   {TInfoServ::kFlow, 3, 3},
        {TInfoServ::kFlow, 4, 0},       {TInfoServ::kConnect, 2, 1},
        {TInfoServ::kConnect, 0, 0},    {141, 7, 0},
    };
    for (const auto& c : cases) {
        // A new service for each case keeps an earlier value from showing through.
        TInfoServ s;
        s.SetNumber(c.field, c.value);
        EXPECT_EQ(s.GetNumber(c.field), c.expect) << c.field << "=" << c.value;
    }
    TInfoServ s;
    s.SetText(TInfoServ::kName, std::string(50, 'n'));
    // Text is cut at 39 bytes.
    EXPECT_EQ(s.GetName().size(), 39u);
    // A two-byte character across the limit is dropped whole.
    s.SetText(TInfoServ::kPhone, std::string(38, '1') + "\xC3\xA9");
    // 38 digits and a two-byte character make 40 bytes. Cutting at 39 would leave half of the
    // character, so the text ends at 38.
    EXPECT_EQ(s.Phone(), std::string(38, '1'));
    s.SetEditName("Edited");
    EXPECT_EQ(s.GetText(TInfoServ::kName), "Edited");
    EXPECT_EQ(s.GetText(129), "");
}

// Parsing is all or nothing: after a rejected text the service still shows its defaults, even if
// the first parts were valid. Ports 1 to 4 are accepted, the rate must be a known one, and letters
// must be upper case. Spaces after the colon or commas are tolerated but not kept, so "COM1:
// 300,O, 8, 1" reads back without them.
TEST(InfoServ, SetCommParamsAcceptsAndRejects) {
    struct Case {
        const char* text;
        bool ok;
        const char* after;
    } cases[] = {
        {"COM2:9600,E,7,2", true, "COM2:9600,E,7,2"},
        {"COM4:115000,S,4,1.5", true, "COM4:115000,S,4,1.5"},
        {"COM1: 300,O, 8, 1", true, "COM1:300,O,8,1"},
        {"COM5:2400,N,8,1", false, nullptr},
        {"COM0:2400,N,8,1", false, nullptr},
        {"COM1:2400,N,9,1", false, nullptr},
        {"COM1:2400,n,8,1", false, nullptr},
        {"COM1:2400,N,8,1.0", false, nullptr},
        {"COM1:2401,N,8,1", false, nullptr},
        {"COM1:2400,N,8", false, nullptr},
        {"com1:2400,N,8,1", false, nullptr},
        {"COM1:2400,N,8,1                      ", false, nullptr},  // longer than 32
    };
    for (const auto& c : cases) {
        TInfoServ s;
        EXPECT_EQ(s.SetCommParams(c.text), c.ok) << c.text;
        EXPECT_EQ(s.CommParams(), c.ok ? c.after : "COM1:2400,N,8,1") << c.text;
    }
}

TEST(InfoServ, UsabilityNeedsEveryFieldAndAPlainScriptFile) {
    test::TTempDir dir;
    dir.Write("mail.scr", "x");
    ::mkdir(dir.File("sub").c_str(), 0700);
    dir.Write("sub/mail.scr", "x");
    // Fills in the fields that stay constant, so that script, phone and connection kind alone
    // decide the result.
    auto make = [](const char* script, const char* phone, int connect) {
        TInfoServ s("Mail");
        s.SetText(TInfoServ::kMailAddress, "me");
        s.SetText(TInfoServ::kUsername, "u");
        s.SetText(TInfoServ::kPassword, "p");
        s.SetText(TInfoServ::kScriptFile, script);
        s.SetText(TInfoServ::kPhone, phone);
        s.SetNumber(TInfoServ::kConnect, connect);
        return s;
    };
    // A direct connection (0) needs no phone number; the same service over a modem (1) does.
    EXPECT_TRUE(make("mail.scr", "", 0).IsUsable(dir.Path()));
    EXPECT_FALSE(make("mail.scr", "", 1).IsUsable(dir.Path()));
    EXPECT_TRUE(make("mail.scr", "555", 1).IsUsable(dir.Path()));
    // This script exists, but a name containing a directory is refused. The last case shows that
    // naming a directory itself does not count as a script either.
    EXPECT_FALSE(make("sub/mail.scr", "555", 1).IsUsable(dir.Path()));
    EXPECT_FALSE(make("missing.scr", "555", 1).IsUsable(dir.Path()));
    EXPECT_FALSE(make("sub", "555", 1).IsUsable(dir.Path()));
}

TEST(InfoServ, DiagnosticTextNeverShowsThePassword) {
    TInfoServ s("Mail");
    s.SetText(TInfoServ::kPassword, "hunter2");
    EXPECT_EQ(s.DiagnosticText().find("hunter2"), std::string::npos);
    // Without this check, an empty diagnostic text would pass the test above.
    EXPECT_NE(s.DiagnosticText().find("Mail"), std::string::npos);
}

}  // namespace
}  // namespace tarnel
