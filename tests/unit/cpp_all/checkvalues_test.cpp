// Check values, line-end normalisation, name reduction, file lists and YMODEM header parsing.
#include <gtest/gtest.h>

#include <filesystem>

#include "cpp_all/checksum16.h"
#include "cpp_all/checksum8.h"
#include "cpp_all/crc16.h"
#include "cpp_all/crc32.h"
#include "cpp_all/lineendnormaliser.h"
#include "cpp_all/xferengine.h"
#include "cpp_all/xferfilelist.h"
#include "cpp_all/ymodemengine.h"
#include "support/tempdir.h"

namespace tarnel::test {
namespace {

// The pointer borrows the string's own buffer, so the string must outlive the call and stay
// unchanged. A temporary is fine within a single expression, as in the Finish check below.
const uint8_t* U(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

TEST(CheckValues, KnownAnswers) {
    const std::string check = "123456789";
    EXPECT_EQ(TCrc16().Compute(U(check), check.size()), 0x31C3u);
    // CRC-32: the caller seeds with all ones and inverts at the end.
    EXPECT_EQ(~TCrc32().Compute(U(check), check.size(), 0xFFFFFFFFu), 0xCBF43926u);
    EXPECT_EQ(TChecksum8().Compute(U(check), check.size()), 0xDDu);  // 477 & 0xFF
    // 300 * 255 is 76500, more than 16 bits hold, so the sum has to wrap to 10964.
    std::string high(300, '\xFF');
    EXPECT_EQ(TChecksum16().Compute(U(high), high.size()), (300u * 255u) & 0xFFFFu);
    // Running values carry across pieces.
    TCrc16 crc;
    // The inner call covers "1234" and its result seeds the outer call over the remaining "56789".
    EXPECT_EQ(crc.Compute(U(check) + 4, 5, crc.Compute(U(check), 4)), 0x31C3u);
    // Both CRCs fold eight bytes at a time and the rest one by one: every split agrees.
    std::string long_ = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(~TCrc32().Compute(U(long_), long_.size(), 0xFFFFFFFFu), 0x414FA339u);
    EXPECT_EQ(crc.Compute(U(long_), long_.size()), 0xF0C8u);
    // The cut runs from 0 to the full 43 characters, so each side is empty once; an empty piece
    // must hand its seed back unchanged. The CRC-32 values are compared without the final
    // inversion, since inverting between pieces would break the chain.
    for (size_t cut = 0; cut <= long_.size(); ++cut) {
        EXPECT_EQ(TCrc32().Compute(U(long_) + cut, long_.size() - cut,
                                   TCrc32().Compute(U(long_), cut, 0xFFFFFFFFu)),
                  TCrc32().Compute(U(long_), long_.size(), 0xFFFFFFFFu));
        EXPECT_EQ(crc.Compute(U(long_) + cut, long_.size() - cut, crc.Compute(U(long_), cut)),
                  0xF0C8u);
    }
}

// The blocks are passed to one normaliser in turn, as pieces of a single text.
struct NormCase {
    const char* name;
    std::vector<std::string> blocks;
    std::string expected;
};

TEST(LineEndNormaliser, Table) {
    const NormCase cases[] = {
        {"bare-lf-and-bare-cr", {"a\nb\rc\r\n"}, "a\r\nb\r\nc\r\n"},
        {"cr-at-block-end-lf-at-next-start", {"x\r", "\ny"}, "x\r\ny"},
        {"cr-at-block-end-text-next", {"x\r", "y"}, "x\r\ny"},
        {"double-cr", {"\r\r\n"}, "\r\n\r\n"},
        {"lf-lf", {"\n\n"}, "\r\n\r\n"},
        {"crlf-kept", {"a\r\n"}, "a\r\n"},
    };
    for (const auto& c : cases) {
        // A new object for each row, because a CR at the end of a block is remembered for the next
        // one. After "x\r", a block starting with LF completes the pair, while "y" first gets the
        // missing LF. In "\r\r\n" the first CR is a line end of its own and the second belongs to
        // the LF.
        TLineEndNormaliser n;
        std::vector<uint8_t> out;
        for (const auto& b : c.blocks)
            n.Convert(U(b), b.size(), out);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.expected) << c.name;
    }
    TLineEndNormaliser n;
    std::vector<uint8_t> out;
    // Until the text ends, a final CR may still be followed by its LF, so Convert alone cannot
    // settle it and Finish has to tell the caller.
    n.Convert(U(std::string("end\r")), 4, out);
    EXPECT_TRUE(n.Finish()) << "a text ending in a lone CR still owes its LF";
}

// Slash, backslash and a drive colon all end a path part in LastComponent. A last part of "." or
// "..", or none after a trailing slash, gives an empty name, so a result cannot refer to a
// directory above: "../x" becomes "x" and "/etc/.." becomes empty.
TEST(NameReduction, Table) {
    EXPECT_EQ(TXferEngine::StripPath("C:\\MAIL\\IN\\LETTER.TXT"), "LETTER.TXT");
    EXPECT_EQ(TXferEngine::StripPath("C:LETTER.TXT"), "LETTER.TXT");
    EXPECT_EQ(TXferEngine::StripPath("plain.txt"), "plain.txt");
    const std::pair<const char*, const char*> remote[] = {
        {"../x", "x"}, {"/etc/x", "x"}, {"a\\b\\c.txt", "c.txt"}, {"d:evil", "evil"}, {"..", ""},
        {".", ""},     {"dir/", ""},    {"ok.bin", "ok.bin"},     {"/etc/..", ""},
    };
    for (const auto& [in, out] : remote)
        EXPECT_EQ(TXferEngine::LastComponent(in), out) << in;
}

TEST(XferFileList, JulianSeconds) {
    EXPECT_EQ(TXferFileList::JulianSeconds(1970, 1, 1, 0, 0, 0), 0u);
    EXPECT_EQ(TXferFileList::JulianSeconds(2000, 1, 1, 0, 0, 0), 946684800u);
    EXPECT_EQ(TXferFileList::JulianSeconds(2024, 2, 29, 12, 34, 56), 1709210096u);
    // After 2038 the 32-bit value keeps counting (read as unsigned).
    EXPECT_EQ(TXferFileList::JulianSeconds(2040, 1, 1, 0, 0, 0), 2208988800u);
    // A date before 1970 gives 0; a negative count would turn into a large unsigned value.
    EXPECT_EQ(TXferFileList::JulianSeconds(1790, 1, 1, 0, 0, 0), 0u);
}

TEST(XferFileList, SeparatorsWildcardsAndDepth) {
    TTempDir dir;
    WriteFileBytes(dir / "a.txt", "1");
    WriteFileBytes(dir / "b.txt", "22");
    WriteFileBytes(dir / "c.dat", "333");
    std::string deep = dir.Path();
    // Eleven nested levels, each with one x.txt, go deeper than the search is expected to follow.
    for (int i = 1; i <= 11; ++i) {
        deep += "/d" + std::to_string(i);
        std::filesystem::create_directory(deep);
        WriteFileBytes(deep + "/x.txt", "x");
    }
    // Reads the list to its end, where Next returns null.
    auto names = [](TXferFileList& l) {
        std::vector<std::string> v;
        while (const TXferFileEntry* e = l.Next())
            v.push_back(e->name);
        return v;
    };
    // Comma and semicolon both separate entries, and the order given is kept: c.dat comes before
    // the wildcard's matches. The missing file adds nothing.
    TXferFileList list(dir / "c.dat," + dir / "*.txt;" + dir / "missing", false);
    EXPECT_EQ(names(list), (std::vector<std::string>{"c.dat", "a.txt", "b.txt"}));
    TXferFileList none(dir / "*.zip", false);
    EXPECT_EQ(none.Count(), 0u);
    TXferFileList rec(dir / "*.txt", true);
    // The top directory's two files and x.txt in levels 1..9 only.
    EXPECT_EQ(rec.Count(), 2u + 9u);
    // Next has to be called first to move onto the first entry, which Current then returns.
    rec.Next();
    EXPECT_EQ(rec.Current()->size, 1u);
    EXPECT_EQ(rec.Current()->lowerName, "a.txt");
}

// The time is octal text, so the expected 014327746105 is an octal literal with the same digits. A
// size of 4294967296 is one more than 32 bits hold and becomes 0, while 4294967295 is kept. A time
// that is absent gives -1, unlike a time of "0", which gives 0.
TEST(YmodemHeader, ParseTable) {
    struct Case {
        const char* name;
        std::string text;
        std::string fileName;
        uint32_t size;
        int32_t time;
    };
    // The null byte is added as a character because a string literal with one inside would be cut
    // off there.
    auto h = [](std::string name, std::string rest) { return name + '\0' + rest; };
    const Case cases[] = {
        {"name-size-time", h("f.txt", "1000 14327746105 0"), "f.txt", 1000, 014327746105},
        {"name-only", h("f.txt", ""), "f.txt", 0, -1},
        {"size-4-gib-is-unknown", h("big", "4294967296 0"), "big", 0, 0},
        {"negative-size-is-unknown", h("neg", "-5 0"), "neg", 0, 0},
        {"largest-32-bit-size", h("max", "4294967295"), "max", 4294967295u, -1},
        {"garbage-size", h("g", "xyz"), "g", 0, -1},
    };
    for (const auto& c : cases) {
        std::string block = c.text;
        // Null padding fills the 128-byte block, so absent fields are followed by nulls and not by
        // stray bytes.
        block.resize(128, '\0');
        std::string name;
        // No row expects 7, so a value that ParseHeader fails to set shows up.
        uint32_t size = 7;
        int32_t time = 7;
        TYmodemEngine::ParseHeader(U(block), block.size(), name, size, time);
        EXPECT_EQ(name, c.fileName) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
        EXPECT_EQ(time, c.time) << c.name;
    }
}

}  // namespace
}  // namespace tarnel::test
