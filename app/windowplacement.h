// The window placement record kept for every child window in the desktop file.
//
// 22 bytes, all 16-bit little-endian words: length (22), flags, show command, minimised position
// (x, y), maximised position (x, y), normal rectangle (left, top, right, bottom). Writing stores
// the window's live placement; reading checks the version byte that precedes the record in the
// desktop file and then marks the record for a restore that sets the icon position and shows the
// window without activating it.
#pragma once

#include <cstdint>

#include "stream/binstream.h"

namespace tarnel {

struct TWindowPlacement {
    static constexpr uint16_t kLength = 22;
    // Flags.
    static constexpr uint16_t kSetMinPosition = 0x0001;
    static constexpr uint16_t kRestoreToMaximized = 0x0002;
    // Show commands.
    static constexpr uint16_t kShowNormal = 1;
    static constexpr uint16_t kShowMinimized = 2;
    static constexpr uint16_t kShowMaximized = 3;
    static constexpr uint16_t kShowNoActivate = 4;

    uint16_t length = kLength;
    uint16_t flags = 0;
    uint16_t showCmd = kShowNormal;
    int16_t minX = -1, minY = -1;
    int16_t maxX = -1, maxY = -1;
    int16_t left = 0, top = 0, right = 0, bottom = 0;

    void Write(TBinOut& os) const;
    // Reads the 22 bytes as they stand.
    void Read(TBinIn& is);
    // After a read: length 22, the set-minimised-position flag, show without activating.
    void PrepareRestore();

    bool operator==(const TWindowPlacement&) const = default;
};

// The gray window's part of a desktop record: version byte 0x10, then the placement. Reading a
// bad version byte fails the stream and returns false (the caller shows the corrupt-desktop
// message); the placement is then left unchanged.
void WritePlacementRecord(TBinOut& os, const TWindowPlacement& p);
bool ReadPlacementRecord(TBinIn& is, TWindowPlacement& p);

}  // namespace tarnel
