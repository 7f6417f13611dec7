/*
 * Feeds stored bytes to StoredTextToUtf8: valid UTF-8 such as C3 A9 comes back unchanged, other
 * text has its high bytes mapped one by one, E9 to C3 A9, with U+FFFD for the unassigned 81.
 */
#include "platform/displaytext.h"

#include <gtest/gtest.h>

namespace tarnel {
namespace {

TEST(DisplayText, Utf8StaysOtherBytesAreWindows1252) {
    struct Case {
        const char* name;
        std::string stored;
        std::string shown;
    } cases[] = {
        {"ascii", "Hello", "Hello"},
        {"valid-utf8-unchanged", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"latin-letter", "caf\xE9", "caf\xC3\xA9"},
        {"euro-and-quotes", "\x80 \x93x\x94", "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D"},
        {"unassigned-byte", "a\x81", "a\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StoredTextToUtf8(c.stored), c.shown);
    }
}

}  // namespace
}  // namespace tarnel
