// tarnel compile [--force] [--lint] SCRIPT: compiles a script as a call would (reusing or
// rewriting its ".scc" image), prints every message the compile would show as a "Script Error:
// text" line on standard error, and exits 0 when the script is ready to run. With --lint the
// script is compiled from source and what it may still do wrong at run time is listed as
// "SCRIPT:LINE: warning: text" lines on standard output (see scriptlint.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "exchange/compilescript.h"
#include "exchange/scriptcache.h"
#include "exchange/scriptlint.h"
#include "platform/messagebox.h"
#include "tools/tarnel/commands.h"

namespace tarnel::tool {
namespace {

void Usage(FILE* out) {
    std::fprintf(out,
                 "usage: tarnel compile [--force] [--lint] SCRIPT\n\n"
                 "Compiles SCRIPT, or reloads its .scc file when that is up to date, and writes\n"
                 "the .scc file after a compile. Prints each compile message as a line\n"
                 "\"Script Error: text\" on standard error; exits 0 when the script can run.\n\n"
                 "  --force   compile from source even when the .scc file is up to date\n"
                 "  --lint    compile from source, then warn of what the script may do wrong\n"
                 "            when it runs: states never entered, waits without a Timeout or\n"
                 "            CarrierLoss, more Whens than the pattern space holds, If loops\n"
                 "            that never wait, format lines that never match and Confirms\n"
                 "            that never run; one \"SCRIPT:LINE: warning: text\" line each.\n"
                 "            Warnings do not change the exit status.\n");
}

}  // namespace

int RunCompile(int argc, char** argv) {
    bool force = false;
    bool lint = false;
    const char* script = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            Usage(stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--force") == 0) {
            force = true;
        } else if (std::strcmp(argv[i], "--lint") == 0) {
            lint = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "tarnel compile: unknown option '%s'\n", argv[i]);
            return 2;
        } else if (script) {
            Usage(stderr);
            return 2;
        } else {
            script = argv[i];
        }
    }
    if (!script) {
        Usage(stderr);
        return 2;
    }

    TStderrMessageBox box;
    TCompileOptions options;
    options.box = &box;
    options.ignoreCache = force;
    TScriptSourceMap lines;
    if (lint) options.lines = &lines;
    TCompiledScript compiled;
    TCompileOutcome outcome = CompileScript(script, compiled, options);
    if (!outcome.ready) return 1;

    std::string scc = SccPathFor(script);
    const char* how = outcome.reloaded       ? "reloaded from"
                      : outcome.imageWritten ? "compiled, wrote"
                                             : "compiled, could not write";
    std::printf("%s: %zu states, %zu format lines (%s %s)\n", script, compiled.States().size(),
                compiled.Formats().size(), how, scc.c_str());
    if (lint) {
        auto warnings = LintScript(compiled, lines);
        for (const TLintWarning& w : warnings)
            std::printf("%s:%d: warning: %s\n", script, w.line, w.text.c_str());
        std::printf("%s: %zu %s\n", script, warnings.size(),
                    warnings.size() == 1 ? "warning" : "warnings");
    }
    return 0;
}

}  // namespace tarnel::tool
