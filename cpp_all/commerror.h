// The result codes of the serial link: 0 success, negative failures. Every port object keeps the
// code of its last failure; the link's LineStatus reads and clears it.
#pragma once

#include <cstdint>

namespace tarnel::CommError {

inline constexpr int16_t Ok = 0;
inline constexpr int16_t Failed = -801;        // operation failed (general)
inline constexpr int16_t NoChar = -802;        // no character available / time-out
inline constexpr int16_t NotSupported = -803;  // not supported
inline constexpr int16_t QueueFull = -805;     // transmit queue took fewer bytes than offered
inline constexpr int16_t BreakFailed = -827;   // setting or clearing break failed
inline constexpr int16_t NotAvailable = -828;  // port not available (bad name, hardware)
inline constexpr int16_t CloseFailed = -829;   // closing the port failed
inline constexpr int16_t BadRxFlow = -830;     // invalid receive-side flow type
inline constexpr int16_t BadTxFlow = -832;     // invalid send-side flow type, bad defaults, no text
inline constexpr int16_t NoMemory = -836;      // out of memory
inline constexpr int16_t InUse = -838;         // port already in use
inline constexpr int16_t BadBaud = -839;       // baud rate unsupported
inline constexpr int16_t BadParity = -840;     // invalid parity character
inline constexpr int16_t BadStopBits = -841;   // invalid stop bits
inline constexpr int16_t BadDataBits = -842;   // invalid data bits
inline constexpr int16_t Cancelled = -847;     // the user cancelled a transfer

// Translates a driver return code (TComm::BadId ...) into a code of the table above.
int16_t FromDriver(int code);

}  // namespace tarnel::CommError
