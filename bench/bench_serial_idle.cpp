// A silent 10-second receive wait on a pseudo-terminal: processor time as a share of the wall
// time (the waits block in poll(2) in short slices instead of spinning).
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "cpp_all/commlink.h"
#include "cpp_all/wincommport.h"

using namespace tarnel;

namespace {

double Cpu() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
    int master, slave;
    char name[256];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return 1;
    TWinCommPort port(std::string(name), 8192, 256);
    if (port.LastError() != 0) return 1;
    TCommLink link(port);
    double cpu0 = Cpu();
    auto t0 = std::chrono::steady_clock::now();
    int c = link.ReadChar(10000);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double cpu = Cpu() - cpu0;
    std::printf(
        "silent wait: ReadChar answered %d after %.2f s wall, %.4f s CPU: %.3f %% of the "
        "wall time\n",
        c, wall, cpu, 100.0 * cpu / wall);
    close(master);
    close(slave);
    return 0;
}
