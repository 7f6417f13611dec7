// The help system as windows see it: the contents, a page by key, help on help, and quit (close
// the help window). The program's help window (app/win/helpwindow.h) implements it over the
// bundled pages; tests record the requests.
#pragma once

#include <string>

namespace tarnel {

class IHelpSystem {
  public:
    virtual ~IHelpSystem() = default;
    virtual void Contents() = 0;
    virtual void Key(const std::string& key) = 0;
    virtual void HelpOnHelp() = 0;
    virtual void Quit() = 0;
};

}  // namespace tarnel
