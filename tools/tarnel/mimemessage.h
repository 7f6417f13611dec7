// The messages of `tarnel export-mbox`, built by GMime in a module of their own (tarnel-mime.so),
// which tarnel loads only when export-mbox runs: every other command starts without GMime and the
// libraries it brings in. The module is found next to the tarnel binary (the build tree) or in the
// program's private library directory (an installed tree), never through a search path.
//
// The module's one entry point takes a letter already turned into UTF-8 texts and returns the
// message as GMime writes it (LF line ends), in memory from malloc that the caller frees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {

enum TMimeMailboxKind { kMimeFrom, kMimeTo, kMimeCc };

struct TMimeMailbox {
    int kind;          // a TMimeMailboxKind
    const char* name;  // "" when none
    const char* address;
};

struct TMimeLetter {
    const TMimeMailbox* mailboxes;
    size_t mailboxCount;
    const char* subject;
    int64_t date;  // seconds since 1970, written in local time
    const char* messageId;
    const char* service;  // null: no X-Tarnel-Service header
    const char* body;     // LF line ends
    size_t bodySize;
    const char* charset;  // of the text/plain part
    int base64;           // 1: base64, 0: the best 7-bit encoding
};

// Returns the message and its size, or null when it could not be built.
typedef char* (*TMimeMessageFunction)(const TMimeLetter* letter, size_t* size);
}

namespace tarnel::tool {

inline constexpr const char* kMimeModuleName = "tarnel-mime.so";
inline constexpr const char* kMimeMessageSymbol = "TarnelMimeMessage";

// Loads the module (once); null with `error` set when it cannot be loaded.
TMimeMessageFunction LoadMimeModule(std::string& error);

}  // namespace tarnel::tool
