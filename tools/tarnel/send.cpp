/*
 * Parses the command line for sending, then lets RunTransfer carry out the whole transfer.
 */
#include "tools/tarnel/commands.h"
#include "tools/tarnel/transfer_common.h"

namespace tarnel::tool {

int RunSend(int argc, char** argv) {
    TransferOptions options;
    if (int rc = ParseTransferOptions(argc, argv, false, options); rc != 0) return rc < 0 ? 0 : rc;
    return RunTransfer(options, true);
}

}  // namespace tarnel::tool
