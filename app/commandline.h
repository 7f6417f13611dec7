// The command line: split into tokens and read in two passes.
//
// A command line given as one text is split at spaces only (runs of spaces count as one; a tab is
// part of a token). Given as an argument vector, each argument is one token. Options are compared
// with the texts of strings 4097 to 4102 exactly and case-sensitively.
//
// The first pass (while the application object is built) takes "-profile FILE" (FILE becomes the
// profile when it exists; otherwise, or with no FILE, the default stays) and "-icon" (start
// minimised); it ignores everything else. The second pass (once the main window is set up) takes
// "-exit", "-fetchAll", "-fetchDefault" and "-deliverOutBox", skips the token after "-profile",
// and shows "%s: unknown command line option." (4096, caption 49 "Error:") for every token it
// does not know, going on with the next one. ChooseStartAction then picks the one action that runs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel {

class IMessageBox;

struct TFirstPass {
    std::optional<std::string> profile;  // the profile file to use; nullopt keeps the default
    bool minimised = false;              // "-icon"
};

struct TSecondPass {
    bool exitRequest = false;
    bool fetchAll = false;
    bool fetchDefault = false;
    bool deliverOutBox = false;
};

// The call that start-up begins after the second pass, in its unattended form.
enum class StartAction { None, DeliverOutBox, FetchAll, FetchDefault };

struct TStartDecision {
    StartAction action = StartAction::None;
    // Whether the exit request survives: the program closes when the call has finished and the
    // exchange manager is idle.
    bool exitRequest = false;
    // Close right after start-up ("-deliverOutBox -exit" with an empty Out Box).
    bool closeNow = false;
    // Whether the fetch call announces new mail (only when no exit is requested).
    bool announce = false;
};

class TCommandLine {
  public:
    TCommandLine() = default;
    // Splits one text at spaces; a null text counts as empty.
    static TCommandLine FromText(const char* text);
    // One token per argument (argv[1] .. argv[argc-1]); empty arguments are dropped.
    static TCommandLine FromArguments(int argc, const char* const* argv);

    const std::vector<std::string>& Tokens() const { return tokens_; }

    // `exists` tells whether a file of that name exists (the real file system when empty). A
    // profile name found as given is used as given; a bare name is otherwise also looked for in
    // the configuration directory, where TProfile looks for it.
    TFirstPass FirstPass(std::function<bool(const std::string&)> exists = {}) const;
    // Shows one message per unknown token on `box`.
    TSecondPass SecondPass(IMessageBox& box) const;

  private:
    std::vector<std::string> tokens_;
};

// The one action of the second pass, by precedence: Deliver Out Box (nothing when the Out Box is
// empty; the program then closes at once if an exit was requested), else Fetch from All, else
// Fetch from Default, else none (and "-exit" alone is dropped).
TStartDecision ChooseStartAction(const TSecondPass& pass, bool outBoxEmpty);

}  // namespace tarnel
