// Any bytes as a letter file: reading lists what it can, mends the file (holes, a cut-short
// append, a damaged tail moved aside) and leaves a file on which later appends, loads and
// removals work: no crash, no hang, no read past the end, no allocation beyond the file's size.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/messagebox.h"
#include "postoffice/mailrefs.h"
#include "store/letterfile.h"

using namespace tarnel;

namespace {

const std::filesystem::path& WorkDir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("tarnel-fuzz-letterfile-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& dir = WorkDir();
    for (const auto& e : std::filesystem::directory_iterator(dir))
        std::filesystem::remove(e.path());
    const std::string path = (dir / "folder00.dat").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), size);

    TSilentMessageBox box;
    TMailRefs refs;
    TLetterFile file("Fuzz", path, refs, &box);
    file.ReadAll();
    for (size_t i = 0; i < file.Count(); ++i) {
        TLetterHandle& h = file.HandleAt(i);
        if (file.Load(h)) file.Release(h);
    }
    auto letter = std::make_unique<TLetter>();
    letter->SetSubject("appended");
    file.Add(letter);
    if (file.Count() > 1) file.Remove(file.Count() / 2);
    TLetterFile again("Fuzz", path, refs, &box);
    again.ReadAll();
    if (again.Count() != file.Count()) __builtin_trap();
    return 0;
}
