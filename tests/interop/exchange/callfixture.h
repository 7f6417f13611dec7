// A data directory and a simulated host for end-to-end calls: `tarnel fetch` and `tarnel deliver`
// run as programs in a temporary data directory whose COM1 is the pseudo-terminal of `tarnel
// host`; the test reads the In Box and the Out Box back through the core afterwards.
//
// The place, its post office, settings, scripts and host are a TServicePlace (one service per
// script, all on COM1, the passwords sealed under a key in the test's own configuration
// directory, which the programs inherit).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "exchange/fileexchangeframe.h"
#include "platform/messagebox.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/infoserv.h"
#include "postoffice/mailrefs.h"
#include "postoffice/passwordvault.h"
#include "postoffice/postofficefile.h"
#include "postoffice/streamables.h"
#include "store/letter.h"
#include "store/letterfile.h"
#include "store/letterstreamables.h"
#include "support/ptypeer.h"
#include "support/serviceplace.h"
#include "support/tempdir.h"

namespace tarnel::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What a run of the tool left behind.
struct TToolRun {
    int status = -1;  // exit status; -1 when it did not end in time (it is killed then)
    std::string err;  // its standard error
    double seconds = 0;
};

// A letter as read back from a box.
struct TBoxLetter {
    LetterStatus status;
    std::string from;  // address of entry 0 (the sender)
    std::string name;  // its display name
    std::string to;    // address of entry 1
    std::string subject;
    std::string text;
};

class TCallFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(tool_.empty()) << "TARNEL_TOOL is not set";
        RegisterLetterStreamables();
        Settings("");
    }
    void TearDown() override { StopHost(); }

    std::string Data(const std::string& name = "") const { return place_.Data(name); }
    void Settings(const std::string& main) { place_.Settings(main); }
    void ExampleScript(const std::string& name, bool quick = false) {
        ASSERT_TRUE(place_.ExampleScript(name, quick)) << name;
    }
    void Script(const std::string& name, const std::string& text) {
        std::ofstream(Data(name)) << text;
    }
    void Services(const std::vector<std::pair<std::string, std::string>>& list) {
        ASSERT_TRUE(place_.Services(list));
        office_ = place_.Office();
    }

    // Puts letters (recipient, subject, text, service name, then any CC addresses) into the Out
    // Box.
    void OutBox(const std::vector<std::vector<std::string>>& letters) {
        TMailRefs refs(office_, nullptr);
        TFileExchangeFrame frame(Data(), refs, nullptr);
        frame.Load();
        uint32_t date = 1700000000;
        for (const auto& l : letters) {
            auto letter = std::make_unique<TLetter>();
            letter->SetEntry(0, "demo@demo.example", "Demo User", office_->FindByName(l[3]),
                             nullptr);
            letter->SetEntry(1, l[0], l[0], office_->FindByName(l[3]), nullptr);
            for (size_t cc = 4; cc < l.size(); ++cc)
                letter->SetEntry(cc - 2, l[cc], l[cc], office_->FindByName(l[3]), nullptr);
            letter->SetSubject(l[1]);
            letter->SetText(l[2]);
            letter->SetDate(date++);
            letter->SetStatus(LetterStatus::New);
            ASSERT_TRUE(frame.AddToOutBox(letter));
        }
    }

    void Mailbox(const std::string& name, const std::string& text) { place_.Mailbox(name, text); }

    void StartHost(const std::vector<std::string>& extra = {}) {
        ASSERT_TRUE(place_.StartHost(extra)) << HostLog();
    }
    void StopHost() { place_.StopHost(); }
    std::string HostLog() const { return place_.HostLog(); }
    // The end of the call's transcript, for failure messages.
    std::string ModemLogTail() const {
        std::string log = tmp_.Read("data/modem.log");
        return "modem.log: ..." + log.substr(log.size() > 1500 ? log.size() - 1500 : 0);
    }
    int HostCount(const std::string& what) const {
        std::string log = HostLog();
        int n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++n;
        return n;
    }

    // Runs `tarnel COMMAND REST...` in the data directory with the data directory's settings, for
    // at most `limitMs`. `during`, when given, runs while the tool does (it gets the tool's peer).
    TToolRun Tool(const std::string& command, const std::vector<std::string>& rest = {},
                  int limitMs = 120000, const std::function<void(TPtyPeer&)>& during = {}) {
        std::vector<std::string> args = {tool_, command, "--profile", Data("tarnelmail.ini")};
        args.insert(args.end(), rest.begin(), rest.end());
        TPtyPeer peer;
        std::string err = tmp_ / "tool.err";
        fs::remove(err);
        auto start = Clock::now();
        TToolRun run;
        if (!peer.Start(args, nullptr, Data(), err)) return run;
        if (during) during(peer);
        run.status = peer.Wait(limitMs);
        run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (run.status < 0) {
            peer.Kill();
            peer.Wait(5000);
        }
        run.err = ReadFileBytes(err);
        return run;
    }

    // Waits until the host's log holds `what` (at most `ms`).
    bool HostSays(const std::string& what, int ms) {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            if (HostLog().find(what) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The letters of a box ("inbox.dat" or "outbox.dat"), read through the core.
    std::vector<TBoxLetter> Box(const char* file) {
        TIdxCollTInfoServ office;
        TPasswordVault vault;
        LoadPostOffice(office, Data(kPostOfficeFile), &vault, nullptr);
        TMailRefs refs(&office, nullptr, &vault);
        TLetterFile box(file, TLetterFile::PathIn(Data(), file), refs, nullptr);
        box.ReadAll();
        std::vector<TBoxLetter> out;
        for (size_t i = 0; i < box.Count(); ++i) {
            auto l = box.CopyAt(i);
            if (!l) {
                ADD_FAILURE() << file << ": letter " << i << " cannot be read";
                continue;
            }
            const TAddress& a = l->Addresses();
            out.push_back({l->Status(), a.Count() > 0 ? a.Address(0) : "",
                           a.Count() > 0 ? a.DisplayName(0) : "", a.Count() > 1 ? a.Address(1) : "",
                           l->Subject(), l->Text()});
        }
        return out;
    }
    std::vector<TBoxLetter> InBox() { return Box(TFileExchangeFrame::kInBoxFile); }
    std::vector<TBoxLetter> OutBoxLetters() { return Box(TFileExchangeFrame::kOutBoxFile); }

    // The letters the host stored, in order.
    std::vector<std::string> Delivered() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(tmp_ / "delivered"))
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        std::vector<std::string> out;
        for (const auto& n : names)
            out.push_back(tmp_.Read("delivered/" + n));
        return out;
    }

    TServicePlace place_;
    const TTempDir& tmp_ = place_.Tmp();
    const std::string& tool_ = place_.Tool();
    TPtyPeer& host_ = place_.Host();
    TIdxCollTInfoServ* office_ = nullptr;
};

inline size_t Count(const std::vector<TBoxLetter>& box, LetterStatus status) {
    size_t n = 0;
    for (const auto& l : box)
        n += l.status == status;
    return n;
}

}  // namespace tarnel::test
