/*
 * Reads poked text from left to right with a shared position that each helper moves past what it
 * has taken. ParseLetterKey takes six numbers and a status word, checks them and turns the local
 * time into seconds; ParseAddressValue cuts a text at its tabs. Malformed keys give nullopt, while
 * missing address fields are simply left unset.
 */
#include "dde/ddetext.h"

#include <ctime>

namespace tarnel {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void SkipBlanks(std::string_view text, size_t& pos) {
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
}

// A "%d": blanks, an optional sign, at least one digit. Values too large for any field are kept
// out of range rather than overflowing.
std::optional<long> ReadNumber(std::string_view text, size_t& pos) {
    SkipBlanks(text, pos);
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    size_t start = pos;
    long value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Further digits are consumed but dropped once the value reaches 1000000: "12345678" gives
        // 1234567, which no field's range admits.
        if (value < 1000000) value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    if (pos == start) return std::nullopt;
    return negative ? -value : value;
}

bool Expect(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

std::string_view PokedText(std::string_view data) {
    size_t nul = data.find('\0');
    return nul == std::string_view::npos ? data : data.substr(0, nul);
}

std::optional<TLetterKey> ParseLetterKey(std::string_view text) {
    size_t pos = 0;
    long n[6];
    // The 0 after the year means no separator is expected, since ReadNumber skips the blanks
    // before the hour.
    constexpr char kAfter[5] = {'/', '/', 0, ':', ':'};
    for (int i = 0; i < 6; ++i) {
        auto v = ReadNumber(text, pos);
        if (!v) return std::nullopt;
        n[i] = *v;
        if (i < 5 && kAfter[i] && !Expect(text, pos, kAfter[i])) return std::nullopt;
    }
    SkipBlanks(text, pos);
    std::string_view word = text.substr(pos);
    TLetterKey key;
    // The word is the whole rest of the text, so even a blank after "New" makes the key invalid.
    if (word == "New")
        key.status = LetterStatus::New;
    else if (word == "Received")
        key.status = LetterStatus::Received;
    else if (word == "Sent")
        key.status = LetterStatus::Sent;
    else
        return std::nullopt;
    long month = n[0], day = n[1], year = n[2], hour = n[3], minute = n[4], second = n[5];
    if (month == 0 && day == 0 && year == 0 && hour == 0 && minute == 0 && second == 0) return key;
    // Checked by hand because mktime would not refuse such values but carry them over: month 13
    // would become January of the next year.
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1980 || year > 2099 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = int(year - 1900);
    tm.tm_mon = int(month - 1);
    tm.tm_mday = int(day);
    tm.tm_hour = int(hour);
    tm.tm_min = int(minute);
    tm.tm_sec = int(second);
    // Lets mktime work out whether daylight saving time applied on that date.
    tm.tm_isdst = -1;
    time_t t = std::mktime(&tm);
    // 0 is refused because it stands for no date. Years up to 2099 fit in 32 unsigned bits.
    if (t == time_t(-1) || t <= 0) return std::nullopt;
    key.date = static_cast<uint32_t>(t);
    return key;
}

TAddressValue ParseAddressValue(std::string_view text) {
    TAddressValue fields;
    size_t pos = 0;
    for (auto& field : fields) {
        while (pos < text.size() && text[pos] == '\t')
            ++pos;
        if (pos >= text.size()) break;
        size_t end = text.find('\t', pos);
        if (end == std::string_view::npos) end = text.size();
        // A field of one character has nothing left and stays unset: "-a", tab, "-", tab, "-b"
        // gives "a", nothing and "b".
        if (end - pos > 1) field = std::string(text.substr(pos + 1, end - pos - 1));
        pos = end;
    }
    return fields;
}

}  // namespace tarnel
