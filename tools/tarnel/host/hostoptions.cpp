/*
 * Fills THostOptions from an optional config file and the command line. ParseHostOptions first
 * reads the files named by --config, then walks the arguments, and both routes end in Apply, which
 * finds the field for a key in small tables. Each later setting overwrites the earlier one, which
 * is why the order of the two passes matters. The first bad setting stops the parsing with a
 * message, and whatever was applied before it stays in the structure.
 */
#include "tools/tarnel/host/hostoptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace tarnel::tool {
namespace {

// Printed on standard output for --help and on standard error after a stray argument. The defaults
// quoted in it are plain text, so they have to be kept in step with THostOptions by hand.
const char kUsage[] =
    "usage: tarnel host [OPTION...]\n\n"
    "A simulated Hayes modem with a small dial-up mail host behind it, on a pseudo-terminal.\n"
    "Point the program (or any terminal) at the device it prints, or at --link PATH.\n\n"
    "The modem: AT, ATZ, AT&F and other &-settings, ATE0/ATE1, ATS...=, ATDT/ATDP/ATD<number>,\n"
    "ATH0, ATO, and the \"+++\" escape with its guard time. Results: OK, CONNECT, BUSY,\n"
    "NO CARRIER, NO DIALTONE, ERROR. Carrier drops when the host hangs up, when the caller\n"
    "hangs up (\"+++\" then ATH0) or when the caller closes the device.\n\n"
    "The host, once connected: \"login: \" and \"password: \" prompts, then the menu line\n"
    "\"Main board\" and the prompt \"Command? \". Commands (one per line):\n"
    "  R      read the next letter as text: \"Press Enter\", then the letter and the\n"
    "         end-marker line (\"No new messages\" when none is left)\n"
    "  D P    download the next letter by protocol P: X (XMODEM), Y (YMODEM), Z (ZMODEM)\n"
    "         or K (Kermit); the host runs sx, sb, sz or gkermit -s on its side of the line\n"
    "  S      send a letter as text: \"To: \", \"Cc: \" and \"Subject: \" prompts, then the\n"
    "         text, ended by the end-marker line. An empty Cc line means no copies; a Cc\n"
    "         line that ends with ',' or ';' is followed by another \"Cc: \" prompt\n"
    "  A P    download every waiting letter in one batch by protocol P: Y, Z or K\n"
    "  U P    upload a letter by protocol P after the same prompts (rx, rb, rz or\n"
    "         gkermit -r on the host's side)\n"
    "  G      goodbye: the host hangs up\n"
    "A letter is handed out once: after its text went out or its download succeeded it\n"
    "moves into the mailbox's .read folder (--keep hands the letters out on every call).\n"
    "Letters sent to the host land in the delivered-mail directory as letterNNNN.txt,\n"
    "headed by the To:, Cc: and Subject: lines given.\n\n"
    "Options:\n"
    "  --link PATH           make PATH a symlink to the pty's slave device (removed at exit)\n"
    "  --listen ADDR:PORT    no modem and no pty: serve the host over TCP on a loopback\n"
    "                        address (port 0 picks a free one; the address is printed);\n"
    "                        a connection is a call, for the program's tcp:// and telnet://\n"
    "                        ports or any telnet client\n"
    "  --telnet              with --listen: speak telnet (binary mode, 0xFF doubling)\n"
    "  --config FILE         read \"key = value\" lines: user, password, mailbox, delivered,\n"
    "                        marker and any other long option below; '#' starts a comment\n"
    "  --user NAME           login name (default demo)\n"
    "  --password WORD       password (default demo)\n"
    "  --mailbox DIR         letters to hand out (default .)\n"
    "  --delivered DIR       where letters sent to the host go (default .)\n"
    "  --marker TEXT         end-marker line of text transfers (default \"--- end\")\n"
    "  --keep                leave handed-out letters in the mailbox for the next call\n"
    "  --guard-ms N          \"+++\" guard time in milliseconds (default 1000)\n"
    "Faults:\n"
    "  --speed BPS           pace what the host sends to BPS bit/s (10 bits a byte)\n"
    "  --busy N              answer BUSY to the first N dials\n"
    "  --no-dialtone         answer NO DIALTONE to every dial\n"
    "  --no-answer           nobody answers: NO CARRIER a while after each dial\n"
    "  --drop-after N        drop carrier after N bytes sent while connected\n"
    "  --drop-in-transfer N  drop carrier after N bytes of a file transfer\n"
    "  --garbage-every N     inject a stray byte after every N bytes sent while connected\n"
    "  --silent              the host never prompts (the modem still answers)\n"
    "  --flood N             send N bytes of noise without a line end before the banner\n"
    "  --hangup-closes       when the carrier drops, close the pseudo-terminal too (the\n"
    "                        caller's carrier detect goes off and its reads fail, as when a\n"
    "                        serial line loses DCD) and open a new one behind --link\n"
    "Ctrl-C or SIGTERM ends the host.\n";

// Accepts a whole non-negative decimal number and leaves `out` untouched otherwise: "12" gives 12,
// while "", "12x" and "-5" are refused.
bool ToLong(const std::string& s, long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise make a good number fail.
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end || errno || v < 0) return false;
    out = v;
    return true;
}

// Applies one setting; `value` is empty for the flags. Answers false with a message on a bad one.
bool Apply(const std::string& key, const std::string& value, bool hasValue, THostOptions& o) {
    // Each table pairs a key with a pointer to a member, so a new setting of the same type needs
    // one more row here and no new branch.
    struct Text {
        const char* name;
        std::string THostOptions::*field;
    };
    static const Text texts[] = {
        {"link", &THostOptions::link},       {"listen", &THostOptions::listen},
        {"user", &THostOptions::user},       {"password", &THostOptions::password},
        {"mailbox", &THostOptions::mailbox}, {"delivered", &THostOptions::delivered},
        {"marker", &THostOptions::marker}};
    for (const auto& t : texts)
        if (key == t.name) {
            // A text setting needs a value, though it may be empty. The break leads to the message
            // at the end, since the key is in none of the later tables.
            if (!hasValue) break;
            o.*(t.field) = value;
            return true;
        }
    struct Number {
        const char* name;
        long THostOptions::*field;
    };
    static const Number numbers[] = {{"speed", &THostOptions::speed},
                                     {"drop-after", &THostOptions::dropAfter},
                                     {"drop-in-transfer", &THostOptions::dropInTransfer},
                                     {"garbage-every", &THostOptions::garbageEvery},
                                     {"flood", &THostOptions::flood}};
    long n = 0;
    for (const auto& t : numbers)
        if (key == t.name) {
            // A known key with an unusable number also falls through to the message, so "speed =
            // fast" is reported and the field keeps its old value.
            if (!hasValue || !ToLong(value, n)) break;
            o.*(t.field) = n;
            return true;
        }
    // These two fields are int, not long, so they stay out of the table above. The limit makes the
    // cast lossless: 999999 is accepted and 1000000 is reported as bad.
    if ((key == "busy" || key == "guard-ms") && hasValue && ToLong(value, n) && n < 1000000) {
        (key == "busy" ? o.busyDials : o.guardMs) = static_cast<int>(n);
        return true;
    }
    struct Flag {
        const char* name;
        bool THostOptions::*field;
    };
    // A flag added here must be added to TakesValue too, or the command line would take the next
    // argument as its value.
    static const Flag flags[] = {{"no-dialtone", &THostOptions::noDialtone},
                                 {"no-answer", &THostOptions::noAnswer},
                                 {"silent", &THostOptions::silent},
                                 {"keep", &THostOptions::keep},
                                 {"hangup-closes", &THostOptions::hangupCloses},
                                 {"telnet", &THostOptions::telnet}};
    for (const auto& f : flags)
        if (key == f.name) {
            // A bare "keep" means true, and so do "1", "yes" and "true" in exactly that spelling.
            // Any other value, such as "no", "True" or an empty one, turns the flag off without a
            // message.
            o.*(f.field) = !hasValue || value == "1" || value == "yes" || value == "true";
            return true;
        }
    std::fprintf(stderr, "tarnel host: bad or unknown setting '%s'\n", key.c_str());
    return false;
}

// Unknown keys count as taking a value, so "--foo bar" uses up "bar" before Apply rejects "foo".
bool TakesValue(const std::string& key) {
    return key != "no-dialtone" && key != "no-answer" && key != "silent" &&
           key != "hangup-closes" && key != "telnet" && key != "keep";
}

// Removing the carriage return as well lets a config file with CR LF line ends be read like any
// other.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Stops at the first line that Apply refuses. The key "config" is in none of Apply's tables, so a
// file cannot name another file.
bool ReadConfig(const std::string& path, THostOptions& o) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "tarnel host: cannot read %s\n", path.c_str());
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        // '#' marks a comment just at the start of a line; in "marker = # end" it is part of the
        // value.
        if (line.empty() || line[0] == '#') continue;
        // The first '=' separates key and value, so "marker = a=b" sets the marker to "a=b".
        size_t eq = line.find('=');
        std::string key = Trim(line.substr(0, eq));
        // Whether there was an '=' is passed on separately from the value: "user =" sets an empty
        // name, while "user" alone is an error.
        std::string value = eq == std::string::npos ? std::string() : Trim(line.substr(eq + 1));
        if (!Apply(key, value, eq != std::string::npos, o)) return false;
    }
    return true;
}

}  // namespace

// Because the files are read before anything else, an unreadable one gives 2 even when --help is
// also present. With several --config options the files are read in order, and later ones win.
int ParseHostOptions(int argc, char** argv, THostOptions& out) {
    // The file first, so that the command line overrides it.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--config") == 0 && !ReadConfig(argv[i + 1], out)) return 2;
    // Flags can be switched on here but not off, so one that the file turned on stays on.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return -1;
        }
        // Stray words and single-dash options other than -h end here.
        if (a.rfind("--", 0) != 0) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        std::string key = a.substr(2);
        // The file was read in the first pass, so its name is just skipped.
        if (key == "config") {
            ++i;
            continue;
        }
        // The value is the next argument; "--user=demo" is not split and would be looked up as one
        // key.
        if (TakesValue(key)) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tarnel host: %s needs a value\n", a.c_str());
                return 2;
            }
            // The next argument is taken as it stands, even if it begins with dashes, which lets
            // --marker be given a text like "--- end".
            if (!Apply(key, argv[++i], true, out)) return 2;
        } else if (!Apply(key, {}, false, out)) {
            return 2;
        }
    }
    return 0;
}

}  // namespace tarnel::tool
