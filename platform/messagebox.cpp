/*
 * Turns string ids, styles and error codes into calls of an IMessageBox. The Show functions here
 * prepare a text and hand it to ShowText, which beeps, cuts text and caption to their limits and
 * shows the box. DefaultAnswer supplies the reply for boxes that cannot ask, and
 * FileErrorFromErrno supplies codes that ShowFileError can explain.
 */
#include "platform/messagebox.h"

#include <cerrno>
#include <cstdio>

#include "platform/stringids.h"
#include "platform/strings.h"

namespace tarnel {
namespace {
constexpr size_t kMessageMax = 255;
constexpr size_t kComposedMax = 1023;
constexpr size_t kCaptionMax = 63;

std::string_view Cut(std::string_view s, size_t max) {
    return s.substr(0, std::min(s.size(), max));
}

MsgResult ShowText(IMessageBox& box, std::string_view text, int captionId, unsigned style,
                   size_t max = kMessageMax) {
    // Show returns only with an answer, so the beep has to come before it.
    box.Beep(BeepFor(style));
    return box.Show(Cut(text, max), Cut(LoadString(captionId), kCaptionMax), style);
}

}  // namespace

MsgResult ShowComposedMessage(IMessageBox& box, std::string_view text, int captionId,
                              unsigned style) {
    return ShowText(box, text, captionId, style, kComposedMax);
}

BeepKind BeepFor(unsigned style) {
    unsigned icon = style & MB::IconMask;
    // The exclamation value 0x30 contains the question bit 0x20, so it is compared in full and
    // tested first. 0x10 alone and 0x40 give no beep.
    if ((icon & MB::IconExclamation) == MB::IconExclamation) return BeepKind::Exclamation;
    if (icon & MB::IconQuestion) return BeepKind::Question;
    return BeepKind::None;
}

MsgResult DefaultAnswer(unsigned style) {
    switch (style & MB::ButtonMask) {
        case MB::AbortRetryIgnore:
            return MsgResult::Abort;
        case MB::YesNoCancel:
        case MB::YesNo:
            return MsgResult::Yes;
        case MB::RetryCancel:
            return MsgResult::Retry;
        default:
            return MsgResult::Ok;
    }
}

MsgResult ShowResourceMessage(IMessageBox& box, int messageId, int captionId, unsigned style) {
    return ShowText(box, LoadString(messageId), captionId, style);
}

MsgResult ShowResourceMessage(IMessageBox& box, int messageId, int captionId, unsigned style,
                              std::string_view arg) {
    // The message is cut before the argument goes in, and ShowText cuts the filled text again, so
    // a long argument cannot push the result past 255 bytes.
    return ShowText(box, FormatString(Cut(LoadString(messageId), kMessageMax), arg), captionId,
                    style);
}

MsgResult ShowResourceMessage(IMessageBox& box, int messageId, int captionId, unsigned style,
                              long arg) {
    return ShowText(box, FormatString(Cut(LoadString(messageId), kMessageMax), arg), captionId,
                    style);
}

MsgResult ShowFileError(IMessageBox& box, int errorCode, std::string_view fileName) {
    std::string_view reason = LoadString(errorCode);
    // The error code serves directly as a string id, but ids from 36 to 79 hold other texts, such
    // as the format used below. An emptied reason then falls back to the internal error text.
    if (errorCode >= 36 && errorCode <= 79) reason = {};
    if (reason.empty()) reason = LoadString(StringId::InternalError);
    std::string text = FormatString(LoadString(StringId::CannotWriteFile), {fileName, reason});
    return ShowText(box, text, StringId::ErrorCaption, MB::IconExclamation | MB::OkCancel);
}

int FileErrorFromErrno(int err) {
    // Several causes may share a code: a full disk, an exceeded quota and an I/O error all give
    // 29. Values not listed give 31.
    switch (err) {
        case ENOENT:
            return 2;
        case ENOTDIR:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
            return 5;
        case ENOMEM:
            return 8;
        case EROFS:
            return 19;
        case ENOSPC:
        case EDQUOT:
        case EIO:
            return 29;
        case EEXIST:
            return 80;
        default:
            return 31;
    }
}

MsgResult TStderrMessageBox::Show(std::string_view text, std::string_view caption, unsigned style) {
    std::string line(caption);
    if (!line.empty()) line += ' ';
    for (char c : text)
        line += (c == '\r' || c == '\n') ? ' ' : c;
    // Collapse the doubled blank that a CR LF leaves behind.
    std::string out;
    // "A\r\nB" has become "A  B" by now and leaves here as "A B". Runs of blanks that were in the
    // text itself shrink too.
    for (char c : line)
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    std::fprintf(stderr, "%s\n", out.c_str());
    return DefaultAnswer(style);
}

}  // namespace tarnel
