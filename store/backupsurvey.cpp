/*
 * A letter's date and service go from the walk of its folder file through the range check into a
 * tally. The thread fills two tallies, first the sample and then the whole count. The sample is
 * handed over under the mutex and the whole count by joining the thread, so Sampled and Finish
 * belong after a Start that returned true; without one, Sampled would wait forever.
 */
#include "store/backupsurvey.h"

#include <algorithm>
#include <system_error>

#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/mailrefs.h"
#include "store/letterwalk.h"

namespace tarnel {

void TBackupSurvey::TFound::Count(const TMailRefs& refs, uint32_t date, uint16_t serviceId) {
    // The first letter sets both dates, since the initial 0 would otherwise stay the minimum: 500
    // then 300 gives earliest 300, latest 500.
    earliest = letters == 0 ? date : std::min(earliest, date);
    latest = letters == 0 ? date : std::max(latest, date);
    ++letters;
    const TInfoServ* s =
        refs.postOffice && serviceId != kNoId ? refs.postOffice->FindById(serviceId) : nullptr;
    if (s && std::find(services.begin(), services.end(), s->Name()) == services.end())
        services.push_back(s->Name());
}

bool TBackupSurvey::Walk(const TMailRefs& refs, const std::string& path, const TDateRange& range,
                         TFound& found, const std::function<void()>& pump, size_t most) {
    const TFound before = found;
    TLetterWalk walk(path, refs);
    walk.Rewind();
    TLetterWalk::TFields f;
    TLetterWalk::Step step = TLetterWalk::Step::Letter;
    for (size_t seen = 0; seen < most; ++seen) {
        if ((step = walk.Scan(f)) != TLetterWalk::Step::Letter) break;
        if (range.Contains(f.date)) found.Count(refs, f.date, f.serviceId);
        if (pump) pump();
    }
    // Letter here means the limit `most` stopped the loop, which counts as success.
    if (step == TLetterWalk::Step::End || step == TLetterWalk::Step::Letter) return true;
    found = before;
    return false;
}

TBackupSurvey::~TBackupSurvey() {
    // Destroying a joinable std::thread ends the program, and the thread still uses this object's
    // members.
    if (thread_.joinable()) thread_.join();
}

bool TBackupSurvey::Start(std::vector<std::string> paths, const TDateRange& range) {
    done_.store(false, std::memory_order_relaxed);
    try {
        thread_ = std::thread([this, paths = std::move(paths), range] {
            size_t sampled = 0;
            for (const std::string& path : paths) {
                if (sampled >= kSampleTotal) break;
                const size_t before = sample_.letters;
                Walk(refs_, path, range, sample_, {}, kSampleLetters);
                // A folder that adds nothing still counts as one, so a long list of such folders
                // also reaches kSampleTotal.
                sampled += std::max<size_t>(sample_.letters - before, 1);
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                sampleDone_ = true;
            }
            sampled_.notify_all();
            whole_ = true;
            for (const std::string& path : paths)
                if (!Walk(refs_, path, range, found_, {})) {
                    whole_ = false;
                    break;
                }
            done_.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

std::vector<std::string> TBackupSurvey::Sampled() {
    std::unique_lock<std::mutex> lock(mutex_);
    sampled_.wait(lock, [this] { return sampleDone_; });
    // The thread no longer changes sample_ once sampleDone_ is set.
    return sample_.services;
}

bool TBackupSurvey::Finish(TFound& found) {
    if (thread_.joinable()) thread_.join();
    found = found_;
    return whole_;
}

}  // namespace tarnel
