// Letter files: how reading, listing, appending, deleting and compaction scale with the size of a
// box. Every figure is a ratio of two measurements taken in this run (best of three each):
//
//   1. ReadAll of a 100,000-letter file / ReadAll of a 10,000-letter file      target <= 12
//   2. heap bytes held by the listed 100,000 letters (handles, offsets, list lines in a plain
//      vector view) / 100,000                                                  target <= 200
//   3. time per Add to a 100,000-letter file / per Add to an empty file        target <= 2
//   4. deleting 10,000 letters of a 100,000-letter file / deleting 1,000        target <= 12
//   5. ReadAll of a file whose every other record is a hole (50,000 letters, compacted by the
//      read) / ReadAll of the same 50,000 letters without holes                target <= 2.5
//
// Letters are small (a recipient, a subject, a short text) with dates in a shuffled order, so
// that the listing has to sort. Files live in $TMPDIR.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/tempfile.h"
#include "postoffice/mailrefs.h"
#include "store/letterfile.h"
#include "support/vectorview.h"

using namespace tarnel;

namespace {

using Clock = std::chrono::steady_clock;

using test::TVectorView;

const TMailRefs kRefs;

uint32_t DateOf(size_t i) {
    // A shuffled spread of dates over about three years, with some equal dates.
    return 780000000u + static_cast<uint32_t>((i * 2654435761u) % 100000000u) / 1000u * 1000u;
}

TLetter MakeLetter(size_t i) {
    TLetter l;
    l.SetEntry(TAddress::kRecipient, "friend" + std::to_string(i % 97) + "@example.net",
               "Friend " + std::to_string(i % 97), nullptr, nullptr);
    l.SetSubject("Letter number " + std::to_string(i));
    l.SetText("Dear friend,\r\nthis is letter " + std::to_string(i) + ".\r\n");
    l.SetDate(DateOf(i));
    return l;
}

// `letters` records; with `holes`, a deleted record before every letter.
void WriteFile(const std::string& path, size_t letters, bool holes) {
    TBinOut os;
    for (size_t i = 0; i < letters; ++i) {
        TLetter l = MakeLetter(i);
        if (holes) {
            size_t at = os.Size();
            os.WriteLong(0);
            MakeLetter(i + 1000000).WriteFolder(os, kRefs);
            os.PatchLong(at, static_cast<uint32_t>(os.Size()));
        }
        os.WriteLong(0);
        l.WriteFolder(os, kRefs);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(os.Bytes().data()), os.Size());
}

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Best of three runs of `run`, which returns its own measured seconds.
double Best(const std::function<double()>& run) {
    double best = 1e30;
    for (int i = 0; i < 3; ++i)
        best = std::min(best, run());
    return best;
}

double TimeReadAll(const std::string& path) {
    TLetterFile f("Bench", path, kRefs, nullptr);
    TVectorView view;
    f.SetView(&view);
    auto t0 = Clock::now();
    f.ReadAll();
    return Seconds(t0, Clock::now());
}

double TimeAdds(const std::string& path, size_t existing, size_t adds) {
    WriteFile(path, existing, false);
    TLetterFile f("Bench", path, kRefs, nullptr);
    TVectorView view;
    f.SetView(&view);
    f.ReadAll();
    auto t0 = Clock::now();
    for (size_t i = 0; i < adds; ++i) {
        auto l = std::make_unique<TLetter>(MakeLetter(existing + i));
        l->SetDate(900000000u + static_cast<uint32_t>(i));  // new mail is the latest
        f.Add(l);
    }
    return Seconds(t0, Clock::now()) / static_cast<double>(adds);
}

double TimeDeletes(const std::string& path, size_t letters, size_t deletes) {
    WriteFile(path, letters, false);
    TLetterFile f("Bench", path, kRefs, nullptr);
    TVectorView view;
    f.SetView(&view);
    f.ReadAll();
    uint32_t seed = 7;
    auto t0 = Clock::now();
    for (size_t i = 0; i < deletes; ++i) {
        seed = seed * 1103515245u + 12345u;
        f.Remove((seed >> 8) % f.Count());
    }
    return Seconds(t0, Clock::now());
}

}  // namespace

int main() {
    const std::string dir =
        TempDirectory() + "/tarnel-bench-letterfile-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string small = dir + "/small.dat", large = dir + "/large.dat";
    const std::string work = dir + "/work.dat", holes = dir + "/holes.dat",
                      plain = dir + "/plain.dat";

    WriteFile(small, 10000, false);
    WriteFile(large, 100000, false);
    double readSmall = Best([&] { return TimeReadAll(small); });
    double readLarge = Best([&] { return TimeReadAll(large); });
    std::printf("1. ReadAll 100,000 / 10,000 letters: %.2f  (%.1f ms / %.1f ms; target <= 12)\n",
                readLarge / readSmall, readLarge * 1e3, readSmall * 1e3);

    size_t before = mallinfo2().uordblks;
    size_t held = 0;
    {
        TLetterFile f("Bench", large, kRefs, nullptr);
        TVectorView view;
        f.SetView(&view);
        f.ReadAll();
        malloc_trim(0);
        held = mallinfo2().uordblks - before;
    }
    std::printf("2. bytes per listed letter (handles, offsets, lines): %.1f  (target <= 200)\n",
                static_cast<double>(held) / 100000.0);

    double addEmpty = Best([&] { return TimeAdds(work, 0, 200); });
    double addLarge = Best([&] { return TimeAdds(work, 100000, 200); });
    std::printf("3. Add to 100,000 / Add to empty: %.2f  (%.3f ms / %.3f ms; target <= 2)\n",
                addLarge / addEmpty, addLarge * 1e3, addEmpty * 1e3);

    double delSmall = Best([&] { return TimeDeletes(work, 100000, 1000); });
    double delLarge = Best([&] { return TimeDeletes(work, 100000, 10000); });
    std::printf(
        "4. delete 10,000 / delete 1,000 of 100,000: %.2f  (%.1f ms / %.1f ms; target <= 12)\n",
        delLarge / delSmall, delLarge * 1e3, delSmall * 1e3);

    WriteFile(plain, 50000, false);
    double readPlain = Best([&] { return TimeReadAll(plain); });
    double readHoles = Best([&] {
        WriteFile(holes, 50000, true);
        return TimeReadAll(holes);
    });
    std::printf("5. ReadAll with 50%% holes / without: %.2f  (%.1f ms / %.1f ms; target <= 2.5)\n",
                readHoles / readPlain, readHoles * 1e3, readPlain * 1e3);

    std::filesystem::remove_all(dir);
    return 0;
}
