// `tarnel backup` and `tarnel restore` of a folder of 100,000 letters, against copying the same
// bytes with cp, and their memory at 100,000 letters against 10,000. Each figure is a ratio of
// two measurements taken in this run, each in a fresh process, the commands taking turns:
//
//   1. backup of the folder to a .mmb / cp of the folder's file               target <= 1.5
//   2. restore of that .mmb into an empty data directory / cp of the .mmb       target <= 2
//   3. peak resident memory of backup and of restore, 100,000 / 10,000 letters  target <= 1.2
//
// The backup and the restore end with their files flushed to disk (fdatasync) and cp does not, so
// the copies are also timed followed by `sync FILE`, and both ratios are printed.
//
// Each command runs 15 times (BENCH_ROUNDS to change it), every command once per round, so that
// load on the machine falls on all of them alike. The runs last 10-20 ms and the machine is shared:
// one of five could be slowed by a neighbour on either side and move a ratio by a third, so both
// the median and the best of the runs are given, each side measured the same way. The targets are
// read off the medians: cp's own time is bimodal here (its fastest runs take about 8 ms, its
// typical ones 11-14 ms), so a best against a best weighs the commands' usual run against cp's
// luckiest one, and the more rounds run, the luckier that one gets. Files live in $TMPDIR. The tool
// is $TARNEL_TOOL, or the one built beside this benchmark.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/tempfile.h"
#include "postoffice/mailrefs.h"
#include "store/folderdirectory.h"
#include "store/letter.h"
#include "store/letterstreamables.h"
#include "stream/binstream.h"

using namespace tarnel;

namespace {

using Clock = std::chrono::steady_clock;

const TMailRefs kRefs;

struct TRun {
    double seconds = 0;
    double median = 0;
    long maxRssKb = 0;
};

// Runs `command` under sh in `dir`; wall time and the child's peak resident memory.
TRun Run(const std::string& dir, const std::string& command) {
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        execl("/bin/sh", "sh", "-c", (command + " >/dev/null").c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    TRun r;
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.maxRssKb = ru.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return r;
}

int Rounds() {
    const char* r = std::getenv("BENCH_ROUNDS");
    return r && std::atoi(r) > 0 ? std::atoi(r) : 15;
}

// The best and the median time and the largest peak memory of each command over `times` rounds,
// the commands taking turns within a round. `before`, when given for a command, runs ahead of each
// of its runs (not timed).
std::vector<TRun> Interleaved(int times, const std::string& dir,
                              const std::vector<std::pair<std::string, std::string>>& commands) {
    std::vector<TRun> best(commands.size(), TRun{1e9, 0, 0});
    std::vector<std::vector<double>> seconds(commands.size());
    for (int i = 0; i < times; ++i) {
        for (size_t c = 0; c < commands.size(); ++c) {
            if (!commands[c].second.empty()) Run(dir, commands[c].second);
            TRun r = Run(dir, commands[c].first);
            seconds[c].push_back(r.seconds);
            best[c].seconds = std::min(best[c].seconds, r.seconds);
            best[c].maxRssKb = std::max(best[c].maxRssKb, r.maxRssKb);
        }
    }
    for (size_t c = 0; c < commands.size(); ++c) {
        std::vector<double>& s = seconds[c];
        std::sort(s.begin(), s.end());
        best[c].median =
            s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
    }
    return best;
}

// A data directory with one folder "Archive" of `letters` received letters.
std::string MakeDataDir(size_t letters) {
    namespace fs = std::filesystem;
    std::string dir =
        fs::temp_directory_path() / ("tarnel-bench-backup-" + std::to_string(letters));
    fs::remove_all(dir);
    fs::create_directories(dir);
    TFolderDirectory folders(dir);
    folders.Load();
    int slot = folders.AddFolder("Archive");
    TBinOut os;
    for (size_t i = 0; i < letters; ++i) {
        TLetter l;
        l.SetStatus(LetterStatus::Received);
        l.SetEntry(TAddress::kSender, "Friend " + std::to_string(i % 97),
                   "friend" + std::to_string(i % 97) + "@example.net", nullptr, nullptr);
        l.SetSubject("Letter number " + std::to_string(i));
        l.SetText("Dear friend,\r\nthis is letter " + std::to_string(i) +
                  " of the archive, with a line or two of text as letters have.\r\n"
                  "Best wishes\r\n");
        l.SetDate(780000000u + static_cast<uint32_t>(i) * 60u);
        os.WriteLong(0);
        l.WriteFolder(os, kRefs);
    }
    os.SaveAtomically(dir + "/" + TFolderDirectory::FileNameOf(slot));
    return dir;
}

std::string Tool() {
    if (const char* t = std::getenv("TARNEL_TOOL")) return t;
    return TARNEL_BINARY_DIR "/tarnel";
}

struct TFigures {
    TRun backup, restore, cp, cpSync, cpMmb, cpMmbSync;
};

TFigures Measure(size_t letters) {
    const std::string dir = MakeDataDir(letters);
    const std::string restoreDir = dir + "-restored";
    const std::string folderFile = TFolderDirectory::FileNameOf(0);
    TFigures f;
    const int kRounds = Rounds();
    // The first backup also brings the folder's file into the page cache for the copies.
    auto backup = Interleaved(kRounds, dir,
                              {{Tool() + " backup archive.mmb", ""},
                               {"cp " + folderFile + " copy.dat", ""},
                               {"cp " + folderFile + " copy.dat && sync copy.dat", ""}});
    f.backup = backup[0];
    f.cp = backup[1];
    f.cpSync = backup[2];
    std::filesystem::create_directories(restoreDir);
    const std::string mmb = dir + "/archive.mmb";
    auto restore = Interleaved(kRounds, restoreDir,
                               {{Tool() + " restore " + mmb, "rm -f folders.dir folder*.dat"},
                                {"cp " + mmb + " copy.mmb", ""},
                                {"cp " + mmb + " copy.mmb && sync copy.mmb", ""}});
    f.restore = restore[0];
    f.cpMmb = restore[1];
    f.cpMmbSync = restore[2];
    std::printf(
        "%zu letters: folder %.1f MiB, backup %.1f MiB; backup %.4f s (%ld KiB), cp %.4f s, "
        "cp+sync %.4f s; restore %.4f s (%ld KiB), cp %.4f s, cp+sync %.4f s\n",
        letters, std::filesystem::file_size(dir + "/" + folderFile) / 1048576.0,
        std::filesystem::file_size(mmb) / 1048576.0, f.backup.seconds, f.backup.maxRssKb,
        f.cp.seconds, f.cpSync.seconds, f.restore.seconds, f.restore.maxRssKb, f.cpMmb.seconds,
        f.cpMmbSync.seconds);
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(restoreDir);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    RegisterLetterStreamables();
    // "bench_backup make N": only make the data directory of N letters (for profiling by hand).
    if (argc == 3 && std::string(argv[1]) == "make") {
        std::printf("%s\n", MakeDataDir(std::stoul(argv[2])).c_str());
        return 0;
    }
    TFigures small = Measure(10000);
    TFigures big = Measure(100000);
    std::printf(
        "medians, 100000 letters: backup %.4f s, cp %.4f s, cp+sync %.4f s; restore %.4f s, "
        "cp %.4f s, cp+sync %.4f s\n",
        big.backup.median, big.cp.median, big.cpSync.median, big.restore.median, big.cpMmb.median,
        big.cpMmbSync.median);
    std::printf(
        "backup / cp, medians:        %.2f (target <= 1.5); / cp+sync: %.2f; best: %.2f, %.2f\n",
        big.backup.median / big.cp.median, big.backup.median / big.cpSync.median,
        big.backup.seconds / big.cp.seconds, big.backup.seconds / big.cpSync.seconds);
    std::printf(
        "restore / cp, medians:       %.2f (target <= 2); / cp+sync: %.2f; best: %.2f, %.2f\n",
        big.restore.median / big.cpMmb.median, big.restore.median / big.cpMmbSync.median,
        big.restore.seconds / big.cpMmb.seconds, big.restore.seconds / big.cpMmbSync.seconds);
    std::printf("memory 100k / 10k, backup:   %.2f (target <= 1.2)\n",
                double(big.backup.maxRssKb) / double(small.backup.maxRssKb));
    std::printf("memory 100k / 10k, restore:  %.2f (target <= 1.2)\n",
                double(big.restore.maxRssKb) / double(small.restore.maxRssKb));
    return 0;
}
