// LoadTextFromFile against a plain one-character-at-a-time loader written from its rules, on
// random texts: bare LF only (the one-pass path), mixed line ends, control characters, lines
// longer than 256 characters, sizes around the 60000-character limit, and character limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>

#include "store/letter.h"
#include "store/lettertextfile.h"
#include "support/tempdir.h"

namespace tarnel {
namespace {

// The size of a line of `chars` characters once broken: CR LF after every 254 characters while
// more than 255 are left.
size_t BrokenSize(size_t chars) {
    size_t size = 0;
    for (; chars > 255; chars -= 254)
        size += 256;
    return size + chars;
}

std::string Broken(const std::string& line) {
    std::string out;
    size_t q = 0;
    for (; line.size() - q > 255; q += 254)
        out += line.substr(q, 254) + "\r\n";
    return out + line.substr(q);
}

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
    const bool whole = limit == TLetter::kWholeFile;
    const char delim = style == 1 ? '\r' : '\n';
    std::string out;
    size_t i = 0;
    bool eof = false, cut = false;
    // The whole file is read to its end; with a limit, each piece leaves room for its line end.
    while (!eof && !cut && (whole ? i < n : out.size() + 2 <= limit)) {
        const size_t maxChars = whole ? static_cast<size_t>(-1) : limit - out.size() - 2;
        std::string piece;
        while (i < n && f[i] != delim && BrokenSize(piece.size() + 1) <= maxChars)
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
        // A CR LF file's piece keeps the CR of its line end: that CR is no character of the line.
        const bool keepsCr = style == 2 && !piece.empty() && piece.back() == '\r';
        if (keepsCr) piece.pop_back();
        out += Broken(piece);
        out += style == 2 && delimited && !keepsCr ? "\n" : "\r\n";
    }
    if (whole && out.size() > TLetter::kMaxText) return std::nullopt;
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

// A line of `n` characters in which each position can be told from its neighbours.
std::string Line(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char>('!' + i % 89);
    return s;
}

std::string WithoutLineEnds(std::string s) {
    std::erase_if(s, [](char c) { return c == '\r' || c == '\n'; });
    return s;
}

// Long lines are broken by inserting CR LF, whatever the file's line ends: every character of the
// file is in the text, in order, and no line is longer than 255 characters. A file whose last line
// ends otherwise than its line-end style loads whole and within the limit.
TEST(LoadText, LongLinesAreBrokenWithoutLosingACharacter) {
    const std::string l600 = Line(600), l12k = Line(12000);
    const std::string big = Broken(l12k) + "\r\n";  // 47 breaks
    // Lines of 98 characters and CR LF, opened by a bare LF and closed by a bare CR: a CR LF file
    // that needs exactly `n` + 1 characters, the CR getting an LF.
    auto mixed = [](size_t n) {
        std::string s = "a\n";
        while (s.size() + 100 < n)
            s += Line(98) + "\r\n";
        return s + std::string(n - 1 - s.size(), 'z') + "\r";
    };
    std::string mixedFits = mixed(TLetter::kMaxText - 1);
    mixedFits += "\n";
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::string> text;  // nullopt: refused whole
    } cases[] = {
        {"254, LF", Line(254) + "\n", Line(254) + "\r\n"},
        {"255, LF", Line(255) + "\n", Line(255) + "\r\n"},
        {"256, LF", Line(256) + "\n", Line(254) + "\r\n" + Line(256).substr(254) + "\r\n"},
        {"256, no line end", Line(256), Line(254) + "\r\n" + Line(256).substr(254) + "\r\n"},
        {"600, CR LF", l600 + "\r\n",
         l600.substr(0, 254) + "\r\n" + l600.substr(254, 254) + "\r\n" + l600.substr(508) + "\r\n"},
        {"600, CR", "x\r" + l600 + "\r",
         "x\r\n" + l600.substr(0, 254) + "\r\n" + l600.substr(254, 254) + "\r\n" +
             l600.substr(508) + "\r\n"},
        {"12000, LF", l12k + "\n", big},
        {"12000, CR LF", l12k + "\r\n", big},
        {"255 and a CR LF line end at the break", Line(255) + "\r\n" + Line(2) + "\r\n",
         Line(255) + "\r\n" + Line(2) + "\r\n"},
        {"254 and an LF line end at the break", Line(254) + "\nab\n", Line(254) + "\r\nab\r\n"},
        {"509 with a tab and a bell", Line(300) + "\t\a" + Line(207) + "\n",
         (Line(300) + "\t " + Line(207)).substr(0, 254) + "\r\n" +
             (Line(300) + "\t " + Line(207)).substr(254) + "\r\n"},
        {"mixed, ends with a bare CR", "a\nb\r", "a\nb\r\n"},
        {"LF, ends with a bare CR", "a\nb\nc\r", "a\r\nb\r\nc\r\r\n"},
        {"CR, ends with a bare LF", "a\rb\rc\n", "a\r\nb\r\nc\n\r\n"},
        {"mixed, 60000 once loaded", mixed(TLetter::kMaxText - 1), mixedFits},
        {"mixed, 60001 once loaded", mixed(TLetter::kMaxText), std::nullopt},
        {"60000 once broken", std::string(59530, 'b') + "\n",
         Broken(std::string(59530, 'b')) + "\r\n"},
        {"60001 once broken", std::string(59531, 'b') + "\n", std::nullopt},
        {"60001 once broken, CR LF", std::string(59531, 'b') + "\r\n", std::nullopt},
    };
    test::TTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("in.txt", c.file);
        TLetter l;
        l.SetText(std::string("unchanged"));
        ASSERT_EQ(l.LoadTextFromFile(dir.File("in.txt"), TLetter::kWholeFile), c.text.has_value());
        EXPECT_EQ(l.Text(), c.text.value_or("unchanged"));
        // Cut to the limit: what fits, every character of it.
        TLetter cut;
        EXPECT_NE(ImportLetterText(cut, dir.File("in.txt")), ImportedText::Unreadable);
        const std::string kept = WithoutLineEnds(cut.Text());
        EXPECT_LE(cut.Text().size(), TLetter::kMaxText);
        std::string file = WithoutLineEnds(c.file);
        std::replace(file.begin(), file.end(), '\a', ' ');
        EXPECT_EQ(kept, file.substr(0, kept.size()));
        EXPECT_GE(kept.size() + 1000, std::min<size_t>(file.size(), TLetter::kMaxText));
        for (size_t at = 0, next; at < cut.Text().size(); at = next + 1) {
            next = cut.Text().find('\n', at);
            if (next == std::string::npos) next = cut.Text().size();
            EXPECT_LE(next - at, 256u) << "a line at " << at;
        }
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
            // A broken line's piece may stop short of the limit by a character or two.
            EXPECT_GE(l.Text().size(), TLetter::kMaxText - 2);
            EXPECT_EQ(l.Text(), Reference(file, TLetter::kMaxText));
            EXPECT_EQ(l.Text().substr(l.Text().size() - 2), "\r\n");
        }
}

}  // namespace
}  // namespace tarnel
