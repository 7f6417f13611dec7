// What a call needs of the program around it, handed in rather than fetched: the event loop and
// clock, the message-box interface, the settings (ModemInitString, RedialCount, AlwaysFetch,
// DiscardLetters, DefService, and the "Ports" section that maps COM ports to devices), the data
// directory (scripts, "mail.tmp", "modem.log", oversize copies), the post office and address book
// that received letters refer to, and how a port is made (the real TModemPort unless a test
// hands in another).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel {

class IClock;
class ICompileProgress;
class IEventLoop;
class IMessageBox;
class IScriptTrace;
class TCommPort;
class TMailRefs;
class TSettings;

using TPortFactory = std::function<std::shared_ptr<TCommPort>(int index)>;

struct TCallContext {
    IEventLoop* loop = nullptr;
    IClock* clock = nullptr;
    IMessageBox* box = nullptr;  // null: nothing is shown
    // What an attended call shows while its script compiles (null: nothing).
    ICompileProgress* compileProgress = nullptr;
    TSettings* settings = nullptr;
    std::string dataDirectory = ".";
    const TMailRefs* refs = nullptr;
    TPortFactory portFactory;  // empty: TModemPort over the device of the port's index
    // Unattended calls show no message box: the text of each fault of the call (TCallFault: a
    // port that could not be opened, a failed transfer, a letter kept unfiled) comes here instead
    // (`tarnel fetch` prints it). May be empty.
    std::function<void(std::string_view)> unattendedReport;
    // Every call writes its session file (sessionfile.h) when it closes; a replay does not.
    bool recordSession = true;
    // A replay's stand-in for the transfer engines: called in place of starting one, it answers
    // 0 when it has taken the transfer (and later calls the window's TransferFinished), or a
    // failure code. Empty: the real engines run.
    std::function<int(bool upload, int protocol, const std::optional<std::string>& file)>
        transferStandIn;
    // Told what the script does as it does it (a replay's trace). May be null.
    IScriptTrace* trace = nullptr;

    std::string DataFile(const std::string& name) const {
        return dataDirectory.empty() ? name : dataDirectory + "/" + name;
    }
};

}  // namespace tarnel
