// Any bytes compiled as a script give a compiled script or exactly one message: no crash, no
// hang, no allocation beyond a bounded token. A script that compiles survives the trip through
// its ".scc" image unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "exchange/scriptcompiler.h"
#include "exchange/scriptreader.h"

using namespace tarnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TScriptReader reader;
    reader.OpenText(std::string_view(reinterpret_cast<const char*>(data), size));
    TCompiledScript script;
    TScriptCompiler compiler(reader, nullptr);
    const bool ok = compiler.Compile(script);
    if (ok == compiler.Error().has_value()) std::abort();
    if (!ok) {
        (void)compiler.Error()->Text();
        return 0;
    }
    script.Resolve(nullptr);
    if (!script.CanBeCached()) return 0;
    TPStreamOut out;
    script.WriteScc(out);
    TPStreamIn in(out.TakeBytes());
    TCompiledScript back;
    if (!back.ReadScc(in) || !(back == script)) std::abort();
    return 0;
}
