// One 1 KiB file, each protocol and direction: our side against the lrzsz or gkermit program
// that would stand in our place, on the same unpaced pseudo-terminal relay, in one run.
//
// What this measures is the opening and closing of a transfer (the waits for the first request,
// the closing frames, the settle after the last one), since the data itself takes no time.
// Each row is the median of a few runs of each; the figure is ours / theirs and ours - theirs.
//
// Usage: bench_small_file [RUNS]   (default 3)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "serialbench.h"

using namespace tarnel;
using namespace tarnel::bench;

namespace {

constexpr int kLimitMs = 60000;

struct Row {
    const char* name;
    bool weSend;                         // our side sends; else it receives
    std::vector<std::string> ourArgs;    // after `tarnel send|receive`
    std::vector<std::string> theirSide;  // the peer, on the other end in both runs
    std::vector<std::string> reference;  // the program in our place
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    test::TTempDir dir;
    std::string data = test::RandomBytes(1024, 21);
    const std::vector<Row> rows = {
        {"XMODEM send",
         true,
         {"--protocol", "xmodem", "f.bin"},
         {"rx", "-c", "f.bin"},
         {"sx", "f.bin"}},
        {"XMODEM receive",
         false,
         {"--protocol", "xmodem", "--binary", "f.bin"},
         {"sx", "f.bin"},
         {"rx", "-c", "f.bin"}},
        {"YMODEM send", true, {"--protocol", "ymodem", "f.bin"}, {"rb"}, {"sb", "-k", "f.bin"}},
        {"YMODEM receive",
         false,
         {"--protocol", "ymodem", "--binary"},
         {"sb", "-k", "f.bin"},
         {"rb"}},
        {"ZMODEM send", true, {"--protocol", "zmodem", "f.bin"}, {"rz", "-b"}, {"sz", "f.bin"}},
        {"ZMODEM receive",
         false,
         {"--protocol", "zmodem", "--binary"},
         {"sz", "-b", "f.bin"},
         {"rz", "-b"}},
        {"Kermit send",
         true,
         {"--protocol", "kermit", "f.bin"},
         {"gkermit", "-q", "-i", "-P", "-r"},
         {"gkermit", "-q", "-i", "-P", "-s", "f.bin"}},
        {"Kermit receive",
         false,
         {"--protocol", "kermit", "--binary"},
         {"gkermit", "-q", "-i", "-P", "-s", "f.bin"},
         {"gkermit", "-q", "-i", "-P", "-r"}},
    };
    std::printf("One 1 KiB file, median of %d runs; ours / reference and ours - reference\n", runs);
    for (const Row& row : rows) {
        std::vector<double> ours, theirs;
        std::string fails;
        for (int run = 0; run < runs; ++run) {
            for (int which = 0; which < 2; ++which) {
                std::string send = dir / "s", recv = dir / "r";
                std::filesystem::remove_all(send);
                std::filesystem::remove_all(recv);
                std::filesystem::create_directories(send);
                std::filesystem::create_directories(recv);
                test::WriteFileBytes(send + "/f.bin", data);
                std::vector<std::string> us = row.reference;
                if (which == 0) {
                    us = {Tool(), row.weSend ? "send" : "receive", "--port", "PORT"};
                    us.insert(us.end(), row.ourArgs.begin(), row.ourArgs.end());
                }
                // The receiver starts first, as a user would start it.
                TRun r = row.weSend ? RunPair(0, us, send, row.theirSide, recv, kLimitMs)
                                    : RunPair(0, row.theirSide, send, us, recv, kLimitMs);
                r.same = SameFile(send + "/f.bin", recv + "/f.bin");
                if (Outcome(r) != "ok")
                    fails += std::string(which == 0 ? " ours: " : " reference: ") + Outcome(r);
                (which == 0 ? ours : theirs).push_back(r.seconds);
            }
        }
        double o = Median(ours), t = Median(theirs);
        std::printf("%-15s ours %6.2f s  reference %6.2f s  ratio %5.2f  difference %+6.2f s%s\n",
                    row.name, o, t, t > 0 ? o / t : 0, o - t, fails.c_str());
        std::fflush(stdout);
    }
    return 0;
}
