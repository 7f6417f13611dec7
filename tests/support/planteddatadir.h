// A data directory planted with what a sender's chosen name could hit: the post office, an In
// Box, a service's script, an oversize copy, and a symbolic link to a file outside it. The data
// directory is made the current one, where received files used to land. Snapshot reads every
// file and link under the root except the receive area, so a test can see that nothing the
// sender named changed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cpp_all/receivearea.h"
#include "support/currentdir.h"
#include "support/tempdir.h"

namespace tarnel::test {

class TPlantedDataDir {
  public:
    TPlantedDataDir() {
        std::filesystem::create_directories(data_);
        std::filesystem::create_directories(outside_);
        for (const char* n : {"postoffc.dat", "inbox.dat", "host-zmodem.scr", "mail0001.txt"})
            WriteFileBytes(data_ + "/" + n, std::string("kept: ") + n);
        WriteFileBytes(outside_ + "/target.txt", "outside");
        std::filesystem::create_symlink(outside_ + "/target.txt", data_ + "/link.txt");
        here_ = std::make_unique<TCurrentDir>(data_);
    }

    const std::string& Data() const { return data_; }
    const std::string& Outside() const { return outside_; }

    // The names a sender may offer to reach past the receive area.
    std::vector<std::string> OfferedNames() const {
        return {"postoffc.dat",  "inbox.dat",   "host-zmodem.scr",        "mail0001.txt",
                "../x",          "link.txt",    outside_ + "/target.txt", "../outside/target.txt",
                "..\\inbox.dat", "c:inbox.dat", "incoming/../inbox.dat"};
    }

    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root_.Path())) {
            std::string rel = std::filesystem::relative(e.path(), root_.Path()).string();
            if (rel == "data/incoming" || rel.starts_with("data/incoming/")) continue;
            if (e.is_symlink())
                out[rel] = "-> " + std::filesystem::read_symlink(e.path()).string();
            else if (e.is_regular_file())
                out[rel] = ReadFileBytes(e.path().string());
            else
                out[rel] = "(directory)";
        }
        return out;
    }

    // Runs `receive` once for each offered name with the data directory's receive area; each
    // must succeed, change nothing outside the area, and leave `sent` there as a new file.
    void ExpectEveryNameStaysInTheArea(
        const std::function<int(const std::string& name, TReceiveArea& area)>& receive,
        const std::string& sent) const {
        const auto before = Snapshot();
        TReceiveArea area(data_);
        ASSERT_TRUE(area.Open());
        for (const auto& name : OfferedNames()) {
            SCOPED_TRACE(name);
            EXPECT_EQ(receive(name, area), 0);
            EXPECT_EQ(Snapshot(), before);
            ASSERT_FALSE(area.LastFinished().empty());
            EXPECT_EQ(ReadFileBytes(area.Path() + "/" + area.LastFinished()), sent);
        }
        EXPECT_EQ(area.Finished().size(), OfferedNames().size());
    }

  private:
    TTempDir root_;
    std::string data_ = root_.Path() + "/data";
    std::string outside_ = root_.Path() + "/outside";
    std::unique_ptr<TCurrentDir> here_;
};

}  // namespace tarnel::test
