// One command of a script state, run in source order when the state is entered.
//
// Fields by command type (ScriptCommandType; the others stay at their defaults: 0, none, -1):
//   Transmit   variable (ScriptVariable, None for literal text); text: the literal, or the
//              variable token as written ("$PASSWORD"); number1: the limiter, -1 without one.
//              A Control line compiles to a Transmit of its one control character.
//   CreateCC   number1: how many CC addresses at most, number2: the size limit (0 or less: no
//              limit); text: the delimiter, one or two characters.
//   Caption    text: what follows the service name in the window caption.
//   Confirm    confirmWhat (LetterSent, LetterReceived); successful: 1 or 0.
//   If         condition (IfCondition); text: the target state's name; Target() the state once
//              TCompiledScript::Resolve has linked it (null before, and never stored).
//   Cr, NewLetter, Dial, Hangup, Exit, NextIndex, ClearIndex, Break: no arguments.
// The interpreter runs a command through these fields; this class holds no run-time state.
//
// ".scc" record: words type, variable, confirmWhat, condition, successful, number1, number2;
// then word 1 and the text as a short string, or word 0. Read puts the stream in the bad state
// for a record no compile could have written (unknown type, a field out of its table, an If
// without its target name, a CreateCC delimiter that is not one or two characters), so the
// interpreter never meets a number outside the tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "exchange/scriptlanguage.h"
#include "stream/pstream.h"

namespace tarnel {

class TScriptState;

class TScriptCommand final : public TPersistent {
  public:
    static constexpr std::string_view kStreamableName = "TScriptCommand";
    // The fewest bytes a record takes in a ".scc" file.
    static constexpr size_t kMinRecordSize = 7 * 2 + 2;

    TScriptCommand() = default;
    explicit TScriptCommand(ScriptCommandType type) : type_(type) {}

    ScriptCommandType Type() const { return type_; }
    ScriptVariable Variable() const { return variable_; }
    ConfirmWhat Confirm() const { return confirmWhat_; }
    IfCondition Condition() const { return condition_; }
    bool Successful() const { return successful_ != 0; }
    const std::optional<std::string>& Text() const { return text_; }
    int16_t Number1() const { return number1_; }
    int16_t Number2() const { return number2_; }
    TScriptState* Target() const { return target_; }

    void SetType(ScriptCommandType t) { type_ = t; }
    void SetVariable(ScriptVariable v) { variable_ = v; }
    void SetConfirm(ConfirmWhat w) { confirmWhat_ = w; }
    void SetCondition(IfCondition c) { condition_ = c; }
    void SetSuccessful(bool s) { successful_ = s ? 1 : 0; }
    void SetText(std::optional<std::string> t) { text_ = std::move(t); }
    void SetNumber1(int16_t n) { number1_ = n; }
    void SetNumber2(int16_t n) { number2_ = n; }
    void SetTarget(TScriptState* s) { target_ = s; }

    bool operator==(const TScriptCommand& o) const {
        return type_ == o.type_ && variable_ == o.variable_ && confirmWhat_ == o.confirmWhat_ &&
               condition_ == o.condition_ && successful_ == o.successful_ && text_ == o.text_ &&
               number1_ == o.number1_ && number2_ == o.number2_;
    }

    std::string StreamableName() const override { return std::string(kStreamableName); }
    void Write(TPStreamOut& os) const override;
    void Read(TPStreamIn& is) override;

  private:
    bool IsWellFormed() const;

    ScriptCommandType type_ = ScriptCommandType::Invalid;
    ScriptVariable variable_ = ScriptVariable::None;
    ConfirmWhat confirmWhat_ = ConfirmWhat::None;
    IfCondition condition_ = IfCondition::None;
    uint16_t successful_ = 0;
    std::optional<std::string> text_;
    int16_t number1_ = -1;
    int16_t number2_ = -1;
    TScriptState* target_ = nullptr;
};

}  // namespace tarnel
