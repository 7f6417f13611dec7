// XMODEM and YMODEM on a line paced to 115,200 bit/s (11,520 bytes/s each way): our side
// against lrzsz compared with lrzsz against itself on the same relay. Prints time ratios, and
// each run's time against the time the line needs for the blocks alone (lrzsz against itself
// loses whole seconds whenever its sender's reply beats its receiver's discard of its input,
// and sx -k to rx -c can fail outright on this relay).
//
// usage: bench_serial_paced [BYTES [WHAT]]   (default 1 MiB; WHAT picks the pairs whose title
// holds it, e.g. "XMODEM send")
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "serialbench.h"

using namespace tarnel;
using namespace tarnel::bench;

namespace {

constexpr uint32_t kRate = 11520;

struct Pair {
    const char* what;
    std::vector<std::string> oursSender, oursReceiver;
    std::vector<std::string> refSender, refReceiver;
    const char* receivedName;
    bool senderFirst;  // the runs compare senders (see RunPair)
    int block;         // data bytes per block on the line
};

// Seconds the line needs for the blocks alone (3 bytes of header, 2 of CRC each), without any
// answer, turnaround or batch header: what no transfer can beat.
double LineSeconds(size_t size, int block) {
    size_t blocks = (size + static_cast<size_t>(block) - 1) / static_cast<size_t>(block);
    return static_cast<double>(blocks * (static_cast<size_t>(block) + 5)) / kRate;
}

}  // namespace

int main(int argc, char** argv) {
    size_t size = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : (1u << 20);
    size -= size % 1024;
    std::string tool = Tool();
    test::TTempDir src;
    test::WriteFileBytes(src / "data.bin", test::RandomBytes(size, 42));
    int limit = static_cast<int>(size / kRate * 1000 * 3 + 120000);
    const Pair pairs[] = {
        {"YMODEM receive (ours <- sb   vs  rb <- sb)",
         {"sb", "-k", "data.bin"},
         {tool, "receive", "--protocol", "ymodem", "--binary", "--port", "PORT"},
         {"sb", "-k", "data.bin"},
         {"rb"},
         "data.bin",
         false,
         1024},
        {"YMODEM send    (ours -> rb   vs  sb -> rb)",
         {tool, "send", "--protocol", "ymodem", "--port", "PORT", "data.bin"},
         {"rb"},
         {"sb", "-k", "data.bin"},
         {"rb"},
         "data.bin",
         true,
         1024},
        {"XMODEM-1k receive (ours <- sx -k  vs  rx -c <- sx -k)",
         {"sx", "-k", "data.bin"},
         {tool, "receive", "--protocol", "xmodem", "--binary", "--port", "PORT", "out.bin"},
         {"sx", "-k", "data.bin"},
         {"rx", "-c", "out.bin"},
         "out.bin",
         false,
         1024},
        {"XMODEM send    (ours -> rx -c  vs  sx -> rx -c)",
         {tool, "send", "--protocol", "xmodem", "--port", "PORT", "data.bin"},
         {"rx", "-c", "out.bin"},
         {"sx", "data.bin"},
         {"rx", "-c", "out.bin"},
         "out.bin",
         true,
         128},
    };
    std::printf("paced relay at %u bytes/s, file of %zu bytes\n", kRate, size);
    bool allOk = true;
    const char* what = argc > 2 ? argv[2] : "";
    for (const auto& p : pairs) {
        if (!std::strstr(p.what, what)) continue;
        TRun runs[2];
        for (int i = 0; i < 2; ++i) {
            test::TTempDir dst;
            const auto& s = i == 0 ? p.oursSender : p.refSender;
            const auto& r = i == 0 ? p.oursReceiver : p.refReceiver;
            // The reference may stall (see above): it gets a few times our own time.
            int l = i == 0 ? limit : std::min(limit, ReferenceLimitMs(runs[0]));
            runs[i] = RunPair(kRate, s, src.Path(), r, dst.Path(), l, p.senderFirst);
            runs[i].same = SameFile(src / "data.bin", dst / p.receivedName);
        }
        allOk = allOk && Outcome(runs[0]) == "ok" && Outcome(runs[1]) == "ok";
        double line = LineSeconds(size, p.block);
        std::printf(
            "%-56s ours %7.2f s  lrzsz %7.2f s  ratio %.3f  (line alone %.2f s: ours %.3f, "
            "lrzsz %.3f)  [ours: %s; lrzsz: %s]\n",
            p.what, runs[0].seconds, runs[1].seconds, runs[0].seconds / runs[1].seconds, line,
            runs[0].seconds / line, runs[1].seconds / line, Outcome(runs[0]).c_str(),
            Outcome(runs[1]).c_str());
        std::fflush(stdout);
    }
    return allOk ? 0 : 1;
}
