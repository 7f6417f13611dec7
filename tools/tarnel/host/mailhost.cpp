/*
 * Runs one caller's mail session as a state machine fed by raw bytes. FromCaller cuts the input
 * into lines for Line, which acts by state_ and passes menu input to Command; while a transfer
 * program runs, the bytes go to it unchanged instead. The mailbox folder is listed afresh whenever
 * letters are needed, minus those in given_. The owner must call CallUp before feeding input, and
 * TransferDone when the program's output ends, which brings back the menu.
 */
#include "tools/tarnel/host/mailhost.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarnel::tool {
namespace {

namespace fs = std::filesystem;
// Longer lines are cut, not refused: FromCaller drops the extra characters up to the next line
// end.
constexpr size_t kMaxLine = 1024;
constexpr size_t kMaxUpload = 4 * 1024 * 1024;
constexpr size_t kMaxCcLines = 100;

// Puts a CR before each LF that lacks one. It looks at the previous input character, so "a\nb\r\n"
// becomes "a\r\nb\r\n" and an existing pair is not doubled.
std::string Crlf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

// Doubles as the validity test for a protocol character: null means unknown. StartTransfer joins
// the result into a string, so Command must have checked the character first.
const char* ProtocolName(char p) {
    switch (p) {
        case 'X':
            return "XMODEM";
        case 'Y':
            return "YMODEM";
        case 'Z':
            return "ZMODEM";
        case 'K':
            return "Kermit";
    }
    return nullptr;
}

}  // namespace

TMailHost::TMailHost(Sink& sink, const THostOptions& options) : sink_(sink), options_(options) {}

// Ends an earlier session first, so a transfer still running is killed before the state is reused.
// Clearing given_ offers letters again whose download failed in the last call.
void TMailHost::CallUp() {
    CallDown();
    given_.clear();
    tries_ = 0;
    line_.clear();
    if (options_.silent) {
        state_ = State::Silent;
        return;
    }
    state_ = State::Login;
    if (options_.flood > 0) {
        // Printable noise, no line end anywhere: a caller must not wait for one.
        static const char kNoise[] = "#%&*=<>@~^ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::string noise(static_cast<size_t>(options_.flood), ' ');
        // i = 1 picks index 7 ('@'), and i = 13 gives 91 + 1 = 92, which is 0 modulo the 46
        // characters. The - 1 leaves out the terminating NUL.
        for (size_t i = 0; i < noise.size(); ++i)
            noise[i] = kNoise[(i * 7 + i / 13) % (sizeof kNoise - 1)];
        sink_.Send(noise);
    }
    sink_.Send("\r\nTarnel demo host\r\n\r\nlogin: ");
}

// Letters of a killed download are not passed to HandedOut, so their files stay in the mailbox.
void TMailHost::CallDown() {
    if (child_) {
        child_->Kill();
        child_.reset();
        sink_.TransferEnded();
    }
    state_ = State::Idle;
}

void TMailHost::FromCaller(std::string_view data) {
    if (state_ == State::Transfer) {
        if (child_) child_->Write(data);
        return;
    }
    for (char c : data) {
        // Tested for each character because Line may just have ended the session or started a
        // transfer; the rest of this chunk is then dropped, not given to the program.
        if (state_ == State::Idle || state_ == State::Silent || state_ == State::Transfer) return;
        // A CR LF pair counts as one line end. lastWasCr_ outlives the call, so the pair is
        // recognised even when its halves arrive in separate chunks.
        bool crlf = c == '\n' && lastWasCr_;
        lastWasCr_ = c == '\r';
        if (crlf) continue;
        if (c == '\r' || c == '\n') {
            std::string line;
            line.swap(line_);
            Line(line);
        } else if (line_.size() < kMaxLine) {
            line_.push_back(c);
        }
    }
}

void TMailHost::Prompt() {
    state_ = State::Menu;
    sink_.Send("\r\nMain board\r\nCommand? ");
}

void TMailHost::Line(const std::string& line) {
    switch (state_) {
        case State::Login:
            user_ = line;
            state_ = State::Password;
            sink_.Send("\r\npassword: ");
            return;
        case State::Password:
            // Name and password are checked together, so a wrong name gets the same answer as a
            // wrong password. Two failures lead back to the login prompt and the third hangs up.
            if (user_ == options_.user && line == options_.password) {
                std::fprintf(stderr, "tarnel host: %s logged in\n", user_.c_str());
                size_t n = Letters().size();
                sink_.Send("\r\nWelcome, " + user_ + ". " + std::to_string(n) +
                           (n == 1 ? " letter" : " letters") + " waiting.\r\n");
                Prompt();
            } else if (++tries_ >= 3) {
                sink_.Send("\r\nLogin incorrect\r\nGoodbye\r\n");
                sink_.HangUp();
            } else {
                state_ = State::Login;
                sink_.Send("\r\nLogin incorrect\r\nlogin: ");
            }
            return;
        case State::Menu:
            Command(line);
            return;
        case State::PressEnter: {
            // The folder is read again here; if no letter is left since the R command, the path is
            // empty and the menu simply returns.
            std::string path = TakeNext();
            if (!path.empty()) {
                std::ifstream in(path, std::ios::binary);
                std::stringstream text;
                text << in.rdbuf();
                std::string body = Crlf(text.str());
                // The marker must stand on a line of its own, so a body without a final line end
                // gets one.
                if (!body.empty() && body.back() != '\n') body += "\r\n";
                sink_.Send("\r\n" + body + options_.marker + "\r\n");
                HandedOut(path, true);
            }
            Prompt();
            return;
        }
        case State::To:
            to_ = line;
            cc_.clear();
            state_ = State::Cc;
            sink_.Send("\r\nCc: ");
            return;
        case State::Cc: {
            std::string cc = line;
            // Trailing blanks would hide the separator: "ann, " is kept as "ann," and asks for
            // another line, while "bob" moves on to the subject.
            while (!cc.empty() && (cc.back() == ' ' || cc.back() == '\t'))
                cc.pop_back();
            // Lines beyond the limit are dropped, but a trailing separator on them still prompts
            // for more.
            if (!cc.empty() && cc_.size() < kMaxCcLines) cc_.push_back(cc);
            if (!cc.empty() && (cc.back() == ',' || cc.back() == ';')) {
                sink_.Send("\r\nCc: ");
                return;
            }
            state_ = State::Subject;
            sink_.Send("\r\nSubject: ");
            return;
        }
        case State::Subject:
            subject_ = line;
            // The U command left a protocol character here and S left 0, which selects typed text.
            if (uploadProtocol_) return StartTransfer(uploadProtocol_, false);
            state_ = State::TextUpload;
            upload_.clear();
            uploadTooBig_ = false;
            sink_.Send("\r\nSend your letter; end it with the line " + options_.marker + "\r\n");
            return;
        case State::TextUpload:
            if (line == options_.marker) {
                StoreText();
                Prompt();
            } else if (upload_.size() + line.size() < kMaxUpload) {
                // Lines are joined with a bare LF. The strict comparison leaves room for it, so
                // upload_ can reach kMaxUpload but not pass it.
                upload_ += line + "\n";
            } else {
                // Stays set until the next letter begins, so StoreText rejects the whole text even
                // if shorter lines still fitted afterwards.
                uploadTooBig_ = true;
            }
            return;
        default:
            return;
    }
}

// Blanks are removed and case is folded first, so "d z" becomes "DZ". R, S and G look at the first
// character alone, so "read" works as R; A, D and U need exactly one protocol character after it.
void TMailHost::Command(const std::string& raw) {
    std::string cmd;
    for (char c : raw)
        if (!std::isspace(static_cast<unsigned char>(c)))
            cmd.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (cmd.empty()) return Prompt();
    auto letters = Letters();
    switch (cmd[0]) {
        case 'R':
            if (letters.empty()) {
                sink_.Send("\r\nNo new messages\r\n");
                return Prompt();
            }
            state_ = State::PressEnter;
            // given_ counts towards both numbers: with 2 letters handed out and 3 waiting, this
            // announces letter 3 of 5. The letter is not taken until Enter arrives.
            sink_.Send("\r\nLetter " + std::to_string(given_.size() + 1) + " of " +
                       std::to_string(given_.size() + letters.size()) + ". Press Enter\r\n");
            return;
        case 'A':
            // XMODEM carries a single file per transfer, so it cannot send a batch.
            if (cmd.size() != 2 || cmd[1] == 'X' || !ProtocolName(cmd[1])) {
                sink_.Send("\r\nWhich protocol? Y, Z or K\r\n");
                return Prompt();
            }
            if (letters.empty()) {
                sink_.Send("\r\nNo new messages\r\n");
                return Prompt();
            }
            return StartTransfer(cmd[1], true, true);
        case 'D':
        case 'U':
            if (cmd.size() != 2 || !ProtocolName(cmd[1])) {
                sink_.Send("\r\nWhich protocol? X, Y, Z or K\r\n");
                return Prompt();
            }
            if (cmd[0] == 'U') {
                // The transfer waits until Line has collected To, Cc and Subject, which become the
                // header of each received file.
                uploadProtocol_ = cmd[1];
                state_ = State::To;
                sink_.Send("\r\nTo: ");
                return;
            }
            if (letters.empty()) {
                sink_.Send("\r\nNo new messages\r\n");
                return Prompt();
            }
            return StartTransfer(cmd[1], true);
        case 'S':
            uploadProtocol_ = 0;
            state_ = State::To;
            sink_.Send("\r\nTo: ");
            return;
        case 'G':
            sink_.Send("\r\nGoodbye\r\n");
            state_ = State::Idle;
            sink_.HangUp();
            return;
        default:
            sink_.Send("\r\nUnknown command\r\n");
            return Prompt();
    }
}

void TMailHost::StartTransfer(char protocol, bool download, bool all) {
    std::vector<std::string> argv;
    std::string dir = options_.delivered;
    if (download) {
        downloading_.clear();
        // The body runs at least once, so callers check first that a letter is waiting. Each
        // TakeNext adds to given_ and so shrinks what Letters returns, which ends the batch loop.
        do
            downloading_.push_back(TakeNext());
        while (all && !Letters().empty());
        switch (protocol) {
            case 'X':
                argv = {"sx", "-q"};
                break;
            case 'Y':
                argv = {"sb", "-q"};
                break;
            case 'Z':
                argv = {"sz", "-q"};
                break;
            default:
                argv = {"gkermit", "-q", "-s"};
                break;
        }
        // Absolute paths keep the names independent of the directory passed to Start.
        for (const auto& letter : downloading_)
            argv.push_back(fs::absolute(letter).string());
        dir = options_.mailbox;
        transferWhat_ = downloading_.size() == 1
                            ? fs::path(downloading_.front()).filename().string()
                            : std::to_string(downloading_.size()) + " letters";
    } else {
        // Into a folder of its own, whatever names the sender gives; CollectUploads files them.
        dir = (fs::path(options_.delivered) / ".incoming").string();
        std::error_code ec;
        fs::create_directories(dir, ec);
        switch (protocol) {
            case 'X':
                // XMODEM transmits no file name, so the receiver has to supply one.
                argv = {"rx", "-q", "letter.txt"};
                break;
            case 'Y':
                // With -E a file whose name already exists is renamed instead of clashing.
                argv = {"rb", "-q", "-E"};
                break;
            case 'Z':
                argv = {"rz", "-q", "-E"};
                break;
            default:
                argv = {"gkermit", "-q", "-r"};
                break;
        }
        transferWhat_ = "upload";
    }
    // Sent before the program starts, so this line is queued ahead of the program's output.
    sink_.Send(std::string("\r\n") +
               (download ? "Sending " + transferWhat_ + " by " : "Ready to receive by ") +
               ProtocolName(protocol) + "\r\n");
    child_ = std::make_unique<TTransferChild>();
    if (!child_->Start(argv, dir)) {
        child_.reset();
        // The files stay in the mailbox, but given_ still holds them, so they are not offered
        // again in this call.
        if (download)
            for (const auto& letter : downloading_)
                HandedOut(letter, false);
        sink_.Send("\r\nTransfer program failed\r\n");
        return Prompt();
    }
    state_ = State::Transfer;
    sink_.TransferStarted();
}

// Does nothing without a child, so a repeated call is harmless. Finish must come before the reset
// because it gives the result that decides whether downloaded letters leave the mailbox.
void TMailHost::TransferDone() {
    if (!child_) return;
    bool ok = child_->Finish();
    child_.reset();
    sink_.TransferEnded();
    if (transferWhat_ == "upload")
        CollectUploads();
    else
        for (const auto& letter : downloading_)
            HandedOut(letter, ok);
    std::fprintf(stderr, "tarnel host: transfer (%s) %s\n", transferWhat_.c_str(),
                 ok ? "done" : "failed");
    Prompt();
}

void TMailHost::StoreText() {
    if (uploadTooBig_) {
        sink_.Send("\r\nLetter too long, not stored\r\n");
        return;
    }
    std::string path = NewLetterPath();
    // The letter is written under a temporary name and renamed when complete, so its final name
    // does not appear on a half-written file. The inner block closes the stream before the rename.
    std::string tmp = path + ".part";
    {
        std::ofstream out(tmp, std::ios::binary);
        out << Header() << upload_;
        if (!out.flush()) {
            sink_.Send("\r\nCould not store the letter\r\n");
            return;
        }
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    sink_.Send(ec ? "\r\nCould not store the letter\r\n" : "\r\nLetter stored\r\n");
}

// The empty line at the end separates header from body. Each answer to the Cc prompt keeps its own
// line, with any trailing comma.
std::string TMailHost::Header() const {
    std::string header = "To: " + to_ + "\n";
    for (const auto& cc : cc_)
        header += "Cc: " + cc + "\n";
    return header + "Subject: " + subject_ + "\n\n";
}

void TMailHost::CollectUploads() {
    fs::path incoming = fs::path(options_.delivered) / ".incoming";
    std::error_code ec;
    // The paths are gathered before any work because the loop below removes files from the folder
    // being listed. Sorting makes the letter numbers follow name order.
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(incoming, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::stringstream body;
        body << in.rdbuf();
        // The name is not reserved, so each file is renamed into place before the next one is
        // asked for.
        std::string path = NewLetterPath();
        {
            std::ofstream out(path + ".part", std::ios::binary);
            out << Header() << body.str();
        }
        fs::rename(path + ".part", path, ec);
        fs::remove(f, ec);
        std::fprintf(stderr, "tarnel host: delivered %s\n", path.c_str());
    }
}

// A folder that cannot be opened gives an empty list, the same as no mail. Subfolders such as
// ".read" are skipped as they are not regular files.
std::vector<std::string> TMailHost::Letters() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(options_.mailbox, ec))
        if (e.is_regular_file() && !given_.count(e.path().string()))
            out.push_back(e.path().string());
    // Order is by text, not number: "letter10" comes before "letter2".
    std::sort(out.begin(), out.end());
    return out;
}

// Marks the letter before the outcome is known, so one that fails is skipped until CallUp clears
// given_. Returns an empty string when nothing is waiting.
std::string TMailHost::TakeNext() {
    auto letters = Letters();
    if (letters.empty()) return {};
    given_.insert(letters.front());
    return letters.front();
}

// When the file stays put, given_ alone hides it for the rest of the call. A failed move is
// reported but does not disturb the session.
void TMailHost::HandedOut(const std::string& path, bool done) {
    if (!done || options_.keep || path.empty()) return;
    fs::path read = fs::path(options_.mailbox) / ".read";
    std::error_code ec;
    fs::create_directories(read, ec);
    fs::rename(path, read / fs::path(path).filename(), ec);
    if (ec)
        std::fprintf(stderr, "tarnel host: cannot move %s out of the mailbox: %s\n", path.c_str(),
                     ec.message().c_str());
}

// Finds the lowest free number, so gaps are filled: with 1 and 3 present the result is
// letter0002.txt. Four digits is a minimum width; 10000 simply takes five.
std::string TMailHost::NewLetterPath() const {
    for (int n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "letter%04d.txt", n);
        fs::path p = fs::path(options_.delivered) / name;
        if (!fs::exists(p)) return p.string();
    }
}

}  // namespace tarnel::tool
