// Session files: the layout byte for byte, damaged files named by offset, the password masked
// before anything is written, and the last few calls kept.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "exchange/sessionfile.h"
#include "exchange/sessionrecorder.h"
#include "support/fakeclock.h"
#include "support/tempdir.h"

namespace tarnel {
namespace {

using namespace std::string_literals;

// Checks session files from both sides: the bytes that TSessionFile encodes and ReadSessionFile
// takes or refuses, and what TSessionRecorder saves of a call. The file tests compare with bytes
// written out by hand, so a changed layout fails even when writer and reader still agree with each
// other. The recorder tests set the secret, call Start, pass bytes through Sent and Received, call
// Save and then read the file back.
TSessionRecord Rec(SessionRecordType type, uint32_t time, std::string bytes = {}) {
    TSessionRecord r;
    r.type = type;
    r.time = time;
    r.bytes = std::move(bytes);
    return r;
}

TEST(SessionFile, LayoutByteForByte) {
    TSessionFile f;
    f.records.push_back(Rec(SessionRecordType::Meta, 0, "v"));
    f.records.back().key = "k";
    // The time has two different low bytes, so the expected "\x02\x01\x00\x00" shows that numbers
    // are stored low byte first.
    f.records.push_back(Rec(SessionRecordType::Received, 0x0102, "ab"));
    TSessionRecord confirm = Rec(SessionRecordType::Event, 5);
    confirm.event = SessionEvent::Confirm;
    confirm.code = 2;
    confirm.flag = true;
    f.records.push_back(confirm);
    // After the six-byte head, each record has one byte of type, four of time and four of length,
    // then its fields. The Meta record's length is 10: four bytes of size and "k", then four and
    // "v". The s suffix keeps the zero bytes, where a plain literal would end at the first. "ab"
    // stands in a literal of its own because a and b are hex digits and would be drawn into the
    // escape before them.
    const std::string expected =
        "TSES\x01\x00"s
        "\x01\x00\x00\x00\x00\x0a\x00\x00\x00"s
        "\x01\x00\x00\x00k\x01\x00\x00\x00v"s
        "\x04\x02\x01\x00\x00\x02\x00\x00\x00"s
        "ab"
        "\x05\x05\x00\x00\x00\x03\x00\x00\x00"s
        "\x09\x02\x01"s;
    EXPECT_EQ(f.Encode(), expected);
    std::string error;
    auto back = ReadSessionFile(expected, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->Encode(), expected);
    EXPECT_EQ(back->Meta("k"), "v");
}

TEST(SessionFile, DamageIsNamedByOffset) {
    // Six bytes long, so in the cases below the first record starts at offset 6 and its fields at
    // 6 + 9 = 15.
    const std::string head = "TSES\x01\x00"s;
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;  // how the error begins
    };
    // The offset is that of the item that could not be read. In "hand-edited-flag" the kind is at
    // 15, the code at 16 and the flag at 17. In "cut-inside-record-header" the type at 6 is whole,
    // and the time at 7 has two of its four bytes.
    const std::vector<Case> cases = {
        {"not-a-session", "XSES\x01\x00"s, "offset 0: not a session file"},
        {"empty-file", "", "offset 0: not a session file"},
        {"newer-version", "TSES\x02\x00"s, "offset 4: session file version 2"},
        {"cut-inside-record-header", head + "\x03\x00\x00"s, "offset 7: the file ends inside"},
        {"length-past-end", head + "\x03\x00\x00\x00\x00\x64\x00\x00\x00"s + "ab",
         "offset 6: record length 100 runs past the end of the file"},
        {"huge-length-allocates-nothing", head + "\x04\x00\x00\x00\x00\xff\xff\xff\xff"s,
         "offset 6: record length 4294967295"},
        {"unknown-type", head + "\x09\x00\x00\x00\x00\x00\x00\x00\x00"s,
         "offset 6: unknown record type 9"},
        {"string-past-its-record",
         head + "\x01\x00\x00\x00\x00\x04\x00\x00\x00"s + "\x32\x00\x00\x00"s,
         "offset 15: a string of 50 bytes runs past its record"},
        {"letter-count-beyond-bytes",
         head + "\x02\x00\x00\x00\x00\x08\x00\x00\x00"s + "\x00\x00\x00\x00\xff\xff\xff\x0f"s,
         "offset 19: a letter with"},
        {"unknown-event", head + "\x05\x00\x00\x00\x00\x01\x00\x00\x00\x63"s,
         "offset 15: unknown event kind 99"},
        {"hand-edited-flag", head + "\x05\x00\x00\x00\x00\x03\x00\x00\x00\x09\x01\x07"s,
         "offset 17: a success flag of 7"},
        {"bytes-after-the-fields", head + "\x05\x00\x00\x00\x00\x02\x00\x00\x00\x05\x00"s,
         "offset 16: 1 bytes after the record's fields"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(ReadSessionFile(c.bytes, error));
        // Compares just the start, so the wording after it is free to change.
        EXPECT_EQ(error.substr(0, c.message.size()), c.message) << error;
    }
}

TEST(SessionRecorder, MasksThePasswordAndKeepsTheLastCalls) {
    test::TTempDir dir;
    // Two calls more than are kept, so calls 0 and 1 must have dropped out by the end.
    for (int call = 0; call < TSessionFile::kKept + 2; ++call) {
        test::TFakeClock clock;
        TSessionRecorder r(clock);
        r.SetSecret("sesame");
        r.Meta("call", std::to_string(call));
        r.Start();
        r.Sent(reinterpret_cast<const uint8_t*>("pass: ses"), 9);
        clock.Advance(3);
        // The password is cut as "ses" and "ame" over two Sent calls. Masking each chunk by itself
        // would find it in neither.
        r.Sent(reinterpret_cast<const uint8_t*>("ame\r"), 4);
        clock.Advance(20);
        r.Received(reinterpret_cast<const uint8_t*>("\r\nsesame?"), 9);
        r.Event(SessionEvent::HungUp);
        ASSERT_EQ(r.Save(dir.Path()), 0);
    }
    const std::string newest = dir.Read(TSessionFile::kName);
    EXPECT_EQ(newest.find("sesame"), std::string::npos);
    EXPECT_EQ(newest.find("ses"), std::string::npos) << "the half before the chunk border";
    std::string error;
    auto file = ReadSessionFile(newest, error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->Meta("call"), std::to_string(TSessionFile::kKept + 1));
    // One Meta, two Sent, one Received and the Event: the chunks stay separate records, each
    // masked at its own length.
    ASSERT_EQ(file->records.size(), 5u);
    EXPECT_EQ(file->records[1].bytes, "pass: ***");
    EXPECT_EQ(file->records[2].bytes, "***\r");
    // Times count from Start, so the second chunk carries the 3 that the clock moved on.
    EXPECT_EQ(file->records[2].time, 3u);
    EXPECT_EQ(file->records[3].bytes, "\r\n******?");

    struct stat st {};
    ASSERT_EQ(::stat(dir.File(TSessionFile::kName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (int n = 1; n < TSessionFile::kKept; ++n) {
        auto older = ReadSessionFile(dir.Read(SessionFileName(n)), error);
        ASSERT_TRUE(older) << SessionFileName(n) << ": " << error;
        // Higher numbers are older: file 1 holds call kKept, one before the newest, which is kKept
        // + 1.
        EXPECT_EQ(older->Meta("call"), std::to_string(TSessionFile::kKept + 1 - n));
    }
    // The newest file and numbers 1 to kKept - 1 make up the kept calls, so number kKept must not
    // exist.
    EXPECT_NE(::stat(dir.File(SessionFileName(TSessionFile::kKept)).c_str(), &st), 0);
}

// A host that sends without end: the call keeps what fits, counts the rest, and the secret cut
// off at the end of what was kept is masked as well.
TEST(SessionRecorder, KeepsABoundedRecordOfAFlood) {
    test::TTempDir dir;
    test::TFakeClock clock;
    TSessionRecorder r(clock);
    r.SetSecret("sesame");
    r.Start();
    const std::string block(1 << 20, 'y');
    const size_t full = TSessionRecorder::kMaxLineBytes / block.size();
    // Stops one block short of the limit, leaving room for exactly the block built below.
    for (size_t i = 0; i + 1 < full; ++i) {
        clock.Advance(1);
        r.Received(reinterpret_cast<const uint8_t*>(block.data()), block.size());
    }
    // The last megabyte that fits ends with the start of the password.
    clock.Advance(1);
    // Three bytes off the front and three added at the end keep the block's length, so it fills
    // the limit to the last byte.
    const std::string last = block.substr(3) + "ses";
    r.Sent(reinterpret_cast<const uint8_t*>(last.data()), last.size());
    r.Sent(reinterpret_cast<const uint8_t*>("ame\r"), 4);
    for (int i = 0; i < 20; ++i) {
        clock.Advance(1);
        r.Received(reinterpret_cast<const uint8_t*>(block.data()), block.size());
    }
    r.TransferEnd(true, 0);
    r.TransferFile("the letter");
    r.Event(SessionEvent::HungUp);
    ASSERT_EQ(r.Save(dir.Path()), 0);

    std::string error;
    auto file = ReadSessionFile(dir.Read(TSessionFile::kName), error);
    ASSERT_TRUE(file) << error;
    size_t kept = 0;
    for (const auto& rec : file->records)
        if (rec.type == SessionRecordType::Sent || rec.type == SessionRecordType::Received)
            kept += rec.bytes.size();
    EXPECT_EQ(kept, TSessionRecorder::kMaxLineBytes);
    // Not kept are the 4 bytes of "ame\r", the twenty later blocks and the 10 bytes of "the
    // letter", which count although they came as a transfer: 4 + 20971520 + 10 = 20971534.
    EXPECT_EQ(file->Meta("unrecorded"), std::to_string(4 + 20 * block.size() + 10));
    const TSessionRecord* sent = nullptr;
    for (const auto& rec : file->records)
        if (rec.type == SessionRecordType::Sent) sent = &rec;
    ASSERT_TRUE(sent);
    // The rest of the password was never recorded, yet its first half must not be readable at the
    // end of what was.
    EXPECT_EQ(sent->bytes.substr(sent->bytes.size() - 4), "y***");
    // Events go on being recorded after the line's bytes stop.
    bool hungUp = false;
    for (const auto& rec : file->records)
        hungUp |= rec.type == SessionRecordType::Event && rec.event == SessionEvent::HungUp;
    EXPECT_TRUE(hungUp);
}

}  // namespace
}  // namespace tarnel
