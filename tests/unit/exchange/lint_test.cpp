// The script lint: one small script per warning (and the near misses that must stay quiet), and
// the example scripts, which must lint clean.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "exchange/scriptcompiler.h"
#include "exchange/scriptlint.h"
#include "exchange/scriptreader.h"

namespace tarnel {
namespace {

using Found = std::vector<std::pair<LintKind, int>>;

// Compiles short scripts and compares what the lint finds with what is expected. Lint first
// compiles the text, which also fills the source map, then resolves the state names and hands
// script and map to LintScript, so that a warning can name its source line. The table test runs it
// on made-up cases, the other test on the example scripts, where a single warning is a failure.
std::vector<TLintWarning> Lint(const std::string& source) {
    TScriptReader reader;
    reader.OpenText(source);
    TScriptSourceMap lines;
    TCompiledScript script;
    TScriptCompiler compiler(reader, nullptr, &lines);
    EXPECT_TRUE(compiler.Compile(script)) << source;
    EXPECT_TRUE(script.Resolve([](const std::string&) {})) << source;
    return LintScript(script, lines);
}

struct LintCase {
    const char* name;
    std::string source;
    Found expected;
};

// A state that waits properly, for the scripts below to end in.
const std::string kBye = "Begin Bye\nHangup\nEnd\n";

const std::vector<LintCase>& Cases() {
    using K = LintKind;
    static const std::vector<LintCase> cases = {
        {"clean-script-is-quiet",
         "Begin A\nWhen 'x' Goto Bye\nTimeout 5 Goto Bye\nEnd\n" + kBye,
         {}},
        {"state-never-entered",
         "Begin A\nWhen 'x' Goto Bye\nTimeout 5 Goto Bye\nEnd\nBegin Lost\nHangup\nEnd\n" + kBye,
         {{K::Unreachable, 5}}},
        {"if-false-does-not-reach",
         "Begin A\nIf FALSE Then Lost\nTimeout 5 Goto Bye\nEnd\nBegin Lost\nHangup\nEnd\n" + kBye,
         {{K::Unreachable, 5}}},
        {"when-after-exit-does-not-reach",
         "Begin A\nExit\nWhen 'x' Goto Lost\nEnd\nBegin Lost\nHangup\nEnd\n",
         {{K::Unreachable, 5}}},
        {"when-in-transfer-state-is-never-armed",
         "Begin A\nDownload ZMODEM Then Bye Else Bye\nWhen 'x' Goto Lost\nEnd\n"
         "Begin Lost\nHangup\nEnd\n" +
             kBye,
         {{K::Unreachable, 5}}},
        {"when-without-timeout-or-carrier-loss",
         "Begin A\nWhen 'x' Goto Bye\nEnd\n" + kBye,
         {{K::WaitForever, 1}}},
        {"carrier-loss-alone-is-enough",
         "Begin A\nWhen 'x' Goto Bye\nCarrierLoss Goto Bye\nEnd\n" + kBye,
         {}},
        {"state-waiting-for-nothing", "Begin A\nTransmit 'hello'\nEnd\n", {{K::WaitForever, 1}}},
        {"twelve-patterns-in-one-state",
         "Begin A\n" +
             [] {
                 std::string w;
                 for (int i = 0; i < 12; ++i)
                     w += "When 'p" + std::to_string(i) + "' Goto Bye\n";
                 return w;
             }() +
             "Timeout 5 Goto Bye\nEnd\n" + kBye,
         {{K::PatternSpace, 13}}},
        {"if-true-loop-that-never-waits",
         "Begin A\nIf TRUE Then B\nEnd\nBegin B\nCr\nIf TRUE Then A\nEnd\n",
         {{K::BusyLoop, 2}}},
        {"if-fetching-to-itself",
         "Begin A\nIf FETCHING Then A\nTimeout 5 Goto Bye\nEnd\n" + kBye,
         {{K::BusyLoop, 2}}},
        {"more-letters-loop-with-newletter-ends",
         "Begin A\nNewLetter\nIf MORE_LETTERS Then A\nTimeout 5 Goto Bye\nEnd\n" + kBye,
         {}},
        {"more-letters-loop-without-newletter",
         "Begin A\nCr\nIf MORE_LETTERS Then A\nTimeout 5 Goto Bye\nEnd\n" + kBye,
         {{K::BusyLoop, 3}}},
        {"cc-loop-with-createcc-ends",
         "Begin A\nCreateCC 1 0 Delimiter ','\nIf LETTER.CC Then A\nTimeout 5 Goto Bye\nEnd\n" +
             kBye,
         {}},
        {"format-line-without-field",
         "Format\nFrom: $FROM$\nSubject: $SUBJECT$\\n\nEndformat\n"
         "Begin A\nTimeout 5 Goto Bye\nEnd\n" +
             kBye,
         {{K::DeadFormat, 2}}},
        {"format-field-after-rest-of-line",
         "Format\nFrom: $NAME$\\n <$UID$>\nEndformat\nBegin A\nTimeout 5 Goto Bye\nEnd\n" + kBye,
         {{K::DeadFormat, 2}}},
        {"format-field-with-delimiter-is-fine",
         "Format\nFrom: $NAME$ <$UID$>\nEndformat\nBegin A\nTimeout 5 Goto Bye\nEnd\n" + kBye,
         {}},
        {"confirm-after-hangup",
         "Begin A\nHangup\nConfirm LETTER.SENT Successful\nEnd\n",
         {{K::DeadConfirm, 3}}},
        {"confirm-after-if-true",
         "Begin A\nIf TRUE Then Bye\nConfirm LETTER.RECEIVED Successful\nEnd\n" + kBye,
         {{K::DeadConfirm, 3}}},
        {"confirm-in-a-state-never-entered",
         "Begin A\nTimeout 5 Goto Bye\nEnd\nBegin Got\nConfirm LETTER.RECEIVED Successful\n"
         "Hangup\nEnd\n" +
             kBye,
         {{K::Unreachable, 4}, {K::DeadConfirm, 5}}},
    };
    return cases;
}

TEST(ScriptLint, WarningsTable) {
    for (const LintCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        Found got;
        // Gathered for the failure message, because kind and line alone do not tell what the lint
        // objected to.
        std::string texts;
        for (const TLintWarning& w : Lint(c.source)) {
            got.push_back({w.kind, w.line});
            texts += std::to_string(w.line) + ": " + w.text + "\n";
        }
        EXPECT_EQ(got, c.expected) << texts;
    }
}

TEST(ScriptLint, ExampleScriptsLintClean) {
    const auto dir = std::filesystem::path(TARNEL_SOURCE_DIR) / "examples/scripts";
    // Counts the scripts found. Without the check at the end, a directory holding no .scr files
    // would let the test pass with nothing linted.
    size_t seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".scr") continue;
        ++seen;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        // Goes on after a warning, so one run lists the findings of all the example scripts, each
        // with its file name and line.
        for (const TLintWarning& w : Lint(text.str()))
            ADD_FAILURE() << entry.path().filename() << ":" << w.line << ": " << w.text;
    }
    EXPECT_GT(seen, 0u);
}

}  // namespace
}  // namespace tarnel
