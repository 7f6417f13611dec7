// `tarnel dump NAME.scc`: the listing of a compiled script. The file holds the format lines, then
// each state with its carrier-loss and timeout transitions, its file transfer, its commands and
// its When transitions (see exchange/compiledscript.h). Numbers are shown with the words they
// stand for. After the walk the file is read as a call would read it: values no compile writes
// are reported as damage (the next call compiles the script again), and state names that match
// no state are noted.
#include <string>
#include <vector>

#include "exchange/compiledscript.h"
#include "exchange/scriptlanguage.h"
#include "tools/tarnel/dumpwalker.h"

namespace tarnel::tool {
namespace {

// The word at the walker's position, without reading it (0 when there is none).
uint16_t PeekWord(TDumpWalker& w) {
    if (!w.Ok() || w.Remaining() < 2) return 0;
    const uint8_t* p = w.In().Data() + w.In().Tell();
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

std::string Labelled(std::string_view label, std::string_view word) {
    return std::string(label) + " (" + std::string(word) + ")";
}

bool Present(TDumpWalker& w, std::string_view what) {
    const uint16_t flag = w.Word(std::string(what) + " present");
    if (flag > 1) w.Damage("a presence flag is neither 0 nor 1");
    return w.Ok() && flag == 1;
}

void OptionalText(TDumpWalker& w, std::string_view label) {
    if (Present(w, label)) w.ShortString(label);
}

void Transition(TDumpWalker& w) {
    w.Indent();
    OptionalText(w, "pattern");
    w.SignedWord("seconds");
    w.ShortString("target");
    w.Outdent();
}

void Transfer(TDumpWalker& w) {
    w.Indent();
    const bool upload = PeekWord(w) == static_cast<uint16_t>(TransferDirection::Upload);
    w.Word(Labelled("direction", upload ? "Upload" : "Download"));
    w.Word(Labelled("protocol", ProtocolName(static_cast<TransferProtocol>(PeekWord(w)))));
    w.Word("StripLF");
    w.Word("StripCR");
    OptionalText(w, "marker");
    w.ShortString("Then");
    w.ShortString("Else");
    w.Outdent();
}

void Command(TDumpWalker& w) {
    w.Word(Labelled("command", CommandName(static_cast<ScriptCommandType>(PeekWord(w)))));
    w.Indent();
    const uint16_t variable = PeekWord(w);
    w.Word(variable ? Labelled("variable", VariableName(static_cast<ScriptVariable>(variable)))
                    : std::string("variable"));
    const uint16_t confirm = PeekWord(w);
    w.Word(confirm ? Labelled("confirm", ConfirmName(static_cast<ConfirmWhat>(confirm)))
                   : std::string("confirm"));
    const uint16_t condition = PeekWord(w);
    w.Word(condition ? Labelled("condition", ConditionName(static_cast<IfCondition>(condition)))
                     : std::string("condition"));
    w.Word("successful");
    w.SignedWord("number1");
    w.SignedWord("number2");
    OptionalText(w, "text");
    w.Outdent();
}

void State(TDumpWalker& w) {
    w.ShortString("state");
    w.Indent();
    if (Present(w, "carrier loss")) Transition(w);
    if (Present(w, "timeout")) Transition(w);
    if (Present(w, "transfer")) Transfer(w);
    const uint16_t commands = w.Word("commands");
    for (uint16_t i = 0; i < commands && w.Ok(); ++i)
        Command(w);
    const uint16_t whens = w.Word("When transitions");
    for (uint16_t i = 0; i < whens && w.Ok(); ++i) {
        w.Note("When");
        Transition(w);
    }
    w.Outdent();
}

void ListScc(TDumpWalker& w) {
    const uint16_t formats = w.Word("format lines");
    w.Indent();
    for (uint16_t i = 0; i < formats && w.Ok(); ++i)
        w.ShortString("format line");
    w.Outdent();
    const uint16_t states = w.Word("states");
    for (uint16_t i = 0; i < states && w.Ok(); ++i)
        State(w);
    if (!w.Ok()) return;
    if (!w.AtEnd()) {
        w.DamageAt(w.Offset(),
                   "bytes after the last state, which the counts do not cover (the next call "
                   "compiles the script again)");
        return;
    }

    TPStreamIn in(w.In().Data(), w.In().Size());
    TCompiledScript script;
    if (!script.ReadScc(in)) {
        w.DamageAt(in.Tell(),
                   "a value that no compile writes (the next call compiles the script "
                   "again)");
        return;
    }
    script.Resolve([&](const std::string& name) { w.Note("no state is named: " + name); });
}

bool DetectScc(std::string_view fileName, const std::vector<uint8_t>&) {
    return fileName.ends_with(".scc");
}

const TDumpFormatRegistration kScc({"compiled script", DetectScc, ListScc});

}  // namespace
}  // namespace tarnel::tool
