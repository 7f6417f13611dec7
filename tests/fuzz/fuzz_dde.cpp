// Any bytes as a client's transactions with the exchange server, one per line:
//   <op><client><topic>|<item>|<data>
// op: c connect, d disconnect, g client gone, p poke, r request, e execute, w wildcard connect;
// client: any one byte; "\n" inside data is written as "\\n". Each input runs against a fresh data
// directory with a small address book and post office. Whatever the transactions, nothing
// crashes, the password is never handed out, the address book stays within its ids and the
// profile keeps one "key=value" line per setting.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dde/ddesrv.h"
#include "dde/deskddehost.h"
#include "platform/clock.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/mailrefs.h"
#include "postoffice/passwordvault.h"
#include "postoffice/streamables.h"
#include "store/desk.h"
#include "store/letterstreamables.h"

using namespace tarnel;

namespace {

// Plays a list of client transactions against a DDEsrv whose host works on a desk, address book,
// post office and profile built afresh for the input. The input is cut at line breaks, each usable
// line is split into its fields, and the op byte picks the server call. Some answers are checked
// on the spot; the address book's size and the profile's lines are checked after the last
// transaction, and a broken rule aborts. The vault is kept from one input to the next, and its key
// path lies beside the data directory that is wiped, not inside it.
const std::filesystem::path& Root() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("tarnel-fuzz-dde-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// A line break ends a transaction, so data can carry one only in this escaped form. Other
// backslashes are kept, also one at the very end. There is no escape for the backslash itself: two
// backslashes and an n give one backslash and a line break.
std::string Unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Splits at the first equals sign, so a value may hold more of them. A value written with a raw
// line break would spill onto a line without a known key and abort here, as would a blank line. A
// profile that was never written has no lines and passes.
void CheckProfile(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "[TarnelMail]") continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos || FindItem(DdeTopic::Preferences, line.substr(0, eq)) < 0)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The comma expression in a static initialiser makes both registrations run once per process,
    // before the first desk is opened.
    static bool registered = (RegisterPostOfficeStreamables(), RegisterLetterStreamables(), true);
    (void)registered;
    static TPasswordVault vault((Root() / "key").string());
    const std::filesystem::path dir = Root() / "data";
    // Wiped before the desk opens, so that letters, entries and settings stored by one input are
    // not found by the next.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    {
        // Each object is declared after those it is given. Destruction runs in reverse, so the
        // server goes first and the message box last; keep this order when adding one.
        TSilentMessageBox box;
        TIdxCollTInfoServ postOffice;
        TIdxCollTPerson book;
        postOffice.Add(std::make_unique<TInfoServ>("Alpha"));
        // With a real password stored, a request that wrongly answers has something to give away.
        postOffice.At(0)->SetText(TInfoServ::kPassword, "pw");
        postOffice.Add(std::make_unique<TInfoServ>("Idle"));
        book.Add(std::make_unique<TPerson>("Bob", "bob@alpha", postOffice.At(0)));
        TMailRefs refs(&postOffice, &book, &vault);
        TDesk desk(dir.string(), refs, &box, SystemClock());
        if (desk.Open() != TDesk::OpenResult::Opened) std::abort();
        TProfile profile((dir / "tarnelmail.ini").string());
        TDeskDdeHost host(desk, book, postOffice, vault, profile, (dir / "addrbook.dat").string(),
                          (dir / "postoffc.dat").string(), &box);
        DDEsrv server(host);

        std::string_view in(reinterpret_cast<const char*>(data), size);
        int transactions = 0;
        // The cap keeps the time for one input bounded. Lines that are too short or have an
        // unknown op count towards the 64 as well.
        while (!in.empty() && transactions++ < 64) {
            size_t nl = in.find('\n');
            std::string_view line = in.substr(0, nl);
            in = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);
            if (line.size() < 2) continue;
            char op = line[0];
            std::string client(1, line[1]);
            std::string_view rest = line.substr(2);
            // Only the first two bars separate fields: "pAfoo|bar|x|y" gives op p, client "A",
            // topic "foo", item "bar" and data "x|y". Without bars, the rest of the line is the
            // topic, and item and data stay empty.
            size_t bar1 = rest.find('|');
            std::string_view topic = rest.substr(0, bar1);
            std::string_view item, value;
            if (bar1 != std::string_view::npos) {
                rest = rest.substr(bar1 + 1);
                size_t bar2 = rest.find('|');
                item = rest.substr(0, bar2);
                if (bar2 != std::string_view::npos) value = rest.substr(bar2 + 1);
            }
            std::string text = Unescape(value);
            switch (op) {
                case 'c':
                    server.Connect("TARNELMAIL", topic, client);
                    break;
                case 'd':
                    server.Disconnect(topic, client);
                    break;
                case 'g':
                    server.ClientGone(client);
                    break;
                case 'p':
                    server.Poke(topic, client, item, text);
                    break;
                case 'e':
                    // No execute text is expected to be accepted, so success of any kind is a
                    // failure.
                    if (server.Execute(topic, client, text)) std::abort();
                    break;
                case 'w':
                    server.WildConnect(topic, item);
                    break;
                case 'r': {
                    auto r = server.Request(topic, client, item);
                    auto t = FindTopic(topic);
                    // An answer at all is the failure here; its content is not looked at.
                    // DdeNamesMatch is used instead of a plain comparison so that other spellings
                    // it takes for the same item are caught too.
                    if (r && t == DdeTopic::PostOffice && DdeNamesMatch(item, "Password"))
                        std::abort();
                    if (r && t == DdeTopic::Preferences && r->size() > DDEsrv::kMaxSetting)
                        std::abort();
                    break;
                }
                default:
                    break;
            }
        }
        if (book.Count() > kIdxCollIds) std::abort();
        CheckProfile(profile.Path());
    }
    return 0;
}
