// Any bytes as a backup file: the header reader, the section walk and the restore either read
// what is there or stop; the walk always ends, nothing is read past a section's end, and a
// restore adds only letters it could read whole.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "platform/messagebox.h"
#include "postoffice/mailrefs.h"
#include "store/backupreader.h"
#include "store/backuprestore.h"
#include "store/letterfile.h"
#include "store/restorefolders.h"

using namespace tarnel;

namespace {

// Runs an input through two stages. The bytes are first read straight from memory, where the
// header, the section walk and the name lists are tried and the lists dropped. Only if a header
// was found are they written to disk and restored, with the header's folders, into letter files
// made by TFolders. All files lie in one directory named after the process id, so processes
// running side by side keep apart.
const std::filesystem::path& WorkDir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("tarnel-fuzz-backup-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

class TFolders final : public IRestoreFolders {
  public:
    explicit TFolders(const TMailRefs& refs) : refs_(refs) {}
    TLetterFile* FindFolder(const std::string& name) override {
        auto it = files_.find(name);
        return it == files_.end() ? nullptr : it->second.get();
    }
    TLetterFile* CreateFolder(const std::string& name) override {
        // One run gets at most four folders, f0.dat to f3.dat; a request for a fifth returns null,
        // which the restore has to cope with.
        if (files_.size() >= 4) return nullptr;
        std::string path = (WorkDir() / ("f" + std::to_string(files_.size()) + ".dat")).string();
        auto f = std::make_unique<TLetterFile>(name, path, refs_, nullptr);
        f->ReadAll();
        return (files_[name] = std::move(f)).get();
    }

  private:
    const TMailRefs& refs_;
    std::map<std::string, std::unique_ptr<TLetterFile>> files_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TBackupReader reader(data, size);
    std::optional<TBackupReader::THeader> header = reader.ReadHeader();
    reader.Rewind();
    TBackupReader::TSection s;
    while (reader.NextSection(s))
        if (s.name == kFolderListSection || s.name == kServiceListSection) reader.NameList(s);

    if (!header) return 0;
    const auto& dir = WorkDir();
    // CreateFolder reads whatever its path already holds, so an f0.dat left by the previous input
    // would put old letters into this run.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        std::filesystem::remove(e.path());
    const std::string path = (dir / "fuzz.mmb").string();
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the restore opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), size);
    TSilentMessageBox box;
    TMailRefs refs;
    TFolders folders(refs);
    TBackupRestore restore(refs, &box);
    restore.Run(path, header->folders, {}, folders);
    return 0;
}
