// bench_netmodem: a ZMODEM download over loopback telnet against the same over a pseudo-terminal,
// with the same sender. `tarnel fetch` runs the example script host-zmodem.scr against `tarnel
// host` twice: on the host's pseudo-terminal (its simulated modem, unpaced) and through a
// telnet://127.0.0.1 port (our virtual modem) against `tarnel host --listen --telnet`. Either
// way the host runs lrzsz's sz and relays its output; the letter is N MiB of random bytes, so
// that telnet doubles every 0xFF on the wire.
//
// Each route is also called with an empty mailbox; that call's time and processor time (login,
// the menu, the hang-up's guard times) are taken off, which leaves the download. Printed: the
// wall time and `tarnel fetch`'s own processor time for each, and the ratios telnet / pty of the
// download time and of the processor time per MiB (the goals: at most 1.1 and 1.2).
//
// usage: bench_netmodem [MiB]   (default 16)
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "postoffice/streamables.h"
#include "store/letterstreamables.h"
#include "support/ptypeer.h"
#include "support/serviceplace.h"

namespace tarnel::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Tool() {
    if (const char* t = std::getenv("TARNEL_TOOL")) return t;
    return TARNEL_BINARY_DIR "/tarnel";
}

struct TCall {
    double seconds = -1, cpu = 0;
    int status = -1;
    bool whole = false;  // a file of the letter's full size arrived
};

// One fetch in a fresh data directory against a fresh host; `telnet` picks the route.
TCall Fetch(bool telnet, const std::string& letter) {
    test::TServicePlace place(Tool());
    const test::TTempDir& tmp = place.Tmp();
    if (!letter.empty()) std::ofstream(tmp / "mailbox/mail0001.txt", std::ios::binary) << letter;
    if (!place.ExampleScript("host-zmodem.scr", false, "z.scr") ||
        !place.Services({{"Zed", "z.scr"}}))
        return {};
    std::string device = telnet ? "telnet://" + place.StartNetHost()
                                : (place.StartHost() ? place.Link() : std::string());
    if (device == "telnet://" || device.empty()) return {};
    place.Settings("", device);

    test::TPtyPeer fetch;
    auto t0 = Clock::now();
    TCall c;
    if (!fetch.Start({Tool(), "fetch", "--profile", tmp / "data/tarnelmail.ini", "--all"}, nullptr,
                     tmp / "data", tmp / "fetch.err"))
        return {};
    c.status = fetch.Wait(600000);
    c.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    c.cpu = fetch.CpuSeconds();
    // The letter is longer than a letter may be: the In Box keeps its start and the data
    // directory a copy of the whole, which shows that all of it came.
    for (const auto& e : fs::directory_iterator(tmp / "data"))
        if (e.is_regular_file() && e.file_size() >= letter.size() && !letter.empty())
            c.whole = true;
    place.StopHost();
    if (c.status != 0)
        std::fprintf(stderr, "%s fetch failed (%d): %s\n", telnet ? "telnet" : "pty", c.status,
                     tmp.Read("fetch.err").c_str());
    return c;
}

}  // namespace
}  // namespace tarnel::bench

int main(int argc, char** argv) {
    using namespace tarnel::bench;
    tarnel::RegisterPostOfficeStreamables();
    tarnel::RegisterLetterStreamables();
    double mib = argc > 1 ? std::atof(argv[1]) : 16;
    std::mt19937 rng(7);
    std::string letter = "From: ann@example\nSubject: Big\n\n";
    letter.reserve(static_cast<size_t>(mib * 1048576) + 64);
    while (letter.size() < static_cast<size_t>(mib * 1048576))
        letter.push_back(static_cast<char>(rng() & 0xFF));

    TCall emptyPty = Fetch(false, ""), emptyNet = Fetch(true, "");
    TCall pty = Fetch(false, letter), net = Fetch(true, letter);
    std::printf("ZMODEM download of %.0f MiB by tarnel fetch, sz behind tarnel host\n", mib);
    std::printf("  %-28s %9s %9s %12s\n", "", "wall s", "cpu s", "(empty call)");
    std::printf("  %-28s %9.2f %9.2f %6.2f %5.2f\n", "pseudo-terminal, host modem", pty.seconds,
                pty.cpu, emptyPty.seconds, emptyPty.cpu);
    std::printf("  %-28s %9.2f %9.2f %6.2f %5.2f\n", "loopback telnet, our modem", net.seconds,
                net.cpu, emptyNet.seconds, emptyNet.cpu);
    bool ok = pty.status == 0 && net.status == 0 && emptyPty.status == 0 && emptyNet.status == 0 &&
              pty.whole && net.whole;
    double dPty = pty.seconds - emptyPty.seconds, dNet = net.seconds - emptyNet.seconds;
    double cPty = pty.cpu - emptyPty.cpu, cNet = net.cpu - emptyNet.cpu;
    std::printf("download time ratio telnet/pty: %.3f (goal <= 1.1)%s\n", dNet / dPty,
                ok ? "" : "  (A CALL FAILED)");
    std::printf("processor time per MiB, telnet/pty: %.3f (%.3f s/MiB against %.3f; goal <= 1.2)\n",
                cNet / cPty, cNet / mib, cPty / mib);
    std::printf("whole-call ratios: time %.3f, processor %.3f\n", net.seconds / pty.seconds,
                net.cpu / pty.cpu);
    return ok ? 0 : 1;
}
