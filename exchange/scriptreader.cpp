/*
 * Turns the bytes of a script file, or of a text held in memory, into characters, tokens and raw
 * lines. Refill loads the buffer and RawChar and ReadChar hand it out one character at a time,
 * while Scan, SkipBlanks and SkipLine walk the buffer directly. All of them share pos_, end_ and
 * the one pushed-back character, so whoever bypasses ReadChar has to deal with hasPushed_ first.
 * Opening a source drops the aliases, line count and read error of the one before.
 */
#include "exchange/scriptreader.h"

#include <algorithm>
#include <cstring>

#include "exchange/scriptlanguage.h"

namespace tarnel {

// A table of the 256 byte values that end a run of characters in Scan. A carriage return always
// does, as it may be half of a line end.
struct StopSet {
    bool stop[256] = {};
    constexpr explicit StopSet(std::string_view chars) {
        stop[static_cast<unsigned char>('\r')] = true;
        for (char c : chars)
            stop[static_cast<unsigned char>(c)] = true;
    }
};

namespace {

constexpr size_t kChunk = 64 * 1024;

bool IsBlank(int c) {
    return c == ' ' || c == '\t';
}

// What ends a run of characters that Scan copies.
constexpr StopSet kPlainStops(" \t\n");
constexpr StopSet kQuoteStops("'\n");
constexpr StopSet kAliasStops("%\n");

}  // namespace

TScriptReader::TScriptReader() = default;

TScriptReader::~TScriptReader() {
    Close();
}

void TScriptReader::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    memory_ = false;
    buffer_.clear();
    pos_ = end_ = 0;
    hasPushed_ = false;
    readError_ = false;
    line_ = 1;
    aliases_.clear();
    aliasIndex_.clear();
}

bool TScriptReader::Open(const std::string& path) {
    Close();
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return false;
    buffer_.resize(kChunk);
    return true;
}

void TScriptReader::OpenText(std::string_view text) {
    Close();
    // With no file_ behind the copy, Refill refuses once pos_ reaches end_, and that is the end of
    // the script.
    buffer_.assign(text.begin(), text.end());
    end_ = buffer_.size();
    memory_ = true;
}

bool TScriptReader::Refill() {
    if (!file_) return false;
    size_t n = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    if (n == 0 && std::ferror(file_)) readError_ = true;
    pos_ = 0;
    end_ = n;
    return n > 0;
}

int TScriptReader::RawChar() {
    if (pos_ == end_ && !Refill()) return kEof;
    // The cast keeps byte 255 apart from kEof; where char is signed it would otherwise read as -1
    // and end the script early.
    return static_cast<unsigned char>(buffer_[pos_++]);
}

int TScriptReader::ReadChar() {
    int c;
    if (hasPushed_) {
        hasPushed_ = false;
        c = pushed_;
    } else {
        c = RawChar();
        if (c == '\r') {
            // The line feed after it is still in the buffer when there is one: Refill only
            // replaces the buffer once it has been used up, so stepping back one is safe.
            int next = RawChar();
            if (next == '\n')
                c = '\n';
            else if (next != kEof)
                --pos_;
        }
    }
    if (c == '\n') ++line_;
    return c;
}

void TScriptReader::PutBack(int c) {
    // The end of the file needs no putting back, as the next read simply meets it again.
    if (c == kEof) return;
    pushed_ = c;
    hasPushed_ = true;
    if (c == '\n') --line_;
}

// Goes round once per buffer load, so a run may cross a refill. It leaves line_ alone, which holds
// because every stop set contains the line feed. A pending pushed-back character stops it at once,
// since that one comes before anything in the buffer.
void TScriptReader::Scan(std::string& to, const StopSet& stops, bool& fits) {
    while (!hasPushed_ && (pos_ < end_ || Refill())) {
        const char* begin = buffer_.data() + pos_;
        const char* end = buffer_.data() + end_;
        const char* p = begin;
        while (p < end && !stops.stop[static_cast<unsigned char>(*p)])
            ++p;
        // With 250 characters in the token and a run of 10, room is 5: five are copied, fits is
        // cleared, and pos_ still moves past all ten.
        size_t room = kTokenMax - std::min(kTokenMax, to.size());
        size_t n = static_cast<size_t>(p - begin);
        if (n > room) fits = false;
        to.append(begin, std::min(n, room));
        pos_ = static_cast<size_t>(p - buffer_.data());
        if (p < end) return;
    }
}

void TScriptReader::SkipBlanks() {
    for (;;) {
        while (!hasPushed_ && (pos_ < end_ || Refill())) {
            while (pos_ < end_ && IsBlank(buffer_[pos_]))
                ++pos_;
            if (pos_ < end_) break;
        }
        // ReadChar takes over where the buffer walk cannot decide: a pushed-back character, a
        // carriage return that may be half of a line end, or the end of the file.
        int c = ReadChar();
        if (!IsBlank(c)) {
            PutBack(c);
            return;
        }
    }
}

void TScriptReader::SkipLine() {
    // A pushed-back line feed is itself the end of the line; going on to the buffer would lose the
    // following line as well. Another pushed-back character just belongs to the skipped text.
    if (hasPushed_) {
        hasPushed_ = false;
        if (pushed_ == '\n') {
            ++line_;
            return;
        }
    }
    while (pos_ < end_ || Refill()) {
        const void* lf = std::memchr(buffer_.data() + pos_, '\n', end_ - pos_);
        if (lf) {
            pos_ = static_cast<size_t>(static_cast<const char*>(lf) - buffer_.data()) + 1;
            ++line_;
            return;
        }
        pos_ = end_;
    }
}

bool TScriptReader::ReadToken(std::string& token) {
    token.clear();
    bool fits = true;
    auto add = [&](int ch) {
        if (token.size() < kTokenMax)
            token += static_cast<char>(ch);
        else
            fits = false;
    };

    SkipBlanks();
    int c = ReadChar();
    if (c == kEof) return true;
    if (c == '\n') {
        // Left unread, the line feed makes further calls return an empty token too, until
        // ReadRawLine, SkipLine or ReadChar takes it.
        PutBack(c);
        return true;
    }
    if (c == kQuoteChar || c == kAliasChar) {
        const int close = c;
        const StopSet& stops = close == kQuoteChar ? kQuoteStops : kAliasStops;
        for (;;) {
            Scan(token, stops, fits);
            c = ReadChar();
            if (c == kEof || c == close) break;
            if (c == '\n') {
                PutBack(c);
                break;
            }
            add(c);  // a carriage return that ends no line
        }
        // A cut name is not looked up, as its first characters might match a different alias. The
        // alias's text is taken as it stands and not scanned again for percent signs.
        if (close == kAliasChar && fits)
            if (const TAlias* alias = FindAlias(token)) token = alias->text;
        return fits;
    }
    // Quote and alias characters count only at the start: ab'c stays one plain token with its
    // apostrophe.
    add(c);
    for (;;) {
        Scan(token, kPlainStops, fits);
        c = ReadChar();
        if (c == kEof) break;
        if (IsBlank(c) || c == '\n') {
            PutBack(c);
            break;
        }
        add(c);
    }
    return fits;
}

TScriptReader::RawLine TScriptReader::ReadRawLine(std::string& line) {
    line.clear();
    bool fits = true;
    for (;;) {
        int c = ReadChar();
        if (c == kEof) return RawLine::EndOfFile;
        if (c == '\n') return fits ? RawLine::Ok : RawLine::TooLong;
        if (line.size() < kFormatLineMax)
            line += static_cast<char>(c);
        else
            fits = false;
    }
}

void TScriptReader::AddAlias(std::string_view name, std::string_view text) {
    // The map keeps positions, not pointers, because aliases_ may move its elements when it grows.
    // For the same reason a pointer from FindAlias should not be kept across AddAlias.
    auto [it, added] = aliasIndex_.try_emplace(std::string(name), aliases_.size());
    if (added) aliases_.push_back(TAlias{std::string(name), std::string(text)});
}

const TAlias* TScriptReader::FindAlias(std::string_view name) const {
    auto it = aliasIndex_.find(std::string(name));
    return it == aliasIndex_.end() ? nullptr : &aliases_[it->second];
}

}  // namespace tarnel
