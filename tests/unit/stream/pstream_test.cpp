/*
 * Pins the stream format to byte vectors built by hand, and reads the same vectors back. The
 * BinStream tests cover numbers and strings; the PStreamTest ones cover objects, framed as "[",
 * class name, content, "]". A pointer is a tag: 0 for null, 2 before a new object's frame, 1
 * before the number of an object already in the stream. Objects are numbered from 1 in the order
 * they begin, so writer and reader must count alike. Failures leave the stream bad, and type
 * errors also show a message in the box.
 */
#include "stream/pstream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <variant>

#include "support/recordingmessagebox.h"
#include "support/teststreamables.h"

namespace tarnel {
namespace {

using test::TCollTTestItem;
using test::TIdxCollTTestItem;
using test::TRecordingMessageBox;
using test::TTestItem;
using test::TTestPair;
using Bytes = std::vector<uint8_t>;

// Builds byte vectors by hand: numbers are bytes, strings are their characters.
Bytes B(std::initializer_list<std::variant<int, const char*>> parts) {
    Bytes out;
    for (const auto& p : parts) {
        if (auto* n = std::get_if<int>(&p)) {
            // Keeps the low byte only, so words have to be given as two numbers, low byte first.
            out.push_back(static_cast<uint8_t>(*n));
        } else {
            // The closing zero is not copied and no length is added; a string's length goes in as
            // a number before it.
            for (const char* c = std::get<const char*>(p); *c; ++c)
                out.push_back(static_cast<uint8_t>(*c));
        }
    }
    return out;
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The frame of TTestItem(value, text) as the tables give it: "[", the name as a short string, the
// word, the short string, "]".
Bytes ItemFrame(uint16_t value, const char* text) {
    // 9 is the length of the class name. The value goes low byte first, so 0x0102 gives 02 01, and
    // the text must be under 256 characters to fit its length byte.
    return Cat(B({0x5B, 9, "TTestItem", value & 0xFF, value >> 8, int(std::strlen(text))}),
               B({text, 0x5D}));
}

class PStreamTest : public ::testing::Test {
  protected:
    // Reading builds objects from the class name in the frame, so the classes must be registered
    // before the first test. The box is new for each test, so its messages do not add up.
    static void SetUpTestSuite() { test::RegisterTestStreamables(); }
    TRecordingMessageBox box;
};

TEST(BinStream, PrimitivesMatchTheTable) {
    TBinOut out;
    out.WriteByte(0xAB);
    out.WriteWord(0x1234);
    out.WriteWord(static_cast<uint16_t>(-2));
    out.WriteLong(0x12345678);
    out.WriteShortString("abc");
    out.WriteShortString("");
    out.WriteLongString(std::string("hi"));
    out.WriteLongString(std::nullopt);
    out.WriteLongString(std::string());
    out.WriteFormatByte(1, 0);
    // Numbers are little-endian: 0x1234 is 34 12 and -2 is FE FF. The short string has a length
    // byte, the long one a length word; after "hi" come 00 00 for null and FF FF for empty. The
    // format byte takes its first argument in the high half, so (1, 0) is 0x10.
    Bytes want = B({0xAB,  0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 3,
                    "abc", 0,    2,    0,    "hi", 0,    0,    0xFF, 0xFF, 0x10});
    EXPECT_EQ(out.Bytes(), want);

    TBinIn in(want);
    EXPECT_EQ(in.ReadByte(), 0xAB);
    EXPECT_EQ(in.ReadWord(), 0x1234);
    EXPECT_EQ(static_cast<int16_t>(in.ReadWord()), -2);
    EXPECT_EQ(in.ReadLong(), 0x12345678u);
    EXPECT_EQ(in.ReadShortString(), "abc");
    EXPECT_EQ(in.ReadShortString(), "");
    EXPECT_EQ(in.ReadLongString(), std::optional<std::string>("hi"));
    EXPECT_EQ(in.ReadLongString(), std::nullopt);
    EXPECT_EQ(in.ReadLongString(), std::optional<std::string>(""));
    EXPECT_EQ(in.ReadFormatByte(), 0x10);
    EXPECT_TRUE(in.Good());
    EXPECT_EQ(in.ReadByte(), 0xFF);  // what a read at the end gives
    EXPECT_TRUE(in.Bad());
}

// 255 is the most a length byte can say, and 65533 is close below the word 0xFFFF that marks an
// empty string. The differing end characters would show a text shifted by one.
TEST(BinStream, StringsSurviveARoundTrip) {
    std::string s255(255, 'x');
    s255[0] = 'a';
    s255[254] = 'z';
    std::string s65533(65533, 'L');
    TBinOut out;
    out.WriteShortString(s255);
    out.WriteLongString(s65533);
    out.WriteLongString(std::nullopt);
    out.WriteLongString(std::string());
    ASSERT_EQ(out.Size(), 1 + 255 + 2 + 65533 + 2 + 2u);
    EXPECT_EQ(out.Bytes()[0], 255);

    TBinIn in(out.TakeBytes());
    EXPECT_EQ(in.ReadShortString(), s255);
    EXPECT_EQ(in.ReadLongString(), s65533);
    EXPECT_EQ(in.ReadLongString(), std::nullopt);
    EXPECT_EQ(in.ReadLongString(), std::optional<std::string>(""));
    EXPECT_TRUE(in.Good());
    EXPECT_TRUE(in.AtEnd());
}

TEST(BinStream, LengthsPastTheEndFailWithoutReadingOn) {
    // FE FF announces 65534 bytes where three follow, and the single 5 is half of a length word.
    // Neither may hand out the bytes that are there: the result is null or empty, and the stream
    // ends up bad and at its end.
    struct Case {
        const char* name;
        Bytes bytes;
        bool longString;
    } cases[] = {
        {"short-string-longer-than-file", B({10, "abc"}), false},
        {"long-string-longer-than-file", B({0xFE, 0xFF, "abc"}), true},
        {"long-string-half-a-length", B({5}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBinIn in(c.bytes);
        if (c.longString)
            EXPECT_EQ(in.ReadLongString(), std::nullopt);
        else
            EXPECT_EQ(in.ReadShortString(), "");
        EXPECT_TRUE(in.Bad());
        EXPECT_TRUE(in.AtEnd());
    }
}

TEST_F(PStreamTest, PointerTagsAndBackReference) {
    TTestItem item(0x0102, "ab");
    TPStreamOut out(&box);
    out.WritePointer(nullptr);
    out.WritePointer(&item);
    out.WritePointer(&item);
    // Null is the tag 00 alone. The first pointer to the item writes 02 and the frame, the second
    // 01 and the word 1, the item's number.
    Bytes want = Cat(Cat(B({0x00, 0x02}), ItemFrame(0x0102, "ab")), B({0x01, 0x01, 0x00}));
    EXPECT_EQ(out.Bytes(), want);
    EXPECT_TRUE(out.Good());

    TPStreamIn in(want, &box);
    EXPECT_EQ(in.ReadPointer(), nullptr);
    bool isNew = false;
    // A new object belongs to the caller, and isNew says so. A back-reference returns a pointer
    // that already has an owner, so it must not be put in a second unique_ptr.
    std::unique_ptr<TPersistent> first(in.ReadPointer(&isNew));
    ASSERT_TRUE(isNew);
    auto* read = dynamic_cast<TTestItem*>(first.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->value, 0x0102);
    EXPECT_EQ(read->text, "ab");
    EXPECT_EQ(in.ReadPointer(&isNew), first.get());  // the same instance, not a copy
    EXPECT_FALSE(isNew);
    EXPECT_TRUE(in.Good());
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(PStreamTest, NestedObjectsAreNumberedAfterTheirContainer) {
    // A pair whose first member is new and whose second refers back to it: the pair is number 1,
    // its member number 2, so the back-reference carries 2.
    TTestPair pair;
    pair.first = std::make_unique<TTestItem>(7, "x");
    pair.second = pair.first.get();
    TPStreamOut out(&box);
    out.WriteObject(pair);
    out.WritePointer(&pair);
    // WriteObject puts no tag before the pair's frame. Inside it, 01 02 00 is the second member;
    // after the closing 5D, 01 01 00 is the pointer to the pair itself.
    Bytes want = Cat(Cat(B({0x5B, 9, "TTestPair", 0x02}), ItemFrame(7, "x")),
                     B({0x01, 2, 0, 0x5D, 0x01, 1, 0}));
    EXPECT_EQ(out.Bytes(), want);

    TPStreamIn in(want, &box);
    TTestPair back;
    ASSERT_TRUE(in.ReadObject(back));
    ASSERT_NE(back.first, nullptr);
    EXPECT_EQ(back.second, back.first.get());
    EXPECT_EQ(in.ReadPointer(), &back);  // an object read by value is numbered too
    EXPECT_TRUE(in.Good());
}

TEST_F(PStreamTest, EveryStreamNumbersFromOne) {
    TTestItem item(1, "");
    // The same item goes to two streams. Numbers kept outside the stream would make the second one
    // write something other than 1.
    for (int round = 0; round < 2; ++round) {
        TPStreamOut out(&box);
        out.WritePointer(&item);
        out.WritePointer(&item);
        EXPECT_EQ(Bytes(out.Bytes().end() - 3, out.Bytes().end()), B({0x01, 1, 0}));
    }
}

TEST_F(PStreamTest, CollectionOfPointers) {
    TCollTTestItem coll;
    coll.delta = 5;
    coll.items.push_back(std::make_unique<TTestItem>(1, "a"));
    coll.items.push_back(nullptr);  // an empty slot is not written
    coll.items.push_back(std::make_unique<TTestItem>(2, "b"));
    TPStreamOut out(&box);
    out.WriteObject(coll);
    // The words are delta 5, lower bound 0 and count 2. The count leaves out the empty slot, or
    // the reader would look for a third item.
    Bytes want =
        Cat(Cat(Cat(B({0x5B, 14, "TCollTTestItem", 5, 0, 0, 0, 2, 0, 0x02}), ItemFrame(1, "a")),
                B({0x02})),
            Cat(ItemFrame(2, "b"), B({0x5D})));
    EXPECT_EQ(out.Bytes(), want);

    TPStreamIn in(want, &box);
    TCollTTestItem back;
    ASSERT_TRUE(in.ReadObject(back));
    EXPECT_EQ(back.delta, 5);
    ASSERT_EQ(back.items.size(), 2u);
    EXPECT_EQ(back.items[1]->text, "b");
}

TEST_F(PStreamTest, EmptyCollectionIsItsThreeWords) {
    TCollTTestItem coll;
    coll.delta = 10;
    coll.lowerBound = 0;
    TPStreamOut out(&box);
    out.WriteObject(coll);
    EXPECT_EQ(out.Bytes(), B({0x5B, 14, "TCollTTestItem", 10, 0, 0, 0, 0, 0, 0x5D}));
}

TEST_F(PStreamTest, IndexedCollectionWritesFramesByValueAndTheTable) {
    TIdxCollTTestItem coll;
    coll.delta = 1;
    coll.items.push_back(std::make_unique<TTestItem>(3, "c"));
    coll.table[0] = 0;
    coll.table[1] = 0xFFFF;
    TPStreamOut out(&box);
    out.WriteObject(coll);
    // Items stand here without the 02 tag of a pointer.
    Bytes want = Cat(B({0x5B, 17, "TIdxCollTTestItem", 1, 0, 0, 0, 1, 0}), ItemFrame(3, "c"));
    want.push_back(0);
    want.push_back(0);
    want.push_back(0xFF);
    want.push_back(0xFF);
    // The table is 256 words whatever the number of items; two are written out above, and the
    // other 254 are zero.
    want.resize(want.size() + 254 * 2, 0);
    want.push_back(0x5D);
    EXPECT_EQ(out.Bytes(), want);

    // The item written by value is number 2 in the stream.
    out.WritePointer(coll.items[0].get());
    EXPECT_EQ(Bytes(out.Bytes().end() - 3, out.Bytes().end()), B({0x01, 2, 0}));

    TPStreamIn in(want, &box);
    TIdxCollTTestItem back;
    ASSERT_TRUE(in.ReadObject(back));
    ASSERT_EQ(back.items.size(), 1u);
    EXPECT_EQ(back.items[0]->value, 3);
    EXPECT_EQ(back.table[1], 0xFFFF);
}

TEST_F(PStreamTest, FileCutInsideACollectionKeepsTheItemsReadSoFar) {
    TCollTTestItem coll;
    for (uint16_t i = 0; i < 3; ++i)
        coll.items.push_back(std::make_unique<TTestItem>(i, "item"));
    TPStreamOut out(&box);
    out.WriteObject(coll);
    Bytes whole = out.TakeBytes();
    // Cut in the middle of the second item's text.
    size_t secondItem = 1 + 15 + 6 + 1 + ItemFrame(0, "item").size();
    // 14 bytes more take in that tag, "[", the 10 bytes of the name and the value word.
    Bytes cut(whole.begin(), whole.begin() + static_cast<long>(secondItem + 14));

    TPStreamIn in(cut, &box);
    TCollTTestItem back;
    EXPECT_FALSE(in.ReadObject(back));
    ASSERT_EQ(back.items.size(), 1u);
    EXPECT_EQ(back.items[0]->value, 0);
    EXPECT_FALSE(in.Good());
    EXPECT_TRUE(box.shown.empty());  // running out of bytes is a failed stream, not a type error
}

TEST_F(PStreamTest, HugeCountInATinyFileIsNotAnAllocation) {
    Bytes tiny =
        Cat(B({0x5B, 14, "TCollTTestItem", 0, 0, 0, 0, 0xFF, 0xFF, 0x02}), ItemFrame(9, "z"));
    TPStreamIn in(tiny, &box);
    TCollTTestItem back;
    EXPECT_FALSE(in.ReadObject(back));
    EXPECT_EQ(back.items.size(), 1u);
    // The count claims 65535 items. Space reserved from it unchecked would show up in the
    // capacity, which has to stay within the size of the input.
    EXPECT_LE(back.items.capacity(), tiny.size());
}

TEST_F(PStreamTest, ReadErrorsShowInvalidTypeOnceAndBuildNothing) {
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"unregistered-name", B({0x02, 0x5B, 5, "TNope", 1, 2, 3, 0x5D})},
        {"unknown-tag", B({0x07})},
        {"back-reference-to-nothing-yet", B({0x01, 1, 0})},
        {"back-reference-zero", Cat(Cat(B({0x02}), ItemFrame(1, "")), B({0x01, 0, 0}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A box for each case, so that exactly one message can be expected of each.
        TRecordingMessageBox rec;
        TPStreamIn in(c.bytes, &rec);
        std::vector<std::unique_ptr<TPersistent>> got;
        while (in.Good() && !in.AtEnd()) {
            bool isNew = false;
            TPersistent* p = in.ReadPointer(&isNew);
            // Only new objects are kept; a pointer from a back-reference would be deleted twice.
            if (isNew) got.emplace_back(p);
        }
        EXPECT_TRUE(in.Bad());
        ASSERT_EQ(rec.shown.size(), 1u);
        EXPECT_EQ(rec.shown[0].text, "Invalid Type Encountered");
        EXPECT_EQ(rec.shown[0].caption, "PStream Error Condition");
        EXPECT_EQ(rec.shown[0].style & MB::IconMask, MB::IconExclamation);
        EXPECT_LE(got.size(), 1u);  // only the good frame before a bad back-reference
    }
}

TEST_F(PStreamTest, WritingAnUnregisteredClassWritesAnEmptyFrame) {
    // The class is left unregistered. Its Write must not be called, so the frame closes right
    // after the name without the four bytes of 0xDEADBEEF.
    struct TUnknown : TPersistent {
        std::string StreamableName() const override { return "TUnknown"; }
        void Write(TPStreamOut& os) const override { os.WriteLong(0xDEADBEEF); }
        void Read(TPStreamIn&) override {}
    } unknown;
    TPStreamOut out(&box);
    out.WritePointer(&unknown);
    EXPECT_EQ(out.Bytes(), B({0x02, 0x5B, 8, "TUnknown", 0x5D}));
    EXPECT_TRUE(out.Bad());
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, "Type Not Registered");
}

TEST_F(PStreamTest, BackReferencePastTheLargestNumberIsAnError) {
    // Numbers travel as words: object 65536 can be written once, but never referred to again.
    std::vector<TTestItem> items(65536);
    TPStreamOut out(&box);
    // By reference, because the stream knows an object by its address; a copy would not be the one
    // WritePointer is given later.
    for (const auto& item : items)
        out.WriteObject(item);
    out.WritePointer(&items[65534]);
    // Index 65534 is object 65535, or FF FF, the last number a word holds. The next object's 65536
    // would be cut to 0.
    EXPECT_EQ(Bytes(out.Bytes().end() - 3, out.Bytes().end()), B({0x01, 0xFF, 0xFF}));
    EXPECT_TRUE(out.Good());
    out.WritePointer(&items[65535]);
    EXPECT_TRUE(out.Bad());
    EXPECT_EQ(box.shown.size(), 1u);
}

// The frame itself is sound and its class registered; the class name alone does not fit the object
// given.
TEST_F(PStreamTest, ReadObjectRefusesAFrameOfAnotherClass) {
    TPStreamIn in(ItemFrame(1, "a"), &box);
    TTestPair pair;
    EXPECT_FALSE(in.ReadObject(pair));
    EXPECT_FALSE(in.Good());
}

}  // namespace
}  // namespace tarnel
