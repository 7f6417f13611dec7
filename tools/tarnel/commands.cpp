/*
 * Holds the table that ties each subcommand's name to its one-line summary and the function that
 * runs it. A new command needs its function declared in the header and a row here.
 */
#include "tools/tarnel/commands.h"

namespace tarnel::tool {

const std::vector<Command>& Commands() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls get the same table. Each row fills the fields of Command by position:
    // name, summary, function. Swapped name and summary would still compile, as both are plain
    // strings.
    static const std::vector<Command> commands = {
        {"dump", "list any data file of the program in readable form", RunDump},
        {"compile", "compile a script and write its .scc file", RunCompile},
        {"replay", "run a script against a recorded call and show where they part", RunReplay},
        {"receive", "receive files over a serial line (XMODEM, YMODEM, ASCII)", RunReceive},
        {"send", "send files over a serial line (XMODEM, YMODEM, ASCII)", RunSend},
        {"fetch", "fetch mail unattended from the services of the data directory", RunFetch},
        {"deliver", "deliver the Out Box unattended", RunDeliver},
        {"host", "a simulated modem and dial-up mail host on a pseudo-terminal", RunHost},
        {"print", "print a letter of a box to a PDF file", RunPrint},
        {"ports", "list the serial devices, map COM ports to them, test a port", RunPorts},
        {"backup", "back up folders to a .mmb file", RunBackup},
        {"restore", "restore folders from a .mmb file", RunRestore},
        {"export-letters", "write the letters of a box to a text file", RunExportLetters},
        {"import-letter", "make a new letter of a text file", RunImportLetter},
        {"export-addressbook", "write the address book as tab-separated lines",
         RunExportAddressBook},
        {"import-addressbook", "add the entries of a tab-separated file to the address book",
         RunImportAddressBook},
        {"export-mbox", "write a box as an mbox file for other mail programs", RunExportMbox},
        {"demo", "write the demo post office for the simulated host", RunDemo},
    };
    return commands;
}

}  // namespace tarnel::tool
