// Kermit against gkermit, paced at 115,200 bit/s, as ratios measured in one run.
//
// A 1 MiB random file from gkermit to our receive and from our send to gkermit, each against
// gkermit to gkermit on the same relay. gkermit is held to what we do: 94-byte packets and no
// streaming ("-e 94 -S"). The goal is a time ratio of at most 1.05.
//
// `bench_kermit unpaced [MIB]` (default 16): the same three runs on an unpaced relay with
// gkermit as it comes (long packets, streaming) and ours offering streaming too, where each
// side negotiates what it offers; a stalled run is given up after a few times the reference's
// time.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "serialbench.h"

using namespace tarnel;
using namespace tarnel::bench;

namespace {

constexpr uint32_t kPacedBytesPerSecond = 11520;
constexpr int kLimitMs = 1800000;

TRun Run(const std::vector<std::string>& sender, const std::vector<std::string>& receiver,
         const std::string& src, uint32_t rate = kPacedBytesPerSecond, int limitMs = kLimitMs) {
    test::TTempDir dst;
    TRun r = RunPair(rate, sender, src, receiver, dst.Path(), limitMs);
    r.ok = r.ok && SameFile(src + "/k.bin", dst / "k.bin");
    return r;
}

int Unpaced(size_t mib) {
    const std::string tool = Tool();
    test::TTempDir src;
    test::WriteFileBytes(src / "k.bin", test::RandomBytes(mib << 20, 74));
    const std::vector<std::string> gSend = {"gkermit", "-q", "-i", "-P", "-s", "k.bin"};
    const std::vector<std::string> gReceive = {"gkermit", "-q", "-i", "-P", "-r"};
    TRun ref = Run(gSend, gReceive, src.Path(), 0);
    int limitMs = static_cast<int>(std::max(60.0, ref.seconds * 40) * 1000);
    TRun recv = Run(
        gSend,
        {tool, "receive", "--protocol", "kermit", "--kermit-stream", "--binary", "--port", "PORT"},
        src.Path(), 0, limitMs);
    TRun send =
        Run({tool, "send", "--protocol", "kermit", "--kermit-stream", "--port", "PORT", "k.bin"},
            gReceive, src.Path(), 0, limitMs);
    auto flag = [](const TRun& r) { return r.ok ? "" : "  (FAILED or given up)"; };
    std::printf("Kermit, unpaced, %zu MiB random file, each side as it comes (limit %d s)\n", mib,
                limitMs / 1000);
    // Under load the times swing with the scheduler; the processor times say what each side
    // costs whatever the load.
    std::printf("  gkermit -> gkermit %7.2f s  cpu: sender %.2f s, receiver %.2f s%s\n",
                ref.seconds, ref.senderCpu, ref.receiverCpu, flag(ref));
    std::printf(
        "  gkermit -> ours    %7.2f s  time ratio %.3f  our cpu %.2f s (%.2f of gkermit's)%s\n",
        recv.seconds, recv.seconds / ref.seconds, recv.receiverCpu,
        recv.receiverCpu / ref.receiverCpu, flag(recv));
    std::printf(
        "  ours -> gkermit    %7.2f s  time ratio %.3f  our cpu %.2f s (%.2f of gkermit's)%s\n",
        send.seconds, send.seconds / ref.seconds, send.senderCpu, send.senderCpu / ref.senderCpu,
        flag(send));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "unpaced")
        return Unpaced(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 16);
    if (test::TPtyPeer::FindProgram("gkermit").empty()) {
        std::printf("bench_kermit: gkermit is not installed; nothing measured\n");
        return 0;
    }
    const std::string tool = Tool();
    test::TTempDir src;
    test::WriteFileBytes(src / "k.bin", test::RandomBytes(1 << 20, 73));
    const std::vector<std::string> gSend = {"gkermit", "-q", "-i", "-P",   "-e",
                                            "94",      "-S", "-s", "k.bin"};
    const std::vector<std::string> gReceive = {"gkermit", "-q", "-i", "-P", "-e", "94", "-S", "-r"};
    TRun ref = Run(gSend, gReceive, src.Path());
    TRun recv = Run(gSend, {tool, "receive", "--protocol", "kermit", "--binary", "--port", "PORT"},
                    src.Path());
    TRun send = Run({tool, "send", "--protocol", "kermit", "--port", "PORT", "k.bin"}, gReceive,
                    src.Path());
    auto flag = [](const TRun& r) { return r.ok ? "" : "  (FAILED)"; };
    std::printf("Kermit, paced at 115,200 bit/s, 1 MiB random file, 94-byte packets\n");
    std::printf("  gkermit -> gkermit %7.2f s%s\n", ref.seconds, flag(ref));
    std::printf("  gkermit -> ours    %7.2f s  time ratio %.3f (goal <= 1.05)%s\n", recv.seconds,
                recv.seconds / ref.seconds, flag(recv));
    std::printf("  ours -> gkermit    %7.2f s  time ratio %.3f (goal <= 1.05)%s\n", send.seconds,
                send.seconds / ref.seconds, flag(send));
    return 0;
}
