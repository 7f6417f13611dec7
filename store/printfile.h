// The temporary text of a print job: a letter's header block and text (TLetter::WriteHeaderText)
// in a new file "pr??????" of the temporary directory, open for reading. The file is removed when
// the object goes, whatever the job did.
#pragma once

#include <fstream>
#include <memory>
#include <string>

namespace tarnel {

class TLetter;

class TPrintFile {
  public:
    // Writes the file and opens it for reading; null when it cannot be created or written, with
    // `err` set to the errno (no file is left behind then).
    static std::unique_ptr<TPrintFile> Write(const TLetter& letter, int* err = nullptr);
    ~TPrintFile();
    TPrintFile(const TPrintFile&) = delete;
    TPrintFile& operator=(const TPrintFile&) = delete;

    const std::string& Path() const { return path_; }
    std::istream& Stream() { return in_; }

  private:
    explicit TPrintFile(std::string path) : path_(std::move(path)) {}

    std::string path_;
    std::ifstream in_;
};

}  // namespace tarnel
