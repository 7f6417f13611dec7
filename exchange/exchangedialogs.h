// IExchangeDialogs: the call manager's dialogs, filled in by the GUI.
//
// ChooseServices is the multiple-selection dialog of Fetch... (caption "Fetch Mail From:", all
// button "Fetch &All"): the names chosen, or nullopt when cancelled. AskAbort shows the modeless
// question "You are still online, abort the connection?" with the main window disabled; the
// answer comes back later through TMailExchange::AbortAnswer. ShowGotMail is the modeless
// got-mail dialog ("YOU HAVE MAIL: ... %d letters received.", closing itself after 10 seconds).
// Without dialogs (null) the manager answers as an unattended run would.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarnel {

class IExchangeDialogs {
  public:
    virtual ~IExchangeDialogs() = default;
    virtual std::optional<std::vector<std::string>> ChooseServices(
        const std::vector<std::string>& names) = 0;
    virtual void AskAbort() = 0;
    virtual void ShowGotMail(int count) = 0;
};

}  // namespace tarnel
