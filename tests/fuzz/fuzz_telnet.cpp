// Any bytes from a telnet peer: no crash, decoding in two pieces gives what decoding whole gives,
// the data never outgrows the input and the answers stay within a small multiple of it (no
// negotiation can make us talk without end). Our own coding of the bytes decodes back to them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/telnetcodec.h"

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool asked = data[0] & 1;
    const size_t split = size > 1 ? data[1] % size : 0;
    auto start = [&](TTelnetCodec& c, std::string& wire) {
        if (asked) {
            c.AskLocal(TTelnetCodec::kBinary, wire);
            c.AskRemote(TTelnetCodec::kBinary, wire);
        }
    };
    TTelnetCodec whole(TTelnetCodec::ClientPolicy()), pieces(TTelnetCodec::ClientPolicy());
    std::string wireWhole, wirePieces, dataWhole, dataPieces;
    start(whole, wireWhole);
    start(pieces, wirePieces);
    whole.Decode(data, size, dataWhole, wireWhole);
    pieces.Decode(data, split, dataPieces, wirePieces);
    pieces.Decode(data + split, size - split, dataPieces, wirePieces);
    if (dataWhole != dataPieces || wireWhole != wirePieces) std::abort();
    if (dataWhole.size() > size) std::abort();
    if (wireWhole.size() > 8 * size + 64) std::abort();

    TTelnetCodec sender(TTelnetCodec::ClientPolicy()), receiver(TTelnetCodec::HostPolicy());
    std::string wire, back, answers;
    sender.Encode(data, size, wire);
    receiver.Decode(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), back, answers);
    if (back != std::string(reinterpret_cast<const char*>(data), size) || !answers.empty())
        std::abort();
    return 0;
}
