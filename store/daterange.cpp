/*
 * Turns typed days into a range of local times in seconds, and dates back into text; both ways of
 * making a range end in FromDays, which refuses bad days and reversed order.
 */
#include "store/daterange.h"

#include <cstdio>
#include <ctime>

namespace tarnel {
namespace {

// Each field is checked alone, so 02/31/2023 is accepted, and mktime later carries it over to
// March 3.
bool Valid(const TDay& d) {
    return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 &&
           d.year >= TDateRange::kFirstYear && d.year <= TDateRange::kLastYear;
}

// Seconds since 1970 of a local time of day on `d` (mktime settles the daylight-saving flag).
uint32_t LocalTime(const TDay& d, int hour, int minute, int second) {
    // Years count from 1900 and months from 0, so 03/15/2024 becomes 124, 2, 15.
    struct tm tm {};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    return t < 0 ? 0 : static_cast<uint32_t>(t);
}

}  // namespace

std::optional<TDay> TDateRange::ParseDay(std::string_view text) {
    // The copy gives sscanf the terminating zero that a string_view need not have.
    std::string s(text);
    TDay d;
    if (std::sscanf(s.c_str(), "%d/%d/%d", &d.month, &d.day, &d.year) != 3 || !Valid(d))
        return std::nullopt;
    return d;
}

std::optional<TDateRange> TDateRange::FromTexts(std::string_view start, std::string_view end) {
    auto s = ParseDay(start);
    auto e = ParseDay(end);
    if (!s || !e) return std::nullopt;
    return FromDays(*s, *e);
}

std::optional<TDateRange> TDateRange::FromDays(const TDay& start, const TDay& end) {
    if (!Valid(start) || !Valid(end)) return std::nullopt;
    // The same day twice is a valid range, running from its midnight to its last second.
    uint32_t from = LocalTime(start, 0, 0, 0);
    uint32_t to = LocalTime(end, 23, 59, 59);
    if (from > to) return std::nullopt;
    return TDateRange(from, to);
}

std::string TDateRange::FormatDate(uint32_t date) {
    time_t t = static_cast<time_t>(date);
    struct tm tm {};
    if (!localtime_r(&t, &tm)) return {};
    char buf[32];
    return std::string(buf, std::strftime(buf, sizeof buf, "%m/%d/%Y", &tm));
}

std::string TDateRange::FormatDay(const TDay& day) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%d", day.month, day.day, day.year);
    return buf;
}

}  // namespace tarnel
