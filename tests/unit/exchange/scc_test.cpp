// The ".scc" image: its bytes, when it is reused, and what happens when it is stale or damaged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "exchange/compilescript.h"
#include "exchange/scriptcache.h"
#include "exchange/streamables.h"
#include "platform/atomicfile.h"
#include "support/recordingmessagebox.h"
#include "support/tempdir.h"

namespace tarnel {
namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list)
        out.push_back(static_cast<uint8_t>(b));
    return out;
}
void Append(std::vector<uint8_t>& out, std::string_view s) {
    out.insert(out.end(), s.begin(), s.end());
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    return ReadWholeFile(path).value_or(std::vector<uint8_t>{});
}

void SetMtime(const std::string& path, time_t sec, long nsec) {
    timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TCompileOutcome Compile(const std::string& path, TCompiledScript& script,
                        test::TRecordingMessageBox* box = nullptr, bool force = false) {
    TCompileOptions options;
    options.box = box;
    options.ignoreCache = force;
    return CompileScript(path, script, options);
}

TEST(SccImage, BytesFollowTheLayout) {
    test::TTempDir dir;
    dir.Write("small.scr",
              "Format\nFrom: $NAME$\nEndformat\n"
              "Begin S\nTransmit (8) $PASSWORD\nDownload ASCII '--' Then S Else S\n"
              "When 'ok' Goto S\nTimeout 10 Goto S\nEnd\n");
    TCompiledScript script;
    ASSERT_TRUE(Compile(dir.File("small.scr"), script).ready);

    // Written out by hand from the layout.
    std::vector<uint8_t> expected = Bytes({0x01, 0x00, 0x0C});  // one format line
    Append(expected, "From: $NAME$");
    auto more = Bytes({0x01, 0x00, 0x01, 'S',               // one state "S"
                       0x00, 0x00,                          // no carrier loss
                       0x01, 0x00,                          // timeout:
                       0x00, 0x00, 0x0A, 0x00, 0x01, 'S',   //   no pattern, 10 s, "S"
                       0x01, 0x00,                          // transfer:
                       0x01, 0x00, 0x05, 0x00,              //   download, ASCII
                       0x00, 0x00, 0x00, 0x00,              //   no StripLF, no StripCR
                       0x01, 0x00, 0x02, '-',  '-',         //   marker "--"
                       0x01, 'S',  0x01, 'S',               //   Then S Else S
                       0x01, 0x00,                          // one command:
                       0x01, 0x00, 0x04, 0x00,              //   Transmit, PASSWORD
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //   confirm, condition, success
                       0x08, 0x00, 0xFF, 0xFF,              //   limiter 8, number2 -1
                       0x01, 0x00, 0x09});                  //   text "$PASSWORD"
    expected.insert(expected.end(), more.begin(), more.end());
    Append(expected, "$PASSWORD");
    more = Bytes({0x01, 0x00,                  // one When:
                  0x01, 0x00, 0x02, 'o', 'k',  //   pattern "ok"
                  0xFF, 0xFF, 0x01, 'S'});     //   -1, "S"
    expected.insert(expected.end(), more.begin(), more.end());

    EXPECT_EQ(FileBytes(dir.File("small.scc")), expected);

    // And the hand-written bytes read back into the same model.
    TPStreamIn in(expected);
    TCompiledScript back;
    ASSERT_TRUE(back.ReadScc(in));
    EXPECT_TRUE(back == script);
}

TEST(SccImage, CompileThenReloadGivesTheSameModelForEveryExample) {
    const std::filesystem::path examples =
        std::filesystem::path(TARNEL_SOURCE_DIR) / "examples/scripts";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(examples)) {
        if (entry.path().extension() != ".scr") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++seen;
        test::TTempDir dir;
        const std::string copy = dir.File(entry.path().filename().string());
        std::filesystem::copy_file(entry.path(), copy);
        TCompiledScript compiled, reloaded;
        test::TRecordingMessageBox box;
        auto first = Compile(copy, compiled, &box);
        ASSERT_TRUE(first.ready);
        EXPECT_TRUE(first.imageWritten);
        EXPECT_TRUE(box.shown.empty());
        auto second = Compile(copy, reloaded, &box);
        ASSERT_TRUE(second.ready);
        EXPECT_TRUE(second.reloaded);
        EXPECT_TRUE(compiled == reloaded);
        // Every target is linked after the reload.
        for (const auto& s : reloaded.States())
            for (const auto& w : s->Whens())
                EXPECT_NE(w.Target(), nullptr);
    }
    EXPECT_GE(seen, 3);
}

TEST(SccImage, NameSitsNextToTheScript) {
    EXPECT_EQ(SccPathFor("mail/host.scr"), "mail/host.scc");
    EXPECT_EQ(SccPathFor("host"), "host.scc");
    EXPECT_EQ(SccPathFor("a.b/host"), "a.b/host.scc");  // a dot in a directory does not count
    EXPECT_EQ(SccPathFor("host.v2.scr"), "host.v2.scc");
}

TEST(SccImage, TouchingTheScriptForcesARecompile) {
    test::TTempDir dir;
    const std::string scr = dir.File("t.scr"), scc = dir.File("t.scc");
    dir.Write("t.scr", "Begin A\nCr\nEnd\n");
    TCompiledScript script;
    ASSERT_TRUE(Compile(scr, script).imageWritten);
    SetMtime(scr, 1'700'000'000, 500);
    SetMtime(scc, 1'700'000'000, 500);  // same time: still current
    EXPECT_TRUE(Compile(scr, script).reloaded);
    SetMtime(scr, 1'700'000'000, 501);  // one nanosecond newer: stale
    auto outcome = Compile(scr, script);
    EXPECT_FALSE(outcome.reloaded);
    EXPECT_TRUE(outcome.imageWritten);
    EXPECT_TRUE(Compile(scr, script).reloaded);
    // --force compiles even a current image.
    EXPECT_FALSE(Compile(scr, script, nullptr, true).reloaded);
}

TEST(SccImage, DeletedScriptMakesTheImageUnusable) {
    test::TTempDir dir;
    dir.Write("d.scr", "Begin A\nCr\nEnd\n");
    TCompiledScript script;
    ASSERT_TRUE(Compile(dir.File("d.scr"), script).imageWritten);
    std::filesystem::remove(dir.File("d.scr"));
    test::TRecordingMessageBox box;
    EXPECT_FALSE(Compile(dir.File("d.scr"), script, &box).ready);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, "Can't Open Script File");
}

TEST(SccImage, MissingStateSurvivesTheCache) {
    test::TTempDir dir;
    dir.Write("m.scr", "Begin A\nWhen 'x' Goto Nowhere\nEnd\n");
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        test::TRecordingMessageBox box;
        TCompiledScript script;
        auto outcome = Compile(dir.File("m.scr"), script, &box);
        EXPECT_FALSE(outcome.ready);
        EXPECT_EQ(outcome.reloaded, call == 1);
        EXPECT_EQ(outcome.imageWritten, call == 0);
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, "Missing State: Nowhere");
    }
}

TEST(SccImage, FailedCompileWritesNoImage) {
    test::TTempDir dir;
    dir.Write("f.scr", "Begin A\nCr\nEnd\nBegin B\nBogus\nEnd\n");
    TCompiledScript script;
    auto outcome = Compile(dir.File("f.scr"), script);
    EXPECT_FALSE(outcome.ready);
    EXPECT_FALSE(outcome.imageWritten);
    EXPECT_FALSE(std::filesystem::exists(dir.File("f.scc")));
    EXPECT_TRUE(script.Empty());
}

TEST(SccImage, DamagedImagesAreRebuiltFromTheScript) {
    test::TTempDir dir;
    const std::string scr = dir.File("g.scr"), scc = dir.File("g.scc");
    dir.Write("g.scr",
              "Format\nFrom: $NAME$\nEndformat\nBegin A\nTransmit 'hi'\nIf TRUE Then B\n"
              "Upload XMODEM StripCR Then A Else B\nCarrierLoss Goto B\nEnd\nBegin B\nExit\nEnd\n");
    TCompiledScript good;
    ASSERT_TRUE(Compile(scr, good).ready);
    const std::vector<uint8_t> image = FileBytes(scc);

    auto corrupt = [&](const std::vector<uint8_t>& bytes) {
        std::ofstream(scc, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        SetMtime(scr, 1'600'000'000, 0);  // the damaged image is newer than the script
        TCompiledScript script;
        test::TRecordingMessageBox box;
        auto outcome = Compile(scr, script, &box);
        EXPECT_TRUE(outcome.ready);
        EXPECT_FALSE(outcome.reloaded);
        EXPECT_EQ(outcome.imageRejected, scc);  // for the call's log
        EXPECT_TRUE(outcome.imageWritten);
        EXPECT_TRUE(box.shown.empty());
        EXPECT_TRUE(script == good);
        EXPECT_EQ(FileBytes(scc), image);
    };
    // Every truncation, including the empty file.
    for (size_t n = 0; n < image.size(); ++n) {
        SCOPED_TRACE(n);
        corrupt(std::vector<uint8_t>(image.begin(), image.begin() + n));
    }
    // Counts far larger than the file.
    corrupt(Bytes({0xFF, 0xFF}));
    corrupt(Bytes({0x00, 0x00, 0xFF, 0xFF, 0x01, 'A'}));
    // A presence flag that is neither 0 nor 1, and a command type outside the table.
    auto bad = image;
    const size_t firstState = 2 + 1 + 12 + 2;  // format count, "From: $NAME$", state count
    bad[firstState + 2] = 7;                   // carrier-loss flag after the name "A"
    corrupt(bad);
    bad = image;
    // name (2), carrier loss (2 + 8), timeout (2), transfer (2 + 14), command count (2)
    bad[firstState + 32] = 0x63;
    corrupt(bad);
    // No state at all.
    corrupt(Bytes({0x00, 0x00, 0x00, 0x00}));
    // Fields that read but do not fit what the compiler writes: a byte after the last state, a
    // carrier loss with another pattern or with seconds, a number on a Transmit that has none, a
    // state name longer than names can be.
    bad = image;
    bad.push_back(0);
    corrupt(bad);
    bad = image;
    bad[firstState + 7] = 'x';  // the carrier loss's one-space pattern
    corrupt(bad);
    bad = image;
    bad[firstState + 8] = 5;  // its seconds, -1
    bad[firstState + 9] = 0;
    corrupt(bad);
    bad = image;
    bad[firstState + 32 + 12] = 3;  // the Transmit's number2, -1
    bad[firstState + 32 + 13] = 0;
    corrupt(bad);
    bad.assign(image.begin(), image.begin() + firstState);
    bad.push_back(32);
    bad.insert(bad.end(), 32, 'A');
    bad.insert(bad.end(), image.begin() + firstState + 2, image.end());
    corrupt(bad);
}

TEST(SccImage, ClassesAreRegisteredWithTheObjectStream) {
    RegisterExchangeStreamables();
    for (const char* name : {"TScriptState", "TScriptCommand", "TStateTransition", "TFileTransfer"})
        EXPECT_TRUE(TStreamRegistry::IsRegistered(name)) << name;
}

}  // namespace
}  // namespace tarnel
