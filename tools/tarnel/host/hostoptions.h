// The settings of one run of the simulated host: who may log in, where its mail lives, and the
// faults it plays. They come from the command line and, with --config, from a small file of
// "key = value" lines (the same names as the long options, without the dashes); the command line
// wins over the file.
#pragma once

#include <string>

namespace tarnel::tool {

struct THostOptions {
    std::string link;           // stable symlink to the pty's slave device, if any
    std::string listen;         // serve over TCP on this loopback ADDRESS:PORT instead of a pty
    bool telnet = false;        // with listen: speak telnet on the connection
    std::string user = "demo";  // the login name the host accepts
    std::string password = "demo";
    std::string mailbox = ".";       // letters handed out, one file each, in name order
    std::string delivered = ".";     // where letters sent to the host are stored
    std::string marker = "--- end";  // end-marker line of a text capture or text upload
    long speed = 0;                  // line speed in bit/s; 0 sends as fast as the pty takes it
    int guardMs = 1000;              // "+++" escape guard time
    int busyDials = 0;               // the first N dials answer BUSY
    bool noDialtone = false;
    bool noAnswer = false;
    long dropAfter = 0;         // drop carrier after N bytes sent while connected (0: never)
    long dropInTransfer = 0;    // drop carrier after N bytes of a file transfer (0: never)
    long garbageEvery = 0;      // inject a stray byte after every N bytes sent while connected
    bool keep = false;          // hand the mailbox letters out again on every call
    bool silent = false;        // a host that never prompts
    long flood = 0;             // N bytes of noise without a line end before the banner
    bool hangupCloses = false;  // a carrier drop closes the pty (the caller's DCD goes off)
};

// Parses the options; answers 0 to go on, -1 after --help (printed on standard output) or 2
// after a usage error (reported on standard error).
int ParseHostOptions(int argc, char** argv, THostOptions& out);

}  // namespace tarnel::tool
