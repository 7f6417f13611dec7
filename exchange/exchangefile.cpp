/*
 * Prepares outgoing letter text and takes received text apart, both by way of one file on disk.
 * Uploads pass through UploadForm and are written after their mark; downloads are read whole,
 * split by Lines, and then cut at a marker or matched against format lines. The object holds
 * nothing but the path, so each call works on the file as it is at that moment.
 */
#include "exchange/exchangefile.h"

#include <unistd.h>

#include <cstdio>

#include "exchange/scriptlanguage.h"
#include "platform/atomicfile.h"

namespace tarnel {

bool TExchangeFile::Exists() const {
    return ::access(path_.c_str(), F_OK) == 0;
}

void TExchangeFile::Remove() const {
    // The text first: a mark left alone by a crash in between marks nothing.
    std::remove(path_.c_str());
    std::remove(UploadMark().c_str());
}

bool TExchangeFile::HoldsUpload() const {
    return ::access(UploadMark().c_str(), F_OK) == 0;
}

std::string TExchangeFile::UploadForm(std::string_view text, bool stripCR, bool stripLF) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' && i > 0 && text[i - 1] == '\r') continue;
        // The tests look at the input, not at the output, and the space goes in before anything is
        // stripped. With stripLF, "a\r\n\r\nb" becomes "a\r \rb": the empty line keeps a space
        // even though the line feed before it is gone.
        if (c == '\r' && (i == 0 || text[i - 1] == '\n')) out += ' ';
        if ((c == '\n' && stripLF) || (c == '\r' && stripCR)) continue;
        out += c;
    }
    return out;
}

bool TExchangeFile::WriteUpload(std::string_view text, bool stripCR, bool stripLF) const {
    std::string data = UploadForm(text, stripCR, stripLF);
    static constexpr char kMark[] = "The text beside this file is a letter being sent.\n";
    // The order matters: if the mark cannot be written, the text is not written either, so no
    // upload text stands there unmarked. The size leaves out the terminating null.
    return WriteFileAtomically(UploadMark(), kMark, sizeof kMark - 1, 0600) == 0 &&
           WriteFileAtomically(path_, data.data(), data.size()) == 0;
}

std::vector<std::pair<size_t, std::string>> TExchangeFile::Lines(std::string_view data) {
    std::vector<std::pair<size_t, std::string>> lines;
    size_t i = 0;
    while (i < data.size()) {
        size_t start = i;
        std::string line;
        // A line longer than the limit is split, not cut: 300 characters give one line of 255 and
        // one of 45, each with its own offset.
        while (i < data.size() && data[i] != '\r' && line.size() < kLineMax)
            line += data[i++];
        if (i < data.size() && data[i] == '\r') ++i;
        // For "a\r\nb" the lines begin at offsets 0 and 3.
        while (i < data.size() && data[i] == '\n')
            ++i;
        lines.emplace_back(start, std::move(line));
    }
    return lines;
}

bool TExchangeFile::CutAtMarker(std::string_view marker) const {
    auto data = ReadWholeFile(path_);
    if (!data) return false;
    std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
    std::optional<size_t> cut;
    // No break here, since a later match has to replace an earlier one. The marker's own line goes
    // with the part cut off.
    for (const auto& [offset, line] : Lines(text))
        if (std::string_view(line).starts_with(marker)) cut = offset;
    if (!cut) return false;
    return ::truncate(path_.c_str(), static_cast<off_t>(*cut)) == 0;
}

TReceivedFields TExchangeFile::ScanFields(const std::vector<std::string>& formats) const {
    TReceivedFields fields;
    auto data = ReadWholeFile(path_);
    if (!data) return fields;
    std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
    for (const auto& line : Lines(text)) {
        for (const auto& f : formats)
            MatchFormat(f, line.second, fields);
        if (fields.Complete()) break;
    }
    return fields;
}

// Walks both strings side by side, f in the format and t in the text. If the format is "From:
// $NAME$;" and the line "From: Ann; x", the plain part matches up to the variable, the delimiter
// is ";", and the field becomes "Ann".
void TExchangeFile::MatchFormat(std::string_view format, std::string_view line,
                                TReceivedFields& fields) {
    size_t f = 0, t = 0;
    while (f < format.size() && t < line.size()) {
        if (format[f] == kVariableChar) {
            ++f;
            size_t close = format.find(kVariableChar, f);
            std::optional<std::string>* field = nullptr;
            if (close != std::string_view::npos) {
                std::string_view name = format.substr(f, close - f);
                if (name == FieldName(FormatField::Name))
                    field = &fields.name;
                else if (name == FieldName(FormatField::Uid))
                    field = &fields.uid;
                else if (name == FieldName(FormatField::Subject))
                    field = &fields.subject;
            }
            if (!field) continue;  // a lone "$": go on with the character after it
            f = close + 1;
            // The delimiter: a plain character or an escape; none at the end means the line end.
            char delim = '\r';
            if (f < format.size()) {
                if (format[f] == '\\' && f + 1 < format.size()) {
                    char e = format[f + 1];
                    // "\n" stands for the line end, which Lines has already removed, so it takes
                    // the rest of the line. Other escapes except "\t" give the character itself,
                    // so "\;" is a plain semicolon.
                    delim = e == 'n' ? '\r' : e == 't' ? '\t' : e;
                    f += 2;
                } else {
                    delim = format[f++];
                }
            }
            if (*field) continue;
            if (delim == '\r') {
                *field = std::string(line.substr(t));
                t = line.size();
            } else {
                size_t at = line.find(delim, t);
                if (at == std::string_view::npos) continue;
                std::string_view v = line.substr(t, at - t);
                while (!v.empty() && v.front() == ' ')
                    v.remove_prefix(1);
                *field = std::string(v);
                t = at + 1;
            }
            continue;
        }
        // Fields filled before the mismatch are kept.
        if (format[f] != line[t]) return;
        // A run of spaces in the format matches a run of spaces and tabs of another length, but
        // the text's run has to begin with a space, as the test above compares the first character
        // exactly.
        if (format[f] == ' ') {
            while (f < format.size() && format[f] == ' ')
                ++f;
            while (t < line.size() && (line[t] == ' ' || line[t] == '\t'))
                ++t;
            continue;
        }
        ++f;
        ++t;
    }
}

}  // namespace tarnel
