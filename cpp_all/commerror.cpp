/*
 * Turns driver codes into the link's own codes. The mapping cannot be reversed: BadId, NotOpen and
 * Hardware all become NotAvailable. A code not listed becomes Failed, so an unknown driver answer
 * is not mistaken for success.
 */
#include "cpp_all/commerror.h"

#include "platform/comm.h"

namespace tarnel {

int16_t CommError::FromDriver(int code) {
    switch (code) {
        case 0:
            return Ok;
        case TComm::BadId:
            return NotAvailable;
        case TComm::AlreadyOpen:
            return InUse;
        case TComm::NotOpen:
            return NotAvailable;
        case TComm::NoMemory:
            return NoMemory;
        case TComm::DefaultParams:
            return BadTxFlow;
        case TComm::Hardware:
            return NotAvailable;
        case TComm::ByteSize:
            return BadDataBits;
        case TComm::BaudRate:
            return BadBaud;
        default:
            return Failed;
    }
}

}  // namespace tarnel
