/*
 * Parses the command line for receiving and hands the resulting options to RunTransfer with
 * sending off.
 */
#include "tools/tarnel/commands.h"
#include "tools/tarnel/transfer_common.h"

namespace tarnel::tool {

int RunReceive(int argc, char** argv) {
    TransferOptions options;
    if (int rc = ParseTransferOptions(argc, argv, true, options); rc != 0) return rc < 0 ? 0 : rc;
    return RunTransfer(options, false);
}

}  // namespace tarnel::tool
