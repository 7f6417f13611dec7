// The command line: tokens, both passes, the unknown-option message and the one start action.
#include "app/commandline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/datapaths.h"

#include "tests/support/recordingmessagebox.h"

namespace tarnel {
namespace {

using test::TRecordingMessageBox;

// A null text gives no tokens. Leading, trailing and repeated spaces add no empty ones. A tab
// stays inside its token, so "-exit\t-icon" remains one token, which BothPasses below expects to
// be reported whole.
TEST(CommandLine, SplitsAtSpacesOnly) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"null-is-empty", nullptr, {}},
        {"only-spaces", "   ", {}},
        {"runs-of-spaces-count-as-one", "  -icon   -exit ", {"-icon", "-exit"}},
        {"tab-does-not-separate", "-exit\t-icon", {"-exit\t-icon"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TCommandLine::FromText(c.text).Tokens(), c.tokens);
    }
}

// Each row sends the same tokens through both passes: the first yields the profile and the
// minimised flag, the second the actions and the reports of unknown options. The two must agree
// that the token after -profile is its argument. With "-profile -exit" the profile becomes "-exit"
// and exitRequest stays false; a second pass that did not skip the argument would ask for an exit.
TEST(CommandLine, BothPasses) {
    // Files that exist for the -profile option.
    const std::set<std::string> files = {"/etc/tm.ini", "-exit"};
    // The set stands in for the disk, so "/nope.ini" is missing on every machine and a file called
    // "-exit" can exist without being created.
    auto exists = [&](const std::string& f) { return files.count(f) > 0; };
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::string> profile;
        bool minimised;
        // Rows fill this by position: exit, fetch all, fetch default, deliver. The row with "foo
        // -exit bar" therefore has just the first flag true.
        TSecondPass second;
        std::vector<std::string> unknown;  // tokens reported, in order
    } cases[] = {
        {"empty", "", std::nullopt, false, {}, {}},
        {"profile-that-exists", "-profile /etc/tm.ini", "/etc/tm.ini", false, {}, {}},
        {"profile-missing-keeps-default", "-profile /nope.ini", std::nullopt, false, {}, {}},
        {"profile-last-token-changes-nothing", "-icon -profile", std::nullopt, true, {}, {}},
        {"profile-eats-the-next-token-in-both-passes", "-profile -exit", "-exit", false, {}, {}},
        {"icon-minimises", "-icon", std::nullopt, true, {}, {}},
        {"actions-only-in-second-pass",
         "-fetchAll -fetchDefault -deliverOutBox -exit",
         std::nullopt,
         false,
         {true, true, true, true},
         {}},
        {"option-case-matters", "-EXIT -Icon", std::nullopt, false, {}, {"-EXIT", "-Icon"}},
        {"unknown-each-reported-and-pass-goes-on",
         "foo -exit bar",
         std::nullopt,
         false,
         {true, false, false, false},
         {"foo", "bar"}},
        {"tab-joined-options-are-one-unknown-token",
         "-exit\t-icon",
         std::nullopt,
         false,
         {},
         {"-exit\t-icon"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCommandLine cl = TCommandLine::FromText(c.text);
        TFirstPass first = cl.FirstPass(exists);
        // A bare name found in the current directory is made absolute.
        std::optional<std::string> want = c.profile;
        // Among the rows only "-exit" has no slash, so its expected profile becomes the current
        // directory plus "/-exit"; "/etc/tm.ini" is compared as it stands.
        if (want && want->find('/') == std::string::npos) want = CurrentDirectory() + "/" + *want;
        EXPECT_EQ(first.profile, want);
        EXPECT_EQ(first.minimised, c.minimised);

        TRecordingMessageBox box;
        // This runs on the object that has already done its first pass, so the first pass must
        // leave the tokens in place. The box is new for each row, which lets the counts below
        // start from zero.
        TSecondPass second = cl.SecondPass(box);
        EXPECT_EQ(second.exitRequest, c.second.exitRequest);
        EXPECT_EQ(second.fetchAll, c.second.fetchAll);
        EXPECT_EQ(second.fetchDefault, c.second.fetchDefault);
        EXPECT_EQ(second.deliverOutBox, c.second.deliverOutBox);
        // The loop below indexes box.shown by the expected count, so a size mismatch has to end
        // the test here instead of reading past the end.
        ASSERT_EQ(box.shown.size(), c.unknown.size());
        for (size_t i = 0; i < c.unknown.size(); ++i) {
            EXPECT_EQ(box.shown[i].text, c.unknown[i] + ": unknown command line option.");
            EXPECT_EQ(box.shown[i].caption, "Error:");
            EXPECT_EQ(box.shown[i].style, MB::IconExclamation | MB::Ok);
        }
        // Each report comes with one exclamation beep: "foo -exit bar" gives two messages and two
        // beeps, and -exit adds neither.
        EXPECT_EQ(std::count(box.beeps.begin(), box.beeps.end(), BeepKind::Exclamation),
                  static_cast<long>(c.unknown.size()));
    }
}

TEST(CommandLine, BareProfileNameFoundInTheCurrentDirectoryIsUsedFromThere) {
    // Only the bare name is accepted, so the check for existence must be made with the name as
    // typed, before it is made absolute.
    auto exists = [](const std::string& f) { return f == "my.ini"; };
    TFirstPass first = TCommandLine::FromText("-profile my.ini").FirstPass(exists);
    ASSERT_TRUE(first.profile);
    // The directory depends on where the test runs, so only the two ends of the path are compared.
    EXPECT_EQ(first.profile->back(), 'i');
    EXPECT_EQ(first.profile->front(), '/');  // absolute, so the config directory is not searched
}

// The program name and the empty argument are left out, while the path with a space stays one
// token. Joining the arguments and splitting them again with FromText would break that path in
// two.
TEST(CommandLine, ArgumentsAreTokensAsGiven) {
    const char* argv[] = {"tarnelmail", "-profile", "/home/me/My Settings.ini", "", "-icon"};
    EXPECT_EQ(TCommandLine::FromArguments(5, argv).Tokens(),
              (std::vector<std::string>{"-profile", "/home/me/My Settings.ini", "-icon"}));
}

// Delivery comes before fetch all, and fetch all before fetch default; one action at most is
// chosen. With exit, fetch all and deliver set and an empty Out Box, the result is no action and
// closeNow: the fetch is not tried in place of the delivery.
TEST(CommandLine, OneActionByPrecedence) {
    struct Case {
        const char* name;
        TSecondPass pass;  // exit, fetchAll, fetchDefault, deliverOutBox
        bool outBoxEmpty;
        StartAction action;
        // This is not a copy of the flag in the pass: exit alone gives false, and it is true in
        // the rows where exit accompanies a delivery or a fetch.
        bool exitRequest;
        bool closeNow;
        // In these rows it is true for a fetch without exit and false for deliveries, even when
        // fetch flags are set as well.
        bool announce;
    } cases[] = {
        {"nothing", {}, false, StartAction::None, false, false, false},
        {"exit-alone-does-nothing",
         {true, false, false, false},
         false,
         StartAction::None,
         false,
         false,
         false},
        {"all-three-run-only-deliver",
         {false, true, true, true},
         false,
         StartAction::DeliverOutBox,
         false,
         false,
         false},
        {"deliver-with-exit-keeps-exit-for-call-end",
         {true, false, false, true},
         false,
         StartAction::DeliverOutBox,
         true,
         false,
         false},
        {"deliver-empty-outbox-with-exit-closes-now",
         {true, true, false, true},
         true,
         StartAction::None,
         true,
         true,
         false},
        {"deliver-empty-outbox-without-exit-stays",
         {false, false, false, true},
         true,
         StartAction::None,
         false,
         false,
         false},
        {"fetch-all-before-default",
         {false, true, true, false},
         false,
         StartAction::FetchAll,
         false,
         false,
         true},
        {"fetch-default-with-exit-does-not-announce",
         {true, false, true, false},
         false,
         StartAction::FetchDefault,
         true,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStartDecision d = ChooseStartAction(c.pass, c.outBoxEmpty);
        EXPECT_EQ(d.action, c.action);
        EXPECT_EQ(d.exitRequest, c.exitRequest);
        EXPECT_EQ(d.closeNow, c.closeNow);
        EXPECT_EQ(d.announce, c.announce);
    }
}

}  // namespace
}  // namespace tarnel
