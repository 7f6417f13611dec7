// The call manager over letter files: delivery runs with bundles, fetch runs, aborts, polling.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/pollingidle.h"
#include "exchange/exchangedialogs.h"
#include "exchange/fileexchangeframe.h"
#include "exchange/mailexchange.h"
#include "exchange/scriptwindow.h"
#include "harness.h"
#include "platform/settings.h"
#include "store/letterfile.h"
#include "store/mailbundle.h"
#include "support/fakeeventloop.h"
#include "support/mailfixture.h"
#include "support/recordingmessagebox.h"
#include "support/tempdir.h"

namespace tarnel::test {
namespace {

// Drives a TMailExchange over real letter files in a temporary directory, with scripted hosts in
// place of modems and a fake clock in place of time. A typical test gives a service a script file,
// queues a host for each call it expects, starts a run and then lets the event loop play it out.
// Starting a run returns before the calls have been played, so a test can look at bundles or step
// in before loop.RunUntilIdle. Results are read from the In Box and Out Box, the recorded dialogs
// and the message box. The last test needs none of this and checks the poll schedule by plain
// numbers.
const char* kDeliverScript = R"(Begin Start
    If MORE_LETTERS Then Letter
    Exit
End
;
Begin Letter
    NewLetter
    Transmit $LETTER.SUBJECT
    Cr
    When 'ok' Goto Sent
    When 'no' Goto Refused
    Timeout 10 Goto Quit
End
;
Begin Sent
    Confirm LETTER.SENT Successful
    If TRUE Then Start
End
;
Begin Refused
    Confirm LETTER.SENT Unsuccessful
    If TRUE Then Start
End
;
Begin Quit
    Exit
End
)";

// Sends the service's name first, so a host that expects "Alpha\r" or "Beta\r" also proves which
// service is being called. A failed download goes to Quit, which exits without confirming a
// letter.
const char* kFetchScript = R"(Begin Start
    Transmit $SERVICENAME
    Cr
    Download ASCII Then Got Else Quit
End
;
Begin Got
    Confirm LETTER.RECEIVED Successful
    Exit
End
;
Begin Quit
    Exit
End
)";

class TRecordingDialogs final : public IExchangeDialogs {
  public:
    std::optional<std::vector<std::string>> ChooseServices(
        const std::vector<std::string>& names) override {
        offered = names;
        return names;
    }
    // Only counts the question. The answer has to come separately through the manager's
    // AbortAnswer, as it would from a dialog that stays open while the call goes on.
    void AskAbort() override { ++asked; }
    void ShowGotMail(int count) override { gotMail.push_back(count); }
    std::vector<std::string> offered;
    int asked = 0;
    std::vector<int> gotMail;
};

// Member order matters, because members are destroyed in reverse: the manager goes first, then the
// frame and the dialogs it was given, and later the hosts, settings, loop and clock that ports and
// ctx point to. In the same way dir must come before settings, whose profile lies in it.
struct ExchangeFixture : ::testing::Test {
    TFakeClock clock;
    TFakeEventLoop loop{clock};
    TTempDir dir;
    TSettings settings{TProfile(dir.File("t.ini"))};
    TRecordingMessageBox box;
    TMailWorld world;
    // Held by pointer because ports keep references to the hosts. A test may queue another host
    // while a run is under way, and growth of the vector must not move those already handed out.
    std::vector<std::unique_ptr<TScriptedPort>> hosts;
    std::vector<std::string> calledPorts;
    TCallContext ctx;
    TRecordingDialogs dialogs;
    std::unique_ptr<TFileExchangeFrame> frame;
    std::unique_ptr<TMailExchange> manager;
    // Index of the next host to hand out, and so also the number of ports made so far. Tests
    // compare it with the number of calls they expect.
    size_t nextHost = 0;

    void SetUp() override {
        ctx.loop = &loop;
        ctx.clock = &clock;
        ctx.box = &box;
        ctx.settings = &settings;
        ctx.dataDirectory = dir.Path();
        ctx.refs = &world.refs;
        // Ignores the port index and hands out hosts in the order they were queued. Once they run
        // out it returns null, so a call the test did not plan for gets no port.
        ctx.portFactory = [this](int) -> std::shared_ptr<TCommPort> {
            if (nextHost >= hosts.size()) return nullptr;
            return std::make_shared<TModemTestPort>(*hosts[nextHost++], clock);
        };
        settings.WriteString(Setting::ModemInitString, "");
        for (TInfoServ* s : {world.alpha, world.beta}) {
            s->SetNumber(TInfoServ::kConnect, 0);
            s->SetText(TInfoServ::kMailAddress, "me@" + s->Name());
            s->SetText(TInfoServ::kUsername, "me");
            s->SetText(TInfoServ::kPassword, "pw");
        }
        frame = std::make_unique<TFileExchangeFrame>(dir.Path(), world.refs, &box);
        frame->Load();
        manager = std::make_unique<TMailExchange>(ctx, *frame, &dialogs);
    }
    // The script is written into dir, which is also ctx.dataDirectory, and the service is given
    // the bare file name. The temporary stream is closed at the end of its statement, so the text
    // is on disk before the service refers to it.
    void UseScript(TInfoServ* s, const std::string& file, const std::string& text) {
        std::ofstream(dir.File(file)) << text;
        s->SetText(TInfoServ::kScriptFile, file);
    }
    // Queue hosts in the order in which the manager will place its calls. The returned reference
    // stays valid when further hosts are added.
    TScriptedPort& Host() {
        hosts.push_back(std::make_unique<TScriptedPort>(clock, 10 * 60 * 1000));
        return *hosts.back();
    }
    // Goes through the queued hosts and not just those handed out, so a call that was expected but
    // not made shows up as a script that has not finished.
    void Check() {
        for (auto& h : hosts) {
            EXPECT_TRUE(h->ScriptDone());
            for (const auto& f : h->Failures())
                ADD_FAILURE() << f;
        }
    }
    // Sorted, so that a test does not depend on the order in which letters were filed. A letter
    // that cannot be copied is left out and then shows up as a missing subject.
    std::vector<std::string> Subjects(TLetterFile& f, LetterStatus status) {
        std::vector<std::string> out;
        for (size_t i = 0; i < f.Count(); ++i) {
            auto l = f.CopyAt(i);
            if (l && l->Status() == status) out.push_back(l->Subject());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(ExchangeFixture, DeliverOutBoxOneBundleAndOneCallPerService) {
    UseScript(world.alpha, "a.scr", kDeliverScript);
    UseScript(world.beta, "b.scr", kDeliverScript);
    frame->OutBox().Add(world.Letter(100, "x@alpha", "A1", world.alpha));
    frame->OutBox().Add(world.Letter(200, "y@beta", "B1", world.beta));
    frame->OutBox().Add(world.Letter(300, "z@alpha", "A2", world.alpha));
    // Alpha's two letters share one call although Beta's was queued between them. "ok" leads to
    // Sent, which confirms A1 and returns to Start; MORE_LETTERS then brings up A2, and "no" leads
    // to Refused.
    Host().Expect("A1\r").Feed("ok\r\n").Expect("A2\r").Feed("no\r\n");
    Host().Expect("B1\r").Feed("ok\r\n");
    ASSERT_TRUE(manager->Command(TMailExchange::kDeliverOutBox));
    EXPECT_TRUE(manager->Busy());
    // Both bundles hold their letters before the first call; the Out Box is empty meanwhile.
    EXPECT_EQ(manager->BundleCount(), 2u);
    EXPECT_EQ(frame->OutBox().Count(), 0u);
    loop.RunUntilIdle();
    Check();
    EXPECT_FALSE(manager->Busy());
    // Three letters but two ports, one for each service.
    EXPECT_EQ(nextHost, 2u);
    EXPECT_EQ(Subjects(frame->InBox(), LetterStatus::Sent), (std::vector<std::string>{"A1", "B1"}));
    // The refused letter is back in the Out Box as New, and no bundle file is left.
    EXPECT_EQ(Subjects(frame->OutBox(), LetterStatus::New), std::vector<std::string>{"A2"});
    EXPECT_FALSE(std::filesystem::exists(dir.File("bndl0.dat")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("bndl1.dat")));
    // Files on disk agree: a fresh read finds the same letters (once the first desk let go).
    manager.reset();
    // The manager was built on a reference to this frame, so it had to be reset first.
    frame.reset();
    TFileExchangeFrame again(dir.Path(), world.refs, nullptr);
    ASSERT_EQ(again.Load(), TDesk::OpenResult::Opened);
    EXPECT_EQ(again.InBox().Count(), 2u);
    EXPECT_EQ(again.OutBox().Count(), 1u);
}

TEST_F(ExchangeFixture, ALetterDeletedFromItsBundleDuringTheCallIsNotSent) {
    UseScript(world.alpha, "a.scr", kDeliverScript);
    frame->OutBox().Add(world.Letter(100, "x@alpha", "A1", world.alpha));
    frame->OutBox().Add(world.Letter(200, "y@alpha", "A2", world.alpha));
    frame->OutBox().Add(world.Letter(300, "z@alpha", "A3", world.alpha));
    Host().Expect("A1\r").Feed("ok\r\n").Expect("A3\r").Feed("ok\r\n");
    ASSERT_TRUE(manager->DeliverOutBox(true));
    TMailBundle* bundle = manager->CurrentBundle();
    ASSERT_TRUE(bundle);
    // The loop has not run yet, so the bundle still holds all three letters and the deletion comes
    // before A2 is sent.
    ASSERT_EQ(bundle->File().Count(), 3u);
    // As the bundle window's Delete does: out of the call's list first, then out of the file.
    manager->LetterGone(&bundle->File().HandleAt(1));
    // Index 1 is A2, counting from 0. Its handle had to be taken before this line, since
    // afterwards the same index would no longer mean A2.
    ASSERT_TRUE(bundle->File().Remove(1));
    loop.RunUntilIdle();
    Check();
    EXPECT_EQ(Subjects(frame->InBox(), LetterStatus::Sent), (std::vector<std::string>{"A1", "A3"}));
    // A2 is in neither box: a letter deleted from its bundle is not returned as unsent.
    EXPECT_EQ(frame->OutBox().Count(), 0u);
}

TEST_F(ExchangeFixture, FailedCallsReturnLettersAndTheRunGoesOn) {
    // Alpha's script does not compile; Beta's host drops the line mid-call.
    UseScript(world.alpha, "a.scr", "Begin Start\n    Bogus\nEnd\n");
    UseScript(world.beta, "b.scr", kDeliverScript);
    frame->OutBox().Add(world.Letter(100, "x@alpha", "A1", world.alpha));
    frame->OutBox().Add(world.Letter(200, "y@beta", "B1", world.beta));
    // One host is enough for two services. A script that does not compile takes no port, so this
    // host goes to Beta; had Alpha used it, Beta would find none and Check would fail.
    Host().Expect("B1\r");  // then silence: the 10 s time-out ends the call
    ASSERT_TRUE(manager->DeliverOutBox(true));
    loop.RunUntilIdle();
    Check();
    EXPECT_FALSE(manager->Busy());
    // Neither letter was confirmed: A1's script did not run, and B1's went through Timeout 10 to
    // Quit. Letters without a confirmation go back as New, ready for another run.
    EXPECT_EQ(Subjects(frame->OutBox(), LetterStatus::New), (std::vector<std::string>{"A1", "B1"}));
    EXPECT_EQ(frame->InBox().Count(), 0u);
    EXPECT_TRUE(box.shown.empty());  // unattended
}

TEST_F(ExchangeFixture, FetchAllAnnouncesTheTotal) {
    UseScript(world.alpha, "a.scr", kFetchScript);
    UseScript(world.beta, "b.scr", kFetchScript);
    // Plain ASCII text has no end mark of its own, so the host falls silent after it to let the
    // download end.
    Host().Expect("Alpha\r").Feed("letter one\r\n").Silence(6000);
    Host().Expect("Beta\r").Feed("letter two\r\n").Silence(6000);
    ASSERT_TRUE(manager->FetchFromAll(true, true));
    loop.RunUntilIdle();
    Check();
    EXPECT_EQ(frame->InBox().Count(), 2u);
    // One announcement with the sum over both services, 1 + 1 = 2, and not one for each call.
    EXPECT_EQ(dialogs.gotMail, std::vector<int>{2});
    // A run the user started never announces.
    Host().Expect("Alpha\r").Feed("three\r\n").Silence(6000);
    ASSERT_TRUE(manager->Command(TMailExchange::kFetch));
    EXPECT_EQ(dialogs.offered, (std::vector<std::string>{"Alpha", "Beta"}));
    // A second command during a run is refused with a message and is not queued behind the first.
    EXPECT_TRUE(manager->Command(TMailExchange::kFetch) == false);  // busy
    EXPECT_EQ(box.shown.back().text, "Modem already in use");
    // Beta's host can still be queued here, because the port for the second call is asked for only
    // once the loop is running.
    Host().Expect("Beta\r").Feed("four\r\n").Silence(6000);
    loop.RunUntilIdle();
    EXPECT_EQ(frame->InBox().Count(), 4u);
    EXPECT_EQ(dialogs.gotMail.size(), 1u);
}

// What an earlier call left, and damage met in the In Box while filing: an attended call shows
// them, an unattended one reports them where its faults go; both note them in the call's log.
TEST_F(ExchangeFixture, LeftoversAndDamageAreShownOrReportedAndLogged) {
    UseScript(world.alpha, "a.scr", kFetchScript);
    std::vector<std::string> reports;
    ctx.unattendedReport = [&](std::string_view text) { reports.emplace_back(text); };
    // Built again from ctx now that it has the report callback; the manager from SetUp was made
    // before it was set.
    manager = std::make_unique<TMailExchange>(ctx, *frame, &dialogs);
    auto has = [](const std::vector<std::string>& lines, const std::string& what) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(what) != std::string::npos; });
    };
    // Both passes lay out the same leftover text and the same damage again, since the call of the
    // first pass has already dealt with its own.
    for (bool unattended : {true, false}) {
        SCOPED_TRACE(unattended ? "unattended" : "attended");
        reports.clear();
        box.shown.clear();
        dir.Write("mail.tmp", "left behind by a crash\r\n");
        auto letter = world.Letter(1, "bob", "old one", world.alpha);
        ASSERT_TRUE(frame->AddToInBox(letter));
        // Broken bytes after the last letter: the next filing finds them and keeps them aside.
        dir.Write("inbox.dat", dir.Read("inbox.dat") + std::string(8, '\xff'));
        Host().Expect("Alpha\r").Feed("letter one\r\n").Silence(6000);
        ASSERT_TRUE(manager->FetchFromServices({"Alpha"}, unattended, false));
        loop.RunUntilIdle();
        std::vector<std::string> shown;
        for (const auto& m : box.shown)
            shown.push_back(m.text);
        // The whole log is put in as a single entry, so that has can search it in the same way as
        // the lists of messages.
        const std::vector<std::string> log = {dir.Read("modem.log")};
        for (const char* what : {"left by an earlier call", "inbox.dat is damaged"}) {
            EXPECT_TRUE(has(log, what)) << what << "\n" << log[0];
            // Comparing with the flag checks both directions: the line must be among the reports
            // of the unattended call and must be absent from those of the attended one.
            EXPECT_EQ(has(reports, what), unattended) << what;
        }
        EXPECT_EQ(has(shown, "left by an earlier call"), !unattended);
    }
}

TEST_F(ExchangeFixture, MenuAbortEndsTheWholeRun) {
    // The awaited text does not come and the script has no Timeout, so nothing but the abort can
    // end Alpha's call.
    UseScript(world.alpha, "a.scr", "Begin Start\n    When 'never' Goto Start\nEnd\n");
    UseScript(world.beta, "b.scr", kFetchScript);
    Host();
    // A host for Beta is ready as well, so that nextHost staying at 1 shows the abort at work and
    // not a lack of ports.
    Host();
    ASSERT_TRUE(manager->FetchFromAll(false, true));
    // The menu command merely asks. The call goes on for another second until the answer at 6000
    // ms, and it is the answer that ends the run.
    loop.ArmDeadline(5000, [&] { manager->Command(TMailExchange::kAbort); });
    loop.ArmDeadline(6000, [&] { manager->AbortAnswer(true); });
    loop.RunUntilIdle();
    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_FALSE(manager->Busy());
    EXPECT_EQ(nextHost, 1u);  // Beta was never called
    EXPECT_TRUE(dialogs.gotMail.empty());
}

TEST_F(ExchangeFixture, CommandMessages) {
    // SetUp gives both services an address, a user name and a password but no script file, and
    // without one a service does not count as configured.
    EXPECT_FALSE(manager->Command(TMailExchange::kFetchAll));
    EXPECT_EQ(box.shown.back().text,
              "Either the Post Office is empty or none of the Mail Services are correctly "
              "configured.");
    EXPECT_FALSE(manager->Command(TMailExchange::kFetchDefault));
    EXPECT_EQ(box.shown.back().text, "Invalid or no Mail Service specified");
    EXPECT_FALSE(manager->Command(TMailExchange::kDeliverOutBox));  // empty Out Box: nothing
}

TEST_F(ExchangeFixture, MinuteTickRunsThePollCheck) {
    UseScript(world.alpha, "a.scr", kFetchScript);
    settings.WriteString(Setting::DefService, "Alpha");
    settings.WriteInt(Setting::PollFetchDefault, 5);
    manager->ReadPollSettings(clock.Now());
    TPollingIdle idle(*manager, clock);
    EXPECT_TRUE(idle.OnIdle());   // a new minute, nothing due yet
    EXPECT_FALSE(idle.OnIdle());  // the same minute again
    clock.Advance(4 * 60 * 1000);
    EXPECT_TRUE(idle.OnIdle());
    EXPECT_FALSE(manager->Busy());
    // Four minutes and now one more make up the interval of 5, so the next check finds the default
    // fetch due.
    clock.Advance(60 * 1000);
    Host().Expect("Alpha\r").Feed("polled\r\n").Silence(6000);
    // Taken before the loop runs, because the call itself moves the clock on. The next poll is
    // counted from this moment, in seconds: 5 * 60 = 300 later, however long the call lasts.
    uint32_t polledAt = clock.Now();
    EXPECT_TRUE(idle.OnIdle());
    EXPECT_TRUE(manager->Busy());
    loop.RunUntilIdle();
    Check();
    EXPECT_EQ(frame->InBox().Count(), 1u);
    EXPECT_EQ(manager->Schedule().NextDefault(), polledAt + 5 * 60);
}

TEST(PollSchedule, DueTimesAndPositions) {
    TPollSchedule s;
    // Intervals are in minutes, the default fetch first and the fetch from all second, while
    // Restart and Check work in seconds. 60 minutes from 1000 is due at 4600, so the check at 4599
    // finds nothing.
    s.SetIntervals(60, 60);
    s.Restart(1000);
    EXPECT_EQ(s.Check(1000 + 3599, false), TPollSchedule::Due::None);
    // Both due: only the fetch from all, and the default fetch moves a whole interval on.
    EXPECT_EQ(s.Check(1000 + 3600, false), TPollSchedule::Due::All);
    EXPECT_EQ(s.NextDefault(), 1000u + 7200);
    EXPECT_EQ(s.Check(1000 + 3660, false), TPollSchedule::Due::None);
    // While a call runs, a due fetch waits.
    EXPECT_EQ(s.Check(1000 + 7200, true), TPollSchedule::Due::None);
    // The check made while busy left the due time at 8200 alone, so the first one after the call,
    // at 8260, still finds the fetch due.
    EXPECT_EQ(s.Check(1000 + 7260, false), TPollSchedule::Due::All);
    // An interval of 0 switches the fetch from all off, and its due time then reads 0. The default
    // fetch is due after 720 * 60 = 43200 seconds and, once reported, again at 86400.
    s.SetIntervals(720, 0);
    s.Restart(0);
    EXPECT_EQ(s.NextDefault(), 720u * 60);
    EXPECT_EQ(s.NextAll(), 0u);
    EXPECT_EQ(s.Check(720 * 60, false), TPollSchedule::Due::Default);
    EXPECT_EQ(s.NextDefault(), 2u * 720 * 60);

    for (int p = 0; p < TPollSchedule::kChoices; ++p)
        EXPECT_EQ(TPollSchedule::PositionOf(TPollSchedule::MinutesAt(p)), p);
    EXPECT_EQ(TPollSchedule::PositionOf(7), 1);  // shows as "5 min"
    // 959 is the largest value that still maps to a position; from the next minute on the result
    // is -1, meaning no choice fits.
    EXPECT_EQ(TPollSchedule::PositionOf(959), 13);
    EXPECT_EQ(TPollSchedule::PositionOf(960), -1);
}

}  // namespace
}  // namespace tarnel::test
