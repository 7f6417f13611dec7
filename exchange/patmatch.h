// TPatMatch: one pattern that the modem window looks for in the bytes coming off the line.
//
// The pattern is built from script text with ConvertPatternEscapes ("\n" is a carriage return,
// a backslash and any other character is that character) and cut to 128 characters. Feed takes
// one received byte at a time: tab and the codes 32 to 255 count as they are, line feed and
// carriage return both count as a carriage return (so "OK\n" completes on "OK" and either line
// end), and every other control code is ignored without disturbing a match in progress. On a
// mismatch the match falls back to the longest prefix of the pattern that ends the text seen so
// far (so "BUSBUSY" completes "BUSY"). A completed match starts again from scratch: matches never
// overlap. Matching is case-sensitive. An empty pattern never matches.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel {

class TPatMatch {
  public:
    static constexpr size_t kMaxPattern = 128;

    // `text` as written in a script or in the modem code (escapes converted here).
    explicit TPatMatch(std::string_view text);

    // Offers one byte; true when it completes the pattern.
    bool Feed(uint8_t c);
    void Reset() { matched_ = 0; }

    const std::string& Pattern() const { return pattern_; }
    uint16_t Matched() const { return matched_; }

  private:
    std::string pattern_;
    std::vector<uint16_t> failure_;  // prefix function of the pattern
    uint16_t matched_ = 0;
};

}  // namespace tarnel
