// Any bytes from the line give Kermit packets or a failed transfer: no crash, no read past a
// buffer, nothing written outside a temporary file. The first byte picks the reader: the packet
// reader with the attribute and Send-Init parsers, or the whole receiving side; and the window
// and streaming we offer, so that a peer's Send-Init can turn either on.
#include "cpp_all/kermitengine.h"
#include "tests/support/enginefuzz.h"

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return test::FuzzEngineInput<TKermitEngine>(
        data, size,
        [](TKermitEngine& engine, TXferStatus&) {
            for (int i = 0; i < 16; ++i) {
                int t = engine.ReadPacket();
                if (t == 'S') engine.ProcessSendInit(engine.PacketData());
                if (t == 'A') engine.ProcessAttributes(engine.PacketData());
            }
        },
        [](TKermitEngine& engine, uint8_t first) {
            engine.SetWindow(1 + (first >> 1) % 32);
            engine.SetStreaming((first & 0x40) != 0);
        });
}
