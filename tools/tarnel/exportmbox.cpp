// tarnel export-mbox BOX FILE: a box or folder as an mbox file (a "From " line before each
// message), for any mail program to open.
//
// GMime builds each message (in its own module, tools/tarnel/mimemessage.h): From, To and Cc from
// the letter's address entries (names encoded as RFC 2047 words where they are not ASCII), Subject,
// Date (local time with its offset) and a text/plain body. Stored texts are bytes; those that are
// not valid UTF-8 are taken as Windows-1252, as the program shows them, and written as UTF-8 with a
// charset parameter and a transfer encoding that keeps the message 7-bit; a text with a line that
// begins with "From " is sent as base64, so that it comes back unchanged from any mbox reader. Line
// ends are LF.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomicfile.h"
#include "platform/displaytext.h"
#include "postoffice/infoserv.h"
#include "store/letter.h"
#include "tools/tarnel/commands.h"
#include "tools/tarnel/deskcommand.h"
#include "tools/tarnel/mimemessage.h"

namespace tarnel::tool {
namespace {

void Usage(FILE* out) {
    std::fprintf(
        out,
        "usage: tarnel export-mbox BOX FILE\n\n"
        "Writes every letter of BOX of the data directory (the current directory) to FILE\n"
        "in the mbox format that mail programs open: a \"From \" line before each message,\n"
        "the headers From, To, Cc, Subject and Date, and the text as text/plain in UTF-8.\n"
        "BOX is \"inbox\", \"outbox\" or the name of a folder. FILE is replaced whole or not\n"
        "at all.\n");
}

// The stored text with CR LF (and the editor's soft break CR CR LF) as LF, in UTF-8.
std::string BodyText(std::string_view stored) {
    std::string lf;
    lf.reserve(stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        char c = stored[i];
        if (c == '\r') {
            while (i + 1 < stored.size() && stored[i + 1] == '\r')
                ++i;
            if (i + 1 < stored.size() && stored[i + 1] == '\n') ++i;
            lf += '\n';
        } else {
            lf += c;
        }
    }
    if (!lf.empty() && lf.back() != '\n') lf += '\n';
    return StoredTextToUtf8(lf);
}

// Whether a line of `text` begins with "From ", which an mbox reader would take for the start of
// the next message.
bool HasFromLine(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        if (text.substr(at).starts_with("From ")) return true;
        size_t lf = text.find('\n', at);
        if (lf == std::string_view::npos) break;
        at = lf + 1;
    }
    return false;
}

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// The envelope sender of the "From " line: an address without blanks, or a stand-in.
std::string EnvelopeSender(const std::string& address) {
    if (address.empty() || address.find_first_of(" \t") != std::string::npos)
        return "MAILER-DAEMON";
    return address;
}

std::string AscTime(uint32_t date) {
    time_t t = date;
    struct tm tm {};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y", &tm);
    return buf;
}

// The letter's texts in UTF-8, as the module takes them.
struct TMimeTexts {
    std::vector<std::string> names, addresses;
    std::vector<TMimeMailbox> mailboxes;
    std::string subject, id, service, body;
};

void AddMailbox(TMimeTexts& t, int kind, const TAddress& a, size_t i) {
    std::string name = StoredTextToUtf8(a.DisplayName(i));
    std::string address = StoredTextToUtf8(a.Address(i));
    if (name.empty() && address.empty()) return;
    if (name == address) name.clear();
    t.names.push_back(std::move(name));
    t.addresses.push_back(std::move(address));
    t.mailboxes.push_back({kind, nullptr, nullptr});
}

// One message, as GMime writes it (LF line ends); false when it could not be built.
bool MessageText(TMimeMessageFunction build, const TLetter& letter, size_t index,
                 std::string& text) {
    TMimeTexts t;
    const TAddress& a = letter.Addresses();
    AddMailbox(t, kMimeFrom, a, TAddress::kSender);
    AddMailbox(t, kMimeTo, a, TAddress::kRecipient);
    for (size_t i = TAddress::kRecipient + 1; i < a.Count(); ++i)
        AddMailbox(t, kMimeCc, a, i);
    for (size_t i = 0; i < t.mailboxes.size(); ++i) {
        t.mailboxes[i].name = t.names[i].c_str();
        t.mailboxes[i].address = t.addresses[i].c_str();
    }
    t.subject = StoredTextToUtf8(letter.Subject());
    t.id = std::to_string(letter.Date()) + "." + std::to_string(index) + "." +
           std::to_string(letter.Hash() & 0xFFFFFFFFu) + "@tarnel.invalid";
    if (a.Service()) t.service = StoredTextToUtf8(a.Service()->Name());
    t.body = BodyText(letter.Text());
    TMimeLetter m{};
    m.mailboxes = t.mailboxes.data();
    m.mailboxCount = t.mailboxes.size();
    m.subject = t.subject.c_str();
    m.date = letter.Date();
    m.messageId = t.id.c_str();
    m.service = a.Service() ? t.service.c_str() : nullptr;
    m.body = t.body.data();
    m.bodySize = t.body.size();
    m.charset = IsAscii(t.body) ? "us-ascii" : "utf-8";
    // Base64 never puts "From " at the start of a line, so such a text needs no quoting that
    // readers would have to take off again.
    m.base64 = HasFromLine(t.body) ? 1 : 0;
    size_t size = 0;
    char* bytes = build(&m, &size);
    if (!bytes) return false;
    text.assign(bytes, size);
    std::free(bytes);
    return true;
}

// Appends `message`, a line that begins with "From " quoted as ">From " (the bodies are encoded so
// that none does; this keeps a header folded that way from splitting the mbox).
void AppendQuoted(std::string& mbox, std::string_view message) {
    size_t start = 0;
    while (start < message.size()) {
        size_t end = message.find('\n', start);
        end = end == std::string_view::npos ? message.size() : end + 1;
        std::string_view line = message.substr(start, end - start);
        if (line.starts_with("From ")) mbox += '>';
        mbox.append(line);
        start = end;
    }
    if (!mbox.empty() && mbox.back() != '\n') mbox += '\n';
}

}  // namespace

int RunExportMbox(int argc, char** argv) {
    if (argc == 2 && IsHelp(argv[1])) {
        Usage(stdout);
        return 0;
    }
    if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
        Usage(stderr);
        return 2;
    }
    TDeskCommand c("tarnel export-mbox");
    if (int r = c.Open()) return r;
    TLetterFile* box = c.Box(argv[1]);
    if (!box) return 1;
    std::string error;
    TMimeMessageFunction build = LoadMimeModule(error);
    if (!build) {
        c.Fail(error);
        return 1;
    }
    std::string mbox, message;
    size_t letters = 0;
    box->ForEach([&](size_t index, TLetter& letter) {
        if (!MessageText(build, letter, index, message)) return false;
        mbox += "From " + EnvelopeSender(letter.Addresses().Address(TAddress::kSender)) + " " +
                AscTime(letter.Date()) + "\n";
        AppendQuoted(mbox, message);
        mbox += '\n';
        ++letters;
        return true;
    });
    if (letters < box->Count()) {
        c.Fail(std::to_string(box->Count() - letters) + " letter(s) of " + argv[1] +
               " cannot be read; nothing written");
        return 1;
    }
    if (int err = WriteFileAtomically(argv[2], mbox.data(), mbox.size())) {
        c.Fail(std::string("cannot write ") + argv[2] + ": " + std::strerror(err));
        return 1;
    }
    std::printf("%zu letter(s) written to %s\n", letters, argv[2]);
    return 0;
}

}  // namespace tarnel::tool
