// TTmpFileEngine: a transfer engine whose files are anonymous temporary files, for fuzz targets
// (the names come from the input and must not land anywhere).
#pragma once

#include <cstdio>
#include <string>

namespace tarnel::test {

template <class Engine>
class TTmpFileEngine final : public Engine {
  public:
    using Engine::Engine;
    FILE* OpenFile(const std::string&, const char*) override { return std::tmpfile(); }
};

}  // namespace tarnel::test
