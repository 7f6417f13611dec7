// Protocol codes and result codes of file transfers.
//
// Every engine leaves its outcome in the status object's result code: 0 success, a negative
// code for a failure. The status object turns -901..-933 (except -929) into a caption.
#pragma once

namespace tarnel {

namespace Protocol {
inline constexpr int Xmodem = 0;
inline constexpr int Ymodem = 2;
inline constexpr int Kermit = 5;
inline constexpr int Ascii = 6;
inline constexpr int Zmodem = 7;
}  // namespace Protocol

namespace XferResult {
inline constexpr int Ok = 0;
inline constexpr int UserCancelled = -901;
inline constexpr int FileOpen = -902;
inline constexpr int FileRead = -903;
inline constexpr int FileWrite = -904;
inline constexpr int FileClose = -905;
inline constexpr int Transfer = -906;
inline constexpr int TooManyRetries = -907;
inline constexpr int TooManyErrors = -908;
inline constexpr int Timeout = -909;
inline constexpr int RxEof = -910;
inline constexpr int TxEof = -911;
inline constexpr int EndOfTransfer = -912;
inline constexpr int Sync = -913;
inline constexpr int RemoteCancelled = -914;
inline constexpr int InitNotAcked = -915;
inline constexpr int PacketNaked = -916;
inline constexpr int PreviousPacket = -917;
inline constexpr int PacketIntegrity = -918;
inline constexpr int FileHeader = -919;
inline constexpr int NoMemory = -920;
inline constexpr int InternalLogic = -921;
inline constexpr int CantNak = -922;
inline constexpr int CantAck = -923;
inline constexpr int CantPutChar = -924;
inline constexpr int CantPutBuffer = -925;
inline constexpr int NoFilename = -926;
inline constexpr int NoFileEngine = -927;
inline constexpr int Protocol = -928;
inline constexpr int CantGetChar = -930;
inline constexpr int General = -931;
inline constexpr int SentNoFiles = -932;
// Kermit: the peer's packets carry a parity bit, and it will not quote the eighth bit that a
// binary file needs.
inline constexpr int Parity = -933;
inline constexpr int Last = Parity;  // the lowest code with a caption
}  // namespace XferResult

}  // namespace tarnel
