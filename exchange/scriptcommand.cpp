/*
 * Stores one script command as seven words and an optional text, and loads it back. The record
 * carries no field tags, so Write and Read must keep the same field order. Read fills the object
 * first and then lets IsWellFormed judge the whole, which catches combinations no single field
 * would show.
 */
#include "exchange/scriptcommand.h"

#include "exchange/sccfields.h"

namespace tarnel {

void TScriptCommand::Write(TPStreamOut& os) const {
    os.WriteWord(static_cast<uint16_t>(type_));
    os.WriteWord(static_cast<uint16_t>(variable_));
    os.WriteWord(static_cast<uint16_t>(confirmWhat_));
    os.WriteWord(static_cast<uint16_t>(condition_));
    os.WriteWord(successful_);
    os.WriteWord(static_cast<uint16_t>(number1_));
    os.WriteWord(static_cast<uint16_t>(number2_));
    WriteOptionalText(os, text_);
}

// The casts accept any word, so after a failure the fields may hold values outside their
// enumerations; check the stream's state before using the command.
void TScriptCommand::Read(TPStreamIn& is) {
    type_ = static_cast<ScriptCommandType>(is.ReadWord());
    variable_ = static_cast<ScriptVariable>(is.ReadWord());
    confirmWhat_ = static_cast<ConfirmWhat>(is.ReadWord());
    condition_ = static_cast<IfCondition>(is.ReadWord());
    successful_ = is.ReadWord();
    number1_ = static_cast<int16_t>(is.ReadWord());
    number2_ = static_cast<int16_t>(is.ReadWord());
    text_ = ReadOptionalText(is);
    // The link is not in the record, and an object read into again must not keep its old one.
    target_ = nullptr;
    if (is.Good() && !IsWellFormed()) is.SetState(StreamState::Bad);
}

// Each upper bound names the last accepted value of its enumeration; a value added behind it is
// refused until the bound is moved.
bool TScriptCommand::IsWellFormed() const {
    if (static_cast<uint16_t>(variable_) > static_cast<uint16_t>(ScriptVariable::Index) ||
        static_cast<uint16_t>(confirmWhat_) > static_cast<uint16_t>(ConfirmWhat::LetterReceived) ||
        static_cast<uint16_t>(condition_) > static_cast<uint16_t>(IfCondition::False) ||
        successful_ > 1)
        return false;
    // The numbers belong to Transmit (a limit of 0 or more) and CreateCC; the others keep -1.
    if (type_ != ScriptCommandType::CreateCC &&
        (number2_ != -1 || (type_ == ScriptCommandType::Transmit ? number1_ < -1 : number1_ != -1)))
        return false;
    // Control ends in the default branch, because the compiler stores such a line as a Transmit.
    switch (type_) {
        case ScriptCommandType::Transmit:
        case ScriptCommandType::Caption:
        case ScriptCommandType::Cr:
        case ScriptCommandType::NewLetter:
        case ScriptCommandType::Dial:
        case ScriptCommandType::Hangup:
        case ScriptCommandType::Exit:
        case ScriptCommandType::NextIndex:
        case ScriptCommandType::ClearIndex:
        case ScriptCommandType::Break:
            return true;
        case ScriptCommandType::CreateCC:
            return text_ && !text_->empty() && text_->size() <= 2;
        case ScriptCommandType::Confirm:
            return confirmWhat_ != ConfirmWhat::None;
        case ScriptCommandType::If:
            return condition_ != IfCondition::None && text_ && text_->size() <= kStateNameMax;
        default:
            return false;
    }
}

}  // namespace tarnel
