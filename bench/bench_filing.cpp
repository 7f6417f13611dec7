// Filing a received letter through the mail desk into a large In Box, as a call does: the desk is
// opened on the data directory, one letter is filed, the desk is closed. Each figure is a ratio
// of two measurements taken in this run (the median of 31 runs each, the two
// boxes taken in turn):
//
//   1. filing one letter into an In Box of 100,000 letters / into one of 1,000
//                                                                              target <= 1.2
//   2. the same after the box was last written by someone else (a fresh copy of the file), so
//      that the desk cannot know where its last record ends: 100,000 / 1,000   (no target; the
//      file is walked once)
//
// Letters are small (a recipient, a subject, a short text). Files live in $TMPDIR.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/tempfile.h"
#include "postoffice/mailrefs.h"
#include "store/desk.h"
#include "store/letter.h"

using namespace tarnel;

namespace {

using Clock = std::chrono::steady_clock;

const TMailRefs kRefs;

TLetter MakeLetter(size_t i) {
    TLetter l;
    l.SetEntry(TAddress::kSender, "friend" + std::to_string(i % 97) + "@example.net",
               "Friend " + std::to_string(i % 97), nullptr, nullptr);
    l.SetSubject("Letter number " + std::to_string(i));
    l.SetText("Dear friend,\r\nthis is letter " + std::to_string(i) + ".\r\n");
    l.SetDate(780000000u + static_cast<uint32_t>(i));
    return l;
}

void WriteInBox(const std::string& dir, size_t letters) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    TBinOut os;
    for (size_t i = 0; i < letters; ++i) {
        os.WriteLong(0);
        MakeLetter(i).WriteFolder(os, kRefs);
    }
    std::ofstream(dir + "/" + TDesk::kInBoxFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(os.Bytes().data()), os.Size());
}

// Seconds to open a desk on `dir`, file one letter and close the desk.
double FileOne(const std::string& dir, size_t n) {
    auto t0 = Clock::now();
    {
        TDesk desk(dir, kRefs, nullptr, SystemClock());
        if (desk.Open() != TDesk::OpenResult::Opened) {
            std::fprintf(stderr, "bench_filing: cannot open %s\n", dir.c_str());
            std::exit(1);
        }
        auto letter = std::make_unique<TLetter>(MakeLetter(1000000 + n));
        if (!desk.FileReceived(letter)) {
            std::fprintf(stderr, "bench_filing: filing failed in %s\n", dir.c_str());
            std::exit(1);
        }
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

constexpr int kRuns = 31;

// The two boxes are filed into in turn, so that a change in the machine's load during the run
// weighs on both medians alike. Each box has been filed into once before (the usual case: one
// call after another), or, with afterCopy, its file is replaced by a copy before each run.
std::pair<double, double> FilingPair(const std::string& small, const std::string& large,
                                     bool afterCopy) {
    std::vector<double> ts, tl;
    auto once = [&](const std::string& dir, size_t n) {
        if (afterCopy) {
            const std::string box = dir + "/" + TDesk::kInBoxFile, copy = box + ".copy";
            std::filesystem::copy_file(box, copy,
                                       std::filesystem::copy_options::overwrite_existing);
            std::filesystem::rename(copy, box);
        }
        return FileOne(dir, n);
    };
    if (!afterCopy) {
        FileOne(small, 0);
        FileOne(large, 0);
    }
    for (int i = 0; i < kRuns; ++i) {
        ts.push_back(once(small, static_cast<size_t>(i + 1)));
        tl.push_back(once(large, static_cast<size_t>(i + 1)));
    }
    return {Median(ts), Median(tl)};
}

}  // namespace

int main() {
    const std::string base = TempDirectory() + "/tarnel-bench-filing-" + std::to_string(getpid());
    const std::string small = base + "/small", large = base + "/large";

    WriteInBox(small, 1000);
    WriteInBox(large, 100000);
    auto [fileSmall, fileLarge] = FilingPair(small, large, false);
    std::printf(
        "1. filing into 100,000 / into 1,000 letters: %.2f  (%.3f ms / %.3f ms; "
        "target <= 1.2)\n",
        fileLarge / fileSmall, fileLarge * 1e3, fileSmall * 1e3);

    auto [copySmall, copyLarge] = FilingPair(small, large, true);
    std::printf("2. filing after a copy, 100,000 / 1,000 letters: %.2f  (%.3f ms / %.3f ms)\n",
                copyLarge / copySmall, copyLarge * 1e3, copySmall * 1e3);

    std::filesystem::remove_all(base);
    return 0;
}
