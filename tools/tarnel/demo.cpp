// `tarnel demo DIR`: writes the demo data directory's post office, one mail service per example
// script for the simulated host (`tarnel host`). Passwords are sealed under this user's key, so
// the file is made on the machine that uses it rather than shipped.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/messagebox.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/infoserv.h"
#include "postoffice/passwordvault.h"
#include "postoffice/postofficefile.h"
#include "postoffice/streamables.h"
#include "tools/tarnel/commands.h"

namespace tarnel::tool {

int RunDemo(int argc, char** argv) {
    if (argc < 2 || argc > 3 || std::string(argv[1]) == "--help") {
        std::fputs(
            "usage: tarnel demo DIR [SCRIPTDIR]\n\nWrites DIR/postoffc.dat with one "
            "service per transfer style of the simulated host\n(\"Demo Text\", \"Demo "
            "XMODEM\", \"Demo YMODEM\", \"Demo ZMODEM\", \"Demo Kermit\"), user and\n"
            "password \"demo\", phone 5551234, port COM1, scripts host-*.scr from "
            "SCRIPTDIR\n(default: DIR/scripts).\n",
            argc == 2 ? stdout : stderr);
        return argc == 2 ? 0 : 2;
    }
    namespace fs = std::filesystem;
    std::string dir = argv[1];
    std::string scripts = argc == 3 ? argv[2] : (fs::path(dir) / "scripts").string();
    RegisterPostOfficeStreamables();
    struct Style {
        const char* name;
        const char* script;
    };
    const Style styles[] = {{"Demo Text", "host-ascii.scr"},
                            {"Demo XMODEM", "host-xmodem.scr"},
                            {"Demo YMODEM", "host-ymodem.scr"},
                            {"Demo ZMODEM", "host-zmodem.scr"},
                            {"Demo Kermit", "host-kermit.scr"}};
    TIdxCollTInfoServ office;
    for (const auto& s : styles) {
        auto service = std::make_unique<TInfoServ>(s.name);
        service->SetText(130, fs::absolute(fs::path(scripts) / s.script).string());
        service->SetText(132, "demo@demo.example");
        service->SetText(133, "demo");
        service->SetText(134, "demo");
        service->SetText(135, "Demo User");
        service->SetText(136, "5551234");
        service->SetPort(0);
        office.Add(std::move(service));
    }
    TPasswordVault vault;
    TStderrMessageBox box;
    int err = SavePostOffice(office, (fs::path(dir) / kPostOfficeFile).string(), vault, &box);
    return err == 0 ? 0 : 1;
}

}  // namespace tarnel::tool
