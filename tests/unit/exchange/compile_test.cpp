// What the compiler builds from a script: the language's edge cases, line ends, and scripts that
// are merely hostile.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "exchange/compileprogress.h"
#include "exchange/compilescript.h"
#include "exchange/scriptcompiler.h"
#include "exchange/scriptreader.h"
#include "platform/stringids.h"
#include "support/recordingmessagebox.h"
#include "support/tempdir.h"

namespace tarnel {
namespace {

// What CompileText hands back. The helpers below return references into script, so a test must
// keep the Compiled object alive for as long as it uses them.
struct Compiled {
    bool ok = false;
    // Set when ok is false and empty when it is true; the random-input test checks this pairing.
    // Test ok before dereferencing it.
    std::optional<TScriptMessage> error;
    TCompiledScript script;
};

// Compiles from memory (no cache, no linking).
std::unique_ptr<Compiled> CompileText(std::string_view text) {
    auto c = std::make_unique<Compiled>();
    TScriptReader reader;
    // The reader only has to cope with a view that lives through this call: a temporary string
    // passed by a test lasts until the full expression ends, which is after Compile has finished.
    reader.OpenText(text);
    TScriptCompiler compiler(reader, nullptr);
    c->ok = compiler.Compile(c->script);
    // Has to follow Compile, since that is the call that produces the error.
    c->error = compiler.Error();
    return c;
}

const TScriptState& State(const Compiled& c, size_t i) {
    // States are held through pointers and indexed in the order of their Begin lines. at() throws
    // on a bad index, so a missing state fails the test instead of reading past the end.
    return *c.script.States().at(i);
}
// The index counts commands alone: When, Timeout, CarrierLoss and transfers are kept in their own
// places in the state and do not shift it.
const TScriptCommand& Command(const Compiled& c, size_t state, size_t i) {
    return State(c, state).Commands().at(i);
}

TEST(ScriptCompiler, QuotedPatternKeepsBlanksUnquotedStopsAtBlank) {
    // Words after the target, here "and more", are ignored rather than reported.
    auto c = CompileText("Begin A\nWhen ' login :  ' Goto A\nWhen login: Goto A and more\nEnd\n");
    ASSERT_TRUE(c->ok);
    EXPECT_EQ(State(*c, 0).Whens()[0].Pattern(), " login :  ");
    EXPECT_EQ(State(*c, 0).Whens()[1].Pattern(), "login:");
    // A When has no time limit, which is stored as -1 seconds.
    EXPECT_EQ(State(*c, 0).Whens()[1].Seconds(), -1);
}

// Aliases are replaced while the script is being read, so the position of the definition matters.
// The same %GREET% gives "GREET" in state A, above the definition, and "hello there" in B, below
// it. Defining the name again does not change the first value.
TEST(ScriptCompiler, AliasReadsAsBareNameBeforeItsDefinition) {
    auto c = CompileText(
        "Begin A\nTransmit %GREET%\nEnd\n"
        "Alias GREET 'hello there'\nAlias GREET 'second wins not'\n"
        "Begin B\nTransmit %GREET%\nCaption %greet%\nEnd\n");
    ASSERT_TRUE(c->ok);
    EXPECT_EQ(Command(*c, 0, 0).Text(), "GREET");
    EXPECT_EQ(Command(*c, 1, 0).Text(), "hello there");
    EXPECT_EQ(Command(*c, 1, 1).Text(), "greet");  // names are case-sensitive
}

// Both blocks add to a single list. Blank lines are dropped, while leading blanks, quotes, percent
// signs and semicolons stay as written. Text after the word Format becomes a line of its own, with
// its leading blank, so " trailing words" is expected.
TEST(ScriptCompiler, FormatBlocksKeepRawLinesUntilEndformatInFirstColumn) {
    auto c = CompileText(
        "Format\n"
        "From: $NAME$<$UID$>\n"
        "\n"
        " Endformat is not the end when indented\n"
        "  %X% 'raw' ; no tokens here\n"
        "Endformat and anything after it\n"
        "Format trailing words\n"
        "Subject: $SUBJECT$\\n\n"
        "Endformat\n"
        "Begin A\nEnd\n");
    ASSERT_TRUE(c->ok);
    EXPECT_EQ(c->script.Formats(),
              (std::vector<std::string>{
                  "From: $NAME$<$UID$>", " Endformat is not the end when indented",
                  "  %X% 'raw' ; no tokens here", " trailing words", "Subject: $SUBJECT$\\n"}));
}

TEST(ScriptCompiler, TransmitLimiterVariableAndText) {
    auto c = CompileText(
        "Begin A\n"
        "Transmit (8) $PASSWORD\n"
        "Transmit (8)\n"
        "Transmit (3) (5) 'a b c' free text after\n"
        "Transmit\n"
        "Control m\n"
        "Control M\n"
        "Control [\n"
        "CreateCC 2 -1 Delimiter ',;'\n"
        "Confirm LETTER.RECEIVED Unsuccessful\n"
        "If LETTER.CC Then A\n"
        "Hangup whatever follows\n"
        "End\n");
    // The streamed operand is evaluated only when the assertion fails, so the empty error is not
    // dereferenced on success.
    ASSERT_TRUE(c->ok) << c->error->Text();
    const auto& pw = Command(*c, 0, 0);
    EXPECT_EQ(pw.Type(), ScriptCommandType::Transmit);
    EXPECT_EQ(pw.Variable(), ScriptVariable::Password);
    EXPECT_EQ(pw.Number1(), 8);
    // The text keeps the variable as written, beside the recognised Variable() value.
    EXPECT_EQ(pw.Text(), "$PASSWORD");
    // A limiter alone sends nothing: empty text, no variable.
    EXPECT_EQ(Command(*c, 0, 1).Variable(), ScriptVariable::None);
    EXPECT_EQ(Command(*c, 0, 1).Text(), "");
    // Of two limiters in a row the last one counts: (3) (5) gives 5.
    EXPECT_EQ(Command(*c, 0, 2).Number1(), 5);
    // Text after the closing quote is dropped.
    EXPECT_EQ(Command(*c, 0, 2).Text(), "a b c");
    // A bare Transmit compiles too, and -1 stands for no limiter given.
    EXPECT_EQ(Command(*c, 0, 3).Number1(), -1);
    // Control is a Transmit of code - 64, without case folding.
    EXPECT_EQ(Command(*c, 0, 4).Type(), ScriptCommandType::Transmit);
    // 'm' is code 109, and 109 - 64 = 45. Folding to upper case would give 13 instead, which is
    // the result for 'M' on the next line.
    EXPECT_EQ(Command(*c, 0, 4).Text(), std::string(1, char(45)));
    EXPECT_EQ(Command(*c, 0, 5).Text(), "\r");
    // '[' is code 91, and 91 - 64 = 27, the escape character 0x1B.
    EXPECT_EQ(Command(*c, 0, 6).Text(), "\x1B");
    const auto& cc = Command(*c, 0, 7);
    EXPECT_EQ(cc.Number1(), 2);
    // A negative size is accepted here, unlike a negative Transmit limiter, which is an
    // InvalidLimiter error.
    EXPECT_EQ(cc.Number2(), -1);
    EXPECT_EQ(cc.Text(), ",;");
    EXPECT_EQ(Command(*c, 0, 8).Confirm(), ConfirmWhat::LetterReceived);
    EXPECT_FALSE(Command(*c, 0, 8).Successful());
    EXPECT_EQ(Command(*c, 0, 9).Condition(), IfCondition::LetterCC);
    // For an If, the text holds the name of the target state.
    EXPECT_EQ(Command(*c, 0, 9).Text(), "A");
    EXPECT_EQ(Command(*c, 0, 10).Type(), ScriptCommandType::Hangup);
}

// A repeated transfer replaces the earlier one, whereas a repeated Timeout or CarrierLoss is an
// error.
TEST(ScriptCompiler, TransfersTimeoutAndCarrierLoss) {
    auto c = CompileText(
        "Begin A\n"
        "Download ZMODEM Then B Else C\n"
        "Download ASCII '--- end' Then D Else E\n"
        "Timeout -5 Goto B\n"
        "CarrierLoss Goto C\n"
        "End\n"
        "Begin B\nUpload KERMIT StripLF Then A Else A\nEnd\n");
    ASSERT_TRUE(c->ok);
    // The second Download replaced the first without a message.
    const TFileTransfer* t = State(*c, 0).Transfer();
    // Transfer() returns a pointer, so this stops the test before the checks below would
    // dereference null.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Protocol(), TransferProtocol::Ascii);
    EXPECT_EQ(t->Marker(), "--- end");
    EXPECT_EQ(t->SuccessName(), "D");
    EXPECT_EQ(t->FailureName(), "E");
    // The sign survives: a negative timeout is neither rejected nor clamped.
    EXPECT_EQ(State(*c, 0).Timeout()->Seconds(), -5);
    EXPECT_FALSE(State(*c, 0).Timeout()->Pattern().has_value());
    // CarrierLoss is stored with a single blank as its pattern, while Timeout has no pattern at
    // all.
    EXPECT_EQ(State(*c, 0).CarrierLoss()->Pattern(), " ");
    EXPECT_EQ(State(*c, 0).CarrierLoss()->Seconds(), -1);
    const TFileTransfer* up = State(*c, 1).Transfer();
    EXPECT_EQ(up->Direction(), TransferDirection::Upload);
    EXPECT_TRUE(up->StripLF());
    EXPECT_FALSE(up->StripCR());
}

TEST(ScriptCompiler, StateNamesAreSignificantTo31Characters) {
    const std::string longName(40, 'n');
    // The state name has 40 characters and the target 34, but they agree in the first 31. Both are
    // cut to those 31, so the Goto leads back to its own state.
    auto c =
        CompileText("Begin " + longName + "\nWhen x Goto " + longName.substr(0, 31) + "zzz\nEnd\n");
    ASSERT_TRUE(c->ok);
    EXPECT_EQ(State(*c, 0).Name(), longName.substr(0, 31));
    // Targets are linked by Resolve, so it has to run before Target() is read.
    EXPECT_TRUE(c->script.Resolve(nullptr));
    EXPECT_EQ(State(*c, 0).Whens()[0].Target(), &State(*c, 0));
}

TEST(ScriptCompiler, PatternLengthCountsConvertedEscapes) {
    // 128 escaped pairs are 256 characters as written, 128 once converted: just accepted.
    std::string pattern;
    // Builds 127 pairs, 254 characters. Adding the two characters of "\\x" makes 256, one more
    // than a token may hold, so the token limit strikes before the pattern limit is reached.
    for (int i = 0; i < 127; ++i)
        pattern += "\\n";
    auto c = CompileText("Begin A\nWhen '" + pattern + "\\x' Goto A\nEnd\n");
    EXPECT_FALSE(c->ok);  // 256 characters do not fit a token
    // 250 is even, so the cut does not split a pair. The token is 253 characters long as written,
    // within the 255 limit.
    c = CompileText("Begin A\nWhen '" + pattern.substr(0, 250) + "xyz' Goto A\nEnd\n");
    EXPECT_TRUE(c->ok);  // 125 + 3 = 128
    // One more letter gives 125 + 4 = 129 converted characters in a token of 254, so this time it
    // is the pattern limit that fails.
    c = CompileText("Begin A\nWhen '" + pattern.substr(0, 250) + "wxyz' Goto A\nEnd\n");
    ASSERT_FALSE(c->ok);
    EXPECT_EQ(c->error->id, StringId::PatternTooLong);
}

// A duplicate name is no error. The two B states share a name, so the target is compared by
// address.
TEST(ScriptCompiler, DuplicateNamesResolveToTheFirstState) {
    auto c = CompileText("Begin A\nWhen x Goto B\nEnd\nBegin B\nCr\nEnd\nBegin B\nEnd\n");
    ASSERT_TRUE(c->ok);
    ASSERT_TRUE(c->script.Resolve(nullptr));
    EXPECT_EQ(State(*c, 0).Whens()[0].Target(), &State(*c, 1));
}

TEST(ScriptCompiler, CrLfLineEndsCompileLikeLf) {
    const std::string lf =
        "; comment\nAlias P 'Password:'\nFormat\nFrom: $NAME$\\n\nEndformat\n"
        "Begin A\nWhen %P% Goto A\nTransmit $PASSWORD\nControl M\nTimeout 10 Goto A\n"
        "Download ASCII mark Then A Else A\nEnd\n";
    std::string crlf;
    // Each line feed gains a carriage return before it. The "\\n" in the format line is a
    // backslash and a letter, so it stays untouched.
    for (char ch : lf)
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    auto a = CompileText(lf);
    auto b = CompileText(crlf);
    ASSERT_TRUE(a->ok);
    ASSERT_TRUE(b->ok);
    EXPECT_TRUE(a->script == b->script);
    // A carriage return that ends no line is an ordinary character.
    auto c = CompileText("Begin A\nTransmit a\rb\nEnd\n");
    ASSERT_TRUE(c->ok);
    EXPECT_EQ(Command(*c, 0, 0).Text(), "a\rb");
}

TEST(ScriptCompiler, HostileInputEndsWithAMessageNeverACrash) {
    // NUL bytes are ordinary characters.
    const char withNul[] = "Begin A\nTransmit a\0b\nEnd\n";
    // The length is passed explicitly because building a string from the bare pointer would stop
    // at the embedded NUL; the - 1 leaves out the literal's own terminator.
    auto c = CompileText(std::string(withNul, sizeof withNul - 1));
    ASSERT_TRUE(c->ok);
    EXPECT_EQ(Command(*c, 0, 0).Text(), std::string("a\0b", 3));
    // A megabyte comment line is still a comment.
    c = CompileText(";" + std::string(1 << 20, 'c') + "\nBegin A\nEnd\n");
    EXPECT_TRUE(c->ok);
    // Random bytes: either a script or exactly one message.
    std::mt19937 rng(1234);
    for (int round = 0; round < 300; ++round) {
        // Lengths run from 0 to 599, so empty input can occur as well.
        std::string junk(rng() % 600, '\0');
        for (auto& ch : junk)
            ch = static_cast<char>(rng() % 7 == 0 ? '\n' : rng());
        // Starting a third of the rounds inside a state lets the junk reach the command parsing,
        // which it would seldom get to from the top level.
        if (round % 3 == 0) junk = "Begin S\n" + junk;
        auto r = CompileText(junk);
        EXPECT_EQ(r->ok, !r->error.has_value());
    }
}

TEST(ScriptCompiler, TenThousandStatesCompileLinkAndReload) {
    std::string text;
    const int n = 10000;
    // The modulo makes the last state, S9999, point back to S0, so each target exists and Resolve
    // has nothing to report.
    for (int i = 0; i < n; ++i)
        text += "Begin S" + std::to_string(i) + "\nWhen 'go' Goto S" + std::to_string((i + 1) % n) +
                "\nEnd\n";
    auto c = CompileText(text);
    ASSERT_TRUE(c->ok);
    EXPECT_EQ(c->script.States().size(), size_t(n));
    EXPECT_TRUE(c->script.Resolve(nullptr));
    TPStreamOut out;
    c->script.WriteScc(out);
    // The bytes written are handed straight to the reader, a round trip in memory without a file.
    TPStreamIn in(out.TakeBytes());
    TCompiledScript back;
    ASSERT_TRUE(back.ReadScc(in));
    EXPECT_TRUE(back == c->script);
}

// Records the progress calls of a compile.
class TRecordingProgress final : public ICompileProgress {
  public:
    void SetBusy(bool busy) override { calls.push_back(busy ? "busy" : "idle"); }
    void Open(std::string_view file) override { calls.push_back("open " + std::string(file)); }
    void Show(std::string_view state, int line) override {
        calls.push_back("show " + std::string(state) + " " + std::to_string(line));
    }
    void Close() override { calls.push_back("close"); }
    std::vector<std::string> calls;
};

// Compiles the same unchanged file twice. The first run goes through the source; the second is
// answered by a reload and must not open the progress display or show states.
TEST(CompileScript, ProgressShowsEachStateOnlyWhenCompilingFromSource) {
    test::TTempDir dir;
    dir.Write("p.scr", "Format\nx\nEndformat\nBegin A\nEnd\nBegin B ; note\nEnd\n");
    TRecordingProgress progress;
    TCompiledScript script;
    TCompileOptions options;
    options.progress = &progress;
    ASSERT_TRUE(CompileScript(dir.File("p.scr"), script, options).ready);
    EXPECT_EQ(progress.calls,
              (std::vector<std::string>{"busy", "open " + dir.File("p.scr"), "show <format> 1",
                                        "show A 5", "show B 7", "close", "idle"}));
    // Drops the calls of the first run, so the next comparison sees those of the reload alone.
    progress.calls.clear();
    ASSERT_TRUE(CompileScript(dir.File("p.scr"), script, options).reloaded);
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"busy", "idle"}));
}

}  // namespace
}  // namespace tarnel
