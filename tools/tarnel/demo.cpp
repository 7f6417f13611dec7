// `tarnel demo DIR`: writes the demo data directory's post office, one mail service per example
// script for the simulated host (`tarnel host`). A service's script lives in the data directory
// itself, so the scripts are copied there. Passwords are sealed under this user's key, so the
// file is made on the machine that uses it rather than shipped. When the directory has no Out
// Box yet, it gets one with two letters to deliver (one by text, one by ZMODEM).
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "exchange/fileexchangeframe.h"
#include "platform/clock.h"
#include "platform/messagebox.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/infoserv.h"
#include "postoffice/mailrefs.h"
#include "postoffice/passwordvault.h"
#include "postoffice/postofficefile.h"
#include "postoffice/streamables.h"
#include "store/letter.h"
#include "store/letterstreamables.h"
#include "tools/tarnel/commands.h"

namespace tarnel::tool {

int RunDemo(int argc, char** argv) {
    if (argc < 2 || argc > 3 || std::string(argv[1]) == "--help") {
        std::fputs(
            "usage: tarnel demo DIR [SCRIPTDIR]\n\nWrites DIR/postoffc.dat with one "
            "service per transfer style of the simulated host\n(\"Demo Text\", \"Demo "
            "XMODEM\", \"Demo YMODEM\", \"Demo ZMODEM\", \"Demo Kermit\"), user and\n"
            "password \"demo\", phone 5551234, port COM1, and \"Demo Telnet\" (ZMODEM) on\n"
            "COM2, for the host served over telnet; and copies their scripts "
            "host-*.scr\nfrom SCRIPTDIR (default: DIR/scripts) into DIR. A DIR without an Out Box "
            "gets "
            "one\nwith two letters to deliver. Exit status 3 when DIR is in use by the program or\n"
            "another command (nothing is written then).\n",
            argc == 2 ? stdout : stderr);
        return argc == 2 ? 0 : 2;
    }
    namespace fs = std::filesystem;
    std::string dir = argv[1];
    std::string scripts = argc == 3 ? argv[2] : (fs::path(dir) / "scripts").string();
    RegisterPostOfficeStreamables();
    RegisterLetterStreamables();
    TIdxCollTInfoServ office;
    TMailRefs refs(&office, nullptr);
    TStderrMessageBox box;
    TFileExchangeFrame frame(dir, refs, &box);
    std::error_code ec;
    if (!fs::create_directories(dir, ec) && ec) {
        std::fprintf(stderr, "tarnel demo: cannot create %s: %s\n", dir.c_str(),
                     ec.message().c_str());
        return 1;
    }
    const bool hadOutBox = fs::exists(fs::path(dir) / TFileExchangeFrame::kOutBoxFile, ec);
    if (TDesk::OpenResult r = frame.Load(); r != TDesk::OpenResult::Opened) {
        std::fprintf(stderr, "%s\n", frame.Desk().Lock().RefusalMessage().c_str());
        return r == TDesk::OpenResult::InUse ? kExitInUse : 1;
    }
    struct Style {
        const char* name;
        const char* script;
        uint16_t port;  // 0 is COM1
    };
    // "Demo Telnet" calls the same host over the network: its COM2 is a telnet:// port.
    const Style styles[] = {
        {"Demo Text", "host-ascii.scr", 0},    {"Demo XMODEM", "host-xmodem.scr", 0},
        {"Demo YMODEM", "host-ymodem.scr", 0}, {"Demo ZMODEM", "host-zmodem.scr", 0},
        {"Demo Kermit", "host-kermit.scr", 0}, {"Demo Telnet", "host-zmodem.scr", 1}};
    for (const auto& s : styles) {
        auto service = std::make_unique<TInfoServ>(s.name);
        std::error_code ec;
        fs::path from = fs::path(scripts) / s.script, to = fs::path(dir) / s.script;
        if (!fs::exists(to, ec) || !fs::equivalent(from, to, ec))
            fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            std::fprintf(stderr, "tarnel demo: cannot copy %s into %s: %s\n", from.c_str(),
                         dir.c_str(), ec.message().c_str());
            return 1;
        }
        service->SetText(130, s.script);
        service->SetText(132, "demo@demo.example");
        service->SetText(133, "demo");
        service->SetText(134, "demo");
        service->SetText(135, "Demo User");
        service->SetText(136, "5551234");
        service->SetPort(s.port);
        office.Add(std::move(service));
    }
    TPasswordVault vault;
    int err = SavePostOffice(office, (fs::path(dir) / kPostOfficeFile).string(), vault, &box);
    if (err != 0) return 1;

    if (hadOutBox) return 0;
    struct Outgoing {
        const char* to;
        const char* subject;
        const char* text;
        const char* service;
        const char* cc;
    };
    const Outgoing outgoing[] = {
        {"ann@demo.example", "Thanks for the welcome",
         "Hello Ann,\r\n\r\nthanks for the welcome. This letter went out as text.\r\n", "Demo Text",
         "carol@demo.example"},
        {"bob@demo.example", "Thursday",
         "Hello Bob,\r\n\r\nThursday suits me. This letter went out by ZMODEM.\r\n", "Demo ZMODEM",
         nullptr}};
    uint32_t date = SystemClock().Now();
    for (const auto& o : outgoing) {
        const TInfoServ* service = office.FindByName(o.service);
        auto letter = std::make_unique<TLetter>();
        letter->SetEntry(0, "demo@demo.example", "Demo User", service, nullptr);
        letter->SetEntry(1, o.to, o.to, service, nullptr);
        if (o.cc) letter->SetEntry(2, o.cc, o.cc, service, nullptr);
        letter->SetSubject(o.subject);
        letter->SetText(o.text);
        letter->SetDate(date++);
        letter->SetStatus(LetterStatus::New);
        if (!frame.AddToOutBox(letter)) return 1;
    }
    return 0;
}

}  // namespace tarnel::tool
