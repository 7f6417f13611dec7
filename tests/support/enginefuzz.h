// FuzzEngineInput: the driver shared by the fuzz targets of the transfer engines' receive paths.
//
// The first input byte picks what runs: odd, the engine's whole receiving side; even, the
// target's own `readers` (its header or packet readers in a loop). The rest of the input is
// what the remote sends, on a scripted link with a fake clock, so time-outs cost nothing.
// Received files are anonymous temporary files: names from the input land nowhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cpp_all/commlink.h"
#include "cpp_all/xferstatus.h"
#include "tests/support/fakeclock.h"
#include "tests/support/scriptedport.h"
#include "tests/support/tmpfileengine.h"

namespace tarnel::test {

// `configure(engine, first byte)` runs before either path: engine options the other bits of the
// first byte pick.
template <class Engine, class Readers, class Configure>
int FuzzEngineInput(const uint8_t* data, size_t size, Readers readers, Configure configure) {
    if (size == 0) return 0;
    TFakeClock clock;
    TScriptedPort port(clock);
    port.Feed(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    TCommLink link(port);
    TXferStatus status;
    TTmpFileEngine<Engine> engine(link, &status);
    configure(engine, data[0]);
    if (data[0] & 1)
        engine.Receive(nullptr);
    else
        readers(engine, status);
    return 0;
}

template <class Engine, class Readers>
int FuzzEngineInput(const uint8_t* data, size_t size, Readers readers) {
    return FuzzEngineInput<Engine>(data, size, readers, [](Engine&, uint8_t) {});
}

}  // namespace tarnel::test
