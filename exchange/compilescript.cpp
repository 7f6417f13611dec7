/*
 * Brings a script from its path to a linked state, out of the stored image when that is current
 * and otherwise from source. Both ways meet at the linking step, so missing states are reported
 * alike, and only a fresh compile goes on to write an image.
 */
#include "exchange/compilescript.h"

#include "exchange/compileprogress.h"
#include "exchange/scriptcache.h"
#include "exchange/scriptcompiler.h"
#include "exchange/scriptreader.h"
#include "platform/messagebox.h"
#include "platform/stringids.h"

namespace tarnel {
namespace {

bool ReloadImage(const std::string& sccPath, TCompiledScript& script) {
    TPStreamIn in;
    if (!in.Open(sccPath)) return false;
    return script.ReadScc(in);
}

}  // namespace

TCompileOutcome CompileScript(const std::string& scriptPath, TCompiledScript& script,
                              const TCompileOptions& options) {
    TCompileOutcome outcome;
    auto report = [&](TScriptMessage msg) {
        if (options.box) msg.Show(*options.box, options.unattended);
        outcome.messages.push_back(std::move(msg));
    };
    ICompileProgress* progress = options.progress;

    script.Clear();
    if (progress) progress->SetBusy(true);

    const std::string sccPath = SccPathFor(scriptPath);
    // A request for source lines forces a compile, because only the compiler fills the line map.
    if (!options.ignoreCache && !options.lines && SccIsCurrent(sccPath, scriptPath)) {
        outcome.reloaded = ReloadImage(sccPath, script);
        // Not an error for the user: reloaded is still false, so the compile below takes over.
        if (!outcome.reloaded) outcome.imageRejected = sccPath;
    }

    bool compiled = outcome.reloaded;
    if (!outcome.reloaded) {
        TScriptReader reader;
        if (!reader.Open(scriptPath)) {
            report({StringId::CantOpenScript, {}, {}});
        } else {
            if (progress) progress->Open(scriptPath);
            TScriptCompiler compiler(reader, progress, options.lines);
            compiled = compiler.Compile(script);
            if (progress) progress->Close();
            if (!compiled) report(*compiler.Error());
        }
    }

    bool linked = false;
    if (compiled)
        linked = script.Resolve([&](const std::string& name) {
            report({StringId::MissingState, {}, name});
        });

    // When both paths are the same, writing the image would overwrite the script's source.
    if (compiled && !outcome.reloaded && sccPath != scriptPath && script.CanBeCached()) {
        TPStreamOut out;
        script.WriteScc(out);
        outcome.imageWritten = out.SaveAtomically(sccPath) == 0;
    }
    // A compile that stopped at an error may have added states already; they must not stay behind
    // as a runnable script.
    if (!compiled) script.Clear();

    if (progress) progress->SetBusy(false);
    outcome.ready = compiled && linked;
    return outcome;
}

}  // namespace tarnel
