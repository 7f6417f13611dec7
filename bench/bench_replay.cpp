// bench_replay: how long `tarnel replay` takes against how long the call it replays took. A
// fetch of N letters (default 100) by ZMODEM with the demo post office and host-zmodem.scr is
// made against the simulated host (`tarnel host`, unpaced, on a pseudo-terminal) with `tarnel
// fetch`; the call's session file (modem.ses) is then replayed in this process with the same
// script, three times. Printed: the recorded call's length, the best replay's wall time and its
// share of the call (the aim is at most 1 %), and whether the replay matched.
//
// usage: bench_replay [LETTERS]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "exchange/callreplay.h"
#include "exchange/sessionfile.h"
#include "support/ptypeer.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    using namespace tarnel;
    const int letters = argc > 1 ? std::atoi(argv[1]) : 100;
    const std::string tool = std::string(TARNEL_BINARY_DIR) + "/tarnel";
    test::TTempDir tmp;
    ::setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
    for (const char* d : {"data", "mailbox", "delivered", "config"})
        fs::create_directories(tmp / d);
    const std::string data = tmp / "data";

    test::TPtyPeer demo;
    if (!demo.Start({tool, "demo", data, std::string(TARNEL_SOURCE_DIR) + "/examples/scripts"},
                    nullptr) ||
        demo.Wait(60000) != 0) {
        std::fprintf(stderr, "bench_replay: tarnel demo failed\n");
        return 1;
    }
    std::ofstream(data + "/tarnelmail.ini")
        << "[Ports]\nCOM1=" << (tmp / "modem") << "\n[TarnelMail]\nAlwaysFetch=0\n";
    const std::string body(1000, 'x');
    for (int i = 0; i < letters; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "mailbox/mail%04d.txt", i + 1);
        tmp.Write(name, "From: sender" + std::to_string(i) + "@example\nSubject: Letter " +
                            std::to_string(i) + "\n\n" + body + "\n");
    }

    test::TPtyPeer host;
    host.Start({tool, "host", "--link", tmp / "modem", "--mailbox", tmp / "mailbox", "--delivered",
                tmp / "delivered"},
               nullptr, tmp.Path(), tmp / "host.err");
    for (int i = 0; i < 300 && !fs::exists(tmp / "modem"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    test::TPtyPeer fetch;
    fetch.Start({tool, "fetch", "--profile", data + "/tarnelmail.ini", "Demo ZMODEM"}, nullptr,
                data, tmp / "fetch.err");
    const int status = fetch.Wait(30 * 60 * 1000);
    host.Kill(SIGTERM);
    host.Wait(5000);
    if (status != 0) {
        std::fprintf(stderr, "bench_replay: the fetch failed (%d): %s\n", status,
                     tmp.Read("fetch.err").c_str());
        return 1;
    }

    std::string error;
    auto session = ReadSessionFile(tmp.Read("data/modem.ses"), error);
    if (!session) {
        std::fprintf(stderr, "bench_replay: modem.ses: %s\n", error.c_str());
        return 1;
    }
    const double recorded = session->records.back().time / 1000.0;
    double best = 1e9;
    TReplayResult result;
    for (int run = 0; run < 3; ++run) {
        const std::string scratch = tmp / ("scratch" + std::to_string(run));
        fs::create_directories(scratch);
        TCallReplay replay(*session, {});
        auto start = Clock::now();
        result = replay.Run(data + "/host-zmodem.scr", scratch);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::printf("recorded fetch of %d letters: %.2f s, %zu records\n", letters, recorded,
                session->records.size());
    std::printf("replay (best of 3): %.3f s, %.2f %% of the call (aim: at most 1 %%)\n", best,
                100.0 * best / recorded);
    std::printf("replay %s, %zu letters confirmed\n",
                result.matched ? "matched" : ("diverged " + result.divergence).c_str(),
                result.confirmed.size());
    return result.matched ? 0 : 1;
}
