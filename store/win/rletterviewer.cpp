/*
 * Adapts the letter viewer to received mail: the first field shows the sender, and the letter's
 * service follows the sender's address-book entry.
 */
#include "store/win/rletterviewer.h"

#include <QLabel>

#include "postoffice/person.h"
#include "store/letter.h"

namespace tarnel {

TRLetterViewer::TRLetterViewer(TLetter* letter) : TLetterViewer(letter) {
    FirstLabel()->setText(QStringLiteral("From:"));
}

std::string TRLetterViewer::FirstText() const {
    return Letter()->SenderText();
}

TCommandList TRLetterViewer::CommandList() const {
    TCommandList list;
    // All of these are listed as enabled, with no test of the letter.
    for (int c : {Cmd::DeleteLetter, Cmd::Forward, Cmd::CreateReply, Cmd::ToFolder, Cmd::EditCc,
                  Cmd::ExportLetter, Cmd::Print, Cmd::GrabAddress})
        list.push_back({uint16_t(c), 1});
    return list;
}

void TRLetterViewer::PersonChanged(ChangeHow how, const TPerson* person) {
    TLetter* letter = Letter();
    if (letter && how == ChangeHow::Changed && person &&
        letter->Addresses().RefersTo(TAddress::kSender, person))
        letter->Addresses().SetService(person->Service());
    // The base runs for every kind of change, and after the service was set, so it already finds
    // the new one in the letter.
    TLetterViewer::PersonChanged(how, person);
}

}  // namespace tarnel
