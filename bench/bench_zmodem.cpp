// ZMODEM against lrzsz, as ratios measured in one run.
//
// Paced at 115,200 bit/s: a 1 MiB random file from sz to our receive and from our send to rz,
// each against sz to rz on the same relay (time ratio; the goal is at most 1.03).
// Unpaced relay: a large random file both ways: the time ratio against sz to rz, and processor
// seconds per MiB of our side against lrzsz in the same role (the goal is at most 1.5), user and
// system time apart. Each side is its own process and its time is what wait4 reports for it
// alone. lrzsz against itself runs after ours and is given up after a few times our time. Our
// side ends once its closing exchange has run, without waiting for the line to settle, so the
// wall times compare like with like. One run swings by a tenth either way on a shared machine:
// take the median of several.
//
// usage: bench_zmodem [UNPACED-MiB [paced|unpaced]]   (default 64 MiB, both parts)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "serialbench.h"

using namespace tarnel;
using namespace tarnel::bench;

namespace {

constexpr uint32_t kPacedBytesPerSecond = 11520;
constexpr int kLimitMs = 1800000;

struct TCase {
    TRun run;
    double cpu;        // our side's, or lrzsz's in the same role (user + system)
    double user, sys;  // the same, split
};

TCase Receive(uint32_t rate, const std::vector<std::string>& receiver, const std::string& src,
              const std::string& file, int limitMs = kLimitMs) {
    test::TTempDir dst;
    TCase c{RunPair(rate, {"sz", "-b", file}, src, receiver, dst.Path(), limitMs), 0, 0, 0};
    c.run.ok = c.run.ok && SameFile(src + "/" + file, dst / file);
    c.cpu = c.run.receiverCpu;
    c.user = c.run.receiverUser;
    c.sys = c.run.receiverSys;
    return c;
}

TCase Send(uint32_t rate, const std::vector<std::string>& sender, const std::string& src,
           const std::string& file, int limitMs = kLimitMs) {
    test::TTempDir dst;
    TCase c{RunPair(rate, sender, src, {"rz", "-b", "-y"}, dst.Path(), limitMs), 0, 0, 0};
    c.run.ok = c.run.ok && SameFile(src + "/" + file, dst / file);
    c.cpu = c.run.senderCpu;
    c.user = c.run.senderUser;
    c.sys = c.run.senderSys;
    return c;
}

std::string Flag(const TCase& c) {
    return c.run.ok ? "" : "  (" + Outcome(c.run) + ")";
}

// lrzsz against itself runs after ours and gets a few times our longest time.
int RefLimit(const TCase& a, const TCase& b) {
    return ReferenceLimitMs(a.run.seconds > b.run.seconds ? a.run : b.run);
}

}  // namespace

int main(int argc, char** argv) {
    if (test::TPtyPeer::FindProgram("sz").empty() || test::TPtyPeer::FindProgram("rz").empty()) {
        std::printf("bench_zmodem: lrzsz (sz, rz) is not installed; nothing measured\n");
        return 0;
    }
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    const std::string part = argc > 2 ? argv[2] : "";
    const std::string tool = Tool();
    const std::vector<std::string> ourReceive = {tool,       "receive", "--protocol", "zmodem",
                                                 "--binary", "--port",  "PORT"};
    test::TTempDir src;

    if (part != "unpaced") {
        test::WriteFileBytes(src / "p.bin", test::RandomBytes(1 << 20, 71));
        const std::vector<std::string> ourSend = {tool,     "send", "--protocol", "zmodem",
                                                  "--port", "PORT", "p.bin"};
        TCase recv = Receive(kPacedBytesPerSecond, ourReceive, src.Path(), "p.bin");
        TCase send = Send(kPacedBytesPerSecond, ourSend, src.Path(), "p.bin");
        TCase ref = Receive(kPacedBytesPerSecond, {"rz", "-b", "-y"}, src.Path(), "p.bin",
                            RefLimit(recv, send));
        std::printf("ZMODEM, paced at 115,200 bit/s, 1 MiB random file\n");
        std::printf("  sz -> rz     %7.2f s%s\n", ref.run.seconds, Flag(ref).c_str());
        std::printf("  sz -> ours   %7.2f s  time ratio %.3f (goal <= 1.03)%s\n", recv.run.seconds,
                    recv.run.seconds / ref.run.seconds, Flag(recv).c_str());
        std::printf("  ours -> rz   %7.2f s  time ratio %.3f (goal <= 1.03)%s\n", send.run.seconds,
                    send.run.seconds / ref.run.seconds, Flag(send).c_str());
        std::fflush(stdout);
    }
    if (part != "paced") {
        test::WriteFileBytes(src / "u.bin", test::RandomBytes(mib << 20, 72));
        const std::vector<std::string> ourSend = {tool,     "send", "--protocol", "zmodem",
                                                  "--port", "PORT", "u.bin"};
        TCase recv = Receive(0, ourReceive, src.Path(), "u.bin");
        TCase refR = Receive(0, {"rz", "-b", "-y"}, src.Path(), "u.bin", RefLimit(recv, recv));
        TCase send = Send(0, ourSend, src.Path(), "u.bin");
        TCase refS = Send(0, {"sz", "-b", "u.bin"}, src.Path(), "u.bin", RefLimit(send, send));
        std::printf("ZMODEM, unpaced relay, %zu MiB random file (sz -> rz: %.2f s)\n", mib,
                    refR.run.seconds);
        auto line = [&](const char* what, const TCase& ours, const TCase& ref) {
            std::printf("  %-8s ours %7.2f s, lrzsz %7.2f s, time ratio %.3f%s%s\n", what,
                        ours.run.seconds, ref.run.seconds, ours.run.seconds / ref.run.seconds,
                        Flag(ours).c_str(), Flag(ref).c_str());
            std::printf(
                "           CPU s per MiB (user + sys): ours %.4f (%.4f + %.4f), lrzsz %.4f "
                "(%.4f + %.4f), ratio %.2f (goal <= 1.5)\n",
                ours.cpu / mib, ours.user / mib, ours.sys / mib, ref.cpu / mib, ref.user / mib,
                ref.sys / mib, ours.cpu / ref.cpu);
        };
        line("receive", recv, refR);
        line("send", send, refS);
    }
    return 0;
}
