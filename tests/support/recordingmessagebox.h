// A message box for tests: records every box (text, caption, style) and every beep, and answers
// from a queue of scripted answers (DefaultAnswer when the queue is empty).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/messagebox.h"

namespace tarnel::test {

class TRecordingMessageBox final : public IMessageBox {
  public:
    struct Shown {
        std::string text;
        std::string caption;
        unsigned style;
    };

    MsgResult Show(std::string_view text, std::string_view caption, unsigned style) override {
        shown.push_back({std::string(text), std::string(caption), style});
        if (answers.empty()) return DefaultAnswer(style);
        MsgResult r = answers.front();
        answers.pop_front();
        return r;
    }
    void Beep(BeepKind kind) override { beeps.push_back(kind); }

    std::vector<Shown> shown;
    std::vector<BeepKind> beeps;
    std::deque<MsgResult> answers;
};

}  // namespace tarnel::test
