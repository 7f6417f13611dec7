// Any bytes from the line give ZMODEM headers, subpackets or a failed transfer: no crash, no read
// past a buffer, nothing written outside a temporary file. The first byte picks the reader: the
// header and subpacket readers in a loop, or the whole receiving side.
#include "cpp_all/zmodemengine.h"
#include "tests/support/enginefuzz.h"

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return test::FuzzEngineInput<TZmodemEngine>(
        data, size, [](TZmodemEngine& engine, TXferStatus& status) {
            for (int i = 0; i < 16 && status.resultCode == 0; ++i) {
                int h = engine.ReadFrameHeader(true);
                if (h == zm::ZDATA || h == zm::ZFILE || h == zm::ZSINIT) engine.ReadSubpacket();
            }
        });
}
