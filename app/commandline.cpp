/*
 * Splits the command line into tokens and reads them twice, once for the profile and the icon
 * state and once for the start-up actions. The two factories fill `tokens_` and both passes only
 * read it, so a pass keeps no state behind. Both step over the token after "-profile", which keeps
 * them agreed on what is an option and what is a file name. The flags of the second pass go on to
 * ChooseStartAction, which touches nothing outside its arguments.
 */
#include "app/commandline.h"

#include <sys/stat.h>

#include "platform/datapaths.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "platform/stringids.h"
#include "platform/strings.h"

namespace tarnel {
namespace {

// Only a regular file counts; a directory or a path that stat cannot reach answers false. stat
// follows symbolic links, so a link to a regular file passes.
bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

TCommandLine TCommandLine::FromText(const char* text) {
    TCommandLine cl;
    std::string_view s = text ? text : "";
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ')
            ++i;
        size_t start = i;
        while (i < s.size() && s[i] != ' ')
            ++i;
        // Trailing spaces leave `start` and `i` both at the end of the text, and this test keeps
        // that from adding an empty token.
        if (i > start) cl.tokens_.emplace_back(s.substr(start, i - start));
    }
    return cl;
}

// An argument keeps its inner spaces, so a profile path containing one can be given this way but
// not through FromText.
TCommandLine TCommandLine::FromArguments(int argc, const char* const* argv) {
    TCommandLine cl;
    for (int i = 1; i < argc; ++i)
        if (argv[i] && *argv[i]) cl.tokens_.emplace_back(argv[i]);
    return cl;
}

TFirstPass TCommandLine::FirstPass(std::function<bool(const std::string&)> exists) const {
    if (!exists) exists = FileExists;
    TFirstPass pass;
    for (size_t i = 0; i < tokens_.size(); ++i) {
        const std::string& t = tokens_[i];
        if (MatchesString(t, StringId::OptionProfile)) {
            if (i + 1 >= tokens_.size()) break;
            // The next token is taken as the name whatever it says: "-profile -icon" looks for a
            // file called "-icon" and does not minimise.
            const std::string& name = tokens_[++i];
            if (exists(name)) {
                // A bare name found here would otherwise be looked for in the configuration
                // directory by the profile.
                pass.profile =
                    name.find('/') == std::string::npos ? CurrentDirectory() + "/" + name : name;
            } else if (name.find('/') == std::string::npos && exists(ResolveProfilePath(name))) {
                pass.profile = name;
            }
        } else if (MatchesString(t, StringId::OptionIcon)) {
            pass.minimised = true;
        }
    }
    return pass;
}

TSecondPass TCommandLine::SecondPass(IMessageBox& box) const {
    TSecondPass pass;
    for (size_t i = 0; i < tokens_.size(); ++i) {
        const std::string& t = tokens_[i];
        if (MatchesString(t, StringId::OptionProfile)) {
            // When "-profile" is the last token this moves `i` past the end, which simply ends the
            // loop.
            ++i;
        } else if (MatchesString(t, StringId::OptionIcon)) {
        } else if (MatchesString(t, StringId::OptionExit)) {
            pass.exitRequest = true;
        } else if (MatchesString(t, StringId::OptionFetchAll)) {
            pass.fetchAll = true;
        } else if (MatchesString(t, StringId::OptionFetchDefault)) {
            pass.fetchDefault = true;
        } else if (MatchesString(t, StringId::OptionDeliverOutBox)) {
            pass.deliverOutBox = true;
        } else {
            ShowResourceMessage(box, StringId::UnknownOption, StringId::ErrorCaption,
                                MB::IconExclamation | MB::Ok, t);
        }
    }
    return pass;
}

TStartDecision ChooseStartAction(const TSecondPass& pass, bool outBoxEmpty) {
    TStartDecision d;
    d.exitRequest = pass.exitRequest;
    // The fetch flags are not looked at once this one is set: "-deliverOutBox -fetchAll" with an
    // empty Out Box starts no call.
    if (pass.deliverOutBox) {
        if (outBoxEmpty)
            d.closeNow = pass.exitRequest;
        else
            d.action = StartAction::DeliverOutBox;
    } else if (pass.fetchAll || pass.fetchDefault) {
        d.action = pass.fetchAll ? StartAction::FetchAll : StartAction::FetchDefault;
        d.announce = !pass.exitRequest;
    } else {
        d.exitRequest = false;
    }
    return d;
}

}  // namespace tarnel
