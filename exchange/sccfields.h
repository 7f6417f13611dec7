// Field encodings shared by the records of ".scc" files.
//
// An optional text is a word 1 followed by a short string, or a word 0 when there is none; any
// other flag value means a damaged file. The readers put the stream in the bad state on damage and
// return an empty value; callers stop reading once the stream is no longer good.
#pragma once

#include <optional>
#include <string>

#include "exchange/scriptlanguage.h"
#include "stream/binstream.h"

namespace tarnel {

inline void WriteOptionalText(TBinOut& os, const std::optional<std::string>& text) {
    os.WriteWord(text ? 1 : 0);
    if (text) os.WriteShortString(*text);
}

// Reads the presence flag alone: true for 1, false for 0 (and for damage, which sets bad).
inline bool ReadPresence(TBinIn& is) {
    uint16_t flag = is.ReadWord();
    if (flag > 1) is.SetState(StreamState::Bad);
    return flag == 1 && is.Good();
}

inline std::optional<std::string> ReadOptionalText(TBinIn& is) {
    if (!ReadPresence(is)) return std::nullopt;
    std::string text = is.ReadShortString();
    if (!is.Good()) return std::nullopt;
    return text;
}

// A 16-bit field that must lie in [low, high]; anything else marks the file as damaged.
inline uint16_t ReadWordIn(TBinIn& is, uint16_t low, uint16_t high) {
    uint16_t v = is.ReadWord();
    if (v < low || v > high) is.SetState(StreamState::Bad);
    return v;
}

// A state name: a short string of at most kStateNameMax characters (the compiler cuts longer
// names, so a longer one was not written by it).
inline std::string ReadStateName(TBinIn& is) {
    std::string name = is.ReadShortString();
    if (name.size() > kStateNameMax) is.SetState(StreamState::Bad);
    return name;
}

}  // namespace tarnel
