// TReceiveArea: the private directory in the data directory ("incoming", mode 0700) into which a
// call receives every file whose name the other side chooses.
//
// The sender's name never names a file on disk. Each offer gets a numbered file of our own,
// "NNNN.part", created beside a record of the offer, "NNNN.offer" (size, time and name, one a
// line), with O_EXCL and O_NOFOLLOW relative to the directory's descriptor, so nothing that
// exists (a data file, a planted link, an earlier download) is followed or replaced. When the
// file has arrived whole it becomes "NNNN.done" and its record goes; a partial file keeps its
// record, and a later offer of the same name, size and time resumes it from its length (the
// sender's bytes: the area holds files exactly as they came, line ends untouched). Nothing else
// is ever resumed.
//
// MoveOut writes a finished file to its place (the exchange file) with the line ends made CR LF
// if asked: a copy "NNNN.out" is written in the area and renamed into place, never replacing
// what is there, and only then is the finished file removed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tarnel {

struct TReceiveOffer {
    std::string name;
    uint32_t size = 0;
    bool haveSize = false;
    int64_t time = -1;  // seconds since 1970, -1 unknown
};

class TReceiveArea {
  public:
    static constexpr const char* kDirName = "incoming";
    static constexpr int kMaxFiles = 9999;

    // The area of a data directory; Open makes it usable.
    explicit TReceiveArea(std::string dataDirectory);
    ~TReceiveArea();
    TReceiveArea(const TReceiveArea&) = delete;
    TReceiveArea& operator=(const TReceiveArea&) = delete;

    // Creates the directory (0700) when missing and opens it without following a link; false
    // (errno set) when it cannot be made or is not a directory of ours.
    bool Open();
    bool IsOpen() const { return dirFd_ >= 0; }
    const std::string& Path() const { return path_; }

    // A file for the offer, opened for writing. With `resume`, the partial file left for the
    // same offer is opened for appending and `resumeAt` is its length (a partial longer than the
    // offer starts again); otherwise `resumeAt` is 0. Null (errno set) on failure.
    FILE* Begin(const TReceiveOffer& offer, bool resume, uint32_t& resumeAt);
    // The file begun last has arrived whole: it is closed by the caller first.
    bool Complete();
    // The staged name of the file begun last ("NNNN.part"), empty once it is complete.
    const std::string& Current() const { return current_; }
    // The name of the file completed last ("NNNN.done"), empty before the first.
    const std::string& LastFinished() const { return lastDone_; }
    // The names of the finished files, in number order, and of the partial files kept with
    // their offer.
    std::vector<std::string> Finished() const;
    std::vector<std::string> Partials() const;
    // Files that are neither (a partial without its record, anything else put here).
    std::vector<std::string> Strays() const;
    // The offer recorded beside a partial file; false when there is none or it does not read.
    bool RecordedOffer(const std::string& partName, TReceiveOffer& out) const;
    // Size of a file in the area, -1 when it cannot be read.
    int64_t SizeOf(const std::string& name) const;

    // Writes the area's file `name` to `dest` (created, never replacing, mode 0600), with every
    // line end made CR LF when `normalise`, then removes it and its record. 0 or an errno value.
    int MoveOut(const std::string& name, const std::string& dest, bool normalise);
    // Moves the area's file `name` to a free "mailNNNN.txt" in the data directory as it stands;
    // answers the new path, empty on failure.
    std::string MoveAside(const std::string& name);

    // A free "mailNNNN.txt" in `directory` claimed for `source`: the file is renamed there
    // without replacing anything (a name taken meanwhile is skipped). The new path, or empty.
    static std::string RenameToFreeName(const std::string& source, const std::string& directory);

  private:
    std::vector<std::string> Names(const char* suffix) const;
    FILE* Create(const TReceiveOffer& offer);
    void RemoveRecord(const std::string& partName);

    std::string dataDirectory_;
    std::string path_;
    int dirFd_ = -1;
    std::string current_;
    std::string lastDone_;
};

}  // namespace tarnel
