// Any bytes from the line give ZMODEM headers, subpackets or a failed transfer: no crash, no read
// past a buffer, nothing written outside a temporary file. The first byte picks the reader: the
// header and subpacket readers in a loop, or the whole receiving side. The clock is fake, so
// time-outs cost nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cpp_all/commlink.h"
#include "cpp_all/zmodemengine.h"
#include "tests/support/fakeclock.h"
#include "tests/support/scriptedport.h"
#include "tests/support/tmpfileengine.h"

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    test::TFakeClock clock;
    test::TScriptedPort port(clock);
    port.Feed(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    TCommLink link(port);
    TXferStatus status;
    test::TTmpFileEngine<TZmodemEngine> engine(link, &status);
    if (data[0] & 1) {
        engine.Receive(nullptr);
    } else {
        for (int i = 0; i < 16 && status.resultCode == 0; ++i) {
            int h = engine.ReadFrameHeader(true);
            if (h == zm::ZDATA || h == zm::ZFILE || h == zm::ZSINIT) engine.ReadSubpacket();
        }
    }
    return 0;
}
