// Letter text loading: LoadTextFromFile on a 60,000-character file with bare LF line ends, against
// reading the same file into memory with one read call.
//
// The file holds lines of 20 to 120 printable characters, a tab now and then and a control
// character every few lines (so every rule of the loader has work), bare LF line ends, 60,000
// characters in all once each LF has become CR LF. Both sides open, read and close the file each
// time and the page cache holds it, so the ratio is the loader's own work: the line-end scan, the
// piece copy, the 256-character breaking and the control-character pass.
//
// Prints the median time of each over many runs and their ratio. Target: at most 3.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "store/letter.h"

using namespace tarnel;

namespace {

using Clock = std::chrono::steady_clock;

std::string MakeText() {
    std::string text;
    uint32_t seed = 7;
    size_t loaded = 0;  // the size once every LF is CR LF
    while (true) {
        seed = seed * 1103515245u + 12345u;
        size_t len = 20 + (seed >> 8) % 101;
        if (loaded + len + 2 > TLetter::kMaxText) break;
        std::string line;
        for (size_t i = 0; i < len; ++i) {
            seed = seed * 1103515245u + 12345u;
            uint32_t r = seed >> 16;
            line += r % 97 == 0 ? '\t' : r % 389 == 0 ? '\x07' : static_cast<char>(' ' + r % 95);
        }
        text += line + "\n";
        loaded += len + 2;
    }
    // Top up to exactly 60,000 loaded characters with one last short line.
    size_t rest = TLetter::kMaxText - loaded;
    if (rest >= 2) text += std::string(rest - 2, 'x') + "\n";
    return text;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    char dir[] = "/tmp/bench_loadtext_XXXXXX";
    if (!mkdtemp(dir)) return 1;
    std::string path = std::string(dir) + "/letter.txt";
    const std::string text = MakeText();
    std::ofstream(path, std::ios::binary) << text;

    constexpr int kRuns = 2001;
    std::vector<double> load, read;
    std::vector<char> buf(text.size() + 1);
    size_t loadedSize = 0;
    for (int i = 0; i < kRuns; ++i) {
        auto t0 = Clock::now();
        TLetter l;
        bool ok = l.LoadTextFromFile(path, TLetter::kWholeFile);
        auto t1 = Clock::now();
        int fd = ::open(path.c_str(), O_RDONLY);
        ssize_t n = ::read(fd, buf.data(), buf.size());
        ::close(fd);
        auto t2 = Clock::now();
        if (!ok || n != static_cast<ssize_t>(text.size())) {
            std::fprintf(stderr, "bench_loadtext: load failed\n");
            return 1;
        }
        loadedSize = l.Text().size();
        load.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        read.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    ::unlink(path.c_str());
    ::rmdir(dir);

    double lm = Median(load), rm = Median(read);
    std::printf("file: %zu bytes with bare LF line ends, loaded as %zu characters\n", text.size(),
                loadedSize);
    std::printf("LoadTextFromFile: %.1f us (median of %d)\n", lm, kRuns);
    std::printf("one read call:    %.1f us (median of %d)\n", rm, kRuns);
    std::printf("ratio: %.2f (target: at most 3)\n", lm / rm);
    return 0;
}
