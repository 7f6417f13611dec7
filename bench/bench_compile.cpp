// Script compiler: a 20,000-line script against a 2,000-line one, and reloading the ".scc" image
// against compiling from source.
//
// The scripts repeat one block of states that uses most statements (patterns, transmits with
// limiters and variables, CreateCC, If, Confirm, transfers, timeouts, carrier loss) and link
// each block to the next, so that name linking works across the whole script. Every figure is
// the best of several runs, in CPU time of the running thread (user and system): the machines
// are shared, and wall time mostly measures who else was running.
//
//   compile ratio: time to compile and link the 20,000-line script from source divided by the
//                  time for the 2,000-line one (target: at most 12; 10 is linear);
//   reload ratio:  CPU time of a call's compile-or-reload that reloads the current ".scc" image
//                  of the 20,000-line script divided by that of a call that compiles it (from
//                  source, linking, writing the image) (target: at most 0.5);
//   strict reload ratio: the same reload divided by compiling and linking alone, nothing
//                  written (the part of a call's compile that the image saves).
// Each timed compile and reload starts with cold caches, as a call's does (it compiles once, long
// after anything touched the script); the compile ratio with warm caches, where the small
// script's objects stay in the processor's cache from one run to the next, is printed too.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "exchange/compilescript.h"
#include "exchange/scriptcompiler.h"
#include "exchange/scriptreader.h"

using namespace tarnel;

namespace {

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string Block(int i) {
    const std::string n = std::to_string(i), next = std::to_string(i + 1);
    return "; block " + n +
           "\n"
           "Begin Login" +
           n +
           "\n"
           "    Caption 'logging in'\n"
           "    Transmit (8) $PASSWORD\n"
           "    Cr\n"
           "    When 'Password incorrect' Goto Fail" +
           n +
           "\n"
           "    When 'Main menu>' Goto Send" +
           n +
           "\n"
           "    Timeout 30 Goto Fail" +
           n +
           "\n"
           "    CarrierLoss Goto Fail" +
           n +
           "\n"
           "End\n"
           "Begin Send" +
           n +
           "\n"
           "    If MORE_LETTERS Then Letter" +
           n +
           "\n"
           "    NewLetter\n"
           "    CreateCC 3 80 Delimiter ',;'\n"
           "    Transmit $LETTER.CC\n"
           "    Control M\n"
           "    Upload ZMODEM Then Sent" +
           n + " Else Fail" + n +
           "\n"
           "End\n"
           "Begin Letter" +
           n +
           "\n"
           "    Download ASCII '--- end' Then Sent" +
           n + " Else Login" + next +
           "\n"
           "End\n"
           "Begin Sent" +
           n +
           "\n"
           "    Confirm LETTER.SENT Successful\n"
           "    NextIndex\n"
           "    When 'Ok' Goto Login" +
           next +
           "\n"
           "End\n"
           "Begin Fail" +
           n +
           "\n"
           "    Hangup\n"
           "End\n";
}

// Writes a script of at least `lines` lines; returns the path.
std::string WriteScript(const std::filesystem::path& dir, int lines) {
    std::string text = "Format\nFrom: $NAME$<$UID$>\nSubject: $SUBJECT$\\n\nEndformat\n";
    int blocks = 0, count = 4;
    std::string last;
    while (count < lines) {
        std::string b = Block(blocks++);
        count += static_cast<int>(std::count(b.begin(), b.end(), '\n'));
        text += b;
    }
    // The last block's forward references land here.
    text += "Begin Login" + std::to_string(blocks) + "\n    Exit\nEnd\n";
    std::string path = (dir / ("script" + std::to_string(lines) + ".scr")).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

template <class F>
double Best(int runs, F&& f) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        double t0 = ThreadSeconds();
        f();
        best = std::min(best, ThreadSeconds() - t0);
    }
    return best;
}

// Evicts the caches: a call compiles its script once, long after anything else touched it.
void EvictCaches() {
    static std::vector<char> junk(64u << 20);
    for (size_t i = 0; i < junk.size(); i += 64)
        junk[i] = static_cast<char>(junk[i] + 1);
}

// Compile and link from source, nothing written.
void CompileFromSource(const std::string& path) {
    TScriptReader reader;
    reader.Open(path);
    TCompiledScript script;
    TScriptCompiler compiler(reader, nullptr);
    if (!compiler.Compile(script) || !script.Resolve(nullptr))
        std::fprintf(stderr, "compile failed: %s\n", path.c_str());
}

}  // namespace

int main() {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "tarnel-bench-compile";
    std::filesystem::create_directories(dir);
    const std::string small = WriteScript(dir, 2000);
    const std::string large = WriteScript(dir, 20000);

    // Small and large runs alternate, so that both meet the same load from other programs.
    double tSmall = 1e30, tLarge = 1e30, warmSmall = 1e30, warmLarge = 1e30;
    for (int round = 0; round < 15; ++round) {
        EvictCaches();
        tSmall = std::min(tSmall, Best(1, [&] { CompileFromSource(small); }));
        EvictCaches();
        tLarge = std::min(tLarge, Best(1, [&] { CompileFromSource(large); }));
        warmSmall = std::min(warmSmall, Best(4, [&] { CompileFromSource(small); }));
        warmLarge = std::min(warmLarge, Best(2, [&] { CompileFromSource(large); }));
    }

    TCompiledScript script;
    TCompileOptions force;
    force.ignoreCache = true;
    double tReload = 1e30, tCompile = 1e30, tCall = 1e30;
    bool reloaded = true;
    for (int round = 0; round < 15; ++round) {
        EvictCaches();
        tCall = std::min(tCall, Best(1, [&] { CompileScript(large, script, force); }));
        EvictCaches();
        tReload =
            std::min(tReload, Best(1, [&] { reloaded &= CompileScript(large, script).reloaded; }));
        EvictCaches();
        tCompile = std::min(tCompile, Best(1, [&] { CompileFromSource(large); }));
    }
    if (!reloaded) std::fprintf(stderr, "the image was not reloaded\n");

    std::printf("compile 2,000 lines:  %8.3f ms\n", tSmall * 1e3);
    std::printf("compile 20,000 lines: %8.3f ms\n", tLarge * 1e3);
    std::printf("compile ratio (20,000 / 2,000 lines): %.2f (target <= 12)\n", tLarge / tSmall);
    std::printf("  with warm caches (the same compile repeated at once): %.2f\n",
                warmLarge / warmSmall);
    std::printf("reload .scc of 20,000 lines:  %8.3f ms\n", tReload * 1e3);
    std::printf("call compiling 20,000 lines:  %8.3f ms (CPU; waiting for the disk not counted)\n",
                tCall * 1e3);
    std::printf("reload ratio (reload / a call's compile): %.2f (target <= 0.5)\n",
                tReload / tCall);
    std::printf("strict reload ratio (reload / compile and link alone): %.2f\n",
                tReload / tCompile);
    if (!std::getenv("TARNEL_BENCH_KEEP")) std::filesystem::remove_all(dir);
    return 0;
}
