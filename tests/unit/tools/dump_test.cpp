// `tarnel dump` on hand-made object streams: what it lists, where it finds damage, and that it
// stops plainly at a class it does not know.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/tempdir.h"
#include "tests/support/toolrun.h"

namespace {

using tarnel::test::TTempDir;
using namespace std::string_literals;

using tarnel::test::ToolRun;

ToolRun Dump(const std::string& path) {
    return tarnel::test::RunShell(tarnel::test::TarnelTool() + " dump '" + path + "'");
}

// Packs each value as a 16-bit word, low byte first: 10 becomes 0A 00 and 65535 becomes FF FF.
// Values must lie in 0 to 65535, as higher bits are dropped.
std::string Words(std::initializer_list<int> ws) {
    std::string s;
    for (int w : ws) {
        s += static_cast<char>(w & 0xFF);
        s += static_cast<char>(w >> 8);
    }
    return s;
}

// Writes a class name as one length byte followed by its characters, so a name may have at most
// 255 of them.
std::string Name(const std::string& n) {
    return std::string(1, static_cast<char>(n.size())) + n;
}

// An address book with no entries: format byte, the indexed collection by value, its id table.
const std::string kEmptyAddressBook =
    "\x10[" + Name("TIdxCollTPerson") + Words({10, 0, 0}) + std::string(512, '\xFF') + "]";

// The expected offsets follow from the bytes. In the empty address book the format byte is at 0,
// the bracket at 1, the length byte at 2 and the 15 letters of the name at 3 to 17. Three words
// fill 18 to 23, the count being the last, at 22. The table of 512 bytes starts at 24, so the
// closing bracket is at 536 and the file ends at 537. Changing a name's length shifts every later
// offset.
TEST(Dump, ListsAndFindsDamage) {
    struct Case {
        const char* name;
        // Bytes may include NULs, so literals that contain one need the s suffix; a plain literal
        // would be cut at the first NUL.
        std::string bytes;
        // Damage gives 1, and so does an empty file. An unknown class gives 0: the tool stops
        // there, but the stream is not called broken.
        int status;
        // Matched as substrings including offset and padding. Neither their order nor extra output
        // is checked.
        std::vector<std::string> lines;  // each must appear in the output
    } cases[] = {
        {"empty-address-book",
         kEmptyAddressBook,
         0,
         {"@0        format byte 0x10 (version 1.0)",
          "@1        object by value: frame #1 \"TIdxCollTPerson\"", "@22         count 0",
          "@24         id table (256 words):", "@536      end of #1", "@537      end of file"}},
        {"pointers-and-back-references",
         "\x10\x02[" + Name("TCollTLetter") + Words({5, 0, 1}) + "\x01\x01\x00]\x01\x01\x00"s +
             std::string(1, '\0'),
         0,
         {"@1        pointer (new object): frame #1 \"TCollTLetter\"",
          "@22         item 1 of 1: back-reference to #1 \"TCollTLetter\"",
          "@26       pointer: back-reference to #1 \"TCollTLetter\"",
          "@29       pointer: null pointer"}},
        {"cut-in-the-id-table",
         kEmptyAddressBook.substr(0, 200),
         1,
         {"@24         DAMAGE: the file ends inside the id table",
          "damaged at byte 24: the file ends inside the id table"}},
        {"huge-count-in-a-tiny-file",
         "\x10[" + Name("TCollTLetter") + Words({5, 0, 65535}) + std::string(1, '\0'),
         1,
         {"(a count of 65535 needs at least 65535 bytes; 1 are left)",
          "item 1 of 65535: null pointer", "DAMAGE: the file ends inside item 2 of 65535"}},
        {"back-reference-to-nothing",
         "\x10\x01\x05\x00"s,
         1,
         {"@1        DAMAGE: pointer: back-reference to object #5, which the stream has not "
          "carried"}},
        {"bad-tag",
         "\x10\x09",
         1,
         {"@1        DAMAGE: pointer: pointer tag 0x09 is none of 0x00, 0x01, 0x02"}},
        {"wrong-item-class-in-indexed-collection",
         "\x10[" + Name("TIdxCollTPerson") + Words({1, 0, 1}) + "[" + Name("TInfoServ"),
         1,
         {"DAMAGE: a \"TPerson\" frame belongs here, not \"TInfoServ\""}},
        {"unknown-class-stops-plainly",
         "\x10\x02[" + Name("TNoSuchClass") + "abc]",
         0,
         {"@16         STOP: the layout of class \"TNoSuchClass\" is not known to this tool"}},
        {"empty-file", "", 1, {"damaged at byte 0: the file is empty"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        dir.Write("f.dat", c.bytes);
        ToolRun r = Dump(dir.File("f.dat"));
        EXPECT_EQ(r.status, c.status) << r.out;
        for (const auto& line : c.lines)
            EXPECT_NE(r.out.find(line), std::string::npos) << "missing: " << line << "\n" << r.out;
    }
}

TEST(Dump, MissingFileAndUsage) {
    // A file that cannot be read shares status 1 with damage, while a wrong command line has 2 to
    // itself.
    EXPECT_EQ(Dump("/no/such/file").status, 1);
    const char* tool = std::getenv("TARNEL_TOOL");
    std::string base = tool ? tool : "tarnel";
    // std::system returns a wait status, not the exit code, so it must be unpacked before
    // comparing.
    EXPECT_EQ(WEXITSTATUS(std::system((base + " dump >/dev/null 2>&1").c_str())), 2);
    EXPECT_EQ(WEXITSTATUS(std::system((base + " dump --help >/dev/null").c_str())), 0);
}

}  // namespace
