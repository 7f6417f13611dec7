// The address book as tab-separated text: what the export writes, and what the import takes,
// skips and reports.
#include <gtest/gtest.h>

#include <sstream>

#include "postoffice/addressbooktext.h"
#include "postoffice/idxcolltinfoserv.h"
#include "postoffice/idxcolltperson.h"
#include "postoffice/infoserv.h"
#include "postoffice/person.h"

namespace tarnel {
namespace {

// Starts each test with two services and one entry, Bob, so imports have a name to collide with.
// "Beta Net" contains a space to show that spaces inside a field do not split it.
class AddressBookText : public ::testing::Test {
  protected:
    void SetUp() override {
        postOffice.Add(std::make_unique<TInfoServ>("Alpha"));
        postOffice.Add(std::make_unique<TInfoServ>("Beta Net"));
        book.Add(std::make_unique<TPerson>("Bob", "bob@alpha", postOffice.At(0)));
    }

    // Imports `text` into `book`; the names of the entries added.
    std::vector<std::string> Import(const std::string& text, TAddressImport* out = nullptr,
                                    size_t room = 256) {
        std::istringstream in(text);
        std::vector<std::string> added;
        TAddressImport r = ImportAddressBookText(in, postOffice, book, [&](auto p) {
            // Returning false tells the importer that the book is full. The limit counts entries
            // already present, so a room of 2 leaves space for one besides Bob.
            if (book.Count() >= room) return false;
            // The name is copied before Add, which takes the entry over and may leave p empty.
            added.push_back(p->Name());
            book.Add(p);
            return true;
        });
        if (out) *out = r;
        // The log is replaced by each import, so tests read the messages of the latest one.
        log = r.log;
        return added;
    }

    TIdxCollTInfoServ postOffice;
    TIdxCollTPerson book;
    std::vector<std::string> log;
};

// An entry without a service still gets its second tab, followed by an empty field, so each line
// has the same shape.
TEST_F(AddressBookText, ExportWritesTabbedCrLfLinesInBookOrder) {
    book.Add(std::make_unique<TPerson>("Carol", "carol@beta", postOffice.At(1)));
    book.Add(std::make_unique<TPerson>("Nobody", "x@y", nullptr));
    std::ostringstream out;
    ASSERT_TRUE(WriteAddressBookText(book, out));
    EXPECT_EQ(out.str(),
              "Bob\tbob@alpha\tAlpha\r\n"
              "Carol\tcarol@beta\tBeta Net\r\n"
              "Nobody\tx@y\t\r\n");
}

TEST_F(AddressBookText, ImportTakesSkipsAndLogsLineByLine) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> added;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"crlf-cr-and-extra-fields",
         "Ann\tann@a\tAlpha\r\nCy\tcy@b\tBeta Net\rDee\tdee@a\tAlpha\tignored\textra\r\n",
         {"Ann", "Cy", "Dee"},
         {}},
        {"runs-of-tabs-split-once", "Ann\t\t\tann@a\t\tAlpha\r\n", {"Ann"}, {}},
        {"spaces-stripped-before-the-name-check",
         "  Bob  \tb@x\tAlpha\r\n",
         {},
         {"Info: line 1: Entry for 'Bob' already exists"}},
        {"unknown-service-is-exact",
         "Ann\tann@a\talpha\r\n",
         {},
         {"Warning: line 1: No such Mail Service 'alpha', skipping line"}},
        {"blank-lines-count-but-are-silent",
         "\r\n\r\nAnn\tann@a\r\nCy\tcy@b\tAlpha\r\n",
         {"Cy"},
         {"Error: line 3: unknown format, skipping line"}},
        {"same-name-twice-in-the-file",
         "Ann\ta@1\tAlpha\r\nAnn\ta@2\tAlpha\r\n",
         {"Ann"},
         {"Info: line 2: Entry for 'Ann' already exists"}},
        {"nul-ends-the-line-text",
         std::string("Ann\0\tann@a\tAlpha\r\n", 19),
         {},
         {"Error: line 1: unknown format, skipping line"}},
        {"last-line-without-line-end", "Ann\tann@a\tAlpha", {"Ann"}, {}},
        {"bytes-kept-as-they-are",
         "Z\xfc"
         "rich\tz@a\tAlpha\r\n",
         {"Z\xfc"
          "rich"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The book is reset for each case, since "Ann" recurs in several of them and would
        // otherwise be reported as already existing.
        book.FreeAll();
        book.Add(std::make_unique<TPerson>("Bob", "bob@alpha", postOffice.At(0)));
        EXPECT_EQ(Import(c.text), c.added);
        EXPECT_EQ(log, c.log);
    }
}

TEST_F(AddressBookText, LfOnlyFileReadsAsLinesOf255Bytes) {
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "Person" + std::to_string(i) + "\tp" + std::to_string(i) + "@a\tAlpha\n";
    ASSERT_GT(text.size(), 255u * 2);
    TAddressImport r;
    std::vector<std::string> added = Import(text, &r);
    // Each 255-byte piece holds many tabs, so it has three fields: the first three are taken,
    // the service field being "Alpha\nPerson1" does not name a service.
    EXPECT_TRUE(added.empty());
    // Rounds up to whole pieces. Ten lines of 19 bytes and twenty of 21 make 610 bytes, so pieces
    // of 255, 255 and 100 give three messages, one for each piece.
    ASSERT_EQ(log.size(), (text.size() + 254) / 255);
    EXPECT_EQ(log[0], "Warning: line 1: No such Mail Service 'Alpha\nPerson1', skipping line");
}

TEST_F(AddressBookText, TwentiethFormatErrorStopsTheImportKeepingWhatCameBefore) {
    std::string text = "Ann\tann@a\tAlpha\r\n";
    for (int i = 0; i < 25; ++i)
        text += "bad line " + std::to_string(i) + "\r\n";
    text += "Cy\tcy@b\tAlpha\r\n";
    std::vector<std::string> added = Import(text);
    EXPECT_EQ(added, std::vector<std::string>{"Ann"});
    ASSERT_EQ(log.size(), 21u);
    EXPECT_EQ(log[19], "Error: line 21: unknown format, skipping line");
    EXPECT_EQ(log[20], "Error: line 21: too many errors, aborting");
}

TEST_F(AddressBookText, FullBookStopsTheImport) {
    TAddressImport r;
    // Bob and Ann fill the room of 2. Cy is refused by the callback, and the refused entry is not
    // counted in `added`.
    std::vector<std::string> added = Import("Ann\ta@a\tAlpha\r\nCy\tc@a\tAlpha\r\n", &r, 2);
    EXPECT_EQ(added, std::vector<std::string>{"Ann"});
    EXPECT_TRUE(r.bookFull);
    EXPECT_EQ(r.added, 1u);
}

TEST_F(AddressBookText, ExportThenImportAddsNothingAndLogsEachEntry) {
    book.Add(std::make_unique<TPerson>("Carol", "carol@beta", postOffice.At(1)));
    std::ostringstream out;
    WriteAddressBookText(book, out);
    // Both names are recognised again in the exported text, so importing a book's own export
    // leaves it as it was.
    EXPECT_TRUE(Import(out.str()).empty());
    EXPECT_EQ(log, (std::vector<std::string>{"Info: line 1: Entry for 'Bob' already exists",
                                             "Info: line 2: Entry for 'Carol' already exists"}));
}

}  // namespace
}  // namespace tarnel
