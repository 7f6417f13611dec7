// Writing a backup file (".mmb"; layout in store/backupreader.h).
//
// The letters of the chosen folders whose dates lie in the range (every letter without a limit)
// are written in one pass: the signature, "FolderList", "DateRange" with the earliest and latest
// date written, "ServiceList" with each service the letters use once, then one "MailFolder" per
// folder. Each section's offset is written as a placeholder and patched once the section is
// complete.
//
// When no letter falls in the range, message 75 "Your date range contains no letters to
// backup." (caption 76 "Backup Failed:") is shown and nothing is written. The file is written
// whole through a temporary file that is renamed over the target, so a failed backup leaves the
// file that was there before intact (the failure is shown with the file-error box).
//
// Each folder's file is walked twice a window at a time (store/letterwalk.h), keeping nothing per
// letter: its records are measured for the dates and services (store/backupsurvey.h), and each
// is written, in file order: recast from its bytes where it can be (store/recordrecast.h), else
// read as a letter. The backup goes out 64 KiB at a time. The two walks run side by side, the
// survey on a thread of its own: the letters are written behind a header that names the services
// of the folders' first letters, and once the survey is done the header is written again with
// what it found. Only the header's length must be guessed right (the letters' sections sit behind
// it); when it is not, the file is begun again behind the header found. A folder whose file does
// not read whole is listed through the lister (which reads it the full way and mends it) and walked
// again, the survey first; when it still does not read whole, its letters are taken from its
// handles. The folders are otherwise only read. While the survey runs, Letters() is 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/backupsurvey.h"
#include "store/daterange.h"

namespace tarnel {

class IMessageBox;
class TLetterFile;
class TBinOut;
class TMailRefs;

struct TBackupFolder {
    std::string name;
    TLetterFile* file;  // the folder's letter file (need not be read)
};

class TBackupWriter {
  public:
    enum class Result { Written, NoLetters, WriteFailed };

    // `refs` and `box` (may be null) must outlive the writer.
    TBackupWriter(const TMailRefs& refs, IMessageBox* box) : refs_(refs), box_(box) {}
    // Called between letters.
    void SetPump(std::function<void()> pump) { pump_ = std::move(pump); }
    // Reads a folder's letters the full way (ReadAll when not set).
    void SetLister(std::function<void(TLetterFile&)> list) { list_ = std::move(list); }

    Result Write(const std::string& path, const std::vector<TBackupFolder>& folders,
                 const TDateRange& range);

    // What the last Write found, and how many letters it has written so far.
    size_t Letters() const { return found_.letters; }
    size_t Written() const { return written_; }
    uint32_t Earliest() const { return found_.earliest; }
    uint32_t Latest() const { return found_.latest; }
    const std::vector<std::string>& Services() const { return found_.services; }

  private:
    // Where a folder's letters are read from: its file walked, or its handles (listed).
    enum class Source { Walk, Handles };
    // Irregular: a walk broke (that of folder `irregular` when there is no survey); Again: the
    // survey's header is not as long as the one guessed. Neither writes anything.
    enum class Outcome { Written, WriteFailed, Irregular, NoLetters, Again };

    // Counts the letters in the range, their dates and services; a folder whose file does not
    // walk whole is listed and taken again, from its handles when it still does not.
    void Survey(const std::vector<TBackupFolder>& folders, const TDateRange& range,
                std::vector<Source>& sources);
    bool SurveyFolder(const TBackupFolder& folder, const TDateRange& range, Source source);
    // Writes the file, with a header of what Survey found or, given a survey that runs alongside,
    // of what it finds.
    Outcome WriteFile(const std::string& path, const std::vector<TBackupFolder>& folders,
                      const TDateRange& range, const std::vector<Source>& sources,
                      size_t& irregular, TBackupSurvey* survey);
    // The signature and the sections before the folders', for the folders and what was found.
    static void WriteHead(TBinOut& os, const std::vector<TBackupFolder>& folders,
                          const TBackupSurvey::TFound& found);
    Result NoLetters();
    void List(TLetterFile& file);

    const TMailRefs& refs_;
    IMessageBox* box_;
    std::function<void()> pump_;
    std::function<void(TLetterFile&)> list_;
    size_t written_ = 0;
    TBackupSurvey::TFound found_;
};

}  // namespace tarnel
