// What a backup's header says of its letters: how many of the folders' letters lie in the date
// range, the earliest and the latest of their dates, and the services they use, each once, in the
// order first met.
//
// Walk counts a folder's letters by measuring its file's records (store/letterwalk.h). Start does
// it for every folder on a thread of its own, so that the backup writer can write the letters
// meanwhile and take what was found with Finish: the walk only reads the files and the post
// office, which nothing changes while a backup is written. A file that does not walk whole makes
// Finish say so; the writer then lists the folder and counts again itself. Before the whole walk
// the thread looks at the first kSampleLetters letters of each folder (kSampleTotal in all), and
// Sampled gives the services met there: the writer's guess at the services of the whole.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/daterange.h"

namespace tarnel {

class TMailRefs;

class TBackupSurvey {
  public:
    static constexpr size_t kSampleLetters = 1000;
    static constexpr size_t kSampleTotal = 20000;

    struct TFound {
        size_t letters = 0;
        uint32_t earliest = 0;
        uint32_t latest = 0;
        std::vector<std::string> services;

        // One more letter of the range.
        void Count(const TMailRefs& refs, uint32_t date, uint16_t serviceId);
    };

    // `refs` must outlive the survey.
    explicit TBackupSurvey(const TMailRefs& refs) : refs_(refs) {}
    ~TBackupSurvey();
    TBackupSurvey(const TBackupSurvey&) = delete;
    TBackupSurvey& operator=(const TBackupSurvey&) = delete;

    // Counts the letters of the file at `path` in `found`, `pump` (may be empty) called between
    // them; false, with `found` as it was, when the file does not walk whole.
    static bool Walk(const TMailRefs& refs, const std::string& path, const TDateRange& range,
                     TFound& found, const std::function<void()>& pump, size_t most = SIZE_MAX);

    // Walks the files at `paths` on the survey's thread; false when no thread could be had.
    bool Start(std::vector<std::string> paths, const TDateRange& range);
    // Waits for the look at the folders' first letters; the services met there.
    std::vector<std::string> Sampled();
    // Whether the thread is done, so that Finish would not wait.
    bool Done() const { return done_.load(std::memory_order_acquire); }
    // Waits for the thread; what it found of every file, or false when one did not walk whole.
    bool Finish(TFound& found);

  private:
    const TMailRefs& refs_;
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    std::condition_variable sampled_;
    bool sampleDone_ = false;
    bool whole_ = false;
    TFound sample_;
    TFound found_;
};

}  // namespace tarnel
