/*
 * Converts a window placement to and from eleven 16-bit words, with a format byte ahead of it in
 * the desktop record. Write and Read must keep the same field order, as nothing in the data names
 * the fields.
 */
#include "app/windowplacement.h"

namespace tarnel {

void TWindowPlacement::Write(TBinOut& os) const {
    // Signed values go out as their bit pattern: -1 becomes 0xFFFF, and Read's cast turns it back
    // into -1.
    for (uint16_t w :
         {length, flags, showCmd, uint16_t(minX), uint16_t(minY), uint16_t(maxX), uint16_t(maxY),
          uint16_t(left), uint16_t(top), uint16_t(right), uint16_t(bottom)})
        os.WriteWord(w);
}

void TWindowPlacement::Read(TBinIn& is) {
    length = is.ReadWord();
    flags = is.ReadWord();
    showCmd = is.ReadWord();
    for (int16_t* v : {&minX, &minY, &maxX, &maxY, &left, &top, &right, &bottom})
        *v = int16_t(is.ReadWord());
}

void TWindowPlacement::PrepareRestore() {
    length = kLength;
    flags = kSetMinPosition;
    showCmd = kShowNoActivate;
}

void WritePlacementRecord(TBinOut& os, const TWindowPlacement& p) {
    os.WriteFormatByte();
    p.Write(os);
}

bool ReadPlacementRecord(TBinIn& is, TWindowPlacement& p) {
    if (is.ReadFormatByte() != kFormatByte) {
        is.SetState(StreamState::Fail);
        return false;
    }
    // Filled apart from p, so a record that ends early leaves the caller's placement untouched.
    TWindowPlacement read;
    read.Read(is);
    if (!is.Good()) return false;
    read.PrepareRestore();
    p = read;
    return true;
}

}  // namespace tarnel
