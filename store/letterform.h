// The three stored forms of a letter and its parts, and what a damaged record says.
//
// Every record of every form opens with the format byte 0x10; strings are long strings, ids
// words (0xFFFF for none).
//
//   Stream form (object streams: the desktop letter file "letters.dat", bundles):
//     TLetter   format; word status; long date; TAddress; long string subject; long string text
//     TAddress  format; pointer to a "TCollTSAddr" (pointers to "TSAddr" frames); word service id
//     TSAddr    format; word linked; linked: word person id, else long string address, name
//   Folder form (folder files, plain records): as the stream form, but TAddress is
//     format; word count; count TSAddr records; word service id
//   Backup form (backup files, plain records): TLetter as above with
//     TAddress  format; long string service name (absent for none); word count; count TSAddr
//     TSAddr    format; word 0; long string address; long string name (a linked entry's person's)
//
// A record whose format byte is not 0x10 puts the stream in its fail state and shows the form's
// message with caption 51 "Warning:": 92 for the stream form, 93 for the folder form, 94 for the
// backup form. A count larger than the bytes left could hold is damage of the same kind.
#pragma once

#include "stream/binstream.h"

namespace tarnel {

class IMessageBox;

enum class LetterForm { Stream, Folder, Backup };

int CorruptMessageOf(LetterForm form);

// Reads a record's format byte. Anything but 0x10 fails the stream and shows the form's message
// (when `box` is given); false then, and the record is not read further.
bool ReadRecordFormat(TBinIn& is, LetterForm form, IMessageBox* box);
// Marks the stream damaged with the form's message (a count past the end, a bad reference).
void RecordCorrupt(TBinIn& is, LetterForm form, IMessageBox* box);

}  // namespace tarnel
