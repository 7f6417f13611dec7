// Feeds the receive paths of the XMODEM, YMODEM and ASCII engines from a scripted link: the
// first byte picks the engine and the line-end mode, the rest is what the remote sends, cut
// into pieces with silences between them at every 0xFF 0xFE pair. Received files land in a
// private temporary directory that is emptied after every input.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "../support/scriptedport.h"
#include "cpp_all/asciiengine.h"
#include "cpp_all/commlink.h"
#include "cpp_all/ymodemengine.h"

using namespace tarnel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/tarnel-fuzz-XXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    test::TFakeClock clock;
    test::TScriptedPort port(clock, 10 * 60 * 1000);
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t at = 0;
    while (at <= rest.size()) {
        size_t cut = rest.find("\xFF\xFE", at);
        if (cut == std::string::npos) {
            port.Feed(rest.substr(at));
            break;
        }
        port.Feed(rest.substr(at, cut - at)).Silence(3000);
        at = cut + 2;
    }
    {
        TCommLink link(port);
        int kind = data[0] % 3;
        bool normalise = (data[0] & 0x80) != 0;
        if (kind == 0) {
            TXmodemEngine e(link, nullptr);
            e.SetNormaliseLineEnds(normalise);
            e.Receive("x.out");
        } else if (kind == 1) {
            TYmodemEngine e(link, nullptr);
            e.SetNormaliseLineEnds(normalise);
            e.Receive(nullptr);
        } else {
            TAsciiEngine e(link, nullptr);
            e.SetNormaliseLineEnds(normalise);
            e.SetLeadIn(rest.substr(0, rest.size() % 7));
            e.Receive("a.out");
        }
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(".", ec))
        std::filesystem::remove_all(entry.path(), ec);
    return 0;
}
