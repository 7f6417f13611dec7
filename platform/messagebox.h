// Message boxes: how the core reaches the user.
//
// Everything a user sees is a box with a text and a caption from the string table, shown through
// ShowResourceMessage. The core only knows the IMessageBox interface; the program shows Qt message
// boxes, `tarnel` prints "Caption Text" lines on standard error, unattended calls show nothing, and
// tests use a recorder with scripted answers. Style bits and answers keep the classic values so
// that they can be stored and compared.
#pragma once

#include <string>
#include <string_view>

namespace tarnel {

// Buttons (low nibble) and icons (next nibble) of a message box.
namespace MB {
inline constexpr unsigned Ok = 0x00;
inline constexpr unsigned OkCancel = 0x01;
inline constexpr unsigned AbortRetryIgnore = 0x02;
inline constexpr unsigned YesNoCancel = 0x03;
inline constexpr unsigned YesNo = 0x04;
inline constexpr unsigned RetryCancel = 0x05;
inline constexpr unsigned IconHand = 0x10;
inline constexpr unsigned IconStop = IconHand;
inline constexpr unsigned IconQuestion = 0x20;
inline constexpr unsigned IconExclamation = 0x30;
inline constexpr unsigned IconAsterisk = 0x40;
inline constexpr unsigned IconInformation = IconAsterisk;
inline constexpr unsigned IconMask = 0xF0;
inline constexpr unsigned ButtonMask = 0x0F;
}  // namespace MB

// The button a box was closed with.
enum class MsgResult : int {
    Ok = 1,
    Cancel = 2,
    Abort = 3,
    Retry = 4,
    Ignore = 5,
    Yes = 6,
    No = 7
};

// The sound before a box: the exclamation beep when the style has both icon bits of 0x30, the
// question beep for 0x20, none otherwise.
enum class BeepKind { None, Exclamation, Question, Simple };
BeepKind BeepFor(unsigned style);

class IMessageBox {
  public:
    virtual ~IMessageBox() = default;
    // Shows one box and returns the button pressed. An implementation that cannot ask (unattended,
    // standard error) returns the default answer of the buttons: Ok, Cancel for OkCancel... see
    // DefaultAnswer.
    virtual MsgResult Show(std::string_view text, std::string_view caption, unsigned style) = 0;
    virtual void Beep(BeepKind kind) = 0;
};

// The answer of a box that nobody can answer: the first button (Ok, Abort, Yes, Retry).
MsgResult DefaultAnswer(unsigned style);

// Loads message and caption from the string table (message cut to 255 bytes, caption to 63),
// beeps as BeepFor(style) says and shows the box. `arg`, when given, replaces the first "%s" or
// "%d" of the message text (printf-style; only one argument is ever needed).
MsgResult ShowResourceMessage(IMessageBox& box, int messageId, int captionId, unsigned style);
MsgResult ShowResourceMessage(IMessageBox& box, int messageId, int captionId, unsigned style,
                              std::string_view arg);
MsgResult ShowResourceMessage(IMessageBox& box, int messageId, int captionId, unsigned style,
                              long arg);

// A message composed by the caller from string-table texts and details such as a device name
// (cut to 1023 bytes), with the caption of `captionId`; beeps as BeepFor(style) says.
MsgResult ShowComposedMessage(IMessageBox& box, std::string_view text, int captionId,
                              unsigned style);

// The file-system error box: string 40 "Cannot write to file '%s':\r\n%s" with the file name and
// the text of `errorCode` (codes without their own text, and 36 to 79, give string 1), caption 49,
// exclamation icon with OK and Cancel.
MsgResult ShowFileError(IMessageBox& box, int errorCode, std::string_view fileName);

// Maps an errno value to the file-system error code whose text fits best (2 file not found,
// 3 path not found, 5 access denied, 8 out of memory, 19 write-protected, 29 write fault,
// 80 file exists, 82 cannot create directory...).
int FileErrorFromErrno(int err);

// Shows nothing and answers with DefaultAnswer; the beep is dropped too. For unattended runs.
class TSilentMessageBox final : public IMessageBox {
  public:
    MsgResult Show(std::string_view, std::string_view, unsigned style) override {
        return DefaultAnswer(style);
    }
    void Beep(BeepKind) override {}
};

// Prints "Caption Text" on standard error (line ends inside the text become spaces) and answers
// with DefaultAnswer. For the command-line tool.
class TStderrMessageBox final : public IMessageBox {
  public:
    MsgResult Show(std::string_view text, std::string_view caption, unsigned style) override;
    void Beep(BeepKind) override {}
};

}  // namespace tarnel
