// Shared by the serial benchmarks: run one transfer between two programs on a pseudo-terminal
// relay and measure wall time and each side's processor time.
//
// Both sides are child processes of the benchmark, and each side's processor time is what
// wait4 reports for that process alone; the relay thread, the files' making and comparing and
// everything else the benchmark does are charged to neither side.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ptypeer.h"
#include "support/ptyrelay.h"
#include "support/tempdir.h"

namespace tarnel::bench {

struct TRun {
    double seconds = 0;
    double senderCpu = 0, receiverCpu = 0;  // user + system, from each process's own rusage
    double senderUser = 0, senderSys = 0, receiverUser = 0, receiverSys = 0;
    bool ok = false;
    int senderRc = -1, receiverRc = -1;
    bool same = false;
    uint64_t bytesSent = 0, bytesAnswered = 0;  // what crossed the relay each way, as escaped
};

// `sender` / `receiver`: argv with "PORT" standing for the side's device. lrzsz programs get
// the pseudo-terminal as standard input and output; `tarnel` gets --port. The receiver starts
// first, as a user would start it, unless `senderFirst` (both orders work: `tarnel send` keeps
// a request that came before it opened the port, as lrzsz's senders, handed a port that was
// open all along, do). `delayMs`: the relay's one-way delay (a line with a transmission time;
// see TPtyRelay).
inline TRun RunPair(uint32_t rate, std::vector<std::string> sender, const std::string& sendDir,
                    std::vector<std::string> receiver, const std::string& recvDir, int limitMs,
                    bool senderFirst = false, uint32_t delayMs = 0) {
    test::TPtyRelay relay(rate, delayMs);
    TRun r;
    if (!relay.Ok()) return r;
    test::TPtyPeer s, v;
    auto start = [&](test::TPtyPeer& p, std::vector<std::string> argv, const std::string& dev,
                     const std::string& dir) {
        bool ours = argv[0].find("tarnel") != std::string::npos;
        for (auto& a : argv)
            if (a == "PORT") a = dev;
        if (!ours) p.SetPreload(TARNEL_PTYDRAIN);
        return p.Start(argv, ours ? nullptr : dev.c_str(), dir);
    };
    auto t0 = std::chrono::steady_clock::now();
    if (senderFirst) {
        if (!start(s, sender, relay.SlaveA(), sendDir)) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (!start(v, receiver, relay.SlaveB(), recvDir)) return r;
    } else {
        if (!start(v, receiver, relay.SlaveB(), recvDir)) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (!start(s, sender, relay.SlaveA(), sendDir)) return r;
    }
    int sr = s.Wait(limitMs);
    int vr = v.Wait(limitMs);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.senderCpu = s.CpuSeconds();
    r.receiverCpu = v.CpuSeconds();
    r.senderUser = s.UserSeconds();
    r.senderSys = s.SystemSeconds();
    r.receiverUser = v.UserSeconds();
    r.receiverSys = v.SystemSeconds();
    r.senderRc = sr;
    r.receiverRc = vr;
    r.bytesSent = relay.BytesAtoB();
    r.bytesAnswered = relay.BytesBtoA();
    r.ok = sr == 0 && vr == 0;
    return r;
}

// A run whose side was still going at its time limit (and was ended there).
inline bool GivenUp(const TRun& r) {
    return r.senderRc == -1 || r.receiverRc == -1;
}

// The time limit of a reference run measured after ours: `times` our own time, at least
// `floorMs`. lrzsz against itself sometimes stalls for minutes; such a run is given up there
// and says so, instead of holding the benchmark for the whole limit.
inline int ReferenceLimitMs(const TRun& ours, double times = 4, int floorMs = 30000) {
    return std::max(floorMs, static_cast<int>(ours.seconds * times * 1000));
}

// "ok", or what went wrong in a run.
inline std::string Outcome(const TRun& r) {
    if (r.ok && r.same) return "ok";
    if (GivenUp(r))
        return "given up after " + std::to_string(static_cast<int>(r.seconds)) + " s (stalled)";
    return "sender exit " + std::to_string(r.senderRc) + ", receiver exit " +
           std::to_string(r.receiverRc) + (r.same ? "" : ", files differ");
}

inline std::string Tool() {
    if (const char* t = std::getenv("TARNEL_TOOL")) return t;
    return TARNEL_BINARY_DIR "/tarnel";
}

inline bool SameFile(const std::string& a, const std::string& b) {
    return test::ReadFileBytes(a) == test::ReadFileBytes(b);
}

}  // namespace tarnel::bench
