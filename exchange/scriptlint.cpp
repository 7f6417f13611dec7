/*
 * Finds run-time problems in a compiled script by treating its states as a graph. It first works
 * out how far each state's commands run, then which states can be reached from the first one, and
 * the checks build on both results. Busy loops are found by splitting the graph of If jumps into
 * strongly connected parts, dropping the jumps that can change their mind, and splitting again.
 * Format lines are checked apart from the states. Warnings gather in one list, which is sorted by
 * line at the end.
 */
#include "exchange/scriptlint.h"

#include <algorithm>
#include <unordered_map>

#include "exchange/scriptwindow.h"

namespace tarnel {
namespace {

// An If jump that can be taken: every condition but FALSE.
bool CanJump(const TScriptCommand& c) {
    // The target test also guarantees that callers can pass Target() to Number() without a null
    // check.
    return c.Type() == ScriptCommandType::If && c.Condition() != IfCondition::False && c.Target();
}

// A command after which nothing more of its state runs.
bool EndsState(const TScriptCommand& c) {
    return c.Type() == ScriptCommandType::Exit || c.Type() == ScriptCommandType::Hangup ||
           (c.Type() == ScriptCommandType::If && c.Condition() == IfCondition::True && c.Target());
}

// Called only for the command that stopped a state, so what is neither Exit nor Hangup must be an
// If TRUE.
std::string Keyword(const TScriptCommand& c) {
    switch (c.Type()) {
        case ScriptCommandType::Exit:
            return "Exit";
        case ScriptCommandType::Hangup:
            return "Hangup";
        default:
            return "If TRUE";
    }
}

// Strongly connected parts of a small graph (Tarjan's method, without recursion, so that a
// script of thousands of states cannot exhaust the stack). Returns the part of each node.
std::vector<size_t> Components(const std::vector<std::vector<size_t>>& edges) {
    // Part numbers are given in the order parts are completed, so they tell parts apart but do not
    // follow node order. With edges 0->1, 1->0 and 1->2, node 2 completes first and the result is
    // {1, 1, 0}.
    const size_t n = edges.size();
    constexpr size_t kNone = static_cast<size_t>(-1);
    // index is the order of first visit, low the smallest index found reachable through nodes
    // still on the stack. A node keeps kNone in part until its part is complete.
    std::vector<size_t> index(n, kNone), low(n, 0), part(n, kNone);
    std::vector<bool> onStack(n, false);
    std::vector<size_t> stack;
    // Stands in for the call frames of the recursive form.
    std::vector<std::pair<size_t, size_t>> work;  // node, next edge to follow
    size_t counter = 0, parts = 0;
    for (size_t root = 0; root < n; ++root) {
        if (index[root] != kNone) continue;
        work.push_back({root, 0});
        while (!work.empty()) {
            auto& [v, e] = work.back();
            if (e == 0 && index[v] == kNone) {
                index[v] = low[v] = counter++;
                stack.push_back(v);
                onStack[v] = true;
            }
            if (e < edges[v].size()) {
                // The edge counter moves on before the push, because push_back may reallocate work
                // and leave v and e dangling. The continue then fetches them afresh.
                size_t w = edges[v][e++];
                if (index[w] == kNone)
                    work.push_back({w, 0});
                else if (onStack[w])
                    low[v] = std::min(low[v], index[w]);
                continue;
            }
            // No earlier node still on the stack can be reached from v, so v and all that lies
            // above it on the stack form one part.
            if (low[v] == index[v]) {
                size_t w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    onStack[w] = false;
                    part[w] = parts;
                } while (w != v);
                ++parts;
            }
            // v refers into work.back(), so its value is copied before the pop destroys it.
            size_t done = v;
            work.pop_back();
            // Hands the finished node's low to the node that led to it, as a recursive call would
            // on return.
            if (!work.empty()) low[work.back().first] = std::min(low[work.back().first], low[done]);
        }
    }
    return part;
}

// An object serves one Run: Scan appends to flow_, and the warnings are moved out at the end. It
// keeps references, so the script and the line map must outlive it.
class TLint {
  public:
    TLint(const TCompiledScript& script, const TScriptSourceMap& lines)
        : script_(script), lines_(lines) {}

    std::vector<TLintWarning> Run() {
        const auto& states = script_.States();
        for (size_t i = 0; i < states.size(); ++i)
            number_[states[i].get()] = i;
        // Order matters: Reach follows Next, which needs flow_ from Scan, and the state and loop
        // checks need both flow_ and reached_.
        Scan();
        Reach();
        for (size_t i = 0; i < states.size(); ++i)
            CheckState(i);
        CheckLoops();
        CheckFormats();
        // Stable, so warnings on one line stay in the order they were found. Those without a known
        // line have 0 and come first.
        std::stable_sort(
            warnings_.begin(), warnings_.end(),
            [](const TLintWarning& a, const TLintWarning& b) { return a.line < b.line; });
        return std::move(warnings_);
    }

  private:
    struct Flow {
        // For Transmit, Exit, Confirm, end is 2 and completes is false: the Confirm at index 2 is
        // outside the range.
        size_t end = 0;         // commands [0, end) run; end == size when none stops the state
        bool completes = true;  // the state goes on to its transfer or its waits
    };

    // Null when the map has no entry for the state; BeginLine then gives 0, and the command and
    // When lines fall back to BeginLine.
    const TScriptSourceMap::State* Where(size_t i) const {
        return i < lines_.states.size() ? &lines_.states[i] : nullptr;
    }
    int BeginLine(size_t i) const { return Where(i) ? Where(i)->begin : 0; }
    int CommandLine(size_t i, size_t k) const {
        const auto* w = Where(i);
        return w && k < w->commands.size() ? w->commands[k] : BeginLine(i);
    }
    int WhenLine(size_t i, size_t k) const {
        const auto* w = Where(i);
        return w && k < w->whens.size() ? w->whens[k] : BeginLine(i);
    }
    void Warn(LintKind kind, int line, std::string text) {
        warnings_.push_back({kind, line, std::move(text)});
    }
    // at() throws for a state that is not in this script, so targets must point into
    // script_.States().
    size_t Number(const TScriptState* s) const { return number_.at(s); }

    void Scan() {
        for (const auto& s : script_.States()) {
            Flow f;
            const auto& cmds = s->Commands();
            f.end = cmds.size();
            for (size_t k = 0; k < cmds.size(); ++k) {
                if (!EndsState(cmds[k])) continue;
                // The stopping command itself stays in the range, so the jump of an If TRUE is
                // still followed by Next and CheckLoops.
                f.end = k + 1;
                f.completes = false;
                break;
            }
            flow_.push_back(f);
        }
    }

    // Every state a run can go to from state i.
    std::vector<size_t> Next(size_t i) const {
        const TScriptState& s = *script_.States()[i];
        std::vector<size_t> out;
        for (size_t k = 0; k < flow_[i].end; ++k)
            if (CanJump(s.Commands()[k])) out.push_back(Number(s.Commands()[k].Target()));
        // A state stopped by a command reaches neither its transfer nor its waits, so only its If
        // jumps count.
        if (!flow_[i].completes) return out;
        // A transfer takes the place of the waits: with one present, the Whens, Timeout and
        // CarrierLoss lead nowhere.
        if (const TFileTransfer* t = s.Transfer()) {
            for (const TScriptState* to : {t->SuccessTarget(), t->FailureTarget()})
                if (to) out.push_back(Number(to));
            return out;
        }
        for (const auto& w : s.Whens())
            if (w.Target()) out.push_back(Number(w.Target()));
        for (const TStateTransition* t : {s.Timeout(), s.CarrierLoss()})
            if (t && t->Target()) out.push_back(Number(t->Target()));
        // The list may name a state twice; Reach copes by checking reached_.
        return out;
    }

    void Reach() {
        reached_.assign(script_.States().size(), false);
        // Without a state, reached_[0] below would be out of range.
        if (script_.Empty()) return;
        std::vector<size_t> todo{0};
        reached_[0] = true;
        while (!todo.empty()) {
            size_t i = todo.back();
            todo.pop_back();
            for (size_t j : Next(i))
                if (!reached_[j]) {
                    reached_[j] = true;
                    todo.push_back(j);
                }
        }
    }

    void CheckState(size_t i) {
        const TScriptState& s = *script_.States()[i];
        const std::string name = "state " + s.Name();
        if (!reached_[i])
            Warn(LintKind::Unreachable, BeginLine(i),
                 name + " is never entered: nothing that runs leads to it");
        const auto& cmds = s.Commands();
        for (size_t k = 0; k < cmds.size(); ++k) {
            if (cmds[k].Type() != ScriptCommandType::Confirm) continue;
            // Reachability is tested first, so a Confirm gets at most one warning. In the other
            // branch k can be at or past end only if a command stopped the state, so end is at
            // least 1 and end - 1 is that command.
            if (!reached_[i])
                Warn(LintKind::DeadConfirm, CommandLine(i, k),
                     "this Confirm never runs: " + name + " is never entered");
            else if (k >= flow_[i].end)
                Warn(LintKind::DeadConfirm, CommandLine(i, k),
                     "this Confirm never runs: the " + Keyword(cmds[flow_[i].end - 1]) +
                         " on line " + std::to_string(CommandLine(i, flow_[i].end - 1)) + " ends " +
                         name + " before it");
        }
        // Indexes count from 0, so index kSlots is the first When without a slot, and the warning
        // points at its line.
        if (s.Whens().size() > TScriptWindow::kSlots)
            Warn(LintKind::PatternSpace, WhenLine(i, TScriptWindow::kSlots),
                 name + " waits for " + std::to_string(s.Whens().size()) + " patterns, but only " +
                     std::to_string(TScriptWindow::kSlots) +
                     " fit: this one and the ones after it are skipped (\"Out of Pattern Space\")");
        // Unreached states are left out, as they already have their own warning. A state stopped
        // by a command never waits, and one with a transfer is ended by that.
        if (reached_[i] && flow_[i].completes && !s.Transfer() && !s.Timeout() && !s.CarrierLoss())
            Warn(LintKind::WaitForever, BeginLine(i),
                 s.Whens().empty()
                     ? name +
                           " waits for nothing: no When, Timeout, CarrierLoss, transfer, Exit "
                           "or Hangup ever ends it"
                     : name +
                           " waits for its When patterns with neither a Timeout nor a "
                           "CarrierLoss: a host that goes quiet keeps the call up for good");
    }

    void CheckLoops() {
        const auto& states = script_.States();
        const size_t n = states.size();
        // The If jumps a run can take, only between states it reaches.
        std::vector<std::vector<size_t>> jumps(n);
        // Unreached states keep an empty list, so node numbers remain state numbers.
        for (size_t i = 0; i < n; ++i) {
            if (!reached_[i]) continue;
            for (size_t k = 0; k < flow_[i].end; ++k)
                if (CanJump(states[i]->Commands()[k]))
                    jumps[i].push_back(Number(states[i]->Commands()[k].Target()));
        }
        std::vector<size_t> part = Components(jumps);
        // What can end a loop: a NewLetter (MORE_LETTERS) or a CreateCC (LETTER.CC) in it.
        std::unordered_map<size_t, std::pair<bool, bool>> changes;
        // A part is credited with a NewLetter or CreateCC from any of its states, not just the one
        // that holds the If. Commands after a state's stopping point do not count.
        for (size_t i = 0; i < n; ++i)
            for (size_t k = 0; k < flow_[i].end; ++k) {
                auto type = states[i]->Commands()[k].Type();
                if (type == ScriptCommandType::NewLetter) changes[part[i]].first = true;
                if (type == ScriptCommandType::CreateCC) changes[part[i]].second = true;
            }
        std::vector<std::vector<size_t>> stuck(n);
        std::vector<std::vector<std::pair<size_t, size_t>>> via(n);  // (target, command)
        for (size_t i = 0; i < n; ++i) {
            if (!reached_[i]) continue;
            for (size_t k = 0; k < flow_[i].end; ++k) {
                const TScriptCommand& c = states[i]->Commands()[k];
                if (!CanJump(c)) continue;
                size_t j = Number(c.Target());
                // A jump out of its part can never lead back, so it belongs to no loop.
                if (part[j] != part[i]) continue;
                auto [newLetter, createCC] = changes[part[i]];
                // Such a condition can turn false as the loop runs, so the jump is left out. A
                // state with a NewLetter and an If MORE_LETTERS to itself gives no warning;
                // without the NewLetter the jump stays and is reported.
                if ((c.Condition() == IfCondition::MoreLetters && newLetter) ||
                    (c.Condition() == IfCondition::LetterCC && createCC))
                    continue;
                stuck[i].push_back(j);
                via[i].push_back({j, k});
            }
        }
        // A second split is needed because dropping jumps may have broken a part up or opened its
        // loop.
        std::vector<size_t> loop = Components(stuck);
        std::unordered_map<size_t, std::vector<size_t>> members;
        for (size_t i = 0; i < n; ++i)
            members[loop[i]].push_back(i);
        // The map has no set order; the sort in Run puts the warnings by line.
        for (auto& [id, nodes] : members) {
            // A part of one state is a loop only if the state jumps to itself; otherwise it is
            // just a state on no loop.
            const bool self = nodes.size() == 1 &&
                              std::find(stuck[nodes[0]].begin(), stuck[nodes[0]].end(), nodes[0]) !=
                                  stuck[nodes[0]].end();
            if (nodes.size() < 2 && !self) continue;
            int line = 0;
            // Picks the lowest line among the jumps that stay inside this loop; 0 means none was
            // found yet.
            for (size_t i : nodes)
                for (auto [j, k] : via[i])
                    if (loop[j] == id && (line == 0 || CommandLine(i, k) < line))
                        line = CommandLine(i, k);
            std::string names;
            for (size_t i : nodes)
                names += (names.empty() ? "" : ", ") + states[i]->Name();
            Warn(LintKind::BusyLoop, line,
                 (self ? "state " + names + " jumps to itself" : "states " + names + " jump") +
                     " with If and never wait: once there, the call loops for good");
        }
    }

    void CheckFormats() {
        const auto& formats = script_.Formats();
        for (size_t j = 0; j < formats.size(); ++j) {
            int line = j < lines_.formats.size() ? lines_.formats[j] : 0;
            std::string problem = FormatProblem(formats[j]);
            if (!problem.empty())
                Warn(LintKind::DeadFormat, line, "this format line never matches: " + problem);
        }
    }

    // Why a format line can pick no field, or empty: walked as the matcher walks it.
    static std::string FormatProblem(std::string_view format) {
        // Once set, any later field is the problem to report, since no text is left for it.
        std::string restTaker;  // a field that took the rest of the line
        bool any = false;
        for (size_t f = 0; f < format.size();) {
            if (format[f] != kVariableChar) {
                ++f;
                continue;
            }
            size_t close = format.find(kVariableChar, f + 1);
            // Without a closing "$" no further field can follow.
            if (close == std::string_view::npos) break;
            std::string_view name = format.substr(f + 1, close - f - 1);
            bool field = false;
            for (FormatField k : {FormatField::Name, FormatField::Uid, FormatField::Subject})
                field = field || name == FieldName(k);
            if (!field) {
                // Steps over one character only, as the closing "$" may open a real field: in "$5
                // $UID$" the name "5 " is rejected, and the scan then finds $UID$ from the second
                // "$".
                ++f;
                continue;
            }
            std::string ref = "$" + std::string(name) + "$";
            if (!restTaker.empty())
                return ref + " comes after " + restTaker + ", which takes the rest of the line";
            any = true;
            f = close + 1;
            // A field takes the rest when the format ends after it or an escaped n follows. In
            // "$NAME$\n$UID$", with the escape written as two characters, $NAME$ does so and $UID$
            // is reported.
            bool rest = f >= format.size() ||
                        (format[f] == '\\' && f + 1 < format.size() && format[f + 1] == 'n');
            if (rest) restTaker = ref;
            // Skips the delimiter after the field, two characters if it is an escape. At the end
            // of the format this steps past size(), which ends the loop.
            f += f < format.size() && format[f] == '\\' && f + 1 < format.size() ? 2 : 1;
        }
        if (!any) return "it names none of the fields $NAME$, $UID$ and $SUBJECT$";
        return {};
    }

    const TCompiledScript& script_;
    const TScriptSourceMap& lines_;
    // Maps a state to its position in script_.States(); flow_ and reached_ are indexed by the same
    // number.
    std::unordered_map<const TScriptState*, size_t> number_;
    std::vector<Flow> flow_;
    std::vector<bool> reached_;
    std::vector<TLintWarning> warnings_;
};

}  // namespace

std::vector<TLintWarning> LintScript(const TCompiledScript& script, const TScriptSourceMap& lines) {
    return TLint(script, lines).Run();
}

}  // namespace tarnel
