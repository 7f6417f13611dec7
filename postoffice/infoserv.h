// A mail service: one dial-up account with its line settings and the script that drives the host.
//
// Texts are byte strings cut to their field (39 bytes, 79 for the script file) at a character
// boundary by every setter and by the reader. Numbers are kept valid by the numbered setters
// (SetNumber): an unknown baud value or an out-of-range parity or stop-bit index is ignored, data
// bits outside 4..8 become 8, flow outside 0..3 becomes 0, connect takes 0 and 1 only.
//
// Fields are also reached by number (the ids of the editor's controls): 130 script file, 131 name,
// 132 mail address, 133 username, 134 password, 135 your name, 136 phone (texts), 137 baud,
// 138 parity, 139 data bits, 140 stop bits, 142 flow, 143 connect (numbers). An unknown number
// reads as "" or 0 and sets nothing.
//
// Stored form ("TInfoServ"): a version byte, the script file, name, mail address, username,
// password, your name and phone as short strings, then baud, parity, data bits, stop bits, port
// and flow as words and the connect word. Versions: 0x10 is the oldest form (plain password, no
// connect word: connect is Modem), 0x11 carries every password byte negated (256 - b), and 0x12,
// the only form written, carries the password sealed under the user's key (empty stays empty; see
// TPasswordVault). Older records are rewritten as 0x12 at the next save. A sealed password that
// does not open under this user's key leaves the service with an empty password; the sealed bytes
// are kept and written back unchanged until a new password is set, so the user who can open them
// loses nothing. Any other version byte is a damaged file (message 90); nothing more of the record
// is read.
//
// The password never leaves this object except through Password()/GetText(134) for the call that
// logs in and the editor; DiagnosticText leaves it out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "stream/pstream.h"

namespace tarnel {

// A value of one of the service's tables and the text the editor and the comm strings show.
struct TServTableEntry {
    int value;
    const char* text;
};
std::span<const TServTableEntry> BaudTable();      // values 110 .. 57600 and 49464 ("115000")
std::span<const TServTableEntry> ParityTable();    // 0 "None" .. 4 "Space"
std::span<const TServTableEntry> DataBitsTable();  // 4 "4" .. 8 "8"
std::span<const TServTableEntry> StopBitsTable();  // 0 "1", 1 "1.5", 2 "2"
std::span<const TServTableEntry> PortTable();      // 0 "COM1" .. 3 "COM4"
std::span<const TServTableEntry> FlowTable();      // 0 "None", 1 "XON/XOFF", 2 "RTS/CTS"
std::span<const TServTableEntry> ConnectTable();   // 0 "Direct", 1 "Modem"

class TInfoServ : public TPersistent {
  public:
    static constexpr const char* kStreamableName = "TInfoServ";
    static constexpr int kClassId = 265;
    static constexpr size_t kTextMax = 39;
    static constexpr size_t kScriptMax = 79;
    static constexpr uint16_t kDefaultBaud = 2400;

    enum Field : int {
        kScriptFile = 130,
        kName = 131,
        kMailAddress = 132,
        kUsername = 133,
        kPassword = 134,
        kYourName = 135,
        kPhone = 136,
        kBaud = 137,
        kParity = 138,
        kDataBits = 139,
        kStopBits = 140,
        kFlow = 142,
        kConnect = 143,
    };
    enum class Connect : int16_t { Direct = 0, Modem = 1 };
    // The record version a service was read from, and so how its password was stored.
    enum class PasswordForm {
        New,            // not read from a file
        Plain,          // version 0x10
        Negated,        // version 0x11
        Sealed,         // version 0x12, opened (or empty)
        SealedUnopened  // version 0x12, not opened: no key given (listings) or not this user's key
    };
    static constexpr uint8_t kVersionPlain = 0x10;
    static constexpr uint8_t kVersionNegated = 0x11;
    static constexpr uint8_t kVersionSealed = 0x12;

    explicit TInfoServ(std::string_view name = {});
    ~TInfoServ() override;
    TInfoServ(const TInfoServ&) = default;
    TInfoServ& operator=(const TInfoServ&) = default;

    // The name; while an edit is open (SetEditName), the edited name.
    std::string GetName() const { return editName_ ? *editName_ : name_; }
    void SetName(std::optional<std::string_view> name);
    // The editor's buffer: while it holds a name, GetName reports it. nullopt ends the edit.
    void SetEditName(std::optional<std::string> name) { editName_ = std::move(name); }

    const std::string& Name() const { return name_; }
    const std::string& ScriptFile() const { return script_; }
    const std::string& MailAddress() const { return address_; }
    const std::string& Username() const { return user_; }
    const std::string& Password() const { return password_; }
    const std::string& YourName() const { return yourName_; }
    const std::string& Phone() const { return phone_; }
    uint16_t Baud() const { return baud_; }
    int16_t Parity() const { return parity_; }
    int16_t DataBits() const { return dataBits_; }
    int16_t StopBits() const { return stopBits_; }
    int16_t Port() const { return port_; }
    int16_t Flow() const { return flow_; }
    Connect ConnectKind() const { return static_cast<Connect>(connect_); }

    std::string GetText(int field) const;
    // nullopt sets the empty text. Setting the password drops a sealed value kept from the file.
    void SetText(int field, std::optional<std::string_view> text);
    int GetNumber(int field) const;
    void SetNumber(int field, int value);
    // Port index 0..3 (COM1..COM4); other values are ignored.
    void SetPort(int port);

    // "COM1:2400,N,8,1": port, baud, parity letter, data bits, stop bits.
    std::string CommParams() const;
    // Parses "COM%d:%d,%c,%d,%s" (at most 32 characters). Fails, changing nothing, unless all five
    // items are there, the port is 1..4, data bits 4..8, the parity letter one of N O E M S, the
    // stop text "1", "1.5" or "2", and the baud (modulo 65536) a table value.
    bool SetCommParams(std::string_view text);

    // Whether the service can make a call: name, mail address, username, password and script
    // file set, a phone number unless the connection is direct, and the script a regular file
    // directly inside `dataDir` (a script name with a directory part is never usable).
    bool IsUsable(const std::string& dataDir) const;

    PasswordForm StoredPasswordForm() const { return form_; }
    // Whether a sealed password could not be opened at the last read.
    bool PasswordLost() const { return form_ == PasswordForm::SealedUnopened; }

    // Every field but the password, one "key: value" per line.
    std::string DiagnosticText() const;

    bool operator==(const TInfoServ& other) const { return name_ == other.name_; }
    size_t Hash() const;

    std::string StreamableName() const override { return kStreamableName; }
    // Needs a TMailRefs with a vault on the stream when there is a password to seal; without one
    // the stream is put in its fail state (a password is never written readable).
    void Write(TPStreamOut& os) const override;
    void Read(TPStreamIn& is) override;

  private:
    std::string name_, address_, user_, password_, yourName_, phone_, script_;
    std::optional<std::string> editName_;
    std::optional<std::string> keptSeal_;  // sealed bytes that did not open here
    uint16_t baud_ = kDefaultBaud;
    int16_t parity_ = 0;
    int16_t dataBits_ = 8;
    int16_t stopBits_ = 0;
    int16_t port_ = 0;
    int16_t flow_ = 0;
    int16_t connect_ = static_cast<int16_t>(Connect::Modem);
    PasswordForm form_ = PasswordForm::New;
};

}  // namespace tarnel
