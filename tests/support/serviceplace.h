// A mail service to call, for tests and benchmarks: a temporary place holding the program's data
// directory ("data"), the simulated host's mailbox and delivered folders, and a configuration
// directory that becomes XDG_CONFIG_HOME and XDG_RUNTIME_DIR (the password key, the program's
// lock), so that everything started from here uses it. The post office, the settings file with
// its [Ports] section and the example scripts are written into the data directory; `tarnel host`
// runs on the pseudo-terminal "modem" beside them, or listens on a loopback port.
//
// Nothing here asserts: each step answers whether it worked, so that gtest fixtures, Qt tests and
// benchmarks can all use it.
#pragma once

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/infoserv.h"
#include "postoffice/passwordvault.h"
#include "postoffice/postofficefile.h"
#include "postoffice/streamables.h"
#include "support/ptypeer.h"
#include "support/tempdir.h"

namespace tarnel::test {

class TServicePlace {
  public:
    // `tool` is the `tarnel` program that plays the host; by default $TARNEL_TOOL.
    explicit TServicePlace(std::string tool = "") : tool_(std::move(tool)) {
        if (tool_.empty())
            if (const char* t = std::getenv("TARNEL_TOOL")) tool_ = t;
        for (const char* d : {"data", "mailbox", "delivered", "config"})
            std::filesystem::create_directories(tmp_ / d);
        std::filesystem::permissions(tmp_ / "config", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        ::setenv("XDG_CONFIG_HOME", (tmp_ / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (tmp_ / "config").c_str(), 1);
        RegisterPostOfficeStreamables();
    }
    ~TServicePlace() { StopHost(); }
    TServicePlace(const TServicePlace&) = delete;
    TServicePlace& operator=(const TServicePlace&) = delete;

    const TTempDir& Tmp() const { return tmp_; }
    const std::string& Tool() const { return tool_; }
    std::string Data(const std::string& name = "") const {
        return name.empty() ? tmp_ / "data" : tmp_ / ("data/" + name);
    }
    std::string Link() const { return tmp_ / "modem"; }

    // The settings file of the data directory: COM1 is `device` (the host's pseudo-terminal when
    // empty); the main section gets `main` (lines "Key=Value"), and AlwaysFetch=0 unless `main`
    // sets it.
    void Settings(const std::string& main = "", const std::string& device = "") const {
        std::ofstream(Data("tarnelmail.ini"))
            << "[Ports]\nCOM1=" << (device.empty() ? Link() : device) << "\n[TarnelMail]\n"
            << (main.find("AlwaysFetch=") == std::string::npos ? "AlwaysFetch=0\n" : "") << main;
    }

    // Copies an example script into the data directory (as `as`, or under its own name); with
    // `quick`, every time-out of it becomes a few seconds.
    bool ExampleScript(const std::string& name, bool quick = false,
                       const std::string& as = "") const {
        std::ifstream in(std::string(TARNEL_SOURCE_DIR) + "/examples/scripts/" + name);
        std::stringstream s;
        s << in.rdbuf();
        std::string text = s.str();
        if (text.empty()) return false;
        if (quick) text = std::regex_replace(text, std::regex("Timeout [0-9]+"), "Timeout 3");
        std::ofstream(Data(as.empty() ? name : as)) << text;
        return true;
    }

    // Writes the post office: one service on COM1 per (name, script file), in order, each with
    // the host's demo login. Office() keeps what was written.
    bool Services(const std::vector<std::pair<std::string, std::string>>& list) {
        office_ = std::make_unique<TIdxCollTInfoServ>();
        for (const auto& [name, script] : list) {
            auto s = std::make_unique<TInfoServ>(name);
            s->SetText(TInfoServ::kScriptFile, script);
            s->SetText(TInfoServ::kMailAddress, "demo@demo.example");
            s->SetText(TInfoServ::kUsername, "demo");
            s->SetText(TInfoServ::kPassword, "demo");
            s->SetText(TInfoServ::kYourName, "Demo User");
            s->SetText(TInfoServ::kPhone, "5551234");
            s->SetPort(0);
            office_->Add(std::move(s));
        }
        TPasswordVault vault;
        return SavePostOffice(*office_, Data(kPostOfficeFile), vault, nullptr) == 0;
    }
    TIdxCollTInfoServ* Office() const { return office_.get(); }

    void Mailbox(const std::string& name, const std::string& text) const {
        tmp_.Write("mailbox/" + name, text);
    }

    // Starts `tarnel host` with its mailbox and delivered folders and `extra`; with `link`, on
    // the pseudo-terminal Link() (waited for), otherwise the caller's `extra` says where it
    // listens. The host's standard error goes to "host.err", after what an earlier host wrote
    // unless `freshLog`.
    bool StartHost(const std::vector<std::string>& extra = {}, bool freshLog = false,
                   bool link = true) {
        std::vector<std::string> args = {
            tool_, "host", "--mailbox", tmp_ / "mailbox", "--delivered", tmp_ / "delivered"};
        if (link) {
            args.insert(args.end(), {"--link", Link()});
            std::filesystem::remove(Link());
        }
        args.insert(args.end(), extra.begin(), extra.end());
        if (freshLog) std::filesystem::remove(tmp_ / "host.err");
        if (!host_.Start(args, nullptr, tmp_.Path(), tmp_ / "host.err")) return false;
        for (int i = 0; link && i < 500 && !std::filesystem::exists(Link()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !link || std::filesystem::exists(Link());
    }
    // Starts `tarnel host` serving over TCP on a free loopback port, speaking telnet unless
    // `telnet` is false; answers the address it listens on ("127.0.0.1:PORT"), or "" when it did
    // not start.
    std::string StartNetHost(bool telnet = true) {
        std::vector<std::string> listen = {"--listen", "127.0.0.1:0"};
        if (telnet) listen.push_back("--telnet");
        if (!StartHost(listen, true, false)) return "";
        const std::regex listening("listening on (\\S+)");
        std::smatch m;
        for (int i = 0; i < 500; ++i) {
            const std::string log = HostLog();
            if (std::regex_search(log, m, listening)) return m[1];
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "";
    }
    void StopHost() {
        if (!host_.Running()) return;
        host_.Kill(SIGTERM);
        if (host_.Wait(5000) < 0) host_.Kill();
        host_.Wait(5000);
    }
    TPtyPeer& Host() { return host_; }
    std::string HostLog() const { return tmp_.Read("host.err"); }

  private:
    TTempDir tmp_;
    std::string tool_;
    TPtyPeer host_;
    std::unique_ptr<TIdxCollTInfoServ> office_;
};

}  // namespace tarnel::test
