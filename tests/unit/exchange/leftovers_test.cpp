// What an earlier call left unfiled is filed or kept aside when the next call starts, and waits
// for it (reported) when the desk opens: nothing waiting is deleted, and no kept text takes a name
// in use.
#include "exchange/leftoverreceipts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cpp_all/receivearea.h"
#include "exchange/exchangefile.h"
#include "support/tempdir.h"

namespace tarnel::test {
namespace {

class Leftovers : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(area_.Open());
        dir_.Write("mail0001.txt", "an oversize copy");
        dir_.Write("mail.tmp", "From: ann\r\nSubject: crash\r\n\r\nleft in mail.tmp\r\n");
        Stage("From: bob\nSubject: whole\n\nstaged\n", true);
        Stage("line noise\n", true);  // no sender: not a letter
        Stage("From: cy\nhalf", false);
        dir_.Write("incoming/junk", "something else");
    }
    // A file in the area as a receive leaves it: finished, or partial with its offer.
    void Stage(const std::string& bytes, bool whole) {
        TReceiveOffer offer;
        offer.name = "letter";
        offer.size = static_cast<uint32_t>(bytes.size() + (whole ? 0 : 10));
        offer.haveSize = true;
        uint32_t at = 0;
        FILE* f = area_.Begin(offer, false, at);
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        if (whole) {
            ASSERT_TRUE(area_.Complete());
        }
    }
    int Sweep(bool store) {
        TLeftoverReceipts leftovers(area_, exchange_, dir_.Path());
        return leftovers.Sweep(
            {"From: $UID$\\n"},
            [&] {
                filedTexts_.push_back(dir_.Read("mail.tmp"));
                return store;
            },
            [&](const std::string& line) { reports_.push_back(line); });
    }

    TTempDir dir_;
    TReceiveArea area_{dir_.Path()};
    TExchangeFile exchange_{dir_ / "mail.tmp"};
    std::vector<std::string> filedTexts_, reports_;
};

TEST_F(Leftovers, LettersAreFiledAndTheRestKeptUnderFreeNames) {
    EXPECT_EQ(Sweep(true), 2);
    ASSERT_EQ(filedTexts_.size(), 2u);
    EXPECT_EQ(filedTexts_[0], "From: ann\r\nSubject: crash\r\n\r\nleft in mail.tmp\r\n");
    // Line ends are made CR LF once, when the whole file leaves the area.
    EXPECT_EQ(filedTexts_[1], "From: bob\r\nSubject: whole\r\n\r\nstaged\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "mail.tmp"));
    EXPECT_EQ(dir_.Read("mail0001.txt"), "an oversize copy");
    EXPECT_EQ(dir_.Read("mail0002.txt"), "line noise\r\n");
    EXPECT_EQ(dir_.Read("mail0003.txt"), "something else");
    EXPECT_EQ(reports_.size(), 2u);
    // The partial download stays for its sender to resume.
    ASSERT_EQ(area_.Partials().size(), 1u);
    EXPECT_EQ(dir_.Read("incoming/" + area_.Partials()[0]), "From: cy\nhalf");
    EXPECT_TRUE(area_.Finished().empty());
}

TEST_F(Leftovers, TextsThatCannotBeFiledAreKept) {
    EXPECT_EQ(Sweep(false), 0);
    EXPECT_EQ(filedTexts_.size(), 2u);
    EXPECT_EQ(dir_.Read("mail0001.txt"), "an oversize copy");
    EXPECT_EQ(dir_.Read("mail0002.txt"), "From: ann\r\nSubject: crash\r\n\r\nleft in mail.tmp\r\n");
    EXPECT_EQ(dir_.Read("mail0003.txt"), "From: bob\r\nSubject: whole\r\n\r\nstaged\r\n");
    EXPECT_EQ(dir_.Read("mail0004.txt"), "line noise\r\n");
    EXPECT_EQ(dir_.Read("mail0005.txt"), "something else");
    EXPECT_EQ(reports_.size(), 4u);
}

TEST_F(Leftovers, AtDeskOpenLettersWaitForTheNextCallAndStraysAreKeptAside) {
    std::vector<std::string> reports;
    auto report = [&](const std::string& line) { reports.push_back(line); };
    EXPECT_EQ(TLeftoverReceipts::KeepWaiting(dir_.Path(), report), 3);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_NE(reports[0].find("mail.tmp"), std::string::npos) << reports[0];
    EXPECT_NE(reports[1].find("2 letters"), std::string::npos) << reports[1];
    EXPECT_NE(reports[2].find("mail0002.txt"), std::string::npos) << reports[2];
    EXPECT_EQ(dir_.Read("mail.tmp"), "From: ann\r\nSubject: crash\r\n\r\nleft in mail.tmp\r\n");
    EXPECT_EQ(dir_.Read("mail0002.txt"), "something else");
    EXPECT_EQ(area_.Finished().size(), 2u);
    EXPECT_EQ(area_.Partials().size(), 1u);
    // The next call still files them with its script's format lines.
    EXPECT_EQ(Sweep(true), 2);
    EXPECT_EQ(dir_.Read("mail0003.txt"), "line noise\r\n");

    // A data directory without a receive area does not get one.
    TTempDir bare;
    reports.clear();
    EXPECT_EQ(TLeftoverReceipts::KeepWaiting(bare.Path(), report), 0);
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(std::filesystem::exists(bare / TReceiveArea::kDirName));
}

// An upload's text left in the exchange file by a call that died while sending reads like a
// letter, but is a copy of one still in the Out Box: it is neither filed nor reported, at desk
// open or by the next call, and it goes. Once the text is removed the mark goes with it.
TEST_F(Leftovers, AnUploadsTextIsNeverTakenForALetterReceived) {
    ASSERT_TRUE(
        exchange_.WriteUpload("From: me\r\nSubject: outgoing\r\n\r\nmine\r\n", false, false));
    ASSERT_TRUE(exchange_.HoldsUpload());
    std::vector<std::string> reports;
    EXPECT_EQ(TLeftoverReceipts::KeepWaiting(
                  dir_.Path(), [&](const std::string& line) { reports.push_back(line); }),
              2);
    for (const auto& line : reports)
        EXPECT_EQ(line.find("mail.tmp"), std::string::npos) << line;

    ASSERT_TRUE(
        exchange_.WriteUpload("From: me\r\nSubject: outgoing\r\n\r\nmine\r\n", false, false));
    EXPECT_EQ(Sweep(true), 1);
    ASSERT_EQ(filedTexts_.size(), 1u);
    EXPECT_EQ(filedTexts_[0], "From: bob\r\nSubject: whole\r\n\r\nstaged\r\n");
    for (const auto& line : reports_)
        EXPECT_EQ(line.find("outgoing"), std::string::npos) << line;
    EXPECT_EQ(dir_.Read("mail0001.txt"), "an oversize copy");
    EXPECT_FALSE(exchange_.Exists());
    EXPECT_FALSE(exchange_.HoldsUpload());

    // A received text after an upload in the same call is a letter again.
    ASSERT_TRUE(exchange_.WriteUpload("mine\r\n", false, false));
    exchange_.Remove();
    dir_.Write("mail.tmp", "From: dee\r\nSubject: later\r\n\r\nreceived\r\n");
    filedTexts_.clear();
    EXPECT_EQ(Sweep(true), 1);
    ASSERT_EQ(filedTexts_.size(), 1u);
    EXPECT_EQ(filedTexts_[0], "From: dee\r\nSubject: later\r\n\r\nreceived\r\n");
}

// The files of a batch before its last are filed (or kept aside) during the call; the last one
// stays for the script.
TEST_F(Leftovers, EarlierFilesOfABatchAreFiledAndTheLastIsLeft) {
    std::filesystem::remove(dir_ / "mail.tmp");
    const std::string last = area_.LastFinished();
    TLeftoverReceipts batch(area_, exchange_, dir_.Path(), "of the batch");
    EXPECT_EQ(batch.TakeFinished(
                  {"From: $UID$\\n"},
                  [&] {
                      filedTexts_.push_back(dir_.Read("mail.tmp"));
                      return true;
                  },
                  [&](const std::string& line) { reports_.push_back(line); }, last, true),
              1);
    ASSERT_EQ(filedTexts_.size(), 1u);
    EXPECT_EQ(filedTexts_[0], "From: bob\r\nSubject: whole\r\n\r\nstaged\r\n");
    EXPECT_EQ(area_.Finished(), std::vector<std::string>{last});
    EXPECT_FALSE(std::filesystem::exists(dir_ / "mail.tmp"));
}

}  // namespace
}  // namespace tarnel::test
