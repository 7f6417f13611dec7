#include "store/textloader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace tarnel {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr size_t kTextSlack = 64;
constexpr size_t kFastSlack = 128;

// A line longer than 255 characters gets CR LF after every 254 of its characters, until what is
// left of it is 255 characters or fewer: a full block of the text is 254 characters and CR LF.
constexpr size_t kLongestLine = 255;
constexpr size_t kBreakAfter = 254;

// How many CR LF breaks a line of `len` characters gets.
constexpr size_t BreaksIn(size_t len) {
    return len <= kLongestLine ? 0 : (len - kLongestLine - 1) / kBreakAfter + 1;
}

// Inserts the breaks into the line of `len` characters at `line`, moving the `tail` characters
// after it along; the buffer must have room for two more characters per break. Returns how many
// characters were inserted. Out of line: inlined, it slows the one-pass loop down for every
// file, though few have such long lines.
__attribute__((noinline, cold)) size_t InsertBreaks(char* line, size_t len, size_t tail) {
    const size_t breaks = BreaksIn(len);
    // From the last block down, so that each block moves once and nothing is overwritten before
    // it has moved.
    for (size_t b = breaks; b > 0; --b) {
        const size_t from = b * kBreakAfter;
        const size_t count = b == breaks ? len + tail - from : kBreakAfter;
        std::memmove(line + from + 2 * b, line + from, count);
        line[from + 2 * b - 2] = '\r';
        line[from + 2 * b - 1] = '\n';
    }
    return 2 * breaks;
}

// The most characters of a line that still fit in `room` once broken.
constexpr size_t LongestFitting(size_t room) {
    if (room <= kLongestLine) return room;
    // Full blocks of 256, then a last part of 2 to 255 characters.
    const size_t blocks = (room - 2) / (kBreakAfter + 2);
    return blocks * kBreakAfter + std::min(kLongestLine, room - blocks * (kBreakAfter + 2));
}

enum class LineEnds { Lf, Cr, CrLf };

constexpr size_t kReadPadding = 64;

// Copies from `from` to `to` up to the first `delim` or `max` bytes, whichever comes first, and
// returns how many were copied. Reads and writes up to 31 bytes past both ends (the buffers have
// room for it: 64 bytes): lines are short, and a library search and copy for each costs more than
// the work.
inline size_t CopyToDelimiter(char* to, const char* from, size_t max, char delim) {
#ifdef __SSE2__
    const __m128i d = _mm_set1_epi8(delim);
    for (size_t k = 0; k < max; k += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), v);
        unsigned m = _mm_movemask_epi8(_mm_cmpeq_epi8(v, d));
        if (m) return std::min(max, k + static_cast<size_t>(__builtin_ctz(m)));
    }
    return max;
#else
    const void* hit = max ? std::memchr(from, delim, max) : nullptr;
    size_t len = hit ? static_cast<const char*>(hit) - from : max;
    std::memcpy(to, from, len);
    return len;
#endif
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TARNEL_HAVE_AVX2_PATH 1
__attribute__((target("avx2"))) size_t CopyToDelimiterAvx2(char* to, const char* from, size_t max,
                                                           char delim) {
    const __m256i d = _mm256_set1_epi8(delim);
    for (size_t k = 0; k < max; k += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + k));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + k), v);
        auto m = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, d)));
        if (m) return std::min(max, k + static_cast<size_t>(__builtin_ctz(m)));
    }
    return max;
}
#endif

// Reads the whole file into `buf` (sized from the file's length, read until its end). The buffer is
// kept between calls by the caller, so that loading one letter after another does not ask the
// allocator (and the kernel) for fresh pages each time.
bool ReadFile(const std::string& path, std::vector<char>& buf, size_t& size) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && buf.size() < static_cast<size_t>(st.st_size) + 1 + kReadPadding)
        buf.resize(static_cast<size_t>(st.st_size) + 1 + kReadPadding);
    size = 0;
    for (;;) {
        if (size + kReadPadding >= buf.size()) buf.resize(buf.size() + 65536 + kReadPadding);
        size_t want = buf.size() - kReadPadding - size;
        ssize_t r = ::read(fd, buf.data() + size, want);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            ::close(fd);
            return false;
        }
        size += static_cast<size_t>(r);
        // A regular file gives less than asked for only at its end.
        if (r == 0 || (regular && static_cast<size_t>(r) < want)) break;
    }
    ::close(fd);
    return true;
}

// A file read buffer kept for the next load, unless a huge capture made it large.
constexpr size_t kKeepReadBuffer = 256 * 1024;

// Counts the LFs not preceded by CR, and the CRs not followed by LF (one at the very end too).
// What one pass over a file's bytes counts: its LFs, CRs and CR LF pairs.
struct TLineEndCount {
    size_t lf = 0;
    size_t cr = 0;
    size_t pairs = 0;
};

inline bool IsBlankedControl(unsigned char c) {
    return c >= 1 && c <= 31 && (c < '\t' || c > '\r');
}

#ifdef __SSE2__
inline size_t SumBytes(__m128i v) {
    __m128i s = _mm_sad_epu8(v, _mm_setzero_si128());
    return static_cast<size_t>(_mm_cvtsi128_si32(s)) +
           static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
}
#endif

#ifdef TARNEL_HAVE_AVX2_PATH
__attribute__((target("avx2"))) size_t SumBytesAvx2(__m256i v) {
    __m256i s = _mm256_sad_epu8(v, _mm256_setzero_si256());
    return static_cast<size_t>(_mm256_extract_epi64(s, 0)) +
           static_cast<size_t>(_mm256_extract_epi64(s, 1)) +
           static_cast<size_t>(_mm256_extract_epi64(s, 2)) +
           static_cast<size_t>(_mm256_extract_epi64(s, 3));
}

// ScanText's main loop, 32 bytes at a time. Returns where it stopped.
__attribute__((target("avx2"))) size_t ScanTextAvx2(char* p, size_t n, TLineEndCount& count) {
    const __m256i kLf = _mm256_set1_epi8('\n');
    const __m256i kCr = _mm256_set1_epi8('\r');
    const __m256i k1F = _mm256_set1_epi8(0x1F);
    const __m256i k9 = _mm256_set1_epi8(9);
    const __m256i k4 = _mm256_set1_epi8(4);
    const __m256i kSpace = _mm256_set1_epi8(' ');
    const __m256i kZero = _mm256_setzero_si256();
    size_t i = 0;
    while (i + 33 <= n) {
        __m256i lf = kZero, cr = kZero, pairs = kZero;
        for (int k = 0; k < 255 && i + 33 <= n; ++k, i += 32) {
            __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1));
            __m256i isCr = _mm256_cmpeq_epi8(v, kCr);
            __m256i isLf = _mm256_cmpeq_epi8(v, kLf);
            cr = _mm256_sub_epi8(cr, isCr);
            lf = _mm256_sub_epi8(lf, isLf);
            pairs = _mm256_sub_epi8(pairs, _mm256_and_si256(isCr, _mm256_cmpeq_epi8(next, kLf)));
            __m256i below20 = _mm256_cmpeq_epi8(_mm256_max_epu8(v, k1F), k1F);
            __m256i kept =
                _mm256_or_si256(_mm256_cmpeq_epi8(v, kZero),
                                _mm256_cmpeq_epi8(_mm256_max_epu8(_mm256_sub_epi8(v, k9), k4), k4));
            __m256i blank = _mm256_andnot_si256(kept, below20);
            if (_mm256_movemask_epi8(blank) == 0) continue;
            v = _mm256_or_si256(_mm256_and_si256(blank, kSpace), _mm256_andnot_si256(blank, v));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), v);
        }
        count.lf += SumBytesAvx2(lf);
        count.cr += SumBytesAvx2(cr);
        count.pairs += SumBytesAvx2(pairs);
    }
    return i;
}

bool HaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

// What the one-pass load below may write, its slack aside: never more than twice the file and a
// line end. It stops once past `max`, checked every 32 bytes; by then a block's worth of line ends
// and the breaks of the line that ends in it may still come.
constexpr size_t FastRoom(size_t n, size_t max) {
    return std::min(2 * n + 2, max + 64 + 2 * BreaksIn(max + 64) + kCrLf.size());
}

// The whole-file load of a text without any CR (bare LF line ends, or a single line) in one pass:
// control characters become spaces (in `p` too), each LF becomes CR LF, long lines are broken and
// a last line without a line end gets one. Writes to `o`, which must hold FastRoom(n, max) + 128
// characters, or stops early once more than `max` characters are written. `p` must be readable
// 63 bytes past its end. Returns the text's length, or nullopt at the first CR (nothing is lost:
// the caller loads the file the general way) or when the text would exceed `max` characters.
__attribute__((target("avx2"))) std::optional<size_t> LoadBareLfAvx2(char* p, size_t n, char* o,
                                                                     size_t max) {
    const __m256i kLf = _mm256_set1_epi8('\n');
    const __m256i kCr = _mm256_set1_epi8('\r');
    const __m256i k1F = _mm256_set1_epi8(0x1F);
    const __m256i k9 = _mm256_set1_epi8(9);
    const __m256i k4 = _mm256_set1_epi8(4);
    const __m256i kSpace = _mm256_set1_epi8(' ');
    const __m256i kZero = _mm256_setzero_si256();
    char* const base = o;
    char* line = o;  // where the current line starts in the text
    for (size_t i = 0; i < n; i += 32) {
        if (static_cast<size_t>(o - base) > max) return std::nullopt;
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        // Only the bytes before the file's end count.
        const unsigned valid = n - i >= 32 ? ~0u : (1u << (n - i)) - 1;
        if (static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, kCr))) & valid)
            return std::nullopt;
        __m256i below20 = _mm256_cmpeq_epi8(_mm256_max_epu8(v, k1F), k1F);
        __m256i kept =
            _mm256_or_si256(_mm256_cmpeq_epi8(v, kZero),
                            _mm256_cmpeq_epi8(_mm256_max_epu8(_mm256_sub_epi8(v, k9), k4), k4));
        __m256i blank = _mm256_andnot_si256(kept, below20);
        if (_mm256_movemask_epi8(blank) != 0) {
            // Rare: blank them in the file too, where the copies below read from.
            v = _mm256_or_si256(_mm256_and_si256(blank, kSpace), _mm256_andnot_si256(blank, v));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), v);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
        unsigned lf =
            static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, kLf))) & valid;
        // Each LF gets a CR before it: the rest of the block moves up by one. Bytes written past
        // the block are written again by the next one.
        size_t shift = 0;
        while (lf) {
            const unsigned j = static_cast<unsigned>(__builtin_ctz(lf));
            lf &= lf - 1;
            char* at = o + j + shift;
            if (static_cast<size_t>(at - line) > kLongestLine) [[unlikely]] {
                const size_t inserted = InsertBreaks(line, static_cast<size_t>(at - line), 0);
                at += inserted;
                shift += inserted;
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 1),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + j)));
            *at = '\r';
            line = at + 2;
            ++shift;
        }
        o += std::min<size_t>(32, n - i) + shift;
    }
    if (n > 0 && p[n - 1] != '\n') {
        o += InsertBreaks(line, static_cast<size_t>(o - line), 0);
        *o++ = '\r';
        *o++ = '\n';
    }
    const size_t len = static_cast<size_t>(o - base);
    if (len > max) return std::nullopt;
    return len;
}
#endif

// Scans the file once: control characters other than TAB, LF, VT, FF and CR become spaces in
// place (they would in the text anyway), and the line ends are counted. Sixteen bytes at a time
// where the processor has SSE2 (every x86-64 does).
TLineEndCount ScanText(char* p, size_t n) {
    TLineEndCount count;
    size_t i = 0;
#ifdef TARNEL_HAVE_AVX2_PATH
    if (HaveAvx2()) i = ScanTextAvx2(p, n, count);
#endif
#ifdef __SSE2__
    const __m128i kLf = _mm_set1_epi8('\n');
    const __m128i kCr = _mm_set1_epi8('\r');
    const __m128i k1F = _mm_set1_epi8(0x1F);
    const __m128i k9 = _mm_set1_epi8(9);
    const __m128i k4 = _mm_set1_epi8(4);
    const __m128i kSpace = _mm_set1_epi8(' ');
    const __m128i kZero = _mm_setzero_si128();
    while (i + 17 <= n) {
        // Byte counters hold 255 at most: sum them up every 255 blocks.
        __m128i lf = kZero, cr = kZero, pairs = kZero;
        for (int k = 0; k < 255 && i + 17 <= n; ++k, i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
            __m128i isCr = _mm_cmpeq_epi8(v, kCr);
            __m128i isLf = _mm_cmpeq_epi8(v, kLf);
            cr = _mm_sub_epi8(cr, isCr);
            lf = _mm_sub_epi8(lf, isLf);
            pairs = _mm_sub_epi8(pairs, _mm_and_si128(isCr, _mm_cmpeq_epi8(next, kLf)));
            __m128i below20 = _mm_cmpeq_epi8(_mm_max_epu8(v, k1F), k1F);
            __m128i kept = _mm_or_si128(_mm_cmpeq_epi8(v, kZero),
                                        _mm_cmpeq_epi8(_mm_max_epu8(_mm_sub_epi8(v, k9), k4), k4));
            __m128i blank = _mm_andnot_si128(kept, below20);
            // Such characters are rare: most blocks are left as they are, unwritten.
            if (_mm_movemask_epi8(blank) == 0) continue;
            v = _mm_or_si128(_mm_and_si128(blank, kSpace), _mm_andnot_si128(blank, v));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
        }
        count.lf += SumBytes(lf);
        count.cr += SumBytes(cr);
        count.pairs += SumBytes(pairs);
    }
#endif
    for (; i < n; ++i) {
        auto c = static_cast<unsigned char>(p[i]);
        count.lf += c == '\n';
        count.cr += c == '\r';
        count.pairs += c == '\r' && i + 1 < n && p[i + 1] == '\n';
        if (IsBlankedControl(c)) p[i] = ' ';
    }
    return count;
}

}  // namespace

TextLoad LoadLetterText(const std::string& path, size_t limit, size_t maxText, std::string& text) {
    thread_local std::vector<char> file;
    size_t n = 0;
    bool read = ReadFile(path, file, n);
    struct Trim {
        std::vector<char>& buf;
        ~Trim() {
            if (buf.capacity() > kKeepReadBuffer) std::vector<char>().swap(buf);
        }
    } trim{file};
    if (!read) {
        return TextLoad::Unreadable;
    }
    // The text is never shorter than the file.
    if (limit == kNoTextLimit && n > maxText) return TextLoad::TooLong;
#ifdef TARNEL_HAVE_AVX2_PATH
    // Most files have bare LF line ends and no CR at all: those are loaded in one pass.
    if (limit == kNoTextLimit && HaveAvx2()) {
        std::string out(FastRoom(n, maxText) + kFastSlack, '\0');
        std::optional<size_t> len = LoadBareLfAvx2(file.data(), n, out.data(), maxText);
        if (len) {
            out.resize(*len);
            text = std::move(out);
            return TextLoad::Loaded;
        }
    }
#endif
    const TLineEndCount count = ScanText(file.data(), n);
    const char* p = file.data();
    const size_t bareLf = count.lf - count.pairs;
    const size_t bareCr = count.cr - count.pairs;
    LineEnds style = bareLf > bareCr   ? LineEnds::Lf
                     : bareCr > bareLf ? LineEnds::Cr
                                       : LineEnds::CrLf;
    const char delim = style == LineEnds::Cr ? '\r' : '\n';
    // Every delimiter becomes CR LF, the delimiter of a CR LF pair included (its other half stays
    // in the text): counting only the bare ones would cut the end off a file with mixed line ends.
    size_t needed = n + (style == LineEnds::Lf ? count.lf : style == LineEnds::Cr ? count.cr : 0);
    // A last line that does not end with the delimiter gets a line end too: CR LF, or only the LF
    // where a CR LF file ends with a bare CR (which stays). Counting it keeps such a file from
    // losing its end to the capacity, or exceeding it.
    if (n > 0 && p[n - 1] != delim)
        needed += style == LineEnds::CrLf && p[n - 1] == '\r' ? 1 : kCrLf.size();

    // The whole file is loaded to its end and then must fit; with a limit, each piece leaves room
    // for the line end it gets, so that the text never exceeds the limit.
    const bool whole = limit == kNoTextLimit;
    if (whole && needed > maxText) return TextLoad::TooLong;
    const size_t capacity = whole ? needed : limit;

#ifdef TARNEL_HAVE_AVX2_PATH
    const bool avx2 = HaveAvx2();
#endif
    // Written through a pointer into a buffer that holds every case: the whole file with all its
    // breaks, or no more than the limit; never more than twice the file and the final line end.
    const size_t room = whole ? needed + 2 * BreaksIn(n) : std::min(capacity, 2 * n + 2);
    std::string out(room + kTextSlack, '\0');
    char* const o = out.data();
    size_t pos = 0;
    size_t i = 0;
    bool eof = false, cut = false;
    while (!eof && !cut && (whole ? i < n : pos + kCrLf.size() <= capacity)) {
        // A piece: up to the delimiter (consumed, not kept), or as much as still fits once broken.
        const size_t start = pos;
        const size_t avail =
            whole ? n - i : std::min(LongestFitting(capacity - pos - kCrLf.size()), n - i);
#ifdef TARNEL_HAVE_AVX2_PATH
        size_t len = avx2 ? CopyToDelimiterAvx2(o + pos, p + i, avail, delim)
                          : CopyToDelimiter(o + pos, p + i, avail, delim);
#else
        size_t len = CopyToDelimiter(o + pos, p + i, avail, delim);
#endif
        pos += len;
        i += len;
        bool delimited = false;
        if (i >= n) {
            eof = true;
        } else if (p[i] == delim) {
            ++i;
            delimited = true;
        } else {
            cut = true;
        }
        // In a CR LF file the piece keeps the CR of its line end, which gets only the LF; that CR
        // is no character of the line.
        const bool keepsCr = style == LineEnds::CrLf && len > 0 && o[pos - 1] == '\r';
        const size_t lineLen = len - (keepsCr ? 1 : 0);
        if (lineLen > kLongestLine) [[unlikely]]
            pos += InsertBreaks(o + start, lineLen, len - lineLen);
        if (style == LineEnds::CrLf && (delimited || keepsCr)) {
            o[pos++] = '\n';
        } else {
            // Styles LF and CR end every line with CR LF; so does the last line of a CR LF file.
            o[pos++] = '\r';
            o[pos++] = '\n';
        }
    }
    if (whole && pos > maxText) return TextLoad::TooLong;
    out.resize(pos);
    text = std::move(out);
    return TextLoad::Loaded;
}

}  // namespace tarnel
