// Name completion in the recipient fields.
#include <gtest/gtest.h>

#include "postoffice/idxcolltperson.h"
#include "postoffice/infoserv.h"
#include "postoffice/namecompletion.h"

namespace tarnel {
namespace {

// Byte order puts "Carl" before "Carol" although Carol was added first, and the lower-case "carla"
// answers only to "car". A service narrows the candidates, so "B" finds nothing in Beta because
// Bob belongs to Alpha. Empty input completes to nothing, and "Carlos" is longer than the name it
// begins with, so it fails too.
TEST(CompleteName, FirstMatchingNameInByteOrder) {
    TInfoServ alpha("Alpha"), beta("Beta");
    TIdxCollTPerson book;
    for (auto [name, service] :
         {std::pair{"Carol", &beta}, {"Carl", &alpha}, {"carla", &beta}, {"Bob", &alpha}})
        book.Add(std::make_unique<TPerson>(name, "x", service));
    struct Case {
        const char* typed;
        const TInfoServ* service;
        const char* expected;  // null: none
    } cases[] = {
        {"Car", nullptr, "Carl"},     {"Caro", nullptr, "Carol"}, {"car", nullptr, "carla"},
        {"Car", &beta, "Carol"},      {"B", &beta, nullptr},      {"", nullptr, nullptr},
        {"Carlos", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const TPerson* p = CompleteName(book, c.typed, c.service);
        if (!c.expected)
            EXPECT_EQ(p, nullptr) << c.typed;
        else
            ASSERT_TRUE(p && p->Name() == c.expected) << c.typed;
    }
}

}  // namespace
}  // namespace tarnel
