// Any bytes read as a ".scc" image give a whole compiled script or an empty one: no crash, no
// read past the end, no allocation beyond what the input could hold. A script that reads back
// links and writes again without trouble, and its image reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "exchange/compiledscript.h"

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TPStreamIn in(data, size);
    TCompiledScript script;
    if (!script.ReadScc(in)) {
        if (!script.Empty()) std::abort();
        return 0;
    }
    script.Resolve(nullptr);
    TPStreamOut out;
    script.WriteScc(out);
    TPStreamIn again(out.TakeBytes());
    TCompiledScript back;
    if (!back.ReadScc(again) || !(back == script)) std::abort();
    return 0;
}
