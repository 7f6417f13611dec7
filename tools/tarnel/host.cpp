// `tarnel host`: a simulated modem with a dial-up mail host behind it, on a pseudo-terminal, or
// the same mail host served over TCP (--listen).
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tools/tarnel/commands.h"
#include "tools/tarnel/host/hostoptions.h"
#include "tools/tarnel/host/nethost.h"
#include "tools/tarnel/host/simhost.h"

namespace tarnel::tool {
namespace {

volatile bool gStop = false;

void OnSignal(int) {
    gStop = true;
}

// A new pseudo-terminal, raw from the start (so that nothing is echoed or translated before the
// caller sets it up), with `link` (when given) pointing at its slave side. Answers the master
// side, or -1 after a message.
int OpenLine(const std::string& link, std::string& slave) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::perror("tarnel host: cannot create a pseudo-terminal");
        if (master >= 0) ::close(master);
        return -1;
    }
    slave = ::ptsname(master);
    int s = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    if (s >= 0) {
        termios t{};
        if (::tcgetattr(s, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(s, TCSANOW, &t);
        }
        ::close(s);
    }
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    if (!link.empty()) {
        // A new link beside the old one, renamed over it: the link never goes missing.
        std::string tmp = link + ".new";
        ::unlink(tmp.c_str());
        if (::symlink(slave.c_str(), tmp.c_str()) != 0 ||
            ::rename(tmp.c_str(), link.c_str()) != 0) {
            std::perror(("tarnel host: cannot make the link " + link).c_str());
            ::close(master);
            return -1;
        }
    }
    return master;
}

void CatchStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

int RunNetHost(const THostOptions& options) {
    std::string bound;
    int listener = TNetHost::Listen(options.listen, bound);
    if (listener < 0) return 1;
    CatchStopSignals();
    // Standard error as well: that is where a caller that started us reads our log.
    for (FILE* f : {stdout, stderr}) {
        std::fprintf(f, "tarnel host: listening on %s (%s)\n", bound.c_str(),
                     options.telnet ? "telnet" : "raw TCP");
        std::fflush(f);
    }
    TNetHost host(options);
    int status = host.Run(listener, gStop);
    ::close(listener);
    return status;
}

}  // namespace

int RunHost(int argc, char** argv) {
    THostOptions options;
    int parsed = ParseHostOptions(argc, argv, options);
    if (parsed != 0) return parsed < 0 ? 0 : parsed;
    if (!options.listen.empty()) return RunNetHost(options);
    if (options.telnet) {
        std::fprintf(stderr, "tarnel host: --telnet goes with --listen\n");
        return 2;
    }

    std::string slave;
    int master = OpenLine(options.link, slave);
    if (master < 0) return 1;
    CatchStopSignals();
    std::printf("tarnel host: modem on %s%s%s\n", slave.c_str(),
                options.link.empty() ? "" : " linked from ", options.link.c_str());
    std::fflush(stdout);

    TSimHost host(options);
    host.SetReopen([&] { return OpenLine(options.link, slave); });
    int status = host.Run(master, gStop);
    if (!options.link.empty()) ::unlink(options.link.c_str());
    if (master >= 0) ::close(master);
    return status;
}

}  // namespace tarnel::tool
