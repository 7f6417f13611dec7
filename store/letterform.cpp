#include "store/letterform.h"

#include "platform/messagebox.h"

namespace tarnel {
namespace {
constexpr int kWarningCaption = 51;
}

int CorruptMessageOf(LetterForm form) {
    switch (form) {
        case LetterForm::Stream:
            return kCorruptDesktopLetters;
        case LetterForm::Folder:
            return kCorruptFolder;
        case LetterForm::Backup:
            return kCorruptBackup;
    }
    return kCorruptDesktopLetters;
}

void RecordCorrupt(TBinIn& is, LetterForm form, IMessageBox* box) {
    is.SetState(StreamState::Fail);
    if (box)
        ShowResourceMessage(*box, CorruptMessageOf(form), kWarningCaption, MB::IconExclamation);
}

bool ReadRecordFormat(TBinIn& is, LetterForm form, IMessageBox* box) {
    uint8_t format = is.ReadFormatByte();
    if (!is.Good()) return false;
    if (format != kFormatByte) {
        RecordCorrupt(is, form, box);
        return false;
    }
    return true;
}

}  // namespace tarnel
