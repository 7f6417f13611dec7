/*
 * Converts the address book to and from tab-separated lines. Import pulls one line at a time
 * through ReadLine, cuts it with SplitAtTabs, resolves the service, checks for an existing name
 * and only then passes a new entry to the callback. Every rejected line leaves a log entry, but
 * only format errors count towards the limit.
 */
#include "postoffice/addressbooktext.h"

#include "platform/stringids.h"
#include "platform/strings.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/infoserv.h"
#include "postoffice/person.h"

namespace tarnel {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kTab = '\t';

// One line: up to the CR (an LF after it is taken too) or kImportLineMax bytes. False when the
// stream had nothing more to give.
bool ReadLine(std::istream& in, std::string& line) {
    line.clear();
    bool any = false;
    // A line of exactly 255 bytes leaves its CR unread; the next call then returns an empty line,
    // which still advances the caller's line number.
    while (line.size() < kImportLineMax) {
        int c = in.get();
        // Text before the end of the stream counts as a last line even without a CR; only a call
        // that read nothing answers false.
        if (c == std::char_traits<char>::eof()) return any;
        any = true;
        if (c == kCr) {
            if (in.peek() == kLf) in.get();
            return true;
        }
        line.push_back(static_cast<char>(c));
    }
    return true;
}

// Never yields an empty field: leading, trailing and doubled tabs vanish, so "\ta\t\tb" gives "a"
// and "b".
std::vector<std::string> SplitAtTabs(std::string_view line) {
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == kTab)
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != kTab)
            ++i;
        if (i > start) fields.emplace_back(line.substr(start, i - start));
    }
    return fields;
}

}  // namespace

bool WriteAddressBookText(const TIdxCollTPerson& book, std::ostream& out) {
    for (size_t i = 0; i < book.Count(); ++i) {
        const TPerson* p = book.At(i);
        out << p->Name() << kTab << p->Address() << kTab
            << (p->Service() ? p->Service()->Name() : std::string()) << "\r\n";
    }
    // Flushed first so that a failure of buffered output shows in the result.
    out.flush();
    return bool(out);
}

TAddressImport ImportAddressBookText(std::istream& in, const TIdxCollTInfoServ& postOffice,
                                     const TIdxCollTPerson& book,
                                     const std::function<bool(std::unique_ptr<TPerson>)>& add) {
    TAddressImport result;
    std::string line;
    int n = 0;
    int errors = 0;
    while (errors < kImportErrorLimit && ReadLine(in, line)) {
        ++n;
        // Without a NUL, find answers npos and the minimum picks the whole line.
        std::string_view text(line.data(), std::min(line.size(), line.find('\0')));
        std::vector<std::string> fields = SplitAtTabs(text);
        if (fields.size() >= 3) {
            const TInfoServ* service = postOffice.FindByName(fields[2]);
            if (!service) {
                result.log.push_back(FormatString(LoadString(StringId::BookNoSuchService),
                                                  {n, std::string_view(fields[2])}));
                ++result.skipped;
                continue;
            }
            auto person = std::make_unique<TPerson>(fields[0], fields[1], service);
            // Searched afresh for each line, so a name repeated in the input is noticed only if
            // `add` has already put the earlier entry into `book`.
            if (book.FindByName(person->Name())) {
                result.log.push_back(FormatString(LoadString(StringId::BookEntryExists),
                                                  {n, std::string_view(person->Name())}));
                ++result.existing;
                continue;
            }
            if (!add(std::move(person))) {
                result.bookFull = true;
                break;
            }
            ++result.added;
        } else if (!text.empty()) {
            // A line holding nothing but tabs lands here too, since its text isn't empty.
            ++errors;
            ++result.skipped;
            result.log.push_back(FormatString(LoadString(StringId::BookUnknownFormat), {n}));
        }
    }
    if (errors >= kImportErrorLimit)
        result.log.push_back(FormatString(LoadString(StringId::BookTooManyErrors), {n}));
    return result;
}

}  // namespace tarnel
