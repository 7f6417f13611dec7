// YMODEM of an 8 MiB file over an unpaced pseudo-terminal relay, both ways: time ratio against
// lrzsz to lrzsz, and processor seconds per MiB of our side against lrzsz in the same role.
// sb sends 1 KiB blocks (-k), as ours does. lrzsz against itself, run after ours, gets four
// times our time (at least 30 s): when it stalls it is given up there and the line says so.
//
// usage: bench_serial_unpaced [BYTES]   (default 8 MiB)
#include <cstdio>
#include <cstdlib>

#include "serialbench.h"

using namespace tarnel;
using namespace tarnel::bench;

int main(int argc, char** argv) {
    size_t size = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : (8u << 20);
    double mib = static_cast<double>(size) / (1 << 20);
    std::string tool = Tool();
    test::TTempDir src;
    test::WriteFileBytes(src / "data.bin", test::RandomBytes(size, 43));
    const int limit = 600000;  // ours
    std::printf("unpaced relay, YMODEM, file of %zu bytes\n", size);
    bool allOk = true;
    // lrzsz's side in the runs against us: sb when we receive, rb when we send.
    double sbAgainstUs = 0, rbAgainstUs = 0, ourSender = 0, ourReceiver = 0;
    for (int dir = 0; dir < 2; ++dir) {
        bool weReceive = dir == 0;
        std::vector<std::string> ours =
            weReceive ? std::vector<std::string>{tool,       "receive", "--protocol", "ymodem",
                                                 "--binary", "--port",  "PORT"}
                      : std::vector<std::string>{tool,     "send", "--protocol", "ymodem",
                                                 "--port", "PORT", "data.bin"};
        test::TTempDir d1, d2;
        const std::vector<std::string> sb = {"sb", "-k", "data.bin"};
        TRun us = weReceive ? RunPair(0, sb, src.Path(), ours, d1.Path(), limit)
                            : RunPair(0, ours, src.Path(), {"rb"}, d1.Path(), limit, true);
        TRun ref = RunPair(0, sb, src.Path(), {"rb"}, d2.Path(), ReferenceLimitMs(us), !weReceive);
        us.same = SameFile(src / "data.bin", d1 / "data.bin");
        ref.same = SameFile(src / "data.bin", d2 / "data.bin");
        allOk = allOk && Outcome(us) == "ok" && Outcome(ref) == "ok";
        double ourCpu = weReceive ? us.receiverCpu : us.senderCpu;
        double refCpu = weReceive ? ref.receiverCpu : ref.senderCpu;
        if (us.ok && weReceive) {
            sbAgainstUs = us.senderCpu;
            ourReceiver = ourCpu;
        } else if (us.ok) {
            rbAgainstUs = us.receiverCpu;
            ourSender = ourCpu;
        }
        std::printf(
            "%s: ours %.2f s, lrzsz %.2f s, time ratio %.3f; CPU per MiB ours %.4f s, "
            "lrzsz %.4f s, ratio %.2f  [ours: %s; lrzsz: %s]\n",
            weReceive ? "receive (ours <- sb vs rb <- sb)" : "send (ours -> rb vs sb -> rb)",
            us.seconds, ref.seconds, us.seconds / ref.seconds, ourCpu / mib, refCpu / mib,
            refCpu > 0 ? ourCpu / refCpu : 0.0, Outcome(us).c_str(), Outcome(ref).c_str());
        std::fflush(stdout);
    }
    // lrzsz against itself loses whole seconds, and sometimes the file, whenever sb's reply
    // beats rb's discard of its input; lrzsz's CPU in the runs against us stands either way.
    if (sbAgainstUs > 0 && rbAgainstUs > 0)
        std::printf(
            "CPU per MiB of lrzsz's side against us: sb %.4f s, rb %.4f s; ours against them: "
            "sender %.2f of sb, receiver %.2f of rb\n",
            sbAgainstUs / mib, rbAgainstUs / mib, ourSender / sbAgainstUs,
            ourReceiver / rbAgainstUs);
    return allOk ? 0 : 1;
}
