#include "store/letterfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "tests/support/mailfixture.h"
#include "tests/support/recordingmessagebox.h"
#include "tests/support/tempdir.h"

namespace tarnel {
namespace {

using test::TMailWorld;
using test::TRecordingMessageBox;
using test::TTempDir;
using test::TVectorView;

std::string Le(uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

class LetterFileTest : public ::testing::Test {
  protected:
    std::unique_ptr<TLetterFile> Open(const std::string& name = "folder00.dat") {
        auto f = std::make_unique<TLetterFile>("Work", dir.File(name), world.refs, &box);
        f->SetView(&view);
        return f;
    }
    std::string Bytes(const std::string& name = "folder00.dat") { return dir.Read(name); }
    // The file as one letter per record with no holes would be.
    std::string Record(const TLetter& l) {
        TBinOut os;
        os.WriteLong(0);
        l.WriteFolder(os, world.refs);
        return std::string(os.Bytes().begin(), os.Bytes().end());
    }

    TTempDir dir;
    TMailWorld world;
    TRecordingMessageBox box;
    TVectorView view;
};

TEST_F(LetterFileTest, NewFileIsEmptyAndOneLetterIsAZeroMarkerAndTheFolderForm) {
    auto f = Open();
    auto r = f->ReadAll();
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(Bytes(), "");

    auto l = std::make_unique<TLetter>();
    l->SetEntry(TAddress::kRecipient, "zed", "Zed", nullptr, nullptr);
    l->SetSubject("Hi");
    l->SetText("Yo");
    l->SetDate(0x01020304);
    EXPECT_EQ(f->Add(l), 0);
    EXPECT_EQ(l, nullptr);
    const std::string entry0 = std::string("\x10") + Le(0, 2) + Le(0, 2) + Le(0, 2);
    const std::string entry1 = std::string("\x10") + Le(0, 2) + Le(3, 2) + "zed" + Le(3, 2) + "Zed";
    const std::string expected = Le(0, 4) + "\x10" + Le(0, 2) + Le(0x01020304, 4) + "\x10" +
                                 Le(2, 2) + entry0 + entry1 + Le(0xFFFF, 2) + Le(2, 2) + "Hi" +
                                 Le(2, 2) + "Yo";
    EXPECT_EQ(Bytes(), expected);
    EXPECT_EQ(f->HandleAt(0).Offset(), 4u);
    ASSERT_EQ(view.lines.size(), 1u);
    EXPECT_NE(view.lines[0].find("To: Zed"), std::string::npos);
}

TEST_F(LetterFileTest, MiddleDeleteLeavesAHoleThatTheNextReadRemovesAndLastDeleteCuts) {
    auto f = Open();
    f->ReadAll();
    auto a = world.Letter(100, "Bob", "a", world.alpha);
    auto b = world.Letter(200, "Bob", "b", world.alpha);
    auto c = world.Letter(300, "Carol", "c", world.beta);
    const std::string ra = Record(*a), rb = Record(*b), rc = Record(*c);
    f->Add(a);
    f->Add(b);
    f->Add(c);
    ASSERT_EQ(Bytes(), ra + rb + rc);

    ASSERT_TRUE(f->Remove(1));  // b: its marker now points at c's marker
    EXPECT_EQ(Bytes(), ra + Le(uint32_t(ra.size() + rb.size()), 4) + rb.substr(4) + rc);
    EXPECT_EQ(view.lines.size(), 2u);

    auto g = Open();
    auto r = g->ReadAll();
    EXPECT_EQ(r.holes, 1u);
    EXPECT_TRUE(r.compacted);
    EXPECT_EQ(Bytes(), ra + rc);
    ASSERT_EQ(g->Count(), 2u);
    EXPECT_EQ(g->HandleAt(1).Offset(), ra.size() + 4);
    TLetter* loaded = g->Load(g->HandleAt(1));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Subject(), "c");
    g->Release(g->HandleAt(1));
    EXPECT_EQ(g->HandleAt(1).Letter(), nullptr);

    ASSERT_TRUE(g->Remove(1));  // the last record: the file is cut
    EXPECT_EQ(Bytes(), ra);
    ASSERT_TRUE(g->Remove(0));
    EXPECT_EQ(Bytes(), "");
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(LetterFileTest, TrailingHolesBeforeACutStayReadableAndLaterAppendsAreReached) {
    auto f = Open();
    f->ReadAll();
    for (uint32_t d : {1u, 2u, 3u})
        f->Add(world.Letter(d, "Bob", "s" + std::to_string(d), world.alpha));
    ASSERT_TRUE(f->Remove(1));  // hole -> record 3
    ASSERT_TRUE(f->Remove(1));  // record 3 was last: cut; the hole now points at the end
    f->Add(world.Letter(4, "Bob", "s4", world.alpha));
    auto g = Open();
    auto r = g->ReadAll();
    EXPECT_EQ(r.letters, 2u);
    ASSERT_EQ(g->Count(), 2u);
    EXPECT_EQ(g->Load(g->HandleAt(1))->Subject(), "s4");
}

TEST_F(LetterFileTest, EqualDatesListTheLaterAddedFirstBothWhenAddedAndWhenRead) {
    auto f = Open();
    f->ReadAll();
    f->Add(world.Letter(50, "Bob", "first", world.alpha));
    f->Add(world.Letter(10, "Bob", "old", world.alpha));
    EXPECT_EQ(f->Add(world.Letter(50, "Bob", "second", world.alpha)), 1);
    const std::vector<std::string> added = view.lines;
    ASSERT_EQ(added.size(), 3u);
    EXPECT_NE(added[1].find("second"), std::string::npos);
    EXPECT_NE(added[2].find("first"), std::string::npos);

    auto g = Open();
    g->ReadAll();
    EXPECT_EQ(view.lines, added);
    EXPECT_EQ(g->IndexOf(&g->HandleAt(2)), 2);
}

TEST_F(LetterFileTest, AnInterruptedAppendIsDroppedSilentlyAndLaterAppendsAreReached) {
    auto f = Open();
    f->ReadAll();
    f->Add(world.Letter(1, "Bob", "kept", world.alpha));
    const size_t good = Bytes().size();
    f->Add(world.Letter(2, "Carol", "cut short", world.beta));
    const size_t full = Bytes().size();
    // Every cut inside the second record, including inside its marker.
    const std::string whole = Bytes();
    for (size_t cut = good + 1; cut < full; cut += 3) {
        std::filesystem::resize_file(dir.File("folder00.dat"), cut);
        auto g = Open();
        auto r = g->ReadAll();
        SCOPED_TRACE(cut);
        EXPECT_TRUE(r.cutTail);
        EXPECT_FALSE(r.damaged);
        EXPECT_EQ(g->Count(), 1u);
        EXPECT_EQ(Bytes().size(), good);
        // Even a torn append keeps its bytes.
        ASSERT_NE(r.sideFile.find("folder00.dat.cut-"), std::string::npos);
        EXPECT_EQ(dir.Read(std::filesystem::path(r.sideFile).filename()),
                  whole.substr(good, cut - good));
        // Recreate the cut-short record for the next round.
        g->Add(world.Letter(2, "Carol", "cut short", world.beta));
    }
    EXPECT_TRUE(box.shown.empty());
}

// An append by a new object (an unattended call adds without listing first) lands after the last
// whole record however the file was torn since this class last wrote it: cut short by another
// program, grown by half a record, or replaced by a copy that carries no end mark.
TEST_F(LetterFileTest, AppendAfterTheFileChangedElsewhereCutsAnInterruptedTail) {
    const std::string path = dir.File("folder00.dat");
    const std::pair<const char*, std::function<void(const std::string& torn)>> cases[] = {
        {"cut-short",
         [&](const std::string& torn) { std::filesystem::resize_file(path, torn.size()); }},
        {"half-a-record-appended",
         [&](const std::string& torn) {
             std::filesystem::resize_file(path, torn.size() - 9);
             auto f = Open();
             f->ReadAll();  // the class leaves it whole and marked again
             std::ofstream(path, std::ios::binary | std::ios::app) << torn.substr(torn.size() - 9);
         }},
        {"replaced-by-a-copy",
         [&](const std::string& torn) {
             dir.Write("copy.dat", torn);
             std::filesystem::rename(dir.File("copy.dat"), path);
         }},
    };
    for (const auto& [name, tear] : cases) {
        SCOPED_TRACE(name);
        std::filesystem::remove(path);
        auto f = Open();
        f->ReadAll();
        f->Add(world.Letter(1, "Bob", "kept", world.alpha));
        const size_t good = Bytes().size();
        f->Add(world.Letter(2, "Bob", "torn", world.alpha));
        const std::string torn = Bytes().substr(0, good + 9);
        f.reset();
        tear(torn);
        ASSERT_EQ(Bytes(), torn);

        auto writer = Open();
        ASSERT_GE(writer->Add(world.Letter(3, "Bob", "new", world.alpha)), 0);
        auto g = Open();
        EXPECT_FALSE(g->ReadAll().cutTail);
        ASSERT_EQ(g->Count(), 2u);
        EXPECT_EQ(g->Load(g->HandleAt(1))->Subject(), "new");
        g->Release(g->HandleAt(1));
    }
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(LetterFileTest, ACorruptMiddleRecordGoesToASideFileAndTheLettersAfterItStay) {
    auto f = Open();
    f->ReadAll();
    f->Add(world.Letter(1, "Bob", "one", world.alpha));
    const size_t bad = Bytes().size();
    f->Add(world.Letter(2, "Bob", "two", world.alpha));
    const size_t next = Bytes().size();
    f->Add(world.Letter(3, "Bob", "three", world.alpha));
    std::string bytes = Bytes();
    bytes[bad + 4] = 0x20;  // the second letter's format byte
    dir.Write("folder00.dat", bytes);

    auto g = Open();
    auto r = g->ReadAll();
    EXPECT_TRUE(r.damaged);
    EXPECT_EQ(r.damagedAt, bad);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, "Corrupt Folder File (folder??.dat)");
    EXPECT_EQ(box.shown[0].caption, "Warning:");
    ASSERT_EQ(g->Count(), 2u);
    EXPECT_EQ(g->CopyAt(1)->Subject(), "three");
    ASSERT_FALSE(r.sideFile.empty());
    EXPECT_NE(r.sideFile.find("folder00.dat.damaged-"), std::string::npos);
    EXPECT_EQ(std::filesystem::status(r.sideFile).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::string side = dir.Read(std::filesystem::path(r.sideFile).filename().string());
    EXPECT_EQ(side, bytes.substr(bad, next - bad));
    EXPECT_EQ(Bytes(), bytes.substr(0, bad) + bytes.substr(next));

    g->Add(world.Letter(4, "Bob", "four", world.alpha));
    auto h = Open();
    EXPECT_EQ(h->ReadAll().letters, 3u);
    EXPECT_EQ(box.shown.size(), 1u);
}

// Where the length and marker fields of each record of a letter file stand: the marker (4 bytes)
// and every 2-byte count or length of the folder form.
struct TField {
    std::string name;
    size_t at;
    size_t size;
    size_t letter;
};

std::vector<TField> FieldsOf(const std::string& bytes) {
    std::vector<TField> fields;
    size_t at = 0;
    auto word = [&](size_t p) {
        return size_t(uint8_t(bytes[p])) | size_t(uint8_t(bytes[p + 1])) << 8;
    };
    for (size_t letter = 0; at < bytes.size(); ++letter) {
        auto field = [&](const std::string& name, size_t size) {
            fields.push_back(
                {"letter " + std::to_string(letter + 1) + " " + name, at, size, letter});
        };
        auto longString = [&](const std::string& name) {
            field(name + " length", 2);
            size_t n = word(at);
            at += 2 + (n == 0xFFFF || n == 0xFFFE ? 0 : n);
        };
        field("marker", 4);
        at += 4 + 1 + 2 + 4 + 1;  // marker, format, status, date, address format
        field("entry count", 2);
        size_t count = word(at);
        at += 2;
        for (size_t e = 0; e < count; ++e) {
            at += 1;
            size_t linked = word(at);
            at += 2;
            if (linked) {
                at += 2;
                continue;
            }
            longString("entry " + std::to_string(e) + " address");
            longString("entry " + std::to_string(e) + " name");
        }
        at += 2;  // service id
        longString("subject");
        longString("text");
    }
    return fields;
}

// Each length and marker field of a three-letter file, its high byte set to 0x10 and, in turn, its
// low byte flipped: no byte leaves the file without going to the side file, the read says so, the
// letters the flip did not touch are all listed, and the mended file reads whole.
TEST_F(LetterFileTest, AFlippedFieldLosesNoLetterWithoutASideFileAndAReport) {
    auto f = Open();
    f->ReadAll();
    for (int i = 1; i <= 3; ++i) {
        auto l = world.Letter(uint32_t(i), "dave@example.net", "subject " + std::to_string(i),
                              world.alpha);
        l->SetText(std::string(40 + 10 * i, char('a' + i)) + "\r\n");
        ASSERT_GE(f->Add(l), 0);
    }
    const std::string clean = Bytes();
    std::vector<std::string> texts;
    for (size_t i = 0; i < 3; ++i)
        texts.push_back(f->CopyAt(i)->Text());
    const std::vector<TField> fields = FieldsOf(clean);
    // Per letter: marker, entry count, two entries of address and name, subject, text.
    ASSERT_EQ(fields.size(), 3u * 8u);

    for (const TField& field : fields) {
        for (bool high : {true, false}) {
            SCOPED_TRACE(field.name + (high ? ", high byte 0x10" : ", low byte ^ 0x10"));
            std::string bytes = clean;
            if (high)
                bytes[field.at + field.size - 1] = 0x10;
            else
                bytes[field.at] = char(bytes[field.at] ^ 0x10);
            TTempDir flipped;
            flipped.Write("inbox.dat", bytes);
            box.shown.clear();
            TLetterFile g("In Box", flipped.File("inbox.dat"), world.refs, &box);
            const auto r = g.ReadAll();

            std::string side;
            if (!r.sideFile.empty())
                side = flipped.Read(std::filesystem::path(r.sideFile).filename());
            const std::string after = flipped.Read("inbox.dat");
            EXPECT_EQ(after.size() + side.size(), bytes.size());
            EXPECT_EQ(r.droppedBytes, side.size());
            if (!side.empty()) {
                EXPECT_TRUE(r.damaged || r.cutTail);
                EXPECT_EQ(r.damaged, box.shown.size() == 1);
            }
            std::vector<std::string> listed;
            for (size_t i = 0; i < g.Count(); ++i)
                listed.push_back(g.CopyAt(i)->Text());
            for (size_t i = 0; i < 3; ++i)
                if (i != field.letter)
                    EXPECT_NE(std::find(listed.begin(), listed.end(), texts[i]), listed.end())
                        << "letter " << i + 1 << " is not listed";

            TLetterFile again("In Box", flipped.File("inbox.dat"), world.refs, &box);
            const auto r2 = again.ReadAll();
            EXPECT_FALSE(r2.damaged || r2.cutTail);
            EXPECT_EQ(again.Count(), g.Count());
        }
    }
}

// A file built against the search after damage: 65,000 places that start like a record with 65,535
// address entries, whose entries all run on into one long chain of entries that fails only at the
// letter after it. Measuring each in turn from scratch would walk billions of entries; the read
// must finish at once, find the letter, and keep the rest in the side file.
TEST_F(LetterFileTest, ASearchThroughAFileBuiltToSlowItDownStaysLinear) {
    using namespace std::string_literals;
    const std::string period = "\x10\0\0\0\0"s +  // an entry: format, no link, no address; a marker
                               "\x10\0\x01"s +    // the record's format, status (the entry's name)
                               "AAAA"s +          // date
                               "\x10\xff\xff"s +  // address format, 65535 entries
                               "\x10\0\0\x01\0A\0\0"s;  // an entry that leads into the next period
    ASSERT_EQ(period.size(), 23u);
    std::string bytes = "\xff\xff\xff\xff";  // a hole that points past the end
    bytes.reserve(4 + 65000 * period.size() + 200);
    for (int i = 0; i < 65000; ++i)
        bytes += period;
    auto letter = world.Letter(7, "dave@example.net", "after the storm", world.alpha);
    bytes += Record(*letter);
    dir.Write("inbox.dat", bytes);

    auto read = std::async(std::launch::async, [&] {
        TLetterFile f("In Box", dir.File("inbox.dat"), world.refs, nullptr);
        const auto r = f.ReadAll();
        return std::make_pair(r, f.Count() == 1 ? f.CopyAt(0)->Subject() : std::string());
    });
    if (read.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        // The read cannot be stopped from here, and waiting for it is what is being tested.
        std::fprintf(stderr, "the search after damage did not end within 60 seconds\n");
        std::_Exit(1);
    }
    const auto [r, subject] = read.get();
    EXPECT_TRUE(r.damaged);
    EXPECT_EQ(subject, "after the storm");
    EXPECT_EQ(r.droppedBytes, bytes.size() - Record(*letter).size());
    EXPECT_EQ(dir.Read("inbox.dat"), Record(*letter));
}

TEST_F(LetterFileTest, BadMarkersAreDamageAndTheWalkEnds) {
    struct Case {
        const char* name;
        uint32_t marker;
    };
    for (Case c : {Case{"points-at-itself", 0}, Case{"points-backwards", 1},
                   Case{"points-past-the-end", 0x7FFFFFFF}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.File("folder00.dat"));
        auto f = Open();
        f->ReadAll();
        f->Add(world.Letter(1, "Bob", "one", world.alpha));
        const size_t at = Bytes().size();
        std::string bytes = Bytes();
        uint32_t m = c.marker == 0 ? uint32_t(at) : c.marker;
        dir.Write("folder00.dat", bytes + Le(m, 4) + "garbage");
        auto g = Open();
        auto r = g->ReadAll();
        EXPECT_TRUE(r.damaged);
        EXPECT_EQ(g->Count(), 1u);
        EXPECT_EQ(Bytes(), bytes);
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            if (e.path().filename() != "folder00.dat") std::filesystem::remove(e.path());
    }
}

TEST_F(LetterFileTest, UpdateForPersonRewritesInPlaceOrMovesTheRecord) {
    auto f = Open();
    f->ReadAll();
    f->Add(world.Letter(1, "Bob", "to bob", world.alpha));
    f->Add(world.Letter(2, "Carol", "to carol", world.beta));
    const std::string before = Bytes();

    // Bob moves to Beta: his letter's service id changes in place, the size stays.
    world.bob->SetService(world.beta);
    EXPECT_TRUE(f->UpdateForPerson(0, PersonChange::ServiceChanged, world.bob));
    EXPECT_FALSE(f->UpdateForPerson(1, PersonChange::ServiceChanged, world.bob));
    EXPECT_EQ(Bytes().size(), before.size());
    EXPECT_EQ(f->HandleAt(0).ServiceId(), 1);
    {
        auto g = Open("folder00.dat");
        g->ReadAll();
        EXPECT_EQ(g->Load(g->HandleAt(0))->Addresses().Service(), world.beta);
    }

    // Carol is deleted: her letter becomes literal, is appended anew and the old record a hole.
    f->ReadAll();
    const uint32_t old = f->HandleAt(1).Offset();
    EXPECT_TRUE(f->UpdateForPerson(1, PersonChange::Deleted, world.carol));
    EXPECT_GT(f->HandleAt(1).Offset(), old);
    EXPECT_FALSE(f->UpdateForPerson(0, PersonChange::Deleted, world.carol));
    auto g = Open();
    auto r = g->ReadAll();
    EXPECT_EQ(r.holes, 1u);
    ASSERT_EQ(g->Count(), 2u);
    TLetter* l = g->Load(g->HandleAt(1));
    EXPECT_FALSE(l->Addresses().IsLinked(TAddress::kRecipient));
    EXPECT_EQ(l->Addresses().Address(TAddress::kRecipient), "carol@beta");
    EXPECT_EQ(l->Subject(), "to carol");
}

TEST_F(LetterFileTest, FindMatchFindsLettersOfAService) {
    auto f = Open();
    f->ReadAll();
    f->Add(world.Letter(1, "Bob", "a", world.alpha));
    f->Add(world.Letter(2, "Carol", "b", world.beta));
    TAddress pattern;
    pattern.SetService(world.beta);
    EXPECT_EQ(f->FindMatch(pattern, 0), 1);
    EXPECT_EQ(f->FindMatch(pattern, 2), -1);
}

TEST_F(LetterFileTest, LettersLargerThanOneReadLoadWholeOneByOneAndInAWalk) {
    auto f = Open();
    f->ReadAll();
    std::vector<std::string> texts;
    for (size_t n : {100u, 40000u, 65000u, 5u}) {
        auto l = world.Letter(uint32_t(n), "Bob", "s" + std::to_string(n), world.alpha);
        texts.push_back(std::string(n, 'x') + "end");
        l->SetText(texts.back());
        ASSERT_GE(f->Add(l), 0);
    }
    // Handle order is by date: 5, 100, 40000, 65000.
    const std::vector<size_t> order = {3, 0, 1, 2};
    TLetterFile again("Work", dir.File("folder00.dat"), world.refs, &box);
    again.ReadAll();
    ASSERT_EQ(again.Count(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        TLetter* l = again.Load(again.HandleAt(i));
        ASSERT_TRUE(l);
        EXPECT_TRUE(l->Text() == texts[order[i]]) << i;
        again.Release(again.HandleAt(i));
        EXPECT_TRUE(again.CopyAt(i)->Text() == texts[order[i]]) << i;
    }
    // From 0 the handles are not in file order; from 1 they are (read a window at a time).
    for (size_t start : {0u, 1u}) {
        size_t seen = 0;
        again.ForEach(
            [&](size_t i, TLetter& l) {
                EXPECT_TRUE(l.Text() == texts[order[i]]) << i;
                ++seen;
                return true;
            },
            start);
        EXPECT_EQ(seen, 4u - start);
    }
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(LetterFileTest, AFileThatCannotBeCreatedShowsTheFileErrorAndStaysEmpty) {
    TLetterFile f("Work", dir.File("no/such/dir/folder00.dat"), world.refs, &box);
    auto r = f.ReadAll();
    EXPECT_FALSE(r.opened);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].caption, "Error:");
    EXPECT_EQ(f.Add(world.Letter(1, "Bob", "a", world.alpha)), -1);
}

}  // namespace
}  // namespace tarnel
