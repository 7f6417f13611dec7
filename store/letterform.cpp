/*
 * Reports damage in a stored record in two ways at once: the stream is put in its fail state and,
 * when a box is given, the warning for that stored form is shown.
 */
#include "store/letterform.h"

#include "platform/messagebox.h"
#include "platform/stringids.h"

namespace tarnel {
namespace {}

int CorruptMessageOf(LetterForm form) {
    switch (form) {
        case LetterForm::Stream:
            return StringId::CorruptDesktopLetters;
        case LetterForm::Folder:
            return StringId::CorruptFolder;
        case LetterForm::Backup:
            return StringId::CorruptBackup;
    }
    return StringId::CorruptDesktopLetters;
}

void RecordCorrupt(TBinIn& is, LetterForm form, IMessageBox* box) {
    is.SetState(StreamState::Fail);
    if (box)
        ShowResourceMessage(*box, CorruptMessageOf(form), StringId::WarningCaption,
                            MB::IconExclamation);
}

bool ReadRecordFormat(TBinIn& is, LetterForm form, IMessageBox* box) {
    uint8_t format = is.ReadFormatByte();
    // A stream that has already failed, or fails on this read, returns false without a message.
    if (!is.Good()) return false;
    if (format != kFormatByte) {
        RecordCorrupt(is, form, box);
        return false;
    }
    return true;
}

}  // namespace tarnel
