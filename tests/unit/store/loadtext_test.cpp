// LoadTextFromFile against a plain one-character-at-a-time loader written from its rules, on
// random texts: bare LF only (the one-pass path), mixed line ends, control characters, lines
// longer than 256 characters, sizes around the 60000-character limit, and character limits.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "store/letter.h"
#include "store/lettertextfile.h"
#include "support/tempdir.h"

namespace tarnel {
namespace {

// nullopt: the whole-file load refuses the text.
std::optional<std::string> Reference(std::string f, size_t limit) {
    size_t lf = 0, cr = 0, pairs = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        auto c = static_cast<unsigned char>(f[i]);
        if (c >= 1 && c <= 31 && (c < '\t' || c > '\r')) f[i] = ' ';
        lf += c == '\n';
        cr += c == '\r';
        pairs += c == '\r' && i + 1 < f.size() && f[i + 1] == '\n';
    }
    const size_t n = f.size(), bareLf = lf - pairs, bareCr = cr - pairs;
    const int style = bareLf > bareCr ? 0 : bareCr > bareLf ? 1 : 2;  // LF, CR, CR LF
    size_t needed = n + (style == 0 ? lf : style == 1 ? cr : 0);
    if (n > 0 && f[n - 1] != '\n' && f[n - 1] != '\r') needed += 2;
    if (limit == TLetter::kWholeFile && needed > TLetter::kMaxText) return std::nullopt;
    const size_t capacity = limit == TLetter::kWholeFile ? needed : limit;
    const char delim = style == 1 ? '\r' : '\n';
    std::string out;
    size_t i = 0;
    bool eof = false, cut = false;
    // With a limit, each piece leaves room for its line end: the text never exceeds the limit.
    const size_t lineEndRoom = limit == TLetter::kWholeFile ? 1 : 2;
    while (!eof && !cut && out.size() + lineEndRoom <= capacity) {
        const size_t maxChars = capacity - out.size() - lineEndRoom;
        std::string piece;
        while (piece.size() < maxChars && i < n && f[i] != delim)
            piece += f[i++];
        bool delimited = false;
        if (i >= n) {
            eof = true;
        } else if (f[i] == delim) {
            ++i;
            delimited = true;
        } else {
            cut = true;
        }
        for (size_t q = 0; piece.size() - q > 255; q += 256) {
            piece[q + 254] = '\r';
            piece[q + 255] = '\n';
        }
        out += piece;
        if (style == 2 && (delimited || (!piece.empty() && piece.back() == '\r')))
            out += '\n';
        else
            out += "\r\n";
    }
    return out;
}

std::string RandomText(std::mt19937& rng, size_t size, bool crs) {
    static const char kCommon[] = "abcdefghij klmnopq\t";
    static const char kRare[] = "\x01\x07\x08\x0b\x0c\x0e\x1b\x1f\x7f\x80\xff";
    std::string s;
    std::uniform_int_distribution<int> pick(0, 999);
    // Line length scale: short lines, or long ones that need breaking.
    const int lineEvery = pick(rng) % 2 ? 40 : 700;
    while (s.size() < size) {
        int r = pick(rng);
        if (r % lineEvery == 0) {
            int e = crs ? pick(rng) % 3 : 0;
            s += e == 0 ? "\n" : e == 1 ? "\r" : "\r\n";
        } else if (r < 8) {
            s += r < 2 ? '\0' : kRare[r % (sizeof kRare - 1)];
        } else {
            s += kCommon[r % (sizeof kCommon - 1)];
        }
    }
    s.resize(size);
    return s;
}

TEST(LoadText, MatchesTheCharacterByCharacterRules) {
    test::TTempDir dir;
    std::mt19937 rng(20261216);
    const size_t sizes[] = {0, 1, 2, 31, 32, 33, 63, 64, 65, 255, 256, 257, 600, 5000};
    int k = 0;
    auto check = [&](const std::string& file, size_t limit) {
        SCOPED_TRACE("case " + std::to_string(k++) + ", size " + std::to_string(file.size()) +
                     ", limit " + std::to_string(limit));
        dir.Write("in.txt", file);
        TLetter l;
        l.SetText(std::string("unchanged"));
        std::optional<std::string> want = Reference(file, limit);
        EXPECT_EQ(l.LoadTextFromFile(dir.File("in.txt"), limit), want.has_value());
        std::string got = l.Text();
        const std::string& expected = want ? *want : std::string("unchanged");
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
    };
    for (size_t size : sizes)
        for (int round = 0; round < 12; ++round) {
            const bool crs = round % 2;
            std::string file = RandomText(rng, size, crs);
            if (round % 4 == 2 && !file.empty()) file.back() = '\n';
            check(file, TLetter::kWholeFile);
            if (round < 4) check(file, 1 + rng() % (2 * size + 4));
        }
    // Around the limit: a text of exactly 60000 characters and one of 60001, with and without a
    // final line end.
    for (bool crs : {false, true})
        for (size_t size : {TLetter::kMaxText - 1200, TLetter::kMaxText - 900,
                            TLetter::kMaxText - 2, TLetter::kMaxText, TLetter::kMaxText + 1})
            for (int round = 0; round < 3; ++round) {
                std::string file = RandomText(rng, size, crs);
                if (round == 1) file.back() = '\n';
                check(file, TLetter::kWholeFile);
            }
    // Bare LF texts trimmed so that the loaded text is exactly 60000 or 60001 characters.
    for (size_t extra : {0, 1}) {
        std::string file = RandomText(rng, 59000, false);
        size_t lfs = 0;
        for (char c : file)
            lfs += c == '\n';
        file.back() = 'x';
        // Loaded: size + lfs + 2 (the last line's end).
        while (file.size() + lfs + 2 < TLetter::kMaxText + extra)
            file += 'y';
        check(file, TLetter::kWholeFile);
    }
}

// The import of a file too long for a letter keeps at most the first 60000 characters, whatever
// its line ends, also where a line end would fall just past the limit.
TEST(LoadText, ACutImportNeverExceedsTheLimit) {
    test::TTempDir dir;
    for (const char* end : {"\n", "\r\n", "\r"})
        for (size_t line : {58u, 59u, 60u, 61u, 298u, 299u}) {
            SCOPED_TRACE(std::to_string(line) + (end[0] == '\n' ? " LF"
                                                 : end[1]       ? " CR LF"
                                                                : " CR"));
            std::string file;
            while (file.size() < 70000)
                file += std::string(line, 'a' + file.size() % 26) + end;
            dir.Write("long.txt", file);
            TLetter l;
            EXPECT_EQ(ImportLetterText(l, dir.File("long.txt")), ImportedText::Cut);
            EXPECT_LE(l.Text().size(), TLetter::kMaxText);
            EXPECT_GE(l.Text().size(), TLetter::kMaxText - 1);
            EXPECT_EQ(l.Text(), Reference(file, TLetter::kMaxText));
            EXPECT_EQ(l.Text().substr(l.Text().size() - 2), "\r\n");
        }
}

}  // namespace
}  // namespace tarnel
