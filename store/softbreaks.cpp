#include "store/softbreaks.h"

#include <vector>

namespace tarnel {
namespace {

constexpr int kTabWidth = 8;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Appends one line (no line end) wrapped at `column`. Spaces and tabs are where a line may break.
void WrapLine(std::string_view line, int column, std::string& out) {
    // Start byte and column of every character.
    struct Char {
        size_t at;
        int col;
    };
    std::vector<Char> chars;
    int col = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (IsContinuation(static_cast<unsigned char>(line[i]))) continue;
        chars.push_back({i, col});
        col = line[i] == '\t' ? (col / kTabWidth + 1) * kTabWidth : col + 1;
    }
    auto endCol = [&](size_t k) {  // column after character k
        return k + 1 < chars.size() ? chars[k + 1].col : col;
    };
    size_t start = 0;  // first character of the current screen line
    while (start < chars.size()) {
        int base = chars[start].col;
        size_t fit = start;  // characters [start, fit) fit into the column
        while (fit < chars.size() && endCol(fit) - base <= column)
            ++fit;
        if (fit >= chars.size()) break;
        size_t brk = fit;
        // Spaces hang past the column: break after the run of spaces at the limit.
        while (brk < chars.size() && IsBlank(line[chars[brk].at]))
            ++brk;
        if (brk == fit) {
            // Back to the character after the last space that fits.
            size_t k = fit;
            while (k > start && !IsBlank(line[chars[k - 1].at]))
                --k;
            brk = k > start ? k : std::max(fit, start + 1);
        }
        if (brk >= chars.size()) break;
        out.append(line.substr(chars[start].at, chars[brk].at - chars[start].at));
        out.append(kSoftBreak);
        start = brk;
    }
    if (start < chars.size()) out.append(line.substr(chars[start].at));
}

}  // namespace

std::string AddSoftBreaks(std::string_view text, int column) {
    if (column < 1) column = 1;
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string_view::npos) {
            WrapLine(text.substr(pos), column, out);
            break;
        }
        WrapLine(text.substr(pos, end - pos), column, out);
        out.append("\r\n");
        pos = end + 2;
    }
    return out;
}

std::string RemoveSoftBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        bool soft =
            (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\r') ||
            (static_cast<unsigned char>(text[i]) == 0x8D && text.substr(i + 1, 2) == "\r\n");
        if (soft) {
            i += 2;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string EditorText(const std::optional<std::string>& text) {
    if (!text) return {};
    std::string cleaned = RemoveSoftBreaks(*text);
    if (cleaned == " ") cleaned.clear();
    return cleaned;
}

std::string CommittedText(std::string text) {
    size_t n = text.size();
    bool endsInBreak = n >= 2 && (text[n - 1] == '\r' || text[n - 1] == '\n' ||
                                  text[n - 2] == '\r' || text[n - 2] == '\n');
    if (n < 2 || !endsInBreak) text.append("\r\n");
    return text;
}

}  // namespace tarnel
