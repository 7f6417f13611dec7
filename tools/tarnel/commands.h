// The subcommands of `tarnel`. Each is a function taking its own argc/argv (argv[0] is the
// command's name) and returning the exit status: 0 success, 1 a failure it reported on standard
// error, 2 bad usage, 3 (kExitInUse) the data directory is in use by another writer (the program
// or another command), nothing changed; 4 (kExitDamaged) a data file was found damaged: what could
// not be read is kept in a side file next to it, which the line on standard error names. The
// calls (fetch, deliver) add their own: 5 the port is in use, 6 a write failed (a letter kept
// unfiled under a name they print), 7 a transfer failed or a letter was not received.
#pragma once

#include <vector>

namespace tarnel::tool {

inline constexpr int kExitInUse = 3;
inline constexpr int kExitDamaged = 4;
inline constexpr int kExitPortInUse = 5;
inline constexpr int kExitWriteFailed = 6;
inline constexpr int kExitTransferFailed = 7;

struct Command {
    const char* name;
    const char* summary;
    int (*run)(int argc, char** argv);
};

const std::vector<Command>& Commands();

int RunDump(int argc, char** argv);
int RunCompile(int argc, char** argv);
int RunReplay(int argc, char** argv);
int RunFetch(int argc, char** argv);
int RunDeliver(int argc, char** argv);
int RunReceive(int argc, char** argv);
int RunSend(int argc, char** argv);
int RunHost(int argc, char** argv);
int RunDemo(int argc, char** argv);
int RunPrint(int argc, char** argv);
int RunPorts(int argc, char** argv);
int RunBackup(int argc, char** argv);
int RunRestore(int argc, char** argv);
int RunExportLetters(int argc, char** argv);
int RunImportLetter(int argc, char** argv);
int RunExportAddressBook(int argc, char** argv);
int RunImportAddressBook(int argc, char** argv);
int RunExportMbox(int argc, char** argv);

}  // namespace tarnel::tool
