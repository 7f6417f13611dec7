// A line with a transmission time: the pseudo-terminal relay at a line rate with a one-way
// delay (default 115,200 bit/s and 50 ms), where every wait for an answer costs a round trip.
// One file each way through our engine and through the reference pair in the same run:
//   ZMODEM: tarnel send -> rz, against sz -> rz;
//   Kermit: tarnel send -> C-Kermit, against C-Kermit -> C-Kermit, windows of 31 offered and
//   the receiver taking packets of up to 9024; once with every control character prefixed on
//   both sides (C-Kermit's own default leaves some bare) and once with them bare where the link
//   allows (ours "--kermit-prefix minimal", C-Kermit's "set prefixing minimal").
// Figures: the share of the line's capacity each run used (the file's bytes over the time the
// line needs for them), and our time over the reference's.
//
// Usage: bench_delay_line [KIB [RATE [DELAY_MS [ROW]]]]   (default 4096 KiB, 11520 bytes/s,
// 50 ms, every row; ROW runs the rows whose name starts with it)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "serialbench.h"

using namespace tarnel;
using namespace tarnel::bench;

namespace {

std::vector<std::string> CKermit(std::vector<std::string> args) {
    // C-Kermit talks on its controlling terminal: make the pseudo-terminal that.
    std::vector<std::string> argv = {"setsid", "-w", "-c", "kermit", "-Y", "-q", "-i", "-P"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// A command file that C-Kermit reads before it acts on its command line (commands given with
// -C would run only after the transfer).
std::string CKermitSettings(const test::TTempDir& dir, const std::string& name,
                            const std::string& commands) {
    std::string path = dir / name;
    test::WriteFileBytes(path, commands + "\n");
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    size_t kib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4096;
    uint32_t rate = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 11520;
    uint32_t delay = argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 50;
    test::TTempDir dir;
    std::string data = test::RandomBytes(kib * 1024, 31);
    double lineSeconds = static_cast<double>(data.size()) / rate;
    int limitMs = static_cast<int>(lineSeconds * 4000) + 60000;
    struct Row {
        const char* name;
        std::vector<std::string> ours, reference, receiver;
    };
    const std::vector<Row> rows = {
        {"ZMODEM",
         {Tool(), "send", "--protocol", "zmodem", "--port", "PORT", "f.bin"},
         {"sz", "-b", "f.bin"},
         {"rz", "-b"}},
        {"Kermit",
         {Tool(), "send", "--protocol", "kermit", "--kermit-window", "31", "--port", "PORT",
          "f.bin"},
         CKermit({"-y", CKermitSettings(dir, "all.ksc", "set prefixing all"), "-v", "31", "-s",
                  "f.bin"}),
         CKermit({"-v", "31", "-e", "9024", "-r"})},
        {"Kermit-bare",
         {Tool(), "send", "--protocol", "kermit", "--kermit-window", "31", "--kermit-prefix",
          "minimal", "--port", "PORT", "f.bin"},
         CKermit({"-y", CKermitSettings(dir, "minimal.ksc", "set prefixing minimal"), "-v", "31",
                  "-s", "f.bin"}),
         CKermit({"-v", "31", "-e", "9024", "-r"})},
    };
    const std::string only = argc > 4 ? argv[4] : "";
    std::printf("%zu KiB at %u bytes/s with %u ms each way: the line needs %.1f s for the bytes\n",
                kib, rate, delay, lineSeconds);
    for (const Row& row : rows) {
        if (!std::string(row.name).starts_with(only)) continue;
        double seconds[2] = {0, 0};
        for (int which = 0; which < 2; ++which) {
            std::string send = dir / "s", recv = dir / "r";
            std::filesystem::remove_all(send);
            std::filesystem::remove_all(recv);
            std::filesystem::create_directories(send);
            std::filesystem::create_directories(recv);
            test::WriteFileBytes(send + "/f.bin", data);
            TRun r = RunPair(rate, which == 0 ? row.ours : row.reference, send, row.receiver, recv,
                             limitMs, false, delay);
            r.same = SameFile(send + "/f.bin", recv + "/f.bin");
            seconds[which] = r.seconds;
            std::printf("%-11s %-9s %7.1f s  %.3f of the line's capacity  %s\n", row.name,
                        which == 0 ? "ours" : "reference", r.seconds, lineSeconds / r.seconds,
                        Outcome(r).c_str());
            // The file's bytes are not all the line carries: escapes, frames and answers.
            // Bytes on the line over what it could carry in the time shows whether the data
            // phase kept the line busy, whatever the protocol adds to the file.
            std::printf("%-7s %-9s %llu bytes on the line, busy %.3f of the time\n", row.name,
                        which == 0 ? "ours" : "reference",
                        static_cast<unsigned long long>(r.bytesSent),
                        static_cast<double>(r.bytesSent) / rate / r.seconds);
            std::fflush(stdout);
        }
        std::printf("%-11s ours / reference %.3f\n", row.name, seconds[0] / seconds[1]);
    }
    return 0;
}
