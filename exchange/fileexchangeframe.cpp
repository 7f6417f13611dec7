#include "exchange/fileexchangeframe.h"

#include "exchange/modemview.h"
#include "store/letter.h"

namespace tarnel {

TFileExchangeFrame::TFileExchangeFrame(const std::string& dataDirectory, const TMailRefs& refs,
                                       IMessageBox* box)
    : inBox_(kInBoxName, TLetterFile::PathIn(dataDirectory, kInBoxFile), refs, box),
      outBox_(kOutBoxName, TLetterFile::PathIn(dataDirectory, kOutBoxFile), refs, box),
      desktop_(TLetterFile::PathIn(dataDirectory, "letters.dat"), refs, box) {}

void TFileExchangeFrame::Load() {
    inBox_.ReadAll();
    outBox_.ReadAll();
    desktop_.Load();
}

bool TFileExchangeFrame::AddToInBox(std::unique_ptr<TLetter>& letter) {
    return inBox_.Add(letter) >= 0;
}

bool TFileExchangeFrame::AddToOutBox(std::unique_ptr<TLetter>& letter) {
    return outBox_.Add(letter) >= 0;
}

bool TFileExchangeFrame::AddToDesktop(std::unique_ptr<TLetter>& letter) {
    TLetter* raw = letter.get();
    desktop_.Add(std::move(letter));
    if (desktop_.SaveFile() == 0) return true;
    letter = desktop_.Take(*raw);
    return false;
}

std::unique_ptr<IModemView> TFileExchangeFrame::MakeCallView(std::string_view caption) {
    if (viewFactory_) return viewFactory_(caption);
    return std::make_unique<TNullModemView>();
}

}  // namespace tarnel
