// What a call needs of the program around it, handed in rather than fetched: the event loop and
// clock, the message-box interface, the settings (ModemInitString, RedialCount, AlwaysFetch,
// DiscardLetters, DefService, and the "Ports" section that maps COM ports to devices), the data
// directory (scripts, "mail.tmp", "modem.log", oversize copies), the post office and address book
// that received letters refer to, and how a port is made (the real TModemPort unless a test
// hands in another).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tarnel {

class IClock;
class IEventLoop;
class IMessageBox;
class TCommPort;
class TMailRefs;
class TSettings;

using TPortFactory = std::function<std::shared_ptr<TCommPort>(int index)>;

struct TCallContext {
    IEventLoop* loop = nullptr;
    IClock* clock = nullptr;
    IMessageBox* box = nullptr;  // null: nothing is shown
    TSettings* settings = nullptr;
    std::string dataDirectory = ".";
    const TMailRefs* refs = nullptr;
    TPortFactory portFactory;  // empty: TModemPort over the device of the port's index
    // Unattended calls show no message box: the text of each fault of the call (TCallFault: a
    // port that could not be opened, a failed transfer, a letter kept unfiled) comes here instead
    // (`tarnel fetch` prints it). May be empty.
    std::function<void(std::string_view)> unattendedReport;

    std::string DataFile(const std::string& name) const {
        return dataDirectory.empty() ? name : dataDirectory + "/" + name;
    }
};

}  // namespace tarnel
