// Runs a shell command as a user would, for tests of the `tarnel` commands: its exit status and
// what it printed (standard output and standard error, in order).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarnel::test {

struct ToolRun {
    int status = -1;  // the exit status, -1 when the command did not exit
    std::string out;
};

inline ToolRun RunShell(const std::string& command) {
    ToolRun r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The `tarnel` under test ($TARNEL_TOOL, set by ctest), or `fallback`.
inline std::string TarnelTool(const char* fallback = "tarnel") {
    const char* tool = std::getenv("TARNEL_TOOL");
    return tool ? tool : fallback;
}

}  // namespace tarnel::test
