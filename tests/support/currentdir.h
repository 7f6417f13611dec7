// TCurrentDir: makes a directory the current one for a scope (a test whose code under test
// writes into the current directory, as received files do) and goes back at the end.
#pragma once

#include <filesystem>
#include <string>

namespace tarnel::test {

class TCurrentDir {
  public:
    explicit TCurrentDir(const std::string& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~TCurrentDir() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
    }
    TCurrentDir(const TCurrentDir&) = delete;
    TCurrentDir& operator=(const TCurrentDir&) = delete;

  private:
    std::filesystem::path old_;
};

}  // namespace tarnel::test
