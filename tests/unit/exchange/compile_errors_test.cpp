// Every compile message, with the line number (or state name) it must carry, through the whole
// compile-or-reload operation and a recording message box.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "exchange/compilescript.h"
#include "platform/messagebox.h"
#include "platform/stringids.h"
#include "platform/strings.h"
#include "support/recordingmessagebox.h"
#include "support/tempdir.h"

namespace tarnel {
namespace {

// One row of the table that EachMessageWithItsLine runs. The expected list must hold at least one
// message, because the test calls front() on it, and its order matters, because messages are
// compared index by index.
struct ErrorCase {
    // Added to the failure output through SCOPED_TRACE, so a distinct name is what tells one
    // failing row from another.
    const char* name;
    // A std::string rather than a literal pointer, since some rows build their source by joining
    // long runs of a character, such as 256 times 'x'.
    std::string source;
    // Each expected message: id and argument (line number or state name).
    std::vector<TScriptMessage> expected;
};

// Fills the line and leaves the name empty, for messages that point at a place in the source.
// Lines count from 1.
TScriptMessage Line(int id, long line) {
    return {id, line, std::nullopt};
}
// Fills the name and leaves the line empty, for messages about a state. The name is taken by value
// and moved into the message.
TScriptMessage Named(int id, std::string name) {
    return {id, std::nullopt, std::move(name)};
}
// Leaves both arguments empty, for messages such as UnexpectedEof and NoStates that carry neither
// a line nor a name.
TScriptMessage Plain(int id) {
    return {id, std::nullopt, std::nullopt};
}

const std::vector<ErrorCase>& Cases() {
    using namespace StringId;
    // The long missing-states row fixes the linking order inside a state: When (B), If (C),
    // transfer success and failure (T1, T2), Timeout (D), then CarrierLoss (E), although the
    // source lists them almost the other way round. State Z follows with F. The length rows sit
    // just past their limits where the exact edge matters: 256 characters for a token or format
    // line limited to 255, and 129 for a pattern limited to 128.
    static const std::vector<ErrorCase> cases = {
        {"blank-line-inside-state", "Begin A\nCr\n\nEnd\n", {Plain(UnexpectedEof)}},
        {"file-ends-inside-state", "Begin A\nCr\n", {Plain(UnexpectedEof)}},
        {"file-ends-inside-format", "Format\nFrom: $NAME$\n", {Plain(UnexpectedEof)}},
        {"endformat-without-line-feed-at-end",
         "Format\nFrom: $NAME$\nEndformat",
         {Plain(UnexpectedEof)}},
        {"begin-without-name-reports-next-line", "Begin\nCr\nEnd\n", {Line(ExpectingStateName, 2)}},
        {"goto-without-state", "Begin A\nWhen 'x' Goto\nEnd\n", {Line(ExpectingStateName, 2)}},
        {"alias-without-name", "; aliases\nAlias\n", {Line(ExpectingStateName, 2)}},
        {"unknown-top-level-word", "Begin A\nEnd\nCr\n", {Line(ExpectingAliasName, 3)}},
        {"end-at-top-level", "End\n", {Line(ExpectingAliasName, 1)}},
        {"when-without-pattern", "Begin A\nWhen\nEnd\n", {Line(ExpectingPattern, 2)}},
        {"when-without-goto", "Begin A\nWhen 'x' Got A\nEnd\n", {Line(ExpectingGoto, 2)}},
        {"unterminated-quote-at-end-of-file", "Begin A\nWhen 'abc", {Line(ExpectingGoto, 2)}},
        {"carrierloss-without-goto", "Begin A\nCarrierLoss A\nEnd\n", {Line(ExpectingGoto, 2)}},
        {"timeout-without-seconds", "Begin A\nTimeout\nEnd\n", {Line(ExpectingTimeout, 2)}},
        {"timeout-seconds-not-a-number-reports-next-line",
         "Begin A\nTimeout 1x Goto A\nEnd\n",
         {Line(ExpectingTimeout, 3)}},
        {"timeout-seconds-out-of-range",
         "Begin A\nTimeout 40000 Goto A\nEnd\n",
         {Line(ExpectingTimeout, 3)}},
        {"second-timeout",
         "Begin Login\nTimeout 5 Goto Login\nTimeout 6 Goto Login\nEnd\n",
         {Named(MultipleTimeouts, "Login")}},
        {"second-carrierloss",
         "Begin A\nCarrierLoss Goto A\nCarrierLoss Goto A\nEnd\n",
         {Named(MultipleCarrierHandlers, "A")}},
        {"unknown-protocol",
         "Begin A\nDownload FTP Then A Else A\nEnd\n",
         {Line(InvalidProtocol, 2)}},
        {"protocol-error-is-not-accepted",
         "Begin A\nUpload ERROR Then A Else A\nEnd\n",
         {Line(InvalidProtocol, 2)}},
        {"transfer-without-then",
         "Begin A\nDownload ZMODEM Than A Else A\nEnd\n",
         {Line(ExpectingThen, 2)}},
        {"marker-on-binary-download",
         "Begin A\nDownload ZMODEM '--' Then A Else A\nEnd\n",
         {Line(ExpectingThen, 2)}},
        {"both-strip-options",
         "Begin A\nUpload ASCII StripCR StripLF Then A Else A\nEnd\n",
         {Line(ExpectingThen, 2)}},
        {"ascii-download-without-then", "Begin A\nDownload ASCII\nEnd\n", {Line(ExpectingThen, 2)}},
        {"transfer-without-else",
         "Begin A\nUpload XMODEM Then A Or A\nEnd\n",
         {Line(ExpectingElse, 2)}},
        {"if-without-then", "Begin A\nIf TRUE A\nEnd\n", {Line(ExpectingThen, 2)}},
        {"word-that-is-no-command", "Begin A\nSend 'x'\nEnd\n", {Line(InvalidCommand, 2)}},
        {"command-names-are-case-sensitive", "Begin A\ncr\nEnd\n", {Line(InvalidCommand, 2)}},
        {"unknown-variable", "Begin A\nTransmit $PASS\nEnd\n", {Line(UnknownVariable, 2)}},
        {"limiter-without-close",
         "Begin A\nTransmit (8 $PASSWORD\nEnd\n",
         {Line(InvalidLimiter, 2)}},
        {"limiter-not-a-number", "Begin A\nTransmit (x) 'abc'\nEnd\n", {Line(InvalidLimiter, 2)}},
        {"limiter-negative", "Begin A\nTransmit (-1) 'abc'\nEnd\n", {Line(InvalidLimiter, 2)}},
        {"createcc-missing-size",
         "Begin A\nCreateCC 2 Delimiter ','\nEnd\n",
         {Line(InvalidCreateCC, 2)}},
        {"createcc-count-not-a-number",
         "Begin A\nCreateCC two 80 Delimiter ','\nEnd\n",
         {Line(InvalidCreateCC, 2)}},
        {"createcc-without-delimiter-keyword",
         "Begin A\nCreateCC 2 80 ','\nEnd\n",
         {Line(ExpectingDelimiter, 2)}},
        {"createcc-delimiter-too-long",
         "Begin A\nCreateCC 2 80 Delimiter ',;:'\nEnd\n",
         {Line(InvalidDelimiter, 2)}},
        {"createcc-delimiter-empty",
         "Begin A\nCreateCC 2 80 Delimiter\nEnd\n",
         {Line(InvalidDelimiter, 2)}},
        {"confirm-unknown-condition",
         "Begin A\nConfirm LETTER.LOST Successful\nEnd\n",
         {Line(InvalidConditional, 2)}},
        {"confirm-without-success-token",
         "Begin A\nConfirm LETTER.SENT Yes\nEnd\n",
         {Line(ExpectingSuccessToken, 2)}},
        {"if-unknown-condition",
         "Begin A\nIf MAYBE Then A\nEnd\n",
         {Line(InvalidBranchCondition, 2)}},
        {"missing-states-all-reported-in-resolution-order",
         "Begin A\nCarrierLoss Goto E\nTimeout 5 Goto D\nDownload ZMODEM Then T1 Else T2\n"
         "If TRUE Then C\nWhen 'x' Goto B\nEnd\nBegin Z\nWhen 'y' Goto F\nEnd\n",
         {Named(MissingState, "B"), Named(MissingState, "C"), Named(MissingState, "T1"),
          Named(MissingState, "T2"), Named(MissingState, "D"), Named(MissingState, "E"),
          Named(MissingState, "F")}},
        {"blank-line-between-states-ends-the-script",
         "Begin A\nWhen 'x' Goto B\nEnd\n\nBegin B\nEnd\n",
         {Named(MissingState, "B")}},
        {"empty-transfer-names-fail-at-resolving",
         "Begin A\nUpload ZMODEM Then A Else\nEnd\n",
         {Named(MissingState, "")}},
        {"token-longer-than-255",
         "Begin A\nTransmit '" + std::string(256, 'x') + "'\nEnd\n",
         {Line(TokenTooLong, 2)}},
        {"token-of-a-megabyte",
         "Begin A\nTransmit " + std::string(1 << 20, 'x') + "\nEnd\n",
         {Line(TokenTooLong, 2)}},
        {"alias-name-longer-than-255",
         "Begin A\nTransmit %" + std::string(300, 'a') + "%\nEnd\n",
         {Line(TokenTooLong, 2)}},
        {"pattern-longer-than-128",
         "Begin A\nWhen '" + std::string(129, 'p') + "' Goto A\nEnd\n",
         {Line(PatternTooLong, 2)}},
        {"format-line-longer-than-255",
         "Format\nok\n" + std::string(256, 'f') + "\nEndformat\nBegin A\nEnd\n",
         {Line(FormatLineTooLong, 3)}},
        {"control-without-character", "Begin A\nControl\nEnd\n", {Line(ExpectingControlChar, 2)}},
        {"control-with-blanks-only-crlf",
         "Begin A\r\nControl   \r\nEnd\r\n",
         {Line(ExpectingControlChar, 2)}},
        {"no-state-at-all", "; nothing but a comment\nAlias X 'y'\n", {Plain(NoStates)}},
        {"empty-file", "", {Plain(NoStates)}},
    };
    // The table is a function-local static, so it is built once on the first call and the returned
    // reference stays valid afterwards.
    return cases;
}

// Runs each row from a real file. The directory, box and script are created inside the loop
// because each row reuses the name case.scr, and a message or model left from one row would spoil
// the checks of the next.
TEST(CompileErrors, EachMessageWithItsLine) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.name);
        test::TTempDir dir;
        dir.Write("case.scr", c.source);
        test::TRecordingMessageBox box;
        TCompiledScript script;
        TCompileOptions options;
        // The options hold just a pointer to the box, so the box has to stay alive until
        // CompileScript returns.
        options.box = &box;
        TCompileOutcome outcome = CompileScript(dir.File("case.scr"), script, options);

        EXPECT_FALSE(outcome.ready);
        // Fatal on purpose: the loop below indexes box.shown up to the expected count. A mismatch
        // leaves the whole test, so the rows after it are not run.
        ASSERT_EQ(box.shown.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            // The shown text is where the line number or state name gets checked, since Text()
            // formats the argument into it.
            EXPECT_EQ(box.shown[i].text, c.expected[i].Text());
            EXPECT_EQ(box.shown[i].caption, "Script Error:");
            EXPECT_EQ(box.shown[i].style, MB::Ok | MB::IconExclamation);
            // Reads the outcome's messages in step with the box, so both must list them in the
            // same order.
            EXPECT_EQ(outcome.messages[i].id, c.expected[i].id);
        }
        // A failed compile leaves nothing to run; only missing states keep the model.
        const bool missingOnly = c.expected.front().id == StringId::MissingState;
        // Looking at the first message is enough, as no row mixes MissingState with another id.
        // For "unknown-protocol" missingOnly is false and the script must be empty; for a missing
        // state "B" it is true and the parsed states must still be there.
        EXPECT_EQ(script.Empty(), !missingOnly);
    }
}

// The table test compares Text() with Text(), so a wrong wording would pass there. These literals
// check the wording itself.
TEST(CompileErrors, MessageTextsAreTheTableTexts) {
    // Spot checks that the formatted texts read as the user sees them.
    EXPECT_EQ(Line(StringId::ExpectingGoto, 7).Text(), "Error on line 7: expecting \"Goto\"");
    // This message has a comma after the line number where the "Goto" one has a colon. The two
    // strings differ on purpose here, so don't align them.
    EXPECT_EQ(Line(StringId::ExpectingThen, 3).Text(), "Error on line 3, expecting \"Then\"");
    EXPECT_EQ(Named(StringId::MissingState, "Login").Text(), "Missing State: Login");
    EXPECT_EQ(Named(StringId::MultipleCarrierHandlers, "S").Text(),
              "Error in state S: multiple Carrier Handlers");
}

// Nothing is written to the directory, so opening fails before there is any source to compile. The
// failure still goes through the box, as one message.
TEST(CompileErrors, ScriptThatCannotBeOpened) {
    test::TTempDir dir;
    test::TRecordingMessageBox box;
    TCompiledScript script;
    TCompileOptions options;
    options.box = &box;
    TCompileOutcome outcome = CompileScript(dir.File("absent.scr"), script, options);
    EXPECT_FALSE(outcome.ready);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, "Can't Open Script File");
}

// With unattended set, the box receives a beep for each message in place of a shown text, and the
// outcome still lists the messages.
TEST(CompileErrors, UnattendedCompileOnlyBeeps) {
    test::TTempDir dir;
    // Both B and C are undefined. Missing states are the one kind of error that the table expects
    // several of from a single compile, which is how this source gets two messages.
    dir.Write("bad.scr", "Begin A\nWhen 'x' Goto B\nIf TRUE Then C\nEnd\n");
    test::TRecordingMessageBox box;
    TCompiledScript script;
    TCompileOptions options;
    options.box = &box;
    options.unattended = true;
    TCompileOutcome outcome = CompileScript(dir.File("bad.scr"), script, options);
    EXPECT_FALSE(outcome.ready);
    EXPECT_TRUE(box.shown.empty());
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // argument at the comma inside the braces.
    EXPECT_EQ(box.beeps, (std::vector<BeepKind>{BeepKind::Exclamation, BeepKind::Exclamation}));
    EXPECT_EQ(outcome.messages.size(), 2u);
}

}  // namespace
}  // namespace tarnel
