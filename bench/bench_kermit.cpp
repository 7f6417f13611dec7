// Kermit against gkermit, paced at 115,200 bit/s, as ratios measured in one run.
//
// A 1 MiB random file from gkermit to our receive and from our send to gkermit, each against
// gkermit to gkermit on the same relay. gkermit is held to what we do: 94-byte packets and no
// streaming ("-e 94 -S"). The goal is a time ratio of at most 1.05.
#include <cstdio>
#include <string>

#include "serialbench.h"

using namespace tarnel;
using namespace tarnel::bench;

namespace {

constexpr uint32_t kPacedBytesPerSecond = 11520;
constexpr int kLimitMs = 1800000;

TRun Run(const std::vector<std::string>& sender, const std::vector<std::string>& receiver,
         const std::string& src) {
    test::TTempDir dst;
    TRun r = RunPair(kPacedBytesPerSecond, sender, src, receiver, dst.Path(), kLimitMs);
    r.ok = r.ok && SameFile(src + "/k.bin", dst / "k.bin");
    return r;
}

}  // namespace

int main() {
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
