// TVectorView: a letter list view that keeps its lines in a vector, for tests and benchmarks that
// drive a letter file or a box without a window.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "store/letterlistview.h"

namespace tarnel::test {

class TVectorView final : public ILetterListView {
  public:
    void InsertLine(size_t index, std::string line) override {
        lines.insert(lines.begin() + static_cast<ptrdiff_t>(index), std::move(line));
    }
    void DeleteLine(size_t index) override {
        lines.erase(lines.begin() + static_cast<ptrdiff_t>(index));
    }
    void ReplaceLine(size_t index, std::string line) override { lines[index] = std::move(line); }
    void ClearLines() override { lines.clear(); }

    std::vector<std::string> lines;
};

}  // namespace tarnel::test
