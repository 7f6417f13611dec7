// `tarnel compile`, `tarnel dump NAME.scc` and `tarnel ports`, run as a user runs them.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/datadirlock.h"
#include "store/desk.h"
#include "store/letterfile.h"
#include "support/mailfixture.h"
#include "support/tempdir.h"
#include "support/toolrun.h"

namespace tarnel {
namespace {

using test::ToolRun;

// Runs tarnel with `args`, in `directory` when given.
ToolRun Tarnel(const std::string& args, const std::string& directory = {}) {
    std::string cmd = test::TarnelTool(TARNEL_BINARY_DIR "/tarnel") + " " + args;
    // Joining with && keeps the tool from running in the wrong place when the directory cannot be
    // entered.
    if (!directory.empty()) cmd = "cd '" + directory + "' && " + cmd;
    return test::RunShell(cmd);
}

TEST(TarnelCompile, CompilesEveryExampleAndReloadsIt) {
    test::TTempDir dir;
    const auto examples = std::filesystem::path(TARNEL_SOURCE_DIR) / "examples/scripts";
    for (const auto& entry : std::filesystem::directory_iterator(examples)) {
        if (entry.path().extension() != ".scr") continue;
        SCOPED_TRACE(entry.path().filename().string());
        // The compiled file is written beside its script, so working on a copy keeps the source
        // tree unchanged and guarantees that the first run finds no earlier result.
        const std::string copy = dir.File(entry.path().filename().string());
        std::filesystem::copy_file(entry.path(), copy);
        ToolRun first = Tarnel("compile " + copy);
        EXPECT_EQ(first.status, 0) << first.out;
        EXPECT_NE(first.out.find("compiled, wrote"), std::string::npos) << first.out;
        // Nothing changed since the first run, so its output must be reused. The third run shows
        // that --force compiles again although that output is still good.
        ToolRun second = Tarnel("compile " + copy);
        EXPECT_EQ(second.status, 0);
        EXPECT_NE(second.out.find("reloaded from"), std::string::npos) << second.out;
        ToolRun forced = Tarnel("compile --force " + copy);
        EXPECT_NE(forced.out.find("compiled, wrote"), std::string::npos) << forced.out;
    }
}

TEST(TarnelCompile, PrintsEachMessageAndFails) {
    test::TTempDir dir;
    // Two different statements name states that do not exist. Both must be reported, in script
    // order, so the check may not stop at the first.
    dir.Write("bad.scr", "Begin A\nWhen 'x' Goto B\nIf TRUE Then C\nEnd\n");
    ToolRun r = Tarnel("compile " + dir.File("bad.scr"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Script Error: Missing State: B\nScript Error: Missing State: C\n");
    dir.Write("worse.scr", "Begin A\nSend\nEnd\n");
    r = Tarnel("compile " + dir.File("worse.scr"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Script Error: Error on line 2: invalid command\n");
    // Errors in a script give 1; a command line without a script or with an unknown option gives
    // 2.
    EXPECT_EQ(Tarnel("compile").status, 2);
    EXPECT_EQ(Tarnel("compile --bogus x.scr").status, 2);
}

TEST(TarnelDump, ListsTheCompiledScript) {
    test::TTempDir dir;
    // Each statement is there for certain lines of the listing. Transmit yields the command, the
    // variable PASSWORD and the number 8. "Control [" yields the text \x1B, since the control form
    // of a character keeps its low five bits: 0x5B & 0x1F = 0x1B. The Goto to an undefined state
    // yields the "no state is named" line.
    dir.Write("d.scr",
              "Format\nFrom: $NAME$\nEndformat\n"
              "Begin Start\nTransmit (8) $PASSWORD\nControl [\nWhen 'ok' Goto Lost\n"
              "CarrierLoss Goto Start\nEnd\n");
    EXPECT_EQ(Tarnel("compile " + dir.File("d.scr")).status, 1);  // "Lost" is missing
    // The failed compile has still left d.scc behind, and that file is what gets dumped here.
    ToolRun r = Tarnel("dump " + dir.File("d.scc"));
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* line :
         {"compiled script", "format line \"From: $NAME$\"", "state \"Start\"",
          "command (Transmit) 1", "variable (PASSWORD) 4", "number1 8", "text \"\\x1B\"",
          "pattern \"ok\"", "no state is named: Lost", "end of file"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    // Truncated, and a value that no compile writes (command type 99).
    dir.Write("junk.scc", "\x01");
    EXPECT_EQ(Tarnel("dump " + dir.File("junk.scc")).status, 1);
    // The lengths 16, 14 and 2 are spelled out because the pieces contain NULs; built from the
    // bare literals, the strings would end at the first one. The escape \x63 is 99. If a byte is
    // added or removed, the counts must change with it.
    dir.Write("odd.scc", std::string("\0\0\1\0\1S\0\0\0\0\0\0\1\0\x63\0", 16) +
                             std::string(14, '\0') + std::string("\0\0", 2));
    r = Tarnel("dump " + dir.File("odd.scc"));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("no compile writes"), std::string::npos) << r.out;
}

TEST(TarnelDataDirectory, ASecondWriterIsRefusedWithAStatusOfItsOwn) {
    test::TTempDir dir;
    // This test process takes the lock and the tool runs as a child, so the process id in the
    // refusal must be our own. Status 3 is kept apart from 1 so that a caller can tell a busy
    // directory from a command that failed.
    TDataDirLock held(dir.Path());
    ASSERT_EQ(held.Acquire(), TDataDirLock::Result::Acquired);
    for (const char* command : {"deliver", "fetch --all"}) {
        SCOPED_TRACE(command);
        ToolRun r = Tarnel(command, dir.Path());
        EXPECT_EQ(r.status, 3) << r.out;
        EXPECT_NE(r.out.find("The data directory " + dir.Path() + " is in use by process " +
                             std::to_string(::getpid())),
                  std::string::npos)
            << r.out;
    }
    // Nothing was read or written while another writer held the directory.
    EXPECT_FALSE(std::filesystem::exists(dir.File("outbox.dat")));
    // With the lock gone, the same command gets as far as its real work and fails with 1 because
    // there is nothing to deliver. That shows the 3 above came from the lock alone.
    held.Release();
    ToolRun free = Tarnel("deliver", dir.Path());
    EXPECT_EQ(free.status, 1) << free.out;
    EXPECT_NE(free.out.find("The Out Box holds no letter to deliver"), std::string::npos)
        << free.out;
}

// One flipped byte in the Out Box: the letters after it are still delivered from it, the damaged
// one is kept in a side file, and the command says so with its status for damage.
TEST(TarnelDataDirectory, ADamagedOutBoxKeepsItsBytesAndEndsWithTheDamageStatus) {
    test::TTempDir dir;
    test::TMailWorld world;
    size_t subjectLength = 0;
    {
        // The inner block destroys the letter file object before the bytes on disk are altered and
        // the tool reads them.
        TLetterFile out("Out Box", dir.File("outbox.dat"), world.refs, nullptr);
        out.ReadAll();
        for (int i = 1; i <= 3; ++i)
            ASSERT_GE(out.Add(world.Letter(uint32_t(i), "dave", "letter " + std::to_string(i),
                                           world.alpha)),
                      0);
        std::string bytes = dir.Read("outbox.dat");
        // The subject is preceded by its length in two bytes, low byte first, so the length starts
        // 2 bytes before the text. The search takes the first match as the subject.
        subjectLength = bytes.find("letter 1") - 2;
    }
    std::string bytes = dir.Read("outbox.dat");
    // "letter 1" has 8 characters, stored as 08 00. With 0x10 in the high byte the length reads
    // 0x1008, or 4104, far more than the record holds.
    bytes[subjectLength + 1] = 0x10;  // the high byte of the first letter's subject length
    dir.Write("outbox.dat", bytes);

    ToolRun r = Tarnel("deliver", dir.Path());
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_NE(r.out.find("Corrupt Folder File"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("outbox.dat is damaged"), std::string::npos) << r.out;
    // The side file's name has a varying end, so it is looked up by its prefix. If there is none,
    // the string stays empty and the next check fails.
    std::string side;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        if (e.path().filename().string().starts_with("outbox.dat.damaged-"))
            side = dir.Read(e.path().filename().string());
    EXPECT_NE(side.find("letter 1"), std::string::npos);
    const std::string kept = dir.Read("outbox.dat");
    // The two sizes must add up to the damaged file's size: bytes cut out of the box are moved to
    // the side file, neither lost nor kept twice.
    EXPECT_EQ(kept.size() + side.size(), bytes.size());
    EXPECT_NE(kept.find("letter 2"), std::string::npos);
    EXPECT_NE(kept.find("letter 3"), std::string::npos);
}

// A damaged folder: backup and restore read on past the damage, keep its bytes in a side file that
// they name, and end with the status for damage.
TEST(TarnelDataDirectory, BackupAndRestoreNameTheSideFileOfADamagedFolder) {
    test::TTempDir dir;
    test::TMailWorld world;
    {
        // The desk lives only in this block, so no command runs on the directory while it exists.
        TDesk desk(dir.Path(), world.refs, nullptr, SystemClock());
        ASSERT_EQ(desk.Open(), TDesk::OpenResult::Opened);
        const int slot = desk.CreateFolder("Keep");
        ASSERT_GE(slot, 0);
        for (int i = 1; i <= 3; ++i) {
            auto letter =
                world.Letter(uint32_t(i), "dave", "letter " + std::to_string(i), world.alpha);
            ASSERT_GE(desk.AddLetter(*desk.Folder(slot), letter), 0);
        }
    }
    // The backup is made while the folder is still sound, because the restore below needs a good
    // file to read from.
    ToolRun made = Tarnel("backup keep.mmb", dir.Path());
    ASSERT_EQ(made.status, 0) << made.out;
    std::string bytes = dir.Read("folder00.dat");
    // Only the high byte is touched, so the offset is 1 before the text rather than 2. The change
    // stays in memory until the loop writes it.
    bytes[bytes.find("letter 1") - 1] = 0x10;  // the high byte of the first letter's subject length

    for (const char* command : {"backup again.mmb", "restore keep.mmb"}) {
        SCOPED_TRACE(command);
        // Each command repairs the folder file by moving the damage out, so the damaged bytes are
        // put back before every round; otherwise the second command would find nothing wrong.
        dir.Write("folder00.dat", bytes);
        ToolRun r = Tarnel(command, dir.Path());
        EXPECT_EQ(r.status, 4) << r.out;
        const size_t at = r.out.find("folder00.dat is damaged");
        ASSERT_NE(at, std::string::npos) << r.out;
        // The search starts at the damage message, so the side file must be named after it. The
        // name is taken up to the end of its line and then opened, which proves that the user is
        // pointed to a file that really exists.
        const size_t named = r.out.find("folder00.dat.damaged-", at);
        ASSERT_NE(named, std::string::npos) << r.out;
        const std::string side = r.out.substr(named, r.out.find('\n', named) - named);
        EXPECT_NE(dir.Read(side).find("letter 1"), std::string::npos) << side;
        EXPECT_NE(dir.Read("folder00.dat").find("letter 3"), std::string::npos);
        // Side files are cleared so that the next round cannot pass on one left by this round.
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            if (e.path().filename().string().starts_with("folder00.dat.damaged-"))
                std::filesystem::remove(e.path());
    }
    EXPECT_NE(Tarnel("backup --help").out.find("4 a folder's file was found"), std::string::npos);
}

TEST(TarnelPorts, ListsSetsAndTestsPorts) {
    test::TTempDir dir;
    int master = -1, slave = -1;
    char pty[256];
    // A pseudo-terminal stands in for a modem, since it can be opened without hardware. The master
    // stays open until the end of the test, as the slave side is of no use once it is closed.
    ASSERT_EQ(::openpty(&master, &slave, pty, nullptr, nullptr), 0);
    std::filesystem::create_directories(dir.File("dev/serial/by-id"));
    std::filesystem::create_symlink(pty, dir.File("dev/ttyACM0"));
    // A relative link resolves from its own directory: two steps up from dev/serial/by-id is dev,
    // then ttyACM0, which leads on to the pseudo-terminal.
    std::filesystem::create_symlink("../../ttyACM0", dir.File("dev/serial/by-id/usb-Modem-if00"));
    const std::string stable = dir.File("dev/serial/by-id/usb-Modem-if00");
    // A profile of its own keeps --set and --clear away from the user's settings. It also carries
    // the entry from one run to the next, as each command is a new process.
    const std::string profile = "--profile " + dir.File("t.ini");

    ToolRun list = Tarnel("ports " + profile + " --dev " + dir.File("dev"));
    EXPECT_EQ(list.status, 0) << list.out;
    EXPECT_NE(list.out.find("  " + stable + "  ttyACM0\n"), std::string::npos) << list.out;
    // The device is reachable by two paths but must be listed once, under the stable one, with
    // only its short name beside it.
    EXPECT_EQ(list.out.find(dir.File("dev/ttyACM0")), std::string::npos) << list.out;
    // Without an entry a COM port falls back to the ttyS device numbered one lower, so COM2 is
    // ttyS1.
    EXPECT_NE(list.out.find("  COM2  /dev/ttyS1  (no entry)"), std::string::npos) << list.out;

    // The port name is accepted in lower case and answered in upper case.
    ToolRun set = Tarnel("ports " + profile + " --set com2 " + stable);
    EXPECT_EQ(set.status, 0) << set.out;
    EXPECT_EQ(set.out, "COM2 opens " + stable + ".\n");
    ToolRun test = Tarnel("ports " + profile + " --test COM2");
    EXPECT_EQ(test.status, 0) << test.out;
    EXPECT_EQ(test.out, "COM2: " + stable + " is free.\n");

    // A device path can be tested directly, without a COM name or a profile entry.
    ToolRun missing = Tarnel("ports --test " + dir.File("dev/ttyUSB3"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, dir.File("dev/ttyUSB3") + ": no such device.\n");

    ToolRun clear = Tarnel("ports " + profile + " --clear COM2");
    EXPECT_EQ(clear.status, 0) << clear.out;
    // Clearing must bring back the fallback, not leave COM2 without a device.
    EXPECT_NE(Tarnel("ports " + profile + " --dev " + dir.File("dev"))
                  .out.find("  COM2  /dev/ttyS1  (no entry)"),
              std::string::npos);
    // A COM number out of range is a usage error, hence 2 and not 1.
    EXPECT_EQ(Tarnel("ports --set COM99 /dev/x").status, 2);
    ::close(master);
    ::close(slave);
}

}  // namespace
}  // namespace tarnel
