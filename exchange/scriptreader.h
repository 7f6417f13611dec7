// The tokeniser of script files.
//
// A script is read one character at a time. A line ends at a line feed; a carriage return right
// before a line feed belongs to the line end (scripts written on systems with CR LF line ends
// read exactly like the same script with LF), and a carriage return anywhere else is an ordinary
// character. Every line feed read advances the line count (which starts at 1) and putting one
// back undoes that, so LineNumber() is always the line of the next unread character.
//
// ReadToken follows the language's rules: blanks (space, tab) before a token are skipped; a line
// feed is never skipped, so at the end of a line (or of the file) the token is empty and the line
// feed stays unread. A token that starts with an apostrophe runs to the next apostrophe (eaten),
// line feed or end of file; one that starts with a percent sign names an alias up to the next
// percent sign and becomes that alias's text when an alias of exactly that name was added before,
// or the bare name otherwise; any other token runs to the next blank or line feed, which stays
// unread. A token holds at most kTokenMax (255) characters, as its 256-byte buffer did: the rest
// of a longer one is read and dropped, and ReadToken reports it, so a caller never acts on a cut
// word. Nothing the reader keeps grows with the length of a line.
//
// Format blocks are read as raw lines (ReadRawLine): no tokens, no aliases, the text exactly as
// written up to the line feed.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "exchange/alias.h"

namespace tarnel {

struct StopSet;

class TScriptReader {
  public:
    static constexpr int kEof = -1;

    TScriptReader();
    ~TScriptReader();
    TScriptReader(const TScriptReader&) = delete;
    TScriptReader& operator=(const TScriptReader&) = delete;

    // Opens a script file. False (and nothing to read) when it cannot be opened.
    bool Open(const std::string& path);
    // Reads from a copy of `text` instead of a file (tests, fuzzing).
    void OpenText(std::string_view text);
    bool IsOpen() const { return file_ != nullptr || memory_; }
    // True once a read from the file has failed (not at a plain end of file).
    bool ReadError() const { return readError_; }

    // Reads one token into `token` (empty at the end of a line or of the file). Returns false
    // when the token was longer than kTokenMax characters; `token` then holds the first
    // kTokenMax of them and the rest has been read.
    bool ReadToken(std::string& token);

    enum class RawLine { Ok, TooLong, EndOfFile };
    // Reads the rest of the current line, line feed included, into `line` (without the line
    // feed). EndOfFile when the file ends before a line feed, even after some characters (a
    // format block's last line must end with a line feed); TooLong when the line holds more than
    // kFormatLineMax characters (`line` holds the first ones, the rest of the line is read).
    RawLine ReadRawLine(std::string& line);

    // Reads up to and including the next line feed (or to the end of the file).
    void SkipLine();
    // Skips spaces and tabs.
    void SkipBlanks();
    // The next character (kEof at the end of the file); CR LF reads as one line feed.
    int ReadChar();
    // Puts back the character just read (one at most); putting back a line feed steps the line
    // count back.
    void PutBack(int c);

    int LineNumber() const { return line_; }

    // Adds an alias; when the name is taken already, the first definition stays.
    void AddAlias(std::string_view name, std::string_view text);
    const TAlias* FindAlias(std::string_view name) const;
    const std::vector<TAlias>& Aliases() const { return aliases_; }

  private:
    int RawChar();
    // Copies characters from the buffer into `to` up to the next one in `stops`, a carriage
    // return, or the end of the file, without consuming that character; beyond kTokenMax
    // characters it drops them and clears `fits`.
    void Scan(std::string& to, const StopSet& stops, bool& fits);
    bool Refill();
    void Close();

    std::FILE* file_ = nullptr;
    bool memory_ = false;
    std::vector<char> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
    int pushed_ = kEof;
    bool hasPushed_ = false;
    bool readError_ = false;
    int line_ = 1;

    std::vector<TAlias> aliases_;
    std::unordered_map<std::string, size_t> aliasIndex_;
};

}  // namespace tarnel
