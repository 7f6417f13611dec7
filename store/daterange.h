// A range of letter dates for backup and restore: from 00:00:00 of the start day to 23:59:59 of
// the end day, local time, both ends included. The empty range (both limits 0) has no limit.
//
// Dates are typed as "month/day/year"; a range is accepted when both dates give month 1..12,
// day 1..31 and year 1980..2099 and the start is not after the end (else message 41 "Invalid
// Date Range"). Dates are 32-bit unsigned seconds, so years up to 2099 fit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel {

struct TDay {
    int month = 1;
    int day = 1;
    int year = 1980;
};

class TDateRange {
  public:
    static constexpr int kFirstYear = 1980;
    static constexpr int kLastYear = 2099;

    TDateRange() = default;  // no limit
    TDateRange(uint32_t start, uint32_t end) : start_(start), end_(end) {}

    // "%d/%d/%d" (month, day, year); nullopt when the text does not hold three numbers in range.
    static std::optional<TDay> ParseDay(std::string_view text);
    // The range of two typed dates, or nullopt when it is refused.
    static std::optional<TDateRange> FromTexts(std::string_view start, std::string_view end);
    static std::optional<TDateRange> FromDays(const TDay& start, const TDay& end);
    // "%m/%d/%Y" of a date (local time); "%02d/%02d/%d" of a day.
    static std::string FormatDate(uint32_t date);
    static std::string FormatDay(const TDay& day);

    bool Limited() const { return start_ != 0 || end_ != 0; }
    bool Contains(uint32_t date) const { return !Limited() || (date >= start_ && date <= end_); }
    uint32_t Start() const { return start_; }
    uint32_t End() const { return end_; }

  private:
    uint32_t start_ = 0;
    uint32_t end_ = 0;
};

}  // namespace tarnel
