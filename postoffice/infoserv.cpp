/*
 * Keeps the settings of one mail service valid, turns the line settings into the comm text and
 * back, and stores the service as a versioned record. The tables hold the accepted numbers with
 * their texts, and the setters, the parser and the formatter look values up there. Read takes
 * three record versions and ends with a readable password in memory or with sealed bytes it could
 * not open. Write puts out the newest version only and seals through the vault found in the
 * stream's TMailRefs, so that context must be on the stream first.
 */
#include "postoffice/infoserv.h"

#include <sodium.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>

#include "platform/messagebox.h"
#include "platform/stringids.h"
#include "platform/textcut.h"
#include "postoffice/mailrefs.h"
#include "postoffice/passwordvault.h"

namespace tarnel {
namespace {

constexpr TServTableEntry kBaudTable[] = {
    {110, "110"},
    {300, "300"},
    {600, "600"},
    {1200, "1200"},
    {2400, "2400"},
    {4800, "4800"},
    {9600, "9600"},
    {19200, "19200"},
    {38400, "38400"},
    {57600, "57600"},
    // The fastest rate is written "115000" and stored in a word: 115000 modulo 65536.
    {115000 % 65536, "115000"},
};
// The first letters must stay distinct: CommParams writes just that letter and SetCommParams finds
// the parity by it.
constexpr TServTableEntry kParityTable[] = {
    {0, "None"}, {1, "Odd"}, {2, "Even"}, {3, "Mark"}, {4, "Space"}};
constexpr TServTableEntry kDataBitsTable[] = {{4, "4"}, {5, "5"}, {6, "6"}, {7, "7"}, {8, "8"}};
// The number is an index and not a count: one stop bit is 0, one and a half is 1.
constexpr TServTableEntry kStopBitsTable[] = {{0, "1"}, {1, "1.5"}, {2, "2"}};
constexpr TServTableEntry kPortTable[] = {{0, "COM1"}, {1, "COM2"}, {2, "COM3"}, {3, "COM4"}};
constexpr TServTableEntry kFlowTable[] = {{0, "None"}, {1, "XON/XOFF"}, {2, "RTS/CTS"}};
constexpr TServTableEntry kConnectTable[] = {{0, "Direct"}, {1, "Modem"}};

constexpr int kMaxFlow = 3;  // both flow controls at once
constexpr size_t kCommParamsMax = 32;

// Null means the value is not in the table, so this serves as the validity test as well as the
// text lookup.
const char* TextOf(std::span<const TServTableEntry> table, int value) {
    for (const auto& e : table)
        if (e.value == value) return e.text;
    return nullptr;
}

// clear() alone would leave the bytes in the buffer, and an ordinary memset just before it may be
// optimised away; sodium_memzero is not.
void WipeString(std::string& s) {
    if (!s.empty()) sodium_memzero(s.data(), s.size());
    s.clear();
}

// A cursor over a comm-parameter text with the scanning rules of the classic formatted input:
// numbers and words skip leading white space, a number may carry a sign.
class TScanner {
  public:
    // Only a view is kept, so the text must outlive the scanner. A failed Number or Word may
    // already have skipped white space, so a parse should stop at the first failure.
    explicit TScanner(std::string_view s) : s_(s) {}
    bool Literal(std::string_view lit) {
        // i_ never passes the end, so substr cannot throw; near the end it gives a shorter piece,
        // which does not match.
        if (s_.substr(i_, lit.size()) != lit) return false;
        i_ += lit.size();
        return true;
    }
    bool Number(long long& out) {
        SkipSpace();
        size_t j = i_;
        bool neg = false;
        if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) neg = s_[j++] == '-';
        size_t digits = 0;
        long long v = 0;
        while (j < s_.size() && s_[j] >= '0' && s_[j] <= '9') {
            // Longer than any sensible value: not a number we take.
            if (++digits > 12) return false;
            v = v * 10 + (s_[j++] - '0');
        }
        if (digits == 0) return false;
        // The result and the cursor are set on success only. With at most 12 digits v stays below
        // 10^12, far from overflow.
        out = neg ? -v : v;
        i_ = j;
        return true;
    }
    // Unlike Number and Word this does not skip white space: in "COM1:2400, N,8,1" the blank is
    // taken as the parity and the next comma is then not found.
    bool Char(char& out) {
        if (i_ >= s_.size()) return false;
        out = s_[i_++];
        return true;
    }
    bool Word(std::string& out) {
        SkipSpace();
        size_t j = i_;
        // A word runs to the next white space, commas included, so trailing text such as "1,x"
        // stays in the word and fails the stop-bit comparison.
        while (j < s_.size() && !IsSpace(s_[j]))
            ++j;
        if (j == i_) return false;
        out = std::string(s_.substr(i_, j - i_));
        i_ = j;
        return true;
    }

  private:
    static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    void SkipSpace() {
        while (i_ < s_.size() && IsSpace(s_[i_]))
            ++i_;
    }
    std::string_view s_;
    size_t i_ = 0;
};

// The whole string is taken from the stream before it is cut, so an overlong text does not shift
// the fields after it.
std::string ReadText(TPStreamIn& is, size_t max) {
    std::string s = is.ReadShortString();
    CutToField(s, max);
    return s;
}

}  // namespace

std::span<const TServTableEntry> BaudTable() {
    return kBaudTable;
}
std::span<const TServTableEntry> ParityTable() {
    return kParityTable;
}
std::span<const TServTableEntry> DataBitsTable() {
    return kDataBitsTable;
}
std::span<const TServTableEntry> StopBitsTable() {
    return kStopBitsTable;
}
std::span<const TServTableEntry> PortTable() {
    return kPortTable;
}
std::span<const TServTableEntry> FlowTable() {
    return kFlowTable;
}
std::span<const TServTableEntry> ConnectTable() {
    return kConnectTable;
}

TInfoServ::TInfoServ(std::string_view name) {
    SetName(name);
}

TInfoServ::~TInfoServ() {
    WipeString(password_);
}

void TInfoServ::SetName(std::optional<std::string_view> name) {
    name_ = std::string(CutAtCharBoundary(name.value_or(""), kTextMax));
}

std::string TInfoServ::GetText(int field) const {
    switch (field) {
        case kScriptFile:
            return script_;
        case kName:
            // Goes through GetName, so an open edit shows its edited name here.
            return GetName();
        case kMailAddress:
            return address_;
        case kUsername:
            return user_;
        case kPassword:
            return password_;
        case kYourName:
            return yourName_;
        case kPhone:
            return phone_;
        default:
            return {};
    }
}

void TInfoServ::SetText(int field, std::optional<std::string_view> text) {
    std::string_view t = text.value_or("");
    switch (field) {
        case kScriptFile:
            script_ = std::string(CutAtCharBoundary(t, kScriptMax));
            break;
        case kName:
            // Changes the stored name only; while an edit is open, GetName goes on reporting the
            // edited one.
            SetName(t);
            break;
        case kMailAddress:
            address_ = std::string(CutAtCharBoundary(t, kTextMax));
            break;
        case kUsername:
            user_ = std::string(CutAtCharBoundary(t, kTextMax));
            break;
        case kPassword:
            // Wiped first, because the assignment may release the old buffer with the password
            // still in it.
            WipeString(password_);
            password_ = std::string(CutAtCharBoundary(t, kTextMax));
            // Write prefers a kept seal to password_, so leaving it would store the old password
            // again. Setting an empty text drops it too, and the form change below ends
            // PasswordLost.
            keptSeal_.reset();
            if (form_ == PasswordForm::SealedUnopened) form_ = PasswordForm::Sealed;
            break;
        case kYourName:
            yourName_ = std::string(CutAtCharBoundary(t, kTextMax));
            break;
        case kPhone:
            phone_ = std::string(CutAtCharBoundary(t, kTextMax));
            break;
        default:
            break;
    }
}

int TInfoServ::GetNumber(int field) const {
    switch (field) {
        case kBaud:
            return baud_;
        case kParity:
            return parity_;
        case kDataBits:
            return dataBits_;
        case kStopBits:
            return stopBits_;
        case kFlow:
            return flow_;
        case kConnect:
            return connect_;
        default:
            return 0;
    }
}

void TInfoServ::SetNumber(int field, int value) {
    switch (field) {
        case kBaud:
            // The table value is the word as stored: the fastest rate is set with 49464 (115000 -
            // 65536), and 115000 itself is ignored.
            if (value >= 0 && value <= 0xFFFF && TextOf(kBaudTable, value))
                baud_ = static_cast<uint16_t>(value);
            break;
        case kParity:
            if (TextOf(kParityTable, value)) parity_ = static_cast<int16_t>(value);
            break;
        case kDataBits:
            dataBits_ = static_cast<int16_t>(TextOf(kDataBitsTable, value) ? value : 8);
            break;
        case kStopBits:
            if (TextOf(kStopBitsTable, value)) stopBits_ = static_cast<int16_t>(value);
            break;
        case kFlow:
            // Checked by range and not by table, because 3 is allowed but has no entry in
            // kFlowTable.
            flow_ = static_cast<int16_t>(value >= 0 && value <= kMaxFlow ? value : 0);
            break;
        case kConnect:
            if (TextOf(kConnectTable, value)) connect_ = static_cast<int16_t>(value);
            break;
        default:
            break;
    }
}

void TInfoServ::SetPort(int port) {
    if (TextOf(kPortTable, port)) port_ = static_cast<int16_t>(port);
}

// Port 0, baud 49464, parity 0, data bits 8 and stop index 0 give "COM1:115000,N,8,1", which
// SetCommParams turns back into the same values.
std::string TInfoServ::CommParams() const {
    // Every index is checked: a record from a damaged file may hold anything.
    const char* port = TextOf(kPortTable, port_);
    const char* baud = TextOf(kBaudTable, baud_);
    const char* parity = TextOf(kParityTable, parity_);
    const char* data = TextOf(kDataBitsTable, dataBits_);
    const char* stop = TextOf(kStopBitsTable, stopBits_);
    // Read stores the port word unchecked, so an index outside the table can occur: 6 is shown as
    // COM7.
    std::string portText = port ? port : "COM" + std::to_string(port_ + 1);
    std::string baudText = baud ? baud : std::to_string(baud_);
    std::string out = portText + ":" + baudText + "," + (parity ? parity[0] : 'N') + "," +
                      (data ? data : "8") + "," + (stop ? stop : "1");
    return out;
}

bool TInfoServ::SetCommParams(std::string_view text) {
    if (text.size() > kCommParamsMax) return false;
    TScanner sc(text);
    long long port = 0, baud = 0, data = 0;
    char parity = 0;
    std::string stop;
    if (!sc.Literal("COM") || !sc.Number(port) || !sc.Literal(":") || !sc.Number(baud) ||
        !sc.Literal(",") || !sc.Char(parity) || !sc.Literal(",") || !sc.Number(data) ||
        !sc.Literal(",") || !sc.Word(stop))
        return false;
    if (port < 1 || port > static_cast<long long>(std::size(kPortTable))) return false;
    // The cast to int can wrap: 4294967304 becomes 8, which the table holds. The range is
    // therefore tested on the full value as well.
    if (!TextOf(kDataBitsTable, static_cast<int>(data)) || data < 4 || data > 8) return false;
    int parityIndex = -1;
    for (const auto& e : kParityTable)
        if (e.text[0] == parity) parityIndex = e.value;
    if (parityIndex < 0) return false;
    int stopIndex = -1;
    for (const auto& e : kStopBitsTable)
        if (stop == e.text) stopIndex = e.value;
    if (stopIndex < 0) return false;
    // Reduced to a word as in the table: 115000 becomes 49464. By the same rule 67936 is taken as
    // 2400.
    auto baudWord = static_cast<uint16_t>(static_cast<unsigned long long>(baud) & 0xFFFF);
    if (!TextOf(kBaudTable, baudWord)) return false;

    // Nothing is assigned until every item has passed, so a refused text leaves all settings as
    // they were.
    dataBits_ = static_cast<int16_t>(data);
    stopBits_ = static_cast<int16_t>(stopIndex);
    baud_ = baudWord;
    port_ = static_cast<int16_t>(port - 1);
    parity_ = static_cast<int16_t>(parityIndex);
    return true;
}

bool TInfoServ::IsUsable(const std::string& dataDir) const {
    // A sealed password that did not open leaves password_ empty, so such a service is unusable
    // until a new password is set.
    if (name_.empty() || address_.empty() || user_.empty() || password_.empty() || script_.empty())
        return false;
    if (phone_.empty() && ConnectKind() == Connect::Modem) return false;
    // With both separators and the two directory names refused, the joined path names an entry of
    // dataDir itself.
    if (script_.find('/') != std::string::npos || script_.find('\\') != std::string::npos ||
        script_ == "." || script_ == "..")
        return false;
    struct stat st;
    // An empty dataDir means the current directory; without the "." the path would start at the
    // root.
    std::string path = (dataDir.empty() ? std::string(".") : dataDir) + "/" + script_;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string TInfoServ::DiagnosticText() const {
    std::string out;
    auto line = [&out](const char* key, const std::string& value) {
        out += key;
        out += ": ";
        out += value;
        out += '\n';
    };
    line("name", name_);
    line("mail address", address_);
    line("username", user_);
    line("phone", phone_);
    line("script file", script_);
    line("your name", yourName_);
    line("comm params", CommParams());
    line("flow", std::to_string(flow_));
    line("connect", std::to_string(connect_));
    return out;
}

// Uses name_ alone, as operator== does, so equal services hash alike. An open edit does not change
// the hash, but SetName does.
size_t TInfoServ::Hash() const {
    return std::hash<std::string>{}(name_);
}

void TInfoServ::Write(TPStreamOut& os) const {
    std::string stored;
    // Bytes that could not be opened go back as they were read, which needs no vault. An empty
    // password is stored as an empty string and needs none either.
    if (keptSeal_) {
        stored = *keptSeal_;
    } else if (!password_.empty()) {
        TPasswordVault* vault = TMailRefs::Of(os.Context()).vault;
        std::optional<std::string> sealed = vault ? vault->Seal(password_) : std::nullopt;
        // Sealing comes before the first byte is written, so a missing vault or a failed Seal
        // leaves no partial record on the stream.
        if (!sealed) {
            os.SetState(StreamState::Fail);
            return;
        }
        stored = std::move(*sealed);
    }
    // The two halves of the version byte, 1 and 2, stand for 0x12. The fields that follow must
    // keep the order in which Read takes them.
    os.WriteFormatByte(1, kVersionSealed & 0x0F);
    os.WriteShortString(script_);
    // The stored name and not GetName: an edit that is still open is not saved.
    os.WriteShortString(name_);
    os.WriteShortString(address_);
    os.WriteShortString(user_);
    os.WriteShortString(stored);
    os.WriteShortString(yourName_);
    os.WriteShortString(phone_);
    os.WriteWord(baud_);
    os.WriteWord(static_cast<uint16_t>(parity_));
    os.WriteWord(static_cast<uint16_t>(dataBits_));
    os.WriteWord(static_cast<uint16_t>(stopBits_));
    os.WriteWord(static_cast<uint16_t>(port_));
    os.WriteWord(static_cast<uint16_t>(flow_));
    os.WriteWord(static_cast<uint16_t>(connect_));
}

void TInfoServ::Read(TPStreamIn& is) {
    uint8_t version = is.ReadFormatByte();
    // Leaves before any field is touched, so a stream that has already failed does not alter the
    // service.
    if (!is.Good()) return;
    if (version != kVersionPlain && version != kVersionNegated && version != kVersionSealed) {
        is.SetState(StreamState::Fail);
        if (IMessageBox* box = is.Box())
            ShowResourceMessage(*box, StringId::CorruptPostOffice, StringId::WarningCaption,
                                MB::IconExclamation);
        return;
    }
    script_ = ReadText(is, kScriptMax);
    name_ = ReadText(is, kTextMax);
    address_ = ReadText(is, kTextMax);
    user_ = ReadText(is, kTextMax);
    // Not cut to kTextMax like the other texts: sealing adds 40 bytes, so a 39-byte password takes
    // 79, and a shortened seal would no longer open.
    std::string stored = is.ReadShortString();
    yourName_ = ReadText(is, kTextMax);
    phone_ = ReadText(is, kTextMax);
    // SetNumber ignores an unknown baud, so the default has to be in place first; otherwise an
    // earlier value of this object would remain.
    baud_ = kDefaultBaud;
    SetNumber(kBaud, is.ReadWord());
    SetNumber(kParity, static_cast<int16_t>(is.ReadWord()));
    SetNumber(kDataBits, static_cast<int16_t>(is.ReadWord()));
    SetNumber(kStopBits, static_cast<int16_t>(is.ReadWord()));
    port_ = static_cast<int16_t>(is.ReadWord());
    SetNumber(kFlow, static_cast<int16_t>(is.ReadWord()));
    // The oldest form has no connect word, and reading one would take bytes of whatever follows
    // the record. Modem also stays when a newer record holds an unknown value.
    connect_ = static_cast<int16_t>(Connect::Modem);
    if (version != kVersionPlain) SetNumber(kConnect, static_cast<int16_t>(is.ReadWord()));

    // Clears what an earlier Read or SetText left; an old kept seal would otherwise win over the
    // new password in Write.
    WipeString(password_);
    keptSeal_.reset();
    switch (version) {
        case kVersionPlain:
            form_ = PasswordForm::Plain;
            password_ = std::move(stored);
            break;
        case kVersionNegated:
            form_ = PasswordForm::Negated;
            for (char& c : stored)
                c = static_cast<char>(-static_cast<unsigned char>(c));
            password_ = std::move(stored);
            break;
        default: {
            form_ = PasswordForm::Sealed;
            // An empty text was never sealed, so the form stays Sealed and the password does not
            // count as lost.
            if (stored.empty()) break;
            TPasswordVault* vault = TMailRefs::Of(is.Context()).vault;
            std::optional<std::string> opened = vault ? vault->Open(stored) : std::nullopt;
            if (opened) {
                password_ = std::move(*opened);
            } else {
                // Reached without a vault as well as after a failed Open; in both cases Write can
                // still return the same bytes.
                form_ = PasswordForm::SealedUnopened;
                keptSeal_ = std::move(stored);
            }
            break;
        }
    }
    WipeString(stored);
    // The password ends at its terminating zero in every form.
    if (size_t nul = password_.find('\0'); nul != std::string::npos) password_.resize(nul);
    // The field limit applies to the readable password, so the cut has to wait until the text is
    // decoded.
    CutToField(password_, kTextMax);
}

}  // namespace tarnel
