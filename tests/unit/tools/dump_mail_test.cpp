// `tarnel dump` on the mail files: every field listed, no password ever shown.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/passwordvault.h"
#include "postoffice/postofficefile.h"
#include "postoffice/streamables.h"
#include "store/colltletter.h"
#include "store/letterstreamables.h"
#include "support/tempdir.h"
#include "unit/postoffice/bytes.h"

namespace tarnel {
namespace {

// Runs the tool named by TARNEL_TOOL, or tarnel from the search path, and returns its exit code
// with all it printed. Error output is joined in, so the searches for a password cover it too and
// a failed check can show it.
std::pair<int, std::string> Dump(const std::string& path) {
    const char* tool = std::getenv("TARNEL_TOOL");
    std::string cmd = std::string(tool ? tool : "tarnel") + " dump '" + path + "' 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {-1, out};
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int st = pclose(p);
    // pclose gives a wait status, not an exit code. A tool ended by a signal has no exit code and
    // yields -1, which no test takes for success.
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

// The same password is stored in two ways: SavePostOffice protects it through the vault, while the
// older file is put together by hand and holds it as plain text. The dump has to tell them apart
// without printing either.
TEST(DumpMail, PostOfficeFilesShowNoPassword) {
    RegisterPostOfficeStreamables();
    test::TTempDir dir;
    ::mkdir(dir.File("new").c_str(), 0700);
    ::mkdir(dir.File("old").c_str(), 0700);

    TIdxCollTInfoServ po;
    auto s = std::make_unique<TInfoServ>("Written");
    s->SetText(TInfoServ::kPassword, "hunter2");
    s->SetText(TInfoServ::kPhone, "555-0100");
    po.Add(std::move(s));
    TPasswordVault vault(dir.File("config/key"));
    ASSERT_EQ(SavePostOffice(po, dir.File("new/postoffc.dat"), vault, nullptr), 0);

    using test::Short;
    using test::Word;
    // The strings and words must follow the order in which TInfoServ is read, as nothing in the
    // bytes names a field; the password is the fifth string after the 0x10 byte.
    std::string old = "[" + Short("TInfoServ") + "\x10" + Short("old.scr") + Short("Old") +
                      Short("me@old") + Short("me") + Short("hunter2") + Short("Me") +
                      Short("555") + Word(2400) + Word(0) + Word(8) + Word(0) + Word(0) + Word(0) +
                      "]";
    dir.Write("old/postoffc.dat", test::CollectionFile("TIdxCollTInfoServ", 1, old));

    struct Case {
        const char* file;
        const char* name;
        const char* password;
    } cases[] = {
        {"new/postoffc.dat", "\"Written\" has id 0", "password (protected)"},
        {"old/postoffc.dat", "\"Old\" has id 0",
         "password (stored in an older form; protected at the next save)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto [status, out] = Dump(dir.File(c.file));
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find(c.name), std::string::npos) << out;
        EXPECT_NE(out.find(c.password), std::string::npos) << out;
        EXPECT_EQ(out.find("hunter2"), std::string::npos) << out;
    }
}

// Registration comes first, because writing an object of an unregistered class gives an empty
// frame. The text is listed by its length, 1234, and "no service" is expected because none was
// set.
TEST(DumpMail, DesktopLettersListEachLetter) {
    RegisterPostOfficeStreamables();
    RegisterLetterStreamables();
    test::TTempDir dir;
    TCollTLetter letters;
    auto l = std::make_unique<TLetter>();
    l->SetStatus(LetterStatus::Pending);
    l->SetSubject("Plans");
    l->SetText(std::string(1234, 'x'));
    l->SetEntry(1, "ann@x", "Ann", nullptr, nullptr);
    letters.Add(std::move(l));
    TPStreamOut os;
    // The format byte stands before the collection's frame and is not part of it.
    os.WriteFormatByte();
    os.WriteObject(letters);
    ASSERT_EQ(os.SaveAtomically(dir.File("letters.dat")), 0);
    auto [status, out] = Dump(dir.File("letters.dat"));
    EXPECT_EQ(status, 0) << out;
    for (const char* want : {"= Pending", "subject \"Plans\"", "text: 1234 characters",
                             "address \"ann@x\"", "= no service"})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
}

}  // namespace
}  // namespace tarnel
